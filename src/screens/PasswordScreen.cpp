/*
 * Lets the user enter a code digit by digit, showing only the column being changed. The arrows
 * edit the caller's code in place through step(), and finish() closes the screen and reports just
 * whether it was cancelled; comparing the code is left to the caller. build() must come first, and
 * the code it is given must outlive the screen.
 */
#include "screens/PasswordScreen.h"

#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/RepeatButton.h"

#include <memory>
#include <string>

namespace screens {

namespace {

constexpr std::int32_t kColumnLeft[PasswordScreen::kColumns] = {45, 105, 165, 225};
constexpr std::int32_t kUpNormal = 213;
constexpr std::int32_t kUpPressed = 210;
constexpr std::int32_t kDownNormal = 211;
constexpr std::int32_t kDownPressed = 212;
constexpr std::string_view kHidden = "#";
constexpr ui::TextStyle kDigitStyle = ui::style::kCentred.withSize(50).withMargins({});

} // namespace

// Shared by all instances, so it outlives a single screen. A new screen starts with every column
// hidden, whatever value remains here.
int PasswordScreen::s_lastColumn = PasswordScreen::kNoColumn;

PasswordScreen::PasswordScreen(ui::AppWindow* app) : Screen(app) {}

void PasswordScreen::build(platform::ServiceCode* code, std::function<void(bool cancelled)> onResult) {
    m_code = code;
    m_onResult = std::move(onResult);
    setBackground(ui::kDialogBackground);
    auto* title = adopt(std::make_unique<ui::Label>(this));
    title->setup(0, 0, ui::kScreenWidth, 25, 0, "ВВЕДИТЕ ПАРОЛЬ");
    title->setStyle(ui::style::kTitle);
    for (int i = 0; i < kColumns; ++i) {
        const std::int32_t x = kColumnLeft[i];
        auto* up = adopt(std::make_unique<ui::RepeatButton>(this));
        up->setBitmaps(x, 43, kUpNormal, kUpPressed);
        up->onClick([this, i] { step(i, 1); });
        m_up[std::size_t(i)] = up;
        auto* digit = adopt(std::make_unique<ui::Label>(this));
        // Starts masked even when the caller's code already holds digits; a column's first step
        // shows its old digit plus or minus one.
        digit->setup(x, 70, 50, 60, 0, kHidden);
        digit->setStyle(kDigitStyle);
        m_digit[std::size_t(i)] = digit;
        auto* down = adopt(std::make_unique<ui::RepeatButton>(this));
        down->setBitmaps(x, 130, kDownNormal, kDownPressed);
        down->onClick([this, i] { step(i, -1); });
        m_down[std::size_t(i)] = down;
    }
    m_ok = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_ok, 44, 175, "ОК");
    m_ok->onClick([this] { finish(false); });
    m_cancel = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_cancel, 182, 175, "ОТМЕНА");
    m_cancel->onClick([this] { finish(true); });
}

void PasswordScreen::step(int column, int delta) {
    auto& digit = (*m_code)[std::size_t(column)];
    // Adding 10 first keeps the sum positive: 0 stepped down gives 9, and 9 stepped up gives 0.
    // The change is immediate, so "ОТМЕНА" does not restore earlier digits.
    digit = std::uint8_t((digit + 10 + delta) % 10);
    // Masks the other columns only on a change of column, so a held arrow redraws just its own
    // digit on each repeat.
    if (column != s_lastColumn) {
        for (int i = 0; i < kColumns; ++i)
            if (i != column) {
                m_digit[std::size_t(i)]->setText(kHidden);
                m_digit[std::size_t(i)]->drawNow();
            }
        s_lastColumn = column;
    }
    m_digit[std::size_t(column)]->setText(std::to_string(digit));
    m_digit[std::size_t(column)]->drawNow();
}

void PasswordScreen::finish(bool cancelled) {
    // Closing first lets the handler act with this screen already off the stack. The window
    // deletes a closed screen only once the current touch is handled, so m_onResult is still there
    // to call.
    m_app->close(this);
    if (m_onResult)
        m_onResult(cancelled);
}

} // namespace screens
