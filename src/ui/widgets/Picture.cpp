/*
 * Shows keyed bitmaps as controls that take their size from the bitmap: one fixed picture, or one
 * picked by index from a list. Bitmaps are looked up by id through the window and held as plain
 * pointers; where there is none, the size is zero or nothing is drawn.
 */
#include "ui/widgets/Picture.h"

#include "ui/widgets/AppWindow.h"
#include "ui/graphics/Bitmap.h"
#include "ui/graphics/Canvas.h"

namespace ui {

void Picture::setBitmap(std::int32_t left, std::int32_t top, std::int32_t bitmapId) {
    m_bitmap = m_app ? m_app->bitmap(bitmapId) : nullptr;
    setRect(Rect::fromSize(left, top, m_bitmap ? m_bitmap->width() : 0, m_bitmap ? m_bitmap->height() : 0));
}

void Picture::paint(Canvas& dc) {
    if (m_bitmap)
        dc.blitKeyed(*m_bitmap, m_rect.topLeft());
}

void StateImage::setImages(std::int32_t left, std::int32_t top, const std::vector<std::int32_t>& bitmapIds) {
    m_images.clear();
    // A null result is kept as an entry, so that index n still means the nth id; paint() skips it.
    for (std::int32_t id : bitmapIds)
        m_images.push_back(m_app ? m_app->bitmap(id) : nullptr);
    m_index = 0;
    const Bitmap* first = m_images.empty() ? nullptr : m_images.front();
    setRect(Rect::fromSize(left, top, first ? first->width() : 0, first ? first->height() : 0));
}

void StateImage::setState(std::size_t index, Redraw redraw) {
    if (index >= m_images.size() || index == m_index)
        return;
    m_index = index;
    if (redraw == Redraw::No || !m_parent)
        return;
    auto dc = m_parent->beginDraw();
    if (!dc)
        return;
    drawBehind(*dc);
    paint(*dc);
    m_parent->endDraw(std::move(dc));
}

void StateImage::paint(Canvas& dc) {
    if (m_index < m_images.size() && m_images[m_index])
        dc.blitKeyed(*m_images[m_index], m_rect.topLeft());
}

} // namespace ui
