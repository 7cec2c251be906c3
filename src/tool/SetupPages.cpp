/*
 * Holds three setup pages: the serial number edited digit by digit, the boiler size with the
 * factory reset, and the exit choice. The first two load from m_state.service in activate(),
 * change only their own members while shown, and store in leave(), so leave() must follow an
 * activate(). The exit page keeps no data and only tells the sheet how to finish.
 */
#include "tool/SetupPages.h"

#include "settings/PowerModels.h"
#include "settings/SettingsCatalogue.h"
#include "tool/ToolSheet.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/MessageBox.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace tool {

namespace {

constexpr ui::TextStyle kDigitStyle = ui::style::kCentred.withSize(18);

} // namespace

SerialNumberPage::SerialNumberPage(ToolSheet& sheet, ToolState& state) : ToolPage(sheet, state) {
    addLabel(10, 10, 300, 24, "Серийный номер");
    auto sign = std::make_unique<ui::Label>(this);
    sign->setup(2, 86, 20, 36, 0, "-");
    sign->setStyle(kDigitStyle.withMargins({}));
    // The sign has no button of its own; show() reveals it when the loaded serial is negative.
    sign->setVisible(false, ui::Redraw::No);
    m_sign = add(std::move(sign));
    for (int i = 0; i < kDigits; ++i) {
        // Digit 0 is the leftmost and most significant; columns are 48 apart, so digit 5 stands at
        // x 262.
        const std::int32_t x = 22 + i * 48;
        auto plus = add(std::make_unique<FlatButton>(this));
        plus->place(x, 44, 40, 36);
        plus->setText("+");
        plus->onClick([this, i] { stepDigit(i, 1); });
        m_plus[static_cast<std::size_t>(i)] = plus;
        auto digit = std::make_unique<ui::Label>(this);
        digit->setup(x, 86, 40, 36, 0, "0");
        digit->setStyle(kDigitStyle);
        m_labels[static_cast<std::size_t>(i)] = add(std::move(digit));
        auto minus = add(std::make_unique<FlatButton>(this));
        minus->place(x, 128, 40, 36);
        minus->setText("-");
        // Nine steps up stand for one down because % keeps the sign in C++: (0 - 1) % 10 would be
        // -1, while (0 + 9) % 10 is 9.
        minus->onClick([this, i] { stepDigit(i, 9); });
        m_minus[static_cast<std::size_t>(i)] = minus;
    }
}

// Digits 0, 0, 1, 2, 3, 4 give 1234; the largest magnitude, 999999, fits easily. With all digits
// at 0 the sign has no effect and the result is plain 0.
std::int32_t SerialNumberPage::number() const {
    std::int32_t n = 0;
    for (int d : m_digits)
        n = n * 10 + d;
    return m_negative ? -n : n;
}

void SerialNumberPage::show() {
    for (int i = 0; i < kDigits; ++i)
        m_labels[static_cast<std::size_t>(i)]->setText(std::to_string(m_digits[static_cast<std::size_t>(i)]));
    m_sign->setVisible(m_negative, ui::Redraw::No);
    invalidate();
}

void SerialNumberPage::activate() {
    // The six least significant decimal digits, the last one in the last place.
    m_negative = m_state.service.SERIAL < 0;
    // Widened before taking the magnitude, since the lowest 32-bit value has no positive 32-bit
    // counterpart. A serial of -1234567 gives the sign and the digits 234567, and leave() then
    // stores -234567.
    std::int64_t v = std::llabs(static_cast<std::int64_t>(m_state.service.SERIAL));
    for (int i = kDigits - 1; i >= 0; --i) {
        m_digits[static_cast<std::size_t>(i)] = static_cast<int>(v % 10);
        v /= 10;
    }
    show();
}

void SerialNumberPage::leave() {
    m_state.service.SERIAL = number();
}

void SerialNumberPage::stepDigit(int digit, int up) {
    // Each digit wraps on its own: 9 + 1 is 0 and 0 - 1 (nine up) is 9, without a carry.
    int& d = m_digits[static_cast<std::size_t>(digit)];
    d = (d + up) % 10;
    show();
}

PowerModelPage::PowerModelPage(ToolSheet& sheet, ToolState& state) : ToolPage(sheet, state) {
    addLabel(10, 6, 300, 24, "Мощность");
    // m_models has a fixed size, and showPressed() uses its index on powerModels as well, so the
    // array and the table must have the same length.
    for (std::size_t i = 0; i < settings::powerModels.size(); ++i) {
        auto b = add(std::make_unique<FlatTab>(this));
        b->place(10 + static_cast<std::int32_t>(i) * 61, 40, 57, 40);
        b->setText(std::to_string(settings::powerModels[i].POWER) + " кВт");
        // Applies the row to the working copy only; the tool's settings follow in leave().
        b->onClick([this, i] {
            settings::applyPowerModel(m_work, settings::powerModels[i]);
            showPressed();
        });
        m_models[i] = b;
    }
    m_reset = add(std::make_unique<FlatButton>(this));
    m_reset->place(70, 130, 180, 40);
    m_reset->setText("Сброс настроек");
    m_reset->onClick([this] { askReset(); });
}

void PowerModelPage::showPressed() {
    // The tab is found by comparing POWER, not by remembering the press, so it is also right after
    // loading or a reset. A power that matches no row leaves all tabs unticked.
    for (std::size_t i = 0; i < m_models.size(); ++i)
        m_models[i]->setChecked(settings::powerModels[i].POWER == m_work.POWER, ui::Redraw::No);
    invalidate();
}

void PowerModelPage::activate() {
    m_work = m_state.service;
    showPressed();
}

void PowerModelPage::leave() {
    m_state.service = m_work;
}

// Returns as soon as the box is pushed; the reset runs later from the box's answer. The callback
// keeps a pointer to this page, which must therefore still exist when the user answers.
void PowerModelPage::askReset() {
    auto box = std::make_unique<ui::MessageBox>(app());
    box->build("Внимание!", "Вы действительно хотите сбросить все настройки на заводские?",
               ui::MessageBoxKind::OkCancel);
    box->okButton()->setText("Да");
    box->cancelButton()->setText("Нет");
    box->onResult([this](bool cancelled) {
        if (!cancelled)
            resetToDefaults();
    });
    app()->push(std::move(box)); // the box closes itself when answered
}

void PowerModelPage::resetToDefaults() {
    // Looked up before the defaults are written, because they may replace POWER and with it the
    // user's choice. If no row matches, the factory settings stand alone. The result stays in the
    // working copy until the page is left.
    const settings::PowerModel* pressed = settings::findPowerModel(m_work.POWER);
    settings::setServiceDefaults(m_work);
    if (pressed)
        settings::applyPowerModel(m_work, *pressed);
    showPressed();
}

// Neither button stores anything here: each passes its SheetEnd value to the sheet, which acts on
// it.
ExitPage::ExitPage(ToolSheet& sheet, ToolState& state) : ToolPage(sheet, state) {
    m_save = add(std::make_unique<FlatButton>(this));
    m_save->place(60, 40, 200, 44);
    m_save->setText("Сохранить и выйти");
    m_save->onClick([this] { m_sheet.finish(SheetEnd::Save); });
    m_discard = add(std::make_unique<FlatButton>(this));
    m_discard->place(60, 110, 200, 44);
    m_discard->setText("Выйти не сохраняя");
    m_discard->onClick([this] { m_sheet.finish(SheetEnd::Discard); });
}

} // namespace tool
