#include "ui/widgets/AppWindow.h"

#include "ui/graphics/Png.h"
#include "ui/widgets/HeadlessDisplay.h"
#include "ui/widgets/Screen.h"
#include "ui/widgets/Widget.h"

#include <algorithm>
#include <condition_variable>
#include <utility>

namespace ui {

namespace {

constexpr Rect kWindowRect{0, 0, kScreenWidth, kScreenHeight};
// The longest the loop sleeps without a timer; posts and input end the wait earlier.
constexpr std::chrono::milliseconds kIdleWait{1000};

class TextRecorder final : public TextSink {
public:
    explicit TextRecorder(std::vector<TextRecord>& out) : m_out(out) {}
    void textDrawn(const Rect& rect, std::string_view text) override {
        m_out.push_back({rect, std::string(text)});
    }
    void textMeasured(std::int32_t widest, std::int32_t height) override {
        if (!m_out.empty()) {
            m_out.back().width = widest;
            m_out.back().height = height;
        }
    }

private:
    std::vector<TextRecord>& m_out;
};

} // namespace

// Hand-over of one call between a thread and the UI thread. The caller may give up only before the call
// starts; once started, it waits for the end, so the call never outlives what it refers to.
struct AppWindow::CallState {
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool done = false;
    bool abandoned = false;
};

AppWindow::AppWindow(Services services, std::filesystem::path programDirectory,
                     std::filesystem::path configDirectory)
    : m_clock(services.clock), m_sound(services.sound), m_resources(services.resources),
      m_fonts(services.fonts), m_programDirectory(std::move(programDirectory)),
      m_configDirectory(std::move(configDirectory)), m_window(kScreenWidth, kScreenHeight),
      m_back(kScreenWidth, kScreenHeight) {}

AppWindow::~AppWindow() {
    deleteScreens();
    closeQueue();
    std::lock_guard lock(m_queueMutex);
    m_display.reset();
}

void AppWindow::createWindow(std::unique_ptr<Display> display) {
    {
        std::lock_guard lock(m_queueMutex);
        m_display = std::move(display);
    }
    // The platform paints a new window at once; the background is never erased first.
    invalidate(kWindowRect);
}

Screen* AppWindow::setRoot(std::unique_ptr<Screen> screen) {
    Screen* raw = screen.get();
    if (!raw)
        return nullptr;
    if (m_screens.empty()) {
        m_screens.push_back(std::move(screen));
    } else {
        m_closing.push_back(std::exchange(m_screens.front(), std::move(screen)));
        if (m_dispatchDepth == 0)
            deleteClosed();
    }
    raw->onShow();
    return raw;
}

Screen* AppWindow::push(std::unique_ptr<Screen> screen) {
    Screen* raw = screen.get();
    if (!raw)
        return nullptr;
    if (Screen* below = topScreen())
        below->onHide();
    m_screens.push_back(std::move(screen));
    raw->onShow();
    screenChanged();
    invalidate(kWindowRect);
    return raw;
}

std::unique_ptr<Screen> AppWindow::popTop() {
    if (m_screens.empty())
        return nullptr;
    Screen* top = m_screens.back().get();
    top->onHide();
    // onHide may have changed the stack; take out exactly this screen.
    std::unique_ptr<Screen> taken;
    for (auto it = m_screens.rbegin(); it != m_screens.rend(); ++it) {
        if (it->get() == top) {
            taken = std::move(*it);
            m_screens.erase(std::next(it).base());
            break;
        }
    }
    if (Screen* below = topScreen())
        below->onShow();
    screenChanged();
    invalidate(kWindowRect);
    return taken;
}

void AppWindow::close(Screen* screen) {
    const auto it = std::find_if(m_screens.begin(), m_screens.end(),
                                 [screen](const auto& s) { return s.get() == screen; });
    if (!screen || it == m_screens.end())
        return;
    if (std::next(it) == m_screens.end()) {
        if (auto taken = popTop())
            m_closing.push_back(std::move(taken));
    } else {
        // Covered: already hidden, and what shows does not change.
        m_closing.push_back(std::move(*it));
        m_screens.erase(it);
    }
    // Nothing of it may run again before it goes.
    stopTimers(*screen);
}

void AppWindow::stopTimers(Widget& root) {
    stopTimer(&root);
    for (Widget* c : root.children())
        stopTimers(*c);
}

void AppWindow::deleteClosed() {
    // A destructor may close more (a screen that closes what it opened): repeat until none is left.
    while (!m_closing.empty()) {
        auto closing = std::move(m_closing);
        m_closing.clear();
        closing.clear();
    }
}

void AppWindow::startTimer(Widget* widget, std::int32_t periodMs) {
    if (!widget)
        return;
    const std::int32_t period = std::max(periodMs, kMinimumTimerMs);
    const std::int64_t due = m_clock.monotonicMs() + period;
    for (auto& t : m_timers) {
        if (t.widget == widget) {
            t.periodMs = period;
            t.dueMs = due;
            return;
        }
    }
    m_timers.push_back({widget, period, due});
}

void AppWindow::stopTimer(Widget* widget) {
    std::erase_if(m_timers, [widget](const Timer& t) { return t.widget == widget; });
}

bool AppWindow::timerRunning(const Widget* widget) const {
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [widget](const Timer& t) { return t.widget == widget; });
}

