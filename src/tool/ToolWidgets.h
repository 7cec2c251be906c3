#pragma once

#include "ui/widgets/Button.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/RepeatButton.h"

namespace tool {

inline constexpr ui::Colour kFaceColour = ui::rgb(222, 222, 222);
inline constexpr ui::Colour kDownColour = ui::rgb(90, 120, 170);
inline constexpr ui::Colour kEdgeColour = ui::rgb(96, 96, 96);

// The tool's text on its flat faces, and beside its indicator boxes.
inline constexpr ui::TextStyle kFlatText = ui::style::kDarkButton.withSize(11).withMargins({2, 0, 2, 0});
inline constexpr ui::TextStyle kIndicatorText = ui::style::kLabel.withSize(11).withMargins({});

// The tool draws its controls flat, in code: any button of the kit (push, repeat, tab) on a face of its own
// size instead of the panel's bitmaps.
template <class Base>
class Flat : public Base {
public:
    explicit Flat(ui::Widget* parent) : Base(parent) { this->setStyle(kFlatText); }

    void place(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
        this->setRect(ui::Rect::fromSize(left, top, width, height));
    }

    void paint(ui::Canvas& dc) override {
        const ui::Rect& r = this->m_rect;
        dc.fillRect(r, kEdgeColour);
        dc.fillRect(r.inset(1, 1, 1, 1), this->m_pressed ? kDownColour : kFaceColour);
        this->drawStyledText(dc, r);
    }
};

using FlatButton = Flat<ui::Button>;
using FlatRepeatButton = Flat<ui::RepeatButton>;
using FlatTab = Flat<ui::TabButton>;

// A check box that only shows a state (board inputs): a square, ticked or not, and its caption.
class IndicatorBox : public ui::ToggleButton {
public:
    explicit IndicatorBox(ui::Widget* parent) : ui::ToggleButton(parent) {
        setEnabled(false);
        setStyle(kIndicatorText);
    }
    void place(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
        setRect(ui::Rect::fromSize(left, top, width, height));
    }
    void paint(ui::Canvas& dc) override {
        const ui::Rect box = ui::Rect::fromSize(m_rect.left, m_rect.top + (height() - 12) / 2, 12, 12);
        dc.fillRect(box, kEdgeColour);
        dc.fillRect(box.inset(1, 1, 1, 1), ui::kWhite);
        if (m_pressed)
            dc.fillRect(box.inset(3, 3, 3, 3), ui::kBlack);
        drawText(dc, m_rect.inset(16, 0, 0, 0), ui::kBlack);
    }
};

} // namespace tool
