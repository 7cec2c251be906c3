#pragma once

#include "ui/graphics/Canvas.h"
#include "ui/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class AppWindow;
class Bitmap;

enum class Redraw { No, Yes };
enum class BackgroundMode { Opaque, Keyed };

// The base of everything on the panel: a rectangle in its parent's coordinates (right and bottom exclusive),
// an optional background bitmap, and child widgets in paint and hit-test order. A widget owns what it was
// given through adopt or own and deletes it with itself; a child only attached with addChild belongs to
// whoever made it (a Screen deletes those too, see Screen). Every hook's base version does the least useful
// thing; subclasses override and call the base. UI thread only.
class Widget {
public:
    // app: not owned; the application outlives every widget.
    Widget(AppWindow* app, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // The widget under p (parent coordinates): the first visible child that answers, else this one; null
    // when p is outside.
    virtual Widget* hitTest(Point p);
    // Where the children's (0, 0) lies in the parent's coordinates.
    virtual Point origin() const;
    // Draws the widget and its visible children; dc is in parent coordinates. Never changes state.
    virtual void paint(Canvas& dc);
    // Draws what lies behind r (own coordinates) into dc at (0, 0): the parent's background first when this
    // one is keyed or absent, then this widget's own part.
    virtual void paintBackground(Canvas& dc, const Rect& r);
    virtual void onPress(Point local);
    virtual void onRelease(Point local);
    virtual void onDrag(Point local);
    virtual void cancelPress();
    virtual void onTimer();
    virtual void onShow();
    virtual void onHide();
    virtual void onRefresh();
    // p in parent coordinates.
    virtual bool contains(Point p) const;
    // A context on the window in this widget's child coordinates, clipped to its on-screen rectangle. It
    // draws nothing unless the widget belongs to the top screen.
    virtual std::unique_ptr<Canvas> beginDraw();
    virtual void endDraw(std::unique_ptr<Canvas> dc);
    // Asks for a repaint of r (own coordinates), or of the whole widget.
    virtual void invalidate(std::optional<Rect> r = std::nullopt);

    // Takes child over and attaches it as the last child.
    template <class W>
    W* adopt(std::unique_ptr<W> child) {
        W* raw = own(std::move(child));
        addChild(raw);
        return raw;
    }
    // Takes child over without attaching it: a page or row shown later with addChild and hidden with
    // removeChild stays owned here all the while.
    template <class W>
    W* own(std::unique_ptr<W> child) {
        W* raw = child.get();
        if (raw) {
            raw->m_owner = this;
            m_owned.push_back(std::move(child));
        }
        return raw;
    }
    bool owns(const Widget* child) const;

    // Appends child (not owned here) and makes this its parent.
    void addChild(Widget* child);
    // Hides child (onHide) and detaches it; the child is not deleted.
    void removeChild(Widget* child);
    void setVisible(bool visible, Redraw redraw = Redraw::Yes);
    // Loads the background from the program's resources; an unknown id leaves no background.
    void setBackground(std::int32_t bitmapId, BackgroundMode mode = BackgroundMode::Opaque);
    void moveTo(std::int32_t left, std::int32_t top);

    // Window point to own coordinates, and own rectangle to window coordinates.
    Point toLocal(Point windowPoint) const;
    Rect toWindow(const Rect& local) const;
    // Draws this widget at once through its parent's context (for immediate feedback).
    void drawNow();

    AppWindow* app() const { return m_app; }
    Widget* parent() const { return m_parent; }
    const std::vector<Widget*>& children() const { return m_children; }
    const Rect& rect() const { return m_rect; }
    std::int32_t width() const { return m_rect.width(); }
    std::int32_t height() const { return m_rect.height(); }
    bool visible() const { return m_visible; }
    const Bitmap* background() const { return m_background; }
    bool backgroundKeyed() const { return m_backgroundKeyed; }
    // The outermost ancestor (a screen when the widget is attached).
    const Widget* root() const;

protected:
    // Where the children's coordinates start, in window coordinates.
    Point childOriginInWindow() const;
    void setRect(const Rect& r) { m_rect = r; }
    void drawBackground(Canvas& dc, const Rect& part);
    // Draws what the ancestors show behind this widget at its rect; dc is in parent coordinates.
    void drawBehind(Canvas& dc);

    Rect m_rect;
    AppWindow* m_app;
    Widget* m_parent = nullptr;
    std::vector<Widget*> m_children;
    const Bitmap* m_background = nullptr;
    bool m_backgroundKeyed = false;
    bool m_visible = true;
    // Deleted in order after the subclass is gone (see ~Widget).
    std::vector<std::unique_ptr<Widget>> m_owned;
    Widget* m_owner = nullptr;
};

} // namespace ui
