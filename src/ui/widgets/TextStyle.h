#pragma once

#include "ui/graphics/Canvas.h"
#include "ui/graphics/Color.h"
#include "ui/graphics/Font.h"

#include <cstdint>
#include <string_view>

namespace ui {

// Text margins inside a control's rectangle.
struct Margins {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool operator==(const Margins&) const = default;
};

// How a widget draws its text: face, layout flags, margins and colours (the pressed colour serves the
// buttons' pressed and checked look). A value: widgets keep their own copy, and the variants a screen needs
// are made from the named ones below with the with…() helpers.
struct TextStyle {
    Font font{12, FontWeight::Bold};
    unsigned format = kTextVCentre;
    Margins margins;
    Colour colour = kBlack;
    Colour pressedColour = kBlack;

    bool operator==(const TextStyle&) const = default;

    constexpr TextStyle withSize(std::int32_t size) const {
        TextStyle s = *this;
        s.font.size = size;
        return s;
    }
    constexpr TextStyle withFormat(unsigned f) const {
        TextStyle s = *this;
        s.format = f;
        return s;
    }
    constexpr TextStyle withMargins(Margins m) const {
        TextStyle s = *this;
        s.margins = m;
        return s;
    }
    constexpr TextStyle withColour(Colour c) const {
        TextStyle s = *this;
        s.colour = c;
        return s;
    }
    // Both colours: text that looks the same pressed or not.
    constexpr TextStyle withColours(Colour normal, Colour pressed) const {
        TextStyle s = *this;
        s.colour = normal;
        s.pressedColour = pressed;
        return s;
    }
};

// Draws text in rect less the style's margins, in its pressed colour when pressed.
inline void drawStyledText(Canvas& dc, std::string_view text, const Rect& rect, const TextStyle& style,
                           bool pressed = false) {
    const Margins& m = style.margins;
    dc.drawText(text, rect.inset(m.left, m.top, m.right, m.bottom), style.font,
                pressed ? style.pressedColour : style.colour, style.format);
}

// The blue-grey text of the large rounded buttons.
inline constexpr Colour kLargeButtonText = 0xC37C00;

inline constexpr unsigned kTextCentreMiddle = kTextCentre + kTextVCentre;

// The panel's named text styles. Widgets start from the first four; screens pick the rest by name.
namespace style {

// What each widget draws before a screen picks a style.
inline constexpr TextStyle kButton{{12, FontWeight::Bold}, kTextCentreMiddle, {}, kWhite, kBlack};
inline constexpr TextStyle kLabel{{12, FontWeight::Bold}, kTextVCentre, {5, 0, 5, 0}, kBlack, kBlack};
inline constexpr TextStyle kTab{{12, FontWeight::Bold}, kTextCentre, {0, 7, 0, 0}, kWhite, kBlack};
inline constexpr TextStyle kTileCaption{{12, FontWeight::Bold}, kTextVCentre, {5, 0, 0, 0}, kBlack, kBlack};
inline constexpr TextStyle kTileValue{{14, FontWeight::Bold}, kTextCentreMiddle, {}, kBlack, kBlack};

// A dialog's or notice's title across its top.
inline constexpr TextStyle kTitle = kLabel.withSize(14).withFormat(kTextCentreMiddle);
// A notice's message: centred lines, wrapped.
inline constexpr TextStyle kMessage = kLabel.withFormat(kTextCentre + kTextWordWrap);
// Centred text in a box or on a plate.
inline constexpr TextStyle kCentred = kLabel.withFormat(kTextCentreMiddle);
// The caption on the plate beside a check box, and other wrapped plate texts.
inline constexpr TextStyle kCheckCaption =
    kLabel.withSize(11).withFormat(kTextWordWrap).withMargins({7, 4, 5, 7});
// "ОК" and "ОТМЕНА" on the large dialog buttons.
inline constexpr TextStyle kDialogButton = kButton.withSize(20).withColours(kLargeButtonText, kWhite);
// The entries of the menus: left-aligned text on the large buttons.
inline constexpr TextStyle kMenuButton =
    kButton.withFormat(kTextVCentre).withMargins({10, 0, 0, 0}).withColours(kLargeButtonText, kWhite);
// Dark text that turns white while pressed or selected (small buttons and tabs).
inline constexpr TextStyle kDarkButton = kButton.withColours(kBlack, kWhite);
// A setting tile's caption with room on the left.
inline constexpr TextStyle kSettingCaption = kTileCaption.withMargins({10, 0, 0, 0});
// The large readings of the main screen's pages.
inline constexpr TextStyle kReading = kLabel.withSize(14);
// Small captions of the main screen's pages.
inline constexpr TextStyle kSmallCaption = kLabel.withSize(11);
// A reading in a small value box, with just room on either side.
inline constexpr TextStyle kBoxedReading = kReading.withMargins({2, 0, 2, 0});
// A note of several wrapped lines in the small font.
inline constexpr TextStyle kNote = kLabel.withSize(10).withFormat(kTextWordWrap);
// A tab whose caption sits in its middle.
inline constexpr TextStyle kCentredTab = kTab.withFormat(kTextCentreMiddle);

} // namespace style

} // namespace ui
