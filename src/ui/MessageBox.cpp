/*
 * Builds a modal-style dialog from a title, a message and one or two buttons, and reports which
 * button closed it. A click reaches onButton(), which works out the answer and calls close(); that
 * pops the dialog, passes on the result and deletes the object.
 */
#include "ui/MessageBox.h"

#include "ui/AppWindow.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <memory>

namespace ui {

void styleDialogButton(Button& button, std::int32_t left, std::int32_t top, std::string_view text) {
    button.setBitmaps(left, top, kLargeButtonNormal, kLargeButtonPressed);
    button.setFont(20, FontWeight::Bold);
    button.setTextColours(kLargeButtonText, kWhite);
    button.setText(text);
}

void MessageBox::build(std::string_view title, std::string_view message, MessageBoxKind kind) {
    setBackground(kDialogBackground);
    m_title = adopt(std::make_unique<Label>(this));
    m_title->setup(0, 0, 320, 25, 0, title);
    m_title->setFont(14, FontWeight::Bold);
    m_title->setFormat(kTextCentre + kTextVCentre);
    m_message = adopt(std::make_unique<Label>(this));
    m_message->setup(0, 25, 320, 150, 0, message);
    m_message->setFont(12, FontWeight::Bold);
    m_message->setFormat(kTextCentre + kTextWordWrap);
    // The positions are even for a button 94 pixels wide on the 320-pixel screen: 113 + 94 + 113
    // for one, 44 + 94 + 44 + 94 + 44 for two.
    if (kind == MessageBoxKind::Ok || kind == MessageBoxKind::OkCancel) {
        m_ok = adopt(std::make_unique<Button>(this));
        styleDialogButton(*m_ok, kind == MessageBoxKind::Ok ? 113 : 44, 175, "ОК");
        m_ok->setHandler(this, &MessageBox::onButton);
    }
    if (kind == MessageBoxKind::OkCancel) {
        m_cancel = adopt(std::make_unique<Button>(this));
        styleDialogButton(*m_cancel, 182, 175, "ОТМЕНА");
        m_cancel->setHandler(this, &MessageBox::onButton);
    }
}

void MessageBox::onButton(Widget* receiver, Control* control, int) {
    auto* box = static_cast<MessageBox*>(receiver);
    // Without a cancel button m_cancel is null, so the null test keeps a null control from
    // counting as a cancel.
    box->close(control != nullptr && control == box->m_cancel);
}

// The dialog is popped before the handler runs, with 1 for cancelled and 0 for OK. The deletion
// comes last because the handler fields are read until then; it also frees the clicked button, so
// callers must return without touching either.
void MessageBox::close(bool cancelled) {
    if (m_app)
        m_app->popScreen();
    if (m_resultReceiver && m_resultHandler)
        m_resultHandler(m_resultReceiver, cancelled ? 1 : 0);
    delete this;
}

} // namespace ui
