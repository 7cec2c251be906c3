#pragma once

#include "ui/widgets/Control.h"
#include "ui/widgets/TextStyle.h"

#include <string>
#include <string_view>

namespace ui {

class Bitmap;

// A push button: two keyed bitmaps (normal and pressed) and an optional text. It shows the press at once
// and fires its action on release.
class Button : public Control {
public:
    explicit Button(Widget* parent);

    // Loads both bitmaps; the button takes the normal bitmap's size at (left, top).
    void setBitmaps(std::int32_t left, std::int32_t top, std::int32_t normalId, std::int32_t pressedId);
    // The look while disabled; without one a disabled button looks like an enabled one.
    void setDisabledBitmap(std::int32_t id);
    void setText(std::string_view text);
    void clearText();
    void setStyle(const TextStyle& style) { m_style = style; }
    const TextStyle& style() const { return m_style; }
    // The text's colours alone, for a colour that shows a state rather than a style.
    void setTextColours(Colour normal, Colour pressed);

    bool pressed() const { return m_pressed; }
    // The bitmap the button shows now.
    const Bitmap* shownBitmap() const;
    bool hasText() const { return m_hasText; }
    const std::string& text() const { return m_text; }
    const Font& font() const { return m_style.font; }

    void paint(Canvas& dc) override;
    void onPress(Point local) override;
    void onRelease(Point local) override;
    // Drops the press without drawing: the view that cancels it repaints itself.
    void cancelPress() override;

protected:
    // The checked state of toggles, tabs and tiles lives in the pressed flag.
    void setChecked(bool checked, Redraw redraw);
    void drawBitmap(Canvas& dc, const Bitmap* bitmap) const;
    void drawText(Canvas& dc, const Rect& area, Colour colour) const;
    // The text in area less the margins, in the colour of the pressed state.
    void drawStyledText(Canvas& dc, const Rect& area) const;

    const Bitmap* m_normal = nullptr;
    const Bitmap* m_pressedBitmap = nullptr;
    const Bitmap* m_disabledBitmap = nullptr;
    bool m_pressed = false;
    bool m_hasText = false;
    std::string m_text;
    TextStyle m_style = style::kButton;
};

// A check box: a press inverts its checked state and tells the parent. Nothing happens on release.
class ToggleButton : public Button {
public:
    explicit ToggleButton(Widget* parent) : Button(parent) {}

    using Button::setChecked;
    bool checked() const { return m_pressed; }
    // A button that does not toggle still reports its presses.
    void setToggles(bool toggles) { m_toggles = toggles; }
    // Toggles the state as a press does (a caption beside the box that toggles it).
    void toggle();

    void onPress(Point local) override;
    void onRelease(Point) override {}
    // The checked state is not a press: a scrolling view must not clear it.
    void cancelPress() override {}

private:
    bool m_toggles = true;
};

// One of a row of choices (a tab, a setting's tile): a press selects it and fires; the owner clears the
// others. Nothing happens on release, and a scrolling view's cancel leaves the selection alone.
class SelectButton : public Button {
public:
    explicit SelectButton(Widget* parent) : Button(parent) {}

    using Button::setChecked;
    bool checked() const { return m_pressed; }

    void onPress(Point local) override;
    void onRelease(Point) override {}
    void cancelPress() override {}
};

// One tab of a tab row.
class TabButton : public SelectButton {
public:
    explicit TabButton(Widget* parent);
};

} // namespace ui
