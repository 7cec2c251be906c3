#pragma once

#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/RepeatButton.h"

namespace tool {

inline constexpr ui::Colour kFaceColour = ui::rgb(222, 222, 222);
inline constexpr ui::Colour kDownColour = ui::rgb(90, 120, 170);
inline constexpr ui::Colour kEdgeColour = ui::rgb(96, 96, 96);

// The tool draws its controls flat, in code: any button of the kit (push, repeat, tab) on a face of its own
// size instead of the panel's bitmaps.
template <class Base>
class Flat : public Base {
public:
    explicit Flat(ui::Widget* parent) : Base(parent) {
        this->setFormat(ui::kTextCentre + ui::kTextVCentre);
        this->setMargins(2, 0, 2, 0);
        this->setTextColours(ui::kBlack, ui::kWhite);
        this->setFont(11);
    }

    void place(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
        this->setRect(ui::Rect::fromSize(left, top, width, height));
    }

    void paint(ui::Canvas& dc) override {
        const ui::Rect& r = this->m_rect;
        dc.fillRect(r, kEdgeColour);
        dc.fillRect(r.inset(1, 1, 1, 1), this->m_pressed ? kDownColour : kFaceColour);
        this->drawText(
            dc,
            r.inset(this->m_margins.left, this->m_margins.top, this->m_margins.right, this->m_margins.bottom),
            this->m_pressed ? this->m_pressedTextColour : this->m_textColour);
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
        setFont(11);
        setTextColours(ui::kBlack, ui::kBlack);
        setFormat(ui::kTextVCentre);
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
