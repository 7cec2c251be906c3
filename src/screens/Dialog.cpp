/*
 * Gives the dialogs their common background, title, foot buttons and check box, so that they look
 * alike. The free functions build a control, let the parent adopt it and return a plain pointer
 * for later access; the parent remains the owner. The members of Dialog build on them and keep
 * pointers to the controls that derived dialogs read back.
 */
#include "screens/Dialog.h"

#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"

#include <memory>

namespace screens {

Dialog::Dialog(ui::AppWindow* app) : Screen(app) {
    setBackground(ui::kDialogBackground);
}

ui::Button* addTextButton(ui::Widget& parent, std::int32_t left, std::int32_t top, ButtonLook look,
                          std::string_view text, const ui::TextStyle& style, ui::Control::Action action) {
    auto* button = parent.adopt(std::make_unique<ui::Button>(&parent));
    button->setBitmaps(left, top, look.normal, look.pressed);
    button->setStyle(style);
    button->setText(text);
    // The action defaults to nullptr in the header, so a caller may attach one later through the
    // returned pointer.
    button->onClick(std::move(action));
    return button;
}

ui::Button* addWideButton(ui::Widget& parent, std::int32_t left, std::int32_t top, std::string_view text,
                          const ui::TextStyle& style, ui::Control::Action action) {
    return addTextButton(parent, left, top, {kWideButtonNormal, kWideButtonPressed}, text, style,
                         std::move(action));
}

ui::Button* addDialogButton(ui::Widget& parent, std::int32_t left, std::int32_t top, std::string_view text,
                            ui::Control::Action action) {
    auto* button = parent.adopt(std::make_unique<ui::Button>(&parent));
    ui::styleDialogButton(*button, left, top, text);
    button->onClick(std::move(action));
    return button;
}

ui::CheckBox* addCheckBox(ui::Widget& parent, std::int32_t left, std::int32_t top, bool checked,
                          const ui::Rect& captionRect, std::int32_t plateId, std::string_view caption,
                          ui::Control::Action action) {
    auto* box = parent.adopt(std::make_unique<ui::CheckBox>(&parent));
    box->setBitmaps(left, top, kCheckBoxUnchecked, kCheckBoxChecked);
    // Set before the action is attached, so giving the box its starting state cannot run the
    // caller's action.
    box->setChecked(checked, ui::Redraw::No);
    box->setCaption(captionRect, plateId, caption);
    box->onClick(std::move(action));
    return box;
}

void Dialog::close() {
    // A dialog without a window has no stack to leave, and the call does nothing.
    if (m_app)
        m_app->close(this);
}

ui::Label* Dialog::addTitle(std::string_view text, std::int32_t height) {
    auto* title = adopt(std::make_unique<ui::Label>(this));
    title->setup(0, 0, ui::kScreenWidth, height, 0, text);
    title->setStyle(ui::style::kTitle);
    return title;
}

void Dialog::addOkCancel(ui::Control::Action ok, ui::Control::Action cancel) {
    // Both pointers stay null in a dialog that never calls this, such as one with its own way
    // back.
    m_ok = addDialogButton(*this, 44, 175, "ОК", std::move(ok));
    m_cancel = addDialogButton(*this, 182, 175, "ОТМЕНА", std::move(cancel));
}

ui::CheckBox* Dialog::addCheckBox(std::int32_t left, std::int32_t top, bool checked,
                                  std::string_view caption) {
    // The qualifier is needed: inside the class this member hides the free function of the same
    // name. The caption rectangle has no size of its own because the plate supplies it; for a box
    // at left 10 the caption starts at 56.
    auto* box = screens::addCheckBox(*this, left, top, checked, ui::Rect::fromSize(left + 46, top, 0, 0),
                                     kOptionPlate, caption);
    // One box is remembered per dialog; a second call would replace both pointers.
    m_checkBox = box;
    m_checkCaption = box->caption();
    return box;
}

} // namespace screens
