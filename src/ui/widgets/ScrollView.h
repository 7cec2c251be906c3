#pragma once

#include "ui/widgets/Widget.h"

#include <functional>
#include <memory>

namespace ui {

// A view over content larger than itself, scrolled by dragging. The view takes every press inside it: a
// press on a child goes to that child, and a drag that leaves a 15-pixel square around the press cancels
// the child's press and scrolls instead. Children are placed in content coordinates.
class ScrollView : public Widget {
public:
    static constexpr std::int32_t kDeadZone = 15;

    // The content starts at the view's size, or the background bitmap's (id 0: none), which is not drawn.
    ScrollView(AppWindow* app, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
               std::int32_t backgroundId = 0);

    Point scroll() const { return {m_scrollX, m_scrollY}; }
    std::int32_t contentWidth() const { return m_contentWidth; }
    std::int32_t contentHeight() const { return m_contentHeight; }
    void setContentSize(std::int32_t width, std::int32_t height);
    bool scrolling() const { return m_scrolling; }
    Widget* pressedChild() const { return m_pressedChild; }
    // Moves the content by (dx, dy) as a drag does, within the content's edges.
    void scrollBy(std::int32_t dx, std::int32_t dy);
    // Told after every scroll (what shows the position outside the view redraws). Null: nobody.
    void setScrollHook(std::function<void()> hook) { m_scrollHook = std::move(hook); }

    Widget* hitTest(Point p) override;
    Point origin() const override;
    void paint(Canvas& dc) override;
    void paintBackground(Canvas& dc, const Rect& r) override;
    void onPress(Point local) override;
    void onDrag(Point local) override;
    void onRelease(Point local) override;
    // Cancels the pressed child's press as well.
    void cancelPress() override;
    void onHide() override;

protected:
    // Drops the pressed child (it is about to be deleted).
    void forgetPressedChild() { m_pressedChild = nullptr; }

    std::int32_t m_scrollX = 0;
    std::int32_t m_scrollY = 0;
    std::int32_t m_contentWidth = 0;
    std::int32_t m_contentHeight = 0;
    bool m_scrolling = false;
    bool m_pressed = false;
    Point m_last;
    Widget* m_pressedChild = nullptr;
    std::function<void()> m_scrollHook;
};

enum class ScrollOrientation { Horizontal = 0, Vertical = 1 };

// A scrolled row or column of items, placed one after the other with a gap. It owns its items.
class ScrollList : public ScrollView {
public:
    ScrollList(AppWindow* app, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
               ScrollOrientation orientation = ScrollOrientation::Vertical, std::int32_t backgroundId = 0);
    ~ScrollList() override;

    void setGap(std::int32_t gap) { m_gap = gap; }
    // Places the item after the last one and takes it over. A wider item (vertical list) or a taller one
    // (horizontal) widens or heightens the view to fit.
    template <class W>
    W* addItem(std::unique_ptr<W> item) {
        W* raw = item.release();
        place(raw);
        return raw;
    }
    // Deletes every item and starts over at the top.
    void clear();
    // The item's position in the list, or -1.
    int indexOf(const Widget* item) const;
    std::size_t size() const { return m_children.size(); }

private:
    void place(Widget* item);
    void deleteItems();

    ScrollOrientation m_orientation;
    std::int32_t m_gap = 0;
    std::int32_t m_next = 0;
};

} // namespace ui