std::optional<std::int32_t> AppWindow::timerPeriod(const Widget* widget) const {
    for (const auto& t : m_timers)
        if (t.widget == widget)
            return t.periodMs;
    return std::nullopt;
}

std::optional<std::int64_t> AppWindow::nextTimerDueMs() const {
    std::optional<std::int64_t> next;
    for (const auto& t : m_timers)
        if (!next || t.dueMs < *next)
            next = t.dueMs;
    return next;
}

void AppWindow::dispatchTimer(std::uintptr_t id) {
    const Dispatch dispatch(*this);
    for (const auto& t : m_timers) {
        if (reinterpret_cast<std::uintptr_t>(t.widget) == id) {
            Widget* w = t.widget;
            w->onTimer();
            return;
        }
    }
}

void AppWindow::fireDueTimers() {
    const std::int64_t now = m_clock.monotonicMs();
    std::vector<std::pair<std::int64_t, Widget*>> due;
    for (const auto& t : m_timers)
        if (t.dueMs <= now)
            due.push_back({t.dueMs, t.widget});
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [dueMs, widget] : due) {
        // An earlier callback of this pass may have stopped, re-armed or deleted it.
        auto it = std::find_if(m_timers.begin(), m_timers.end(),
                               [w = widget](const Timer& t) { return t.widget == w; });
        if (it == m_timers.end() || it->dueMs > now)
            continue;
        // Keep the cadence; a timer that fell behind by whole periods fires once, as window timers do.
        it->dueMs = it->dueMs + it->periodMs > now ? it->dueMs + it->periodMs : now + it->periodMs;
        widget->onTimer();
    }
}

void AppWindow::touchDown(Point p) {
    const Dispatch dispatch(*this);
    if (m_touchSoundEnabled && m_touchSoundEnabled())
        m_sound.playIfIdle(kTouchSoundId);
    if (m_touchDownHook)
        m_touchDownHook();
    // Only one touch point exists: a control still held (its release lost, or a second finger down) must
    // not keep repeating behind the new touch.
    cancelCapture();
    Screen* top = topScreen();
    if (!top)
        return;
    m_captured = top->hitTest(p);
    if (m_captured)
        m_captured->onPress(m_captured->toLocal(p));
}

void AppWindow::touchMove(Point p) {
    const Dispatch dispatch(*this);
    if (m_captured)
        m_captured->onDrag(m_captured->toLocal(p));
}

void AppWindow::touchUp(Point p) {
    const Dispatch dispatch(*this);
    if (!m_captured)
        return;
    Widget* w = m_captured;
    // A finger slid off a control takes the press back, as on every touch screen.
    if (!w->toWindow(Rect{0, 0, w->width(), w->height()}).contains(p)) {
        cancelCapture();
        return;
    }
    // A screen the release closes lives on until this dispatch ends; a widget deleted all the same (by
    // its owner) clears the capture through forgetWidget, and nothing here touches it afterwards.
    w->onRelease(w->toLocal(p));
    m_captured = nullptr;
}

void AppWindow::cancelCapture() {
    Widget* w = std::exchange(m_captured, nullptr);
    if (!w)
        return;
    w->cancelPress();
    w->invalidate();
}

void AppWindow::driverInput(const InputEvent& e) {
    switch (e.kind) {
    case InputKind::Press:
        m_droppingDriverTouch =
            m_lastScreenChangeMs && m_clock.monotonicMs() - *m_lastScreenChangeMs < kScreenChangeTouchGuardMs;
        if (!m_droppingDriverTouch)
            touchDown(e.point);
        break;
    case InputKind::Move:
        if (!m_droppingDriverTouch)
            touchMove(e.point);
        break;
    case InputKind::Release:
        if (!std::exchange(m_droppingDriverTouch, false))
            touchUp(e.point);
        break;
    case InputKind::Close:
        // The window was destroyed: the program ends with code 0.
        postQuit(0);
        break;
    }
}

void AppWindow::invalidate(const Rect& windowRect) {
    m_invalid = m_invalid.unite(windowRect.intersect(kWindowRect));
}

void AppWindow::paint() {
    const Rect dirty = m_invalid;
    m_invalid = {};
    Screen* top = topScreen();
    if (dirty.empty() || !top)
        return;
    Canvas back(m_back, &m_fonts);
    top->paint(back);
    Canvas window(m_window);
    window.copy(m_back, dirty, dirty.topLeft());
    m_presentRegion = m_presentRegion.unite(dirty);
}

std::unique_ptr<Canvas> AppWindow::windowCanvas() {
    return std::make_unique<Canvas>(m_window, &m_fonts);
}

void AppWindow::windowDrawn(const Rect& windowRect) {
    m_presentRegion = m_presentRegion.unite(windowRect.intersect(kWindowRect));
}

void AppWindow::present() {
    if (m_presentRegion.empty())
        return;
    if (m_display)
        m_display->present(m_window, m_presentRegion);
    m_presentRegion = {};
}

