/*
 * Keeps a tree of rectangles and turns it into painting, hit testing and window coordinates.
 * Positions are relative to the parent, so every trip to or from the window walks the parent chain
 * and adds or subtracts origins. Regular painting descends from parent to children, while
 * immediate drawing borrows a window canvas through beginDraw and hands it back through endDraw.
 * Attachment (m_parent, m_children) and ownership (m_owner, m_owned) are separate links, and the
 * destructor has to undo both.
 */
#include "ui/widgets/Widget.h"

#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Screen.h"

#include <algorithm>

namespace ui {

Widget::Widget(AppWindow* app, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
    : m_rect(Rect::fromSize(left, top, width, height)), m_app(app) {}

Widget::~Widget() {
    // A widget deleted by a handler must leave nothing behind that could reach it later.
    for (Widget* c : m_children)
        if (c->m_parent == this)
            c->m_parent = nullptr;
    m_children.clear();
    // Taken out first: an owned widget's destructor finds nothing of ours to update.
    auto owned = std::move(m_owned);
    m_owned.clear();
    for (auto& w : owned)
        w.reset();
    // Deleted by hand while owned: the owner lets it go instead of deleting it again.
    if (m_owner)
        for (auto& w : m_owner->m_owned)
            if (w.get() == this)
                (void)w.release();
    // Unlinked directly rather than through removeChild, so no onHide runs on a widget whose
    // subclass part is already destroyed.
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    if (m_app)
        m_app->forgetWidget(this);
}

// Children are asked in list order and the first hit wins, although paint draws later children
// over earlier ones. With the widget at (10, 20), p = (15, 25) reaches them as (5, 5).
Widget* Widget::hitTest(Point p) {
    if (!m_rect.contains(p))
        return nullptr;
    const Point local = p - Point{m_rect.left, m_rect.top};
    // A handler may change the children while we ask them; iterate over a copy.
    const auto children = m_children;
    for (Widget* c : children)
        if (c->visible())
            if (Widget* hit = c->hitTest(local))
                return hit;
    return this;
}

Point Widget::origin() const {
    return {m_rect.left, m_rect.top};
}

void Widget::drawBackground(Canvas& dc, const Rect& part) {
    if (!m_background)
        return;
    // Source and destination share the same corner, so the bitmap stays pinned to the widget's top
    // left, neither scaled nor tiled. An 80 wide bitmap in a 100 wide widget leaves columns 80 to
    // 99 untouched.
    const Rect src = part.intersect(Rect{0, 0, width(), height()}).intersect(m_background->bounds());
    if (src.empty())
        return;
    if (m_backgroundKeyed)
        dc.blitKeyed(*m_background, src, src.topLeft());
    else
        dc.copy(*m_background, src, src.topLeft());
}

void Widget::paint(Canvas& dc) {
    CanvasSaver saved(dc);
    dc.translate(m_rect.left, m_rect.top);
    drawBackground(dc, Rect{0, 0, width(), height()});
    const Point o = origin();
    // Adds only the difference, so the total shift equals origin() even where a subclass overrides
    // it, while the background stays at the rectangle's corner.
    dc.translate(o.x - m_rect.left, o.y - m_rect.top);
    for (Widget* c : m_children)
        if (c->visible())
            c->paint(dc);
}

void Widget::paintBackground(Canvas& dc, const Rect& r) {
    // The recursion climbs until a widget with an opaque background or no parent, then paints on
    // the way back, outermost first.
    if ((m_backgroundKeyed || !m_background) && m_parent)
        m_parent->paintBackground(dc, r.offset(origin()));
    if (!m_background)
        return;
    CanvasSaver saved(dc);
    // Moves r's corner to (0, 0): for r starting at (30, 20), bitmap pixel (30, 20) lands there.
    dc.translate(-r.left, -r.top);
    drawBackground(dc, r);
}

void Widget::onPress(Point) {}
void Widget::onRelease(Point) {}
void Widget::onDrag(Point) {}
void Widget::cancelPress() {}
void Widget::onTimer() {}

void Widget::onShow() {
    // The copy keeps the loop valid if a hook adds or removes children, but it holds raw pointers,
    // so those not yet visited must stay alive. Invisible children are told too.
    const auto children = m_children;
    for (Widget* c : children)
        c->onShow();
}

void Widget::onHide() {
    const auto children = m_children;
    for (Widget* c : children)
        c->onHide();
}

void Widget::onRefresh() {}

bool Widget::contains(Point p) const {
    return m_rect.contains(p);
}

const Widget* Widget::root() const {
    const Widget* w = this;
    while (w->m_parent)
        w = w->m_parent;
    return w;
}

Point Widget::childOriginInWindow() const {
    Point o = origin();
    for (const Widget* a = m_parent; a; a = a->m_parent)
        o = o + a->origin();
    return o;
}

std::unique_ptr<Canvas> Widget::beginDraw() {
    if (!m_app)
        return nullptr;
    auto dc = m_app->windowCanvas();
    dc->setOrigin(childOriginInWindow());
    // A widget of a covered screen, or of a detached page, must not draw over what is shown.
    if (root() != m_app->topScreen())
        dc->setClip({});
    else
        dc->setClip(toWindow(Rect{0, 0, width(), height()}));
    return dc;
}

void Widget::endDraw(std::unique_ptr<Canvas> dc) {
    if (m_app && dc)
        m_app->windowDrawn(dc->clip());
}

void Widget::invalidate(std::optional<Rect> r) {
    if (m_app)
        m_app->invalidate(toWindow(r.value_or(Rect{0, 0, width(), height()})));
}

bool Widget::owns(const Widget* child) const {
    return std::any_of(m_owned.begin(), m_owned.end(), [child](const auto& w) { return w.get() == child; });
}

// A child moving from another parent gets onHide through removeChild; one already here keeps its
// place in the order. No onShow is sent.
void Widget::addChild(Widget* child) {
    if (!child || child == this)
        return;
    if (child->m_parent && child->m_parent != this)
        child->m_parent->removeChild(child);
    if (std::find(m_children.begin(), m_children.end(), child) == m_children.end())
        m_children.push_back(child);
    child->m_parent = this;
}

void Widget::removeChild(Widget* child) {
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    // Runs while the child is still attached, so the handler can still reach its parent.
    child->onHide();
    m_children.erase(std::find(m_children.begin(), m_children.end(), child));
    child->m_parent = nullptr;
}

void Widget::setVisible(bool visible, Redraw redraw) {
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (redraw == Redraw::No || !m_parent)
        return;
    if (visible) {
        drawNow();
        return;
    }
    // Restore what lies under the widget through the whole background chain, so a keyed ancestor's
    // background (the boiler illustration) shows its picture and never its key colour.
    auto dc = m_parent->beginDraw();
    if (!dc)
        return;
    drawBehind(*dc);
    m_parent->endDraw(std::move(dc));
}

void Widget::drawBehind(Canvas& dc) {
    if (!m_parent)
        return;
    CanvasSaver saved(dc);
    dc.translate(m_rect.left, m_rect.top);
    dc.intersectClip(Rect{0, 0, width(), height()});
    m_parent->paintBackground(dc, m_rect);
}

void Widget::setBackground(std::int32_t bitmapId, BackgroundMode mode) {
    m_background = m_app ? m_app->bitmap(bitmapId) : nullptr;
    m_backgroundKeyed = mode == BackgroundMode::Keyed;
}

void Widget::moveTo(std::int32_t left, std::int32_t top) {
    m_rect = Rect::fromSize(left, top, width(), height());
}

Point Widget::toLocal(Point windowPoint) const {
    Point p = windowPoint - Point{m_rect.left, m_rect.top};
    for (const Widget* a = m_parent; a; a = a->m_parent)
        p = p - a->origin();
    return p;
}

// A widget at (5, 5) whose parent has origin (100, 20) maps its own (0, 0) to (105, 25); toLocal
// is the inverse.
Rect Widget::toWindow(const Rect& local) const {
    Rect r = local.offset(m_rect.left, m_rect.top);
    for (const Widget* a = m_parent; a; a = a->m_parent)
        r = r.offset(a->origin());
    return r;
}

void Widget::drawNow() {
    if (!m_parent)
        return;
    // The parent's context is used because paint expects parent coordinates.
    auto dc = m_parent->beginDraw();
    if (!dc)
        return;
    paint(*dc);
    m_parent->endDraw(std::move(dc));
}

} // namespace ui
