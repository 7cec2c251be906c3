#include "screens/Dialog.h"

#include "ui/AppWindow.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/MessageBox.h"

#include <memory>

namespace screens {

Dialog::Dialog(ui::AppWindow* app) : Screen(app) {
    setBackground(ui::kDialogBackground);
}

void Dialog::onCaption(ui::Widget* receiver, ui::Control*, int) {
    if (auto* box = static_cast<Dialog*>(receiver)->m_checkBox)
        box->toggle();
}

void Dialog::close() {
    if (m_app)
        m_app->popScreen();
    delete this;
}

ui::Label* Dialog::addTitle(std::string_view text, std::int32_t height) {
    auto* title = adopt(std::make_unique<ui::Label>(this));
    title->setup(0, 0, ui::kScreenWidth, height, 0, text);
    title->setFont(14, ui::FontWeight::Bold);
    title->setFormat(ui::kTextCentre + ui::kTextVCentre);
    return title;
}

void Dialog::addOkCancel(ui::Control::Handler handler) {
    m_ok = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_ok, 44, 175, "ОК");
    m_ok->setHandler(this, handler);
    m_cancel = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_cancel, 182, 175, "ОТМЕНА");
    m_cancel->setHandler(this, handler);
}

ui::ToggleButton* Dialog::addCheckBox(std::int32_t left, std::int32_t top, bool checked,
                                      std::string_view caption) {
    m_checkBox = adopt(std::make_unique<ui::ToggleButton>(this));
    m_checkBox->setBitmaps(left, top, kCheckBoxUnchecked, kCheckBoxChecked);
    m_checkBox->setChecked(checked, ui::Redraw::No);
    m_checkCaption = adopt(std::make_unique<ui::Label>(this));
    m_checkCaption->setup(left + 46, top, 0, 0, kOptionPlate, caption);
    m_checkCaption->setFont(11, ui::FontWeight::Bold);
    m_checkCaption->setFormat(ui::kTextWordWrap);
    m_checkCaption->setMargins(7, 4, 5, 7);
    m_checkCaption->setHandler(this, &Dialog::onCaption);
    return m_checkBox;
}

} // namespace screens
