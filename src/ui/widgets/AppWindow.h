#pragma once

#include "platform/Clock.h"
#include "platform/SoundService.h"
#include "runtime/UiNotifier.h"
#include "ui/graphics/Bitmap.h"
#include "ui/graphics/Canvas.h"
#include "ui/graphics/Font.h"
#include "ui/graphics/ResourcePack.h"
#include "ui/widgets/Display.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ui {

class Screen;
class Widget;

inline constexpr std::int32_t kTouchSoundId = 132;
// Window timers shorter than this run at this period, as on the panel's platform.
inline constexpr std::int32_t kMinimumTimerMs = 10;
// A touch from the touch or mouse driver that begins this soon after a screen was pushed or popped is
// ignored, down to its release: the second tap of a double tap on a dialog's "ОК" would otherwise land on
// whatever the screen below shows at that place (the menu's boiler start among others). Long enough for a
// double tap, short enough that a deliberate next touch is never lost.
inline constexpr std::int64_t kScreenChangeTouchGuardMs = 300;

struct TextRecord {
    Rect rect; // window coordinates
    std::string text;
    // As laid out in its font: the widest line and the lines' height (0 when no font is loaded).
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The one application window: the screen stack, the widgets' timers, the touch capture, the off-screen
// full-frame paint, and the message loop that worker threads wake through notifyUi. Everything runs on the
// UI thread except postRefresh, postQuit, post and callOnUiThread.
//
// The message queue holds at most kQueueCapacity messages: a refresh posted to a full queue is dropped (the
// refreshes already queued show the same plant state), a call is refused; the quit message is never lost.
class AppWindow final : public runtime::UiNotifier {
public:
    static constexpr std::size_t kQueueCapacity = 1024;

    // Not owned; all outlive the window.
    struct Services {
        platform::Clock& clock;
        platform::SoundService& sound;
        ResourceStore& resources;
        FontLibrary& fonts;
    };

    AppWindow(Services services, std::filesystem::path programDirectory,
              std::filesystem::path configDirectory);
    ~AppWindow() override;
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // Shows the window on the display; its first paint draws the root screen.
    void createWindow(std::unique_ptr<Display> display);
    bool hasWindow() const { return m_display != nullptr; }
    // What the window shows.
    const Bitmap& windowPixels() const { return m_window; }

    // The screen stack, owned by the window: element 0 is the main screen, the last one is shown.
    // Replaces the bottom screen (shown, without hiding the old one), which goes when the dispatch ends.
    Screen* setRoot(std::unique_ptr<Screen> screen);
    // Hides the top screen, then shows screen above it.
    Screen* push(std::unique_ptr<Screen> screen);
    // The same two, handing back the screen as its own type.
    template <class S>
    requires(!std::is_same_v<S, Screen>) S* setRoot(std::unique_ptr<S> screen) {
        return static_cast<S*>(setRoot(std::unique_ptr<Screen>(std::move(screen))));
    }
    template <class S>
    requires(!std::is_same_v<S, Screen>) S* push(std::unique_ptr<S> screen) {
        return static_cast<S*>(push(std::unique_ptr<Screen>(std::move(screen))));
    }
    // Takes screen off the stack at once (when it is the top, it is hidden and the one below shown) and
    // deletes it when the current dispatch (a touch, a timer, a message) ends, so that the handler that
    // closed it, and everything below it on the call stack, may go on using it. Outside a dispatch it goes
    // at the end of the next one, or at shutdown. A screen not on the stack is left alone.
    void close(Screen* screen);
    // Screens closed and not yet deleted.
    std::size_t closingCount() const { return m_closing.size(); }

    Screen* topScreen() const { return m_screens.empty() ? nullptr : m_screens.back().get(); }
    std::size_t screenCount() const { return m_screens.size(); }

    // Periodic window timers keyed by the widget: at most one per widget; starting again re-arms it.
    void startTimer(Widget* widget, std::int32_t periodMs);
    void stopTimer(Widget* widget);
    bool timerRunning(const Widget* widget) const;
    std::optional<std::int32_t> timerPeriod(const Widget* widget) const;
    std::size_t timerCount() const { return m_timers.size(); }
    // Program time at which the next timer falls due.
    std::optional<std::int64_t> nextTimerDueMs() const;
    // A timer message: calls onTimer of the widget whose identity is id; unknown ids are ignored.
    void dispatchTimer(std::uintptr_t id);

    // The one touch point, in window coordinates, as the automation socket and the tests give it: never
    // held back. A touch-down while a control is still captured (a lost release, a second finger) first
    // cancels that control; a release outside the captured control cancels it instead of releasing it.
    void touchDown(Point p);
    void touchMove(Point p);
    void touchUp(Point p);
    // Input from the display's touch or mouse driver: as above, except that a touch beginning within
    // kScreenChangeTouchGuardMs of a screen change is dropped with all its moves and its release.
    void driverInput(const InputEvent& e);
    Widget* captured() const { return m_captured; }
    // Asked on every touch-down; the click (sound 132) plays when it answers true. Null: never.
    void setTouchSoundEnabled(std::function<bool()> enabled) { m_touchSoundEnabled = std::move(enabled); }
    // Told of every touch-down before it is routed (the backlight wakes on it). Null: nobody.
    void setTouchDownHook(std::function<void()> hook) { m_touchDownHook = std::move(hook); }

