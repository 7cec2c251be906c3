#pragma once

#include "platform/ServiceTool.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/Screen.h"

#include <array>
#include <functional>

namespace ui {
class Button;
class Label;
class RepeatButton;
} // namespace ui

namespace screens {

// Four digit columns with up and down buttons. Only the column being edited shows its digit; the others
// show "#", so someone looking over the installer's shoulder sees one digit at a time.
class PasswordScreen final : public ui::Screen {
public:
    static constexpr int kColumns = 4;
    static constexpr int kNoColumn = 4;

    explicit PasswordScreen(ui::AppWindow* app);

    // code: not owned, the opener's and kept after the screen closes, so a second attempt starts from the
    // digits of the first. onResult: told whether "ОТМЕНА" was pressed, after the screen left the stack.
    void build(platform::ServiceCode* code, std::function<void(bool cancelled)> onResult);

    ui::RepeatButton& upButton(int column) const { return *m_up[std::size_t(column)]; }
    ui::RepeatButton& downButton(int column) const { return *m_down[std::size_t(column)]; }
    ui::Label& digitLabel(int column) const { return *m_digit[std::size_t(column)]; }
    ui::Button& okButton() const { return *m_ok; }
    ui::Button& cancelButton() const { return *m_cancel; }

    // The column edited last, kept for the life of the program.
    static int lastColumn() { return s_lastColumn; }

private:
    void step(int column, int delta);
    void finish(bool cancelled);

    static int s_lastColumn;

    platform::ServiceCode* m_code = nullptr;
    std::function<void(bool cancelled)> m_onResult;
    std::array<ui::RepeatButton*, kColumns> m_up{};
    std::array<ui::RepeatButton*, kColumns> m_down{};
    std::array<ui::Label*, kColumns> m_digit{};
    ui::Button* m_ok = nullptr;
    ui::Button* m_cancel = nullptr;
};

} // namespace screens
