#pragma once

#include "ui/widgets/Control.h"

#include <vector>

namespace ui {

// One keyed bitmap.
class Picture : public Control {
public:
    explicit Picture(Widget* parent) : Control(parent) {}

    // Size from the bitmap.
    void setBitmap(std::int32_t left, std::int32_t top, std::int32_t bitmapId);
    void paint(Canvas& dc) override;

private:
    const Bitmap* m_bitmap = nullptr;
};

// One of several keyed bitmaps of the same size (an indicator's states).
class StateImage : public Control {
public:
    explicit StateImage(Widget* parent) : Control(parent) {}

    // Size from the first bitmap; the state starts at 0.
    void setImages(std::int32_t left, std::int32_t top, const std::vector<std::int32_t>& bitmapIds);
    // Ignored when index is out of range or already shown. With redraw, what lies behind is restored first
    // so a state with a smaller outline leaves nothing of the last one.
    void setState(std::size_t index, Redraw redraw);

    std::size_t state() const { return m_index; }
    std::size_t count() const { return m_images.size(); }

    void paint(Canvas& dc) override;

private:
    std::vector<const Bitmap*> m_images;
    std::size_t m_index = 0;
};

} // namespace ui