    // Asks for a repaint of a window rectangle (no erase): the top screen paints the whole frame off screen
    // at the end of the current pass, and the invalid part is copied to the window.
    void invalidate(const Rect& windowRect);
    bool paintPending() const { return !m_invalid.empty(); }
    // The paint message: does the pending paint now.
    void paint();
    // For immediate drawing: a context on the window's pixels; windowDrawn reports what it changed.
    std::unique_ptr<Canvas> windowCanvas();
    void windowDrawn(const Rect& windowRect);

    // Paints the top screen in full off screen and returns every text it drew, in drawing order, with its
    // laid-out size.
    std::vector<TextRecord> collectTexts();
    // Writes what the window shows (after any pending paint) as a PNG.
    bool writeSnapshot(const std::filesystem::path& path);

    // notifyUi: one onRefresh of the top screen per post, in order. Any thread; never blocks.
    void postRefresh() override;
    // Ends the message loop with code once the messages posted before it are handled. Any thread.
    void postQuit(int code) override;
    // Runs fn on the UI thread in a later pass. Any thread; false when the queue is full or closed.
    bool post(std::function<void()> fn);
    // Runs fn on the UI thread and waits for it; false when it did not run within timeout (or never will).
    // Must not be called from the UI thread.
    bool callOnUiThread(std::function<void()> fn, std::chrono::milliseconds timeout);

    // One pass of the loop without waiting: queued messages, due timers, the pending paint, the present.
    void dispatchPending();
    // The message loop: passes and waits until the quit message; returns its code.
    int run();
    bool quitRequested() const { return m_quit.load(); }
    // Program end: hides and deletes every screen, top first, and closes the window.
    void shutdown();

    // For widgets.
    const Bitmap* bitmap(std::int32_t id) { return m_resources.bitmap(id); }
    ResourceStore& resources() { return m_resources; }
    FontLibrary& fonts() { return m_fonts; }
    platform::Clock& clock() { return m_clock; }
    platform::SoundService& sound() { return m_sound; }
    const std::filesystem::path& programDirectory() const { return m_programDirectory; }
    const std::filesystem::path& configDirectory() const { return m_configDirectory; }
    // Start-up learns the configuration directory only after the window object exists.
    void setConfigDirectory(std::filesystem::path dir) { m_configDirectory = std::move(dir); }

    // Called by every widget's destructor: drops its timer, its capture and its place on the stack.
    void forgetWidget(Widget* widget);

    // Marks a dispatch (input, timer, message) for as long as it lives: the screens closed meanwhile are
    // deleted when the outermost one ends.
    class Dispatch {
    public:
        explicit Dispatch(AppWindow& app) : m_app(app) { ++m_app.m_dispatchDepth; }
        ~Dispatch() {
            if (--m_app.m_dispatchDepth == 0)
                m_app.deleteClosed();
        }
        Dispatch(const Dispatch&) = delete;
        Dispatch& operator=(const Dispatch&) = delete;

    private:
        AppWindow& m_app;
    };

private:
    struct Timer {
        Widget* widget;
        std::int32_t periodMs;
        std::int64_t dueMs;
    };
    struct CallState;
    struct Message {
        bool refresh = true;
        std::function<void()> call;
        std::shared_ptr<CallState> state;
    };

    bool enqueue(Message message);
    void fireDueTimers();
    void present();
    void closeQueue();
    void screenChanged() { m_lastScreenChangeMs = m_clock.monotonicMs(); }
    // Takes the top screen off: hides it, shows the one below.
    std::unique_ptr<Screen> popTop();
    void deleteClosed();
    // Program end: hides and deletes every screen, top first.
    void deleteScreens();
    void stopTimers(Widget& root);
    // Drops the captured control's press (its timers stop, its pressed look goes) without firing it.
    void cancelCapture();

    platform::Clock& m_clock;
    platform::SoundService& m_sound;
    ResourceStore& m_resources;
    FontLibrary& m_fonts;
    std::filesystem::path m_programDirectory;
    std::filesystem::path m_configDirectory;

    std::unique_ptr<Display> m_display; // replaced only on the UI thread, under m_queueMutex
    Bitmap m_window;                    // the pixels on the glass
    Bitmap m_back;                      // the off-screen frame
    Rect m_invalid;
    Rect m_presentRegion;

    std::vector<std::unique_ptr<Screen>> m_screens;
    std::vector<std::unique_ptr<Screen>> m_closing;
    int m_dispatchDepth = 0;
    std::vector<Timer> m_timers;
    Widget* m_captured = nullptr;
    std::optional<std::int64_t> m_lastScreenChangeMs;
    bool m_droppingDriverTouch = false;
    std::function<bool()> m_touchSoundEnabled;
    std::function<void()> m_touchDownHook;

    mutable std::mutex m_queueMutex;
    std::deque<Message> m_queue;
    bool m_closed = false;
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_quitCode{0};
};

} // namespace ui