std::vector<TextRecord> AppWindow::collectTexts() {
    std::vector<TextRecord> texts;
    Screen* top = topScreen();
    if (!top)
        return texts;
    Bitmap scratch(kScreenWidth, kScreenHeight);
    TextRecorder recorder(texts);
    Canvas dc(scratch, &m_fonts);
    dc.setTextSink(&recorder);
    top->paint(dc);
    return texts;
}

bool AppWindow::writeSnapshot(const std::filesystem::path& path) {
    paint();
    present();
    return writePng(m_window, path);
}

bool AppWindow::enqueue(Message message) {
    std::lock_guard lock(m_queueMutex);
    if (m_closed || m_queue.size() >= kQueueCapacity)
        return false;
    m_queue.push_back(std::move(message));
    if (m_display)
        m_display->wake();
    return true;
}

void AppWindow::postRefresh() {
    enqueue(Message{});
}

void AppWindow::postQuit(int code) {
    std::lock_guard lock(m_queueMutex);
    if (!m_quit.exchange(true))
        m_quitCode = code;
    if (m_display)
        m_display->wake();
}

bool AppWindow::post(std::function<void()> fn) {
    return fn && enqueue(Message{false, std::move(fn), nullptr});
}

bool AppWindow::callOnUiThread(std::function<void()> fn, std::chrono::milliseconds timeout) {
    if (!fn)
        return false;
    auto state = std::make_shared<CallState>();
    if (!enqueue(Message{false, std::move(fn), state}))
        return false;
    std::unique_lock lock(state->mutex);
    if (state->cv.wait_for(lock, timeout, [&] { return state->done || state->abandoned; }))
        return state->done;
    if (state->started) {
        state->cv.wait(lock, [&] { return state->done; });
        return true;
    }
    state->abandoned = true;
    return false;
}

void AppWindow::closeQueue() {
    std::deque<Message> dropped;
    {
        std::lock_guard lock(m_queueMutex);
        m_closed = true;
        dropped.swap(m_queue);
    }
    for (auto& m : dropped) {
        if (!m.state)
            continue;
        std::lock_guard lock(m.state->mutex);
        m.state->abandoned = true;
        m.state->cv.notify_all();
    }
}

void AppWindow::dispatchPending() {
    const Dispatch dispatch(*this);
    // Messages posted while these run wait for the next pass, so a busy poster cannot starve the paint.
    std::size_t count = 0;
    {
        std::lock_guard lock(m_queueMutex);
        count = m_queue.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        Message m;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_queue.empty())
                break;
            m = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (m.refresh) {
            if (Screen* top = topScreen())
                top->onRefresh();
            continue;
        }
        if (m.state) {
            std::unique_lock lock(m.state->mutex);
            if (m.state->abandoned)
                continue;
            m.state->started = true;
        }
        m.call();
        if (m.state) {
            std::lock_guard lock(m.state->mutex);
            m.state->done = true;
            m.state->cv.notify_all();
        }
    }
    fireDueTimers();
    paint();
    present();
}

int AppWindow::run() {
    if (!m_display)
        createWindow(std::make_unique<HeadlessDisplay>());
    std::vector<InputEvent> events;
    for (;;) {
        dispatchPending();
        if (m_quit.load()) {
            // Messages posted before the quit are still delivered.
            std::lock_guard lock(m_queueMutex);
            if (m_queue.empty())
                break;
            continue;
        }
        auto wait = kIdleWait;
        if (const auto due = nextTimerDueMs()) {
            const std::int64_t ms = std::max<std::int64_t>(0, *due - m_clock.monotonicMs());
            const auto real = std::chrono::ceil<std::chrono::milliseconds>(m_clock.realDuration(ms));
            wait = std::min(wait, real);
        }
        {
            std::lock_guard lock(m_queueMutex);
            if (!m_queue.empty() || m_quit.load())
                wait = std::chrono::milliseconds(0);
        }
        events.clear();
        m_display->waitEvents(wait, events);
        for (const auto& e : events)
            driverInput(e);
    }
    closeQueue();
    return m_quitCode.load();
}

void AppWindow::deleteScreens() {
    deleteClosed();
    while (!m_screens.empty()) {
        // Out of the stack before it goes: its destructor finds no place of its own to clear.
        auto top = std::move(m_screens.back());
        m_screens.pop_back();
        top->onHide();
        top.reset();
    }
    deleteClosed();
}

void AppWindow::shutdown() {
    deleteScreens();
    m_timers.clear();
    m_captured = nullptr;
    closeQueue();
    std::lock_guard lock(m_queueMutex);
    m_display.reset();
}

void AppWindow::forgetWidget(Widget* widget) {
    stopTimer(widget);
    if (m_captured == widget)
        m_captured = nullptr;
    // A screen deleted by hand while on the stack: it is going already, so the stack lets it go.
    for (auto it = m_screens.begin(); it != m_screens.end();) {
        if (static_cast<Widget*>(it->get()) == widget) {
            it->release();
            it = m_screens.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace ui
