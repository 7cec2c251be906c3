/*
 * Gives the thermostat screens one way to build arrows and plate labels and to word hours and
 * program numbers. Widgets made here belong to the screen passed in, so the returned pointers are
 * good only while that screen holds them. After a text is changed through such a pointer, refresh
 * asks for the repaint.
 */
#pragma once

// What the thermostat screens share: their bitmaps, arrows, buttons and value fields.
#include "schedule/Thermostat.h"
#include "screens/Dialog.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace screens::thermostat {

constexpr ButtonLook kWidePlate{256, 255};
constexpr std::int32_t kValuePlate = 260;
constexpr std::int32_t kNumberPlate = 261;
constexpr std::int32_t kStripPlate = 265;
constexpr std::int32_t kPeriodPlate = 262;
constexpr std::int32_t kDayTabNormal = 258;
constexpr std::int32_t kDayTabSelected = 257;
constexpr std::int32_t kDayProgramPlate = 259;
constexpr std::int32_t kArrowLeftDisabled = 251;
constexpr std::int32_t kArrowRightDisabled = 252;
constexpr ui::Colour kDisabledText = ui::rgb(150, 154, 160);
constexpr std::int32_t kStripStepPx = 10;
constexpr std::int32_t kStripRepeatMs = 100;
constexpr std::int32_t kPeriodLength = 3;
// The text of the thermostat's wide buttons: the dialog buttons' colours in the small font.
constexpr ui::TextStyle kWideText = ui::style::kDialogButton.withSize(12);

enum class Arrow { Back, Forward };

// B is the button class, so one look serves both plain and repeating arrows. The disabled bitmap
// is set here as well, which leaves the caller only setEnabled to call.
template <class B>
B* addArrow(ui::Screen& screen, Arrow arrow, std::int32_t left, std::int32_t top,
            ui::Control::Action action) {
    auto* b = screen.adopt(std::make_unique<B>(&screen));
    if (arrow == Arrow::Back) {
        b->setBitmaps(left, top, kArrowLeftNormal, kArrowLeftPressed);
        b->setDisabledBitmap(kArrowLeftDisabled);
    } else {
        b->setBitmaps(left, top, kArrowRightNormal, kArrowRightPressed);
        b->setDisabledBitmap(kArrowRightDisabled);
    }
    b->onClick(std::move(action));
    return b;
}

inline ui::Label* addValueField(ui::Screen& screen, std::int32_t left, std::int32_t top, std::int32_t plate) {
    auto* l = screen.adopt(std::make_unique<ui::Label>(&screen));
    l->setup(left, top, 0, 0, plate, "");
    l->setStyle(ui::style::kCentred);
    return l;
}

// Two digits at least, and 24 is a valid end of day: 7 gives "07-00", 24 gives "24-00".
inline std::string hourText(std::int32_t hour) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-00", static_cast<int>(hour));
    return buf;
}

// program counts from 0 and is shown one higher, so 0 gives "1"; an index outside the programs
// gives "-".
inline std::string programText(std::int32_t program) {
    if (program < 0 || program >= schedule::programCount)
        return "-";
    return std::to_string(program + 1);
}

inline void refresh(ui::Widget* w) {
    if (w)
        w->invalidate();
}

} // namespace screens::thermostat
