/*
 * Scrolls content under a fixed window and decides whether a touch is a tap on a child or a drag
 * of the content. A press is offered to the child under it; onDrag() may take it back and turn it
 * into scrolling, and onRelease() reaches the child only if that did not happen. The scroll offset
 * links view and content coordinates in painting, hit testing and dragging alike. The list variant
 * adds items end to end, growing the content as it goes, and deletes them itself.
 */
#include "ui/widgets/ScrollView.h"

#include "ui/graphics/Bitmap.h"
#include "ui/widgets/AppWindow.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace ui {

ScrollView::ScrollView(AppWindow* app, std::int32_t left, std::int32_t top, std::int32_t width,
                       std::int32_t height, std::int32_t backgroundId)
    : Widget(app, left, top, width, height), m_contentWidth(width), m_contentHeight(height) {
    // The bitmap serves only to size the content; if none is loaded, the content keeps the view's
    // size.
    if (backgroundId != 0) {
        setBackground(backgroundId);
        if (m_background) {
            m_contentWidth = m_background->width();
            m_contentHeight = m_background->height();
        }
    }
}

void ScrollView::setContentSize(std::int32_t width, std::int32_t height) {
    m_contentWidth = width;
    m_contentHeight = height;
}

// Returns the view and never a child, so that each press comes here first and can still become a
// scroll.
Widget* ScrollView::hitTest(Point p) {
    return m_rect.contains(p) ? this : nullptr;
}

// Where content point (0, 0) lies in the parent's coordinates: a view at top 40 scrolled down by
// 100 gives -60.
Point ScrollView::origin() const {
    return {m_rect.left - m_scrollX, m_rect.top - m_scrollY};
}

void ScrollView::paint(Canvas& dc) {
    CanvasSaver saved(dc);
    // Clip before translating: m_rect is in the parent's coordinates, which no longer apply once
    // the canvas is shifted.
    dc.intersectClip(m_rect);
    const Point o = origin();
    dc.translate(o.x, o.y);
    for (Widget* c : m_children)
        if (c->visible())
            c->paint(dc);
}

void ScrollView::paintBackground(Canvas& dc, const Rect& r) {
    // The view draws no background of its own: what shows between items is its parent's.
    if (m_parent)
        m_parent->paintBackground(dc, r.offset(origin()));
}

void ScrollView::onPress(Point p) {
    m_pressed = true;
    m_scrolling = false;
    m_pressedChild = nullptr;
    const Point content = p + Point{m_scrollX, m_scrollY};
    // The first match in list order wins where visible children overlap.
    for (Widget* c : m_children) {
        if (c->visible() && c->contains(content)) {
            m_pressedChild = c;
            break;
        }
    }
    m_last = p;
    // A press on empty content has no tap to protect, so it scrolls from the first move without a
    // dead zone.
    if (!m_pressedChild) {
        m_scrolling = true;
        return;
    }
    m_pressedChild->onPress(content - m_pressedChild->rect().topLeft());
}

void ScrollView::onDrag(Point p) {
    if (!m_pressed)
        return;
    const Point d = p - m_last;
    // From a press at (100, 100), a move to (110, 115) is still a tap. At (100, 116) scrolling
    // starts, and the content moves by the whole 16 pixels at once.
    if (!m_scrolling && std::abs(d.x) <= kDeadZone && std::abs(d.y) <= kDeadZone) {
        // Still a tap: the dead zone is measured from the press, so the last point stays there.
        if (m_pressedChild)
            m_pressedChild->onDrag(p + Point{m_scrollX, m_scrollY} - m_pressedChild->rect().topLeft());
        return;
    }
    if (!m_scrolling) {
        m_scrolling = true;
        if (Widget* child = std::exchange(m_pressedChild, nullptr))
            child->cancelPress();
    }
    scrollBy(d.x, d.y);
    m_last = p;
}

