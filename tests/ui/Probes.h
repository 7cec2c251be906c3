/*
 * Wraps a screen or widget class so that a test can read, as lines in a shared EventLog, which
 * hooks were called and in what order. Show and hide are logged and then passed on to the wrapped
 * class; presses, drags, releases, cancels, timer ticks and refreshes stop at the probe. A test
 * can attach an action to the release or the timer, to close a screen from inside the hook for
 * instance.
 */
#pragma once

#include "UiHarness.h"
#include "ui/widgets/Control.h"
#include "ui/widgets/Screen.h"
#include "ui/widgets/Widget.h"

#include <functional>
#include <string>

namespace uitest {

// Gives the point as it ends a log line: x 10 and y 20 become "10,20", logged as "name press
// 10,20".
inline std::string at(ui::Point p) {
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// Logs every hook it receives.
template <class Base>
class Probe : public Base {
public:
    // The log is held by reference and must outlive the probe; the remaining arguments go to the
    // wrapped class's constructor.
    template <class... Args>
    Probe(EventLog& log, std::string name, Args&&... args)
        : Base(std::forward<Args>(args)...), m_log(log), m_name(std::move(name)) {}

    void onPress(ui::Point p) override { m_log.add(m_name + " press " + at(p)); }
    void onDrag(ui::Point p) override { m_log.add(m_name + " drag " + at(p)); }
    void onRelease(ui::Point p) override {
        m_log.add(m_name + " release " + at(p));
        // The line is logged before the action runs, and nothing of the probe is used after it.
        // The test guards against calling an empty std::function, which would throw.
        if (releaseAction)
            releaseAction(); // may close the screen that holds this widget
    }
    void cancelPress() override { m_log.add(m_name + " cancel"); }
    void onTimer() override {
        m_log.add(m_name + " timer");
        if (timerAction)
            timerAction();
    }
    void onShow() override {
        m_log.add(m_name + " show");
        Base::onShow();
    }
    void onHide() override {
        m_log.add(m_name + " hide");
        Base::onHide();
    }
    void onRefresh() override { m_log.add(m_name + " refresh"); }

    std::function<void()> releaseAction;
    std::function<void()> timerAction;

private:
    EventLog& m_log;
    std::string m_name;
};

using ProbeScreen = Probe<ui::Screen>;
using ProbeWidget = Probe<ui::Widget>;

} // namespace uitest
