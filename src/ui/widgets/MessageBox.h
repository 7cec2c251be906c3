#pragma once

#include "ui/widgets/Control.h"
#include "ui/widgets/Screen.h"
#include "ui/widgets/TextStyle.h"

#include <functional>
#include <string_view>

namespace ui {

class Button;
class Label;

inline constexpr std::int32_t kDialogBackground = 193;
inline constexpr std::int32_t kLargeButtonNormal = 173;
inline constexpr std::int32_t kLargeButtonPressed = 172;

// The large "ОК"/"ОТМЕНА" button of dialogs at (left, top).
void styleDialogButton(Button& button, std::int32_t left, std::int32_t top, std::string_view text);

enum class MessageBoxKind {
    Ok = 0,       // one "ОК"
    OkCancel = 1, // "ОК" and "ОТМЕНА"
    NoButtons = 2 // a notice its opener closes
};

// A modal notice or question. The opener creates it, builds it, sets what to do with the answer and pushes
// it; either button closes it (see AppWindow::close) and then reports the choice.
class MessageBox : public Screen {
public:
    explicit MessageBox(AppWindow* app) : Screen(app) {}

    void build(std::string_view title, std::string_view message, MessageBoxKind kind);
    // Told the answer once the box is off the stack; cancelled: "ОТМЕНА" was pressed. Null: nobody.
    void onResult(std::function<void(bool cancelled)> action) { m_onResult = std::move(action); }

    Label* titleLabel() const { return m_title; }
    Label* messageLabel() const { return m_message; }
    Button* okButton() const { return m_ok; }
    Button* cancelButton() const { return m_cancel; }

    // Closes the box and reports the choice.
    void close(bool cancelled);

private:
    Label* m_title = nullptr;
    Label* m_message = nullptr;
    Button* m_ok = nullptr;
    Button* m_cancel = nullptr;
    std::function<void(bool)> m_onResult;
};

} // namespace ui
