/*
 * Builds a 320-wide dialog from a title, a message and up to two buttons, then reports which
 * button ended it. build() creates the children and wires the buttons to close(), which takes the
 * box off the window before it calls the result callback.
 */
#include "ui/widgets/MessageBox.h"

#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"

#include <memory>

namespace ui {

void styleDialogButton(Button& button, std::int32_t left, std::int32_t top, std::string_view text) {
    button.setBitmaps(left, top, kLargeButtonNormal, kLargeButtonPressed);
    button.setStyle(style::kDialogButton);
    button.setText(text);
}

void MessageBox::build(std::string_view title, std::string_view message, MessageBoxKind kind) {
    setBackground(kDialogBackground);
    m_title = adopt(std::make_unique<Label>(this));
    m_title->setup(0, 0, 320, 25, 0, title);
    m_title->setStyle(style::kTitle);
    m_message = adopt(std::make_unique<Label>(this));
    m_message->setup(0, 25, 320, 150, 0, message);
    m_message->setStyle(style::kMessage);
    // With NoButtons neither branch runs, so m_ok and m_cancel stay null.
    if (kind == MessageBoxKind::Ok || kind == MessageBoxKind::OkCancel) {
        m_ok = adopt(std::make_unique<Button>(this));
        styleDialogButton(*m_ok, kind == MessageBoxKind::Ok ? 113 : 44, 175, "ОК");
        m_ok->onClick([this] { close(false); });
    }
    if (kind == MessageBoxKind::OkCancel) {
        m_cancel = adopt(std::make_unique<Button>(this));
        styleDialogButton(*m_cancel, 182, 175, "ОТМЕНА");
        m_cancel->onClick([this] { close(true); });
    }
}

void MessageBox::close(bool cancelled) {
    if (m_app)
        m_app->close(this);
    // m_onResult is read after the window's close call, so the box must still exist when that call
    // returns.
    if (m_onResult)
        m_onResult(cancelled);
}

} // namespace ui