void ScrollView::scrollBy(std::int32_t dx, std::int32_t dy) {
    // The lower limit wins, so content shorter than the view never scrolls.
    m_scrollX = std::max(std::min(m_scrollX - dx, m_contentWidth - width()), 0);
    // The offset runs against the finger. With content 600 high in a view of 200 the range is 0 to
    // 400: at 390, a drag of -30 asks for 420 and gets 400.
    m_scrollY = std::max(std::min(m_scrollY - dy, m_contentHeight - height()), 0);
    invalidate();
    if (m_scrollHook)
        m_scrollHook();
}

void ScrollView::onRelease(Point p) {
    m_pressed = false;
    if (m_scrolling) {
        m_scrolling = false;
        return;
    }
    // Forgotten before the release goes on, so that nothing of this press outlives a release that changes
    // the list.
    Widget* child = std::exchange(m_pressedChild, nullptr);
    if (!child)
        return;
    const Point content = p + Point{m_scrollX, m_scrollY};
    // Slid off the item within the dead zone: the press is taken back, as anywhere else.
    if (!child->contains(content)) {
        child->cancelPress();
        child->invalidate();
        return;
    }
    child->onRelease(content - child->rect().topLeft());
}

void ScrollView::cancelPress() {
    if (Widget* child = std::exchange(m_pressedChild, nullptr)) {
        child->cancelPress();
        child->invalidate();
    }
    m_pressed = false;
    m_scrolling = false;
}

void ScrollView::onHide() {
    // Unlike cancelPress(), this does not invalidate the child, as the view is going out of sight.
    if (Widget* child = std::exchange(m_pressedChild, nullptr))
        child->cancelPress();
    m_pressed = false;
    m_scrolling = false;
    Widget::onHide();
}

ScrollList::ScrollList(AppWindow* app, std::int32_t left, std::int32_t top, std::int32_t width,
                       std::int32_t height, ScrollOrientation orientation, std::int32_t backgroundId)
    : ScrollView(app, left, top, width, height, backgroundId), m_orientation(orientation) {}

// addItem() released the items from their unique_ptr, so they are freed here.
ScrollList::~ScrollList() {
    deleteItems();
}

void ScrollList::deleteItems() {
    // Must come before the deletes, or m_pressedChild would point at a deleted item.
    forgetPressedChild();
    // Taken out of the list first: each item's destructor then finds nothing of ours to update.
    const auto items = std::move(m_children);
    m_children.clear();
    for (Widget* item : items)
        delete item;
}

void ScrollList::clear() {
    deleteItems();
    // A view that place() widened or heightened keeps that size, and the content starts from it.
    m_contentWidth = width();
    m_contentHeight = height();
    m_scrollX = 0;
    m_scrollY = 0;
    m_next = 0;
}

int ScrollList::indexOf(const Widget* item) const {
    const auto it = std::find(m_children.begin(), m_children.end(), item);
    return it == m_children.end() ? -1 : int(it - m_children.begin());
}

void ScrollList::place(Widget* item) {
    if (!item)
        return;
    if (m_orientation == ScrollOrientation::Vertical) {
        if (item->width() > width()) {
            m_rect.right = m_rect.left + item->width();
            m_contentWidth = item->width();
        }
        // The gap goes in front of every item but the first, so none trails the last. With a gap
        // of 5, three items 40 high land at 0, 45 and 90, and m_next ends at 130.
        if (!m_children.empty())
            m_next += m_gap;
        item->moveTo(0, m_next);
        addChild(item);
        m_next += item->height();
        // Until the items outgrow the view, the content height stays as it was.
        if (m_next > height())
            m_contentHeight = m_next;
    } else {
        if (item->height() > height()) {
            m_rect.bottom = m_rect.top + item->height();
            m_contentHeight = item->height();
        }
        if (!m_children.empty())
            m_next += m_gap;
        item->moveTo(m_next, 0);
        addChild(item);
        m_next += item->width();
        if (m_next > width())
            m_contentWidth = m_next;
    }
}

} // namespace ui
