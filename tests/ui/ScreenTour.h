#pragma once

// Drives every screen a program can reach by touch and checks that no text it draws is laid out wider than
// the rectangle it is drawn into (the clip would cut it). Each screen is reached by replaying the touches
// that led to it in a fresh session, so what one path changed never leaks into another.
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/Screen.h"
#include "ui/widgets/ScrollView.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace uitest {

// One program's window with its root screen shown, on virtual time.
class TourSession {
public:
    virtual ~TourSession() = default;
    virtual ui::AppWindow& app() = 0;
    virtual void advance(std::int64_t ms) = 0;
};

// Every text of the top screen laid out wider than its rectangle, as "TEXT: W px in W' px".
inline std::vector<std::string> overwideTexts(ui::AppWindow& app) {
    std::vector<std::string> out;
    for (const auto& t : app.collectTexts())
        if (t.width > t.rect.width())
            out.push_back("\"" + t.text + "\": " + std::to_string(t.width) + " px in " +
                          std::to_string(t.rect.width()) + " px");
    return out;
}

class ScreenTour {
public:
    using Start = std::function<std::unique_ptr<TourSession>()>;

    // maxTaps bounds the whole tour.
    ScreenTour(Start start, std::size_t maxTaps) : m_start(std::move(start)), m_maxTaps(maxTaps) {}

    // Walks every screen and every layout of it reachable by touch; returns what overflowed, each once,
    // with the screen it was found on.
    std::vector<std::string> run() {
        {
            auto s = m_start();
            m_seen.insert(signature(*s->app().topScreen()));
            check(s->app());
        }
        m_pending.push_back({});
        while (!m_pending.empty() && m_taps < m_maxTaps) {
            const std::vector<std::size_t> path = m_pending.front();
            m_pending.pop_front();
            explore(path);
        }
        return {m_findings.begin(), m_findings.end()};
    }

    std::size_t taps() const { return m_taps; }
    std::size_t screens() const { return m_seen.size(); }
    bool exhausted() const { return m_taps >= m_maxTaps; }

private:
    // Every control of the screen in tree order, shown or not: the index is a control's key on replay.
    static void controlsOf(ui::Widget& w, std::vector<ui::Control*>& out) {
        for (ui::Widget* c : w.children()) {
            if (auto* control = dynamic_cast<ui::Control*>(c))
                out.push_back(control);
            controlsOf(*c, out);
        }
    }
    static std::vector<ui::Control*> controlsOf(ui::Screen& s) {
        std::vector<ui::Control*> out;
        controlsOf(s, out);
        return out;
    }
    // A control a touch does something with: an onClick action or a handler of the parent screen.
    static bool acts(const ui::Control* c) { return c->acts(); }
    static bool shown(const ui::Widget* w) {
        for (; w; w = w->parent())
            if (!w->visible())
                return false;
        return true;
    }
    // The screen's type and the kind and place of every widget it shows: one more layout of a screen (a
    // page of tabs, rows an option hides) is one more signature, while changed values are not.
    static std::string signature(ui::Widget& w) {
        std::string s = typeid(w).name();
        std::function<void(ui::Widget&)> walk = [&](ui::Widget& x) {
            for (ui::Widget* c : x.children()) {
                if (!c->visible())
                    continue;
                const ui::Rect& r = c->rect();
                s += ';';
                s += typeid(*c).name();
                for (std::int32_t v : {r.left, r.top, r.right, r.bottom})
                    s += ',' + std::to_string(v);
                walk(*c);
            }
        };
        walk(w);
        return s;
    }

    // Touches the control as a finger would: scrolled into view first when it lies in a scrolled list.
    // False when no touch can reach it.
    static bool tap(TourSession& session, ui::Control* c) {
        ui::AppWindow& app = session.app();
        if (!c->enabled() || !acts(c) || !shown(c) || c->width() <= 0 || c->height() <= 0)
            return false;
        if (auto* view = dynamic_cast<ui::ScrollView*>(c->parent())) {
            const ui::Rect& r = c->rect();
            const auto target = [](std::int32_t from, std::int32_t size, std::int32_t view,
                                   std::int32_t content) {
                return std::max(0, std::min(from - (view - size) / 2, content - view));
            };
            const std::int32_t x = target(r.left, r.width(), view->width(), view->contentWidth());
            const std::int32_t y = target(r.top, r.height(), view->height(), view->contentHeight());
            view->scrollBy(view->scroll().x - x, view->scroll().y - y);
        }
        const ui::Rect r = c->toWindow({0, 0, c->width(), c->height()});
        const ui::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ui::Screen* top = app.topScreen();
        ui::Widget* hit = top ? top->hitTest(p) : nullptr;
        if (hit != c && !(dynamic_cast<ui::ScrollView*>(hit) && c->parent() == hit))
            return false;
        app.touchDown(p);
        if (dynamic_cast<ui::HoldButton*>(c))
            session.advance(ui::HoldButton::kHoldMs + 1000);
        app.touchUp(p);
        app.dispatchPending();
        return true;
    }

    void check(ui::AppWindow& app) {
        const std::string where = typeid(*app.topScreen()).name();
        for (const auto& f : overwideTexts(app))
            m_findings.insert(f + " on " + where);
    }

    std::unique_ptr<TourSession> replay(const std::vector<std::size_t>& path) {
        auto s = m_start();
        for (std::size_t key : path) {
            ui::Screen* top = s->app().topScreen();
            if (!top)
                return nullptr;
            const auto controls = controlsOf(*top);
            if (key >= controls.size() || !tap(*s, controls[key]))
                return nullptr;
        }
        return s->app().topScreen() ? std::move(s) : nullptr;
    }

    void explore(const std::vector<std::size_t>& path) {
        auto session = replay(path);
        if (!session)
            return;
        std::set<std::size_t> tapped;
        for (;;) {
            if (m_taps >= m_maxTaps)
                return;
            ui::AppWindow& app = session->app();
            ui::Screen* node = app.topScreen();
            const std::size_t depth = app.screenCount();
            const auto controls = controlsOf(*node);
            std::size_t key = controls.size();
            for (std::size_t k = 0; k < controls.size(); ++k)
                if (!tapped.count(k) && controls[k]->enabled() && acts(controls[k]) && shown(controls[k])) {
                    key = k;
                    break;
                }
            if (key == controls.size())
                return;
            tapped.insert(key);
            if (!tap(*session, controls[key]))
                continue;
            ++m_taps;
            ui::Screen* top = app.topScreen();
            if (!top)
                return;
            check(app);
            std::vector<std::size_t> next = path;
            next.push_back(key);
            if (top == node && app.screenCount() == depth) {
                // Same screen, perhaps another layout (a tab, an option that hides rows): that one is
                // walked on its own, from a fresh start.
                if (m_seen.insert(signature(*top)).second)
                    m_pending.push_back(next);
                continue;
            }
            if (m_seen.insert(signature(*top)).second)
                m_pending.push_back(next);
            if (app.screenCount() > depth) {
                // Something was pushed above the node: take it away again.
                while (app.screenCount() > depth)
                    app.close(app.topScreen());
                if (app.topScreen() == node)
                    continue;
            }
            // The node closed or was replaced: start again from the root and go back to it.
            session = replay(path);
            if (!session)
                return;
        }
    }

    Start m_start;
    std::size_t m_maxTaps;
    std::size_t m_taps = 0;
    std::set<std::string> m_seen;
    std::deque<std::vector<std::size_t>> m_pending;
    std::set<std::string> m_findings;
};

} // namespace uitest
