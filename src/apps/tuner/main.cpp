/*
 * Runs the service tool that takes the panel's place on the screen and on the power board, and
 * starts the panel again when it ends. The main thread runs the window with the settings sheet,
 * while a second thread waits for the panel to be gone and then works the board. Both use one
 * ToolState, filled from the service settings before either starts. The board thread reaches the
 * window only by posting to it. On the way out the board thread is stopped and joined first, then
 * the control socket and window are closed, and the panel is started last.
 */
#include "platform/FileDescriptor.h"
#include "platform/InstallLayout.h"
#include "platform/KeyValueStore.h"
#include "platform/LinuxSerialPort.h"
#include "platform/ProgramPaths.h"
#include "platform/SignalWatcher.h"
#include "platform/SoundService.h"
#include "platform/SystemClock.h"
#include "resources/EmbeddedResources.h"
#include "settings/SettingsFiles.h"
#include "tool/DiagnosticsPage.h"
#include "tool/PanelWait.h"
#include "tool/ToolBoardLink.h"
#include "tool/ToolOptions.h"
#include "tool/ToolSheet.h"
#include "ui/automation/ControlSocketServer.h"
#include "ui/graphics/ResourcePack.h"
#include "ui/sdl/SdlDisplay.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/HeadlessDisplay.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

int main(int argc, char** argv) {
    const auto parsed = tool::parseToolOptions({argv + 1, argv + argc});
    if (!parsed.options) {
        std::cerr << parsed.error << "\n";
        return 2;
    }
    const tool::ToolOptions& opt = *parsed.options;
    if (opt.help) {
        std::cout << tool::toolUsage();
        return 0;
    }
    if (opt.version) {
        std::cout << "tuner " << TEVO_VERSION << "\n";
        return 0;
    }
    const auto programDir = platform::programDirectory();
    const platform::ProgramLayout layout = platform::programLayout(programDir);
    const auto configDir = !opt.configDir.empty() ? opt.configDir : layout.configDir;
    const auto deviceDir = !opt.deviceDir.empty() ? opt.deviceDir : layout.deviceDir;
    const auto panelPath = programDir / "tevo";

    // SIGINT and SIGTERM end the sheet like closing the window: without saving, the panel started again.
    std::atomic<ui::AppWindow*> window{nullptr};
    // Remembers a signal that comes before the window is published. The handler sets this flag and
    // then looks for the window, while the main thread publishes the window and then reads the
    // flag, so in either order at least one side posts the quit.
    std::atomic<bool> quitRequested{false};
    platform::SignalWatcher signals([&](int) {
        quitRequested.store(true);
        if (ui::AppWindow* w = window.load())
            w->postQuit(0);
    });

    platform::SystemClock clock(opt.speed, deviceDir / "clock-offset");
    platform::NullSoundService sound;
    ui::ResourceStore resources(resources::embeddedPack());
    ui::FontLibrary fonts;
    ui::AppWindow app({clock, sound, resources, fonts}, programDir, configDir);

    tool::ToolState state;
    settings::loadServiceSettings(state.service, configDir);

    std::unique_ptr<ui::Display> display;
    // Auto tries a window only where a desktop is present, and quietly falls back to headless if
    // it cannot be opened. Only an explicit sdl choice makes that failure end the tool.
    if (opt.display == tool::DisplayChoice::Sdl ||
        (opt.display == tool::DisplayChoice::Auto && ui::desktopPresent())) {
        std::string why;
        display = ui::SdlDisplay::open(opt.scale, app.bitmap(101), why);
        if (!display && opt.display == tool::DisplayChoice::Sdl) {
            // Without its window the tool is of no use, but the panel must still come back.
            std::cerr << "tuner: cannot open the SDL window: " << why << "\n";
            // No board thread exists yet, so there is nothing to stop first. The exit code stays 1
            // even when the panel comes back, because the tool itself did not run.
            tool::restartPanel(deviceDir, panelPath, opt.panelArgs, opt.handOver);
            return 1;
        }
    }
    if (!display)
        display = std::make_unique<ui::HeadlessDisplay>();
    // The window must exist before its pointer is published below, since from then on the signal
    // handler may post to it.
    app.createWindow(std::move(display));
    window.store(&app);
    if (quitRequested.load())
        app.postQuit(0);

    // The automation socket opens once the panel has gone: the panel removes its own socket as it ends.
    std::unique_ptr<ui::ControlSocketServer> controlSocket;
    // Handed to the window's queue by the link rather than called on the board thread, so
    // controlSocket is set by the thread that later resets it. A failure to open is only reported;
    // the sheet works without the socket.
    auto openControlSocket = [&] {
        if (opt.controlSocket.empty())
            return;
        std::string why;
        controlSocket = ui::ControlSocketServer::open(app, opt.controlSocket, why);
        if (!controlSocket)
            std::cerr << "tuner: cannot open the control socket '" << opt.controlSocket.string()
                      << "': " << why << "\n";
    };

    const pid_t waitPid = opt.waitPid;
    platform::LinuxSerialPort port(clock);
    tool::ToolBoardLink link(state, port, clock, opt.boardPort,
                             {[waitPid, panelPath](platform::StopFlag& stop) {
                                  // A positive process id names the exact panel to wait for.
                                  // Without one the wait goes by the program's path. Both get the
                                  // stop flag, so that quitting need not wait for the panel.
                                  return waitPid > 0 ? tool::waitForProcessEnd(waitPid, stop)
                                                     : tool::waitForProgramEnd(panelPath, stop);
                              },
                              [&] { app.post(openControlSocket); }, [&] { app.postRefresh(); }});
    // The line is joined into one string before it is written, so it goes out as one piece while
    // the main thread may also be writing to standard error.
    link.setOpenLog([](const std::string& line) { std::cerr << ("tuner: " + line + "\n") << std::flush; });
    std::thread boardThread([&link] { link.run(); });

    platform::FileKeyValueStore driverSettings(deviceDir / "registry.txt");
    const std::string netInterface = opt.netInterface;
    app.setRoot(std::make_unique<tool::ToolSheet>(
        &app, state,
        tool::ToolSheet::Hooks{[netInterface] { return tool::ipAddressText(netInterface); },
                               [&](tool::SheetEnd how) {
                                   // Only Save writes the file; another way of ending goes
                                   // straight to the quit. When the folder or the file fails,
                                   // false is returned and no quit is posted, so the window keeps
                                   // running and the edits in state are kept.
                                   if (how == tool::SheetEnd::Save) {
                                       // No folder must never mean the working directory.
                                       const auto dir = settings::prepareConfigDir(configDir);
                                       if (dir.empty() || !settings::saveServiceSettings(state.service, dir,
                                                                                         driverSettings)) {
                                           std::cerr << "tuner: cannot write service.cfg in '"
                                                     << configDir.string() << "'\n";
                                           return false;
                                       }
                                   }
                                   app.postQuit(0);
                                   return true;
                               }}));
    app.run();
    // A signal from here on finds no window and only sets the flag; the shutdown is already under
    // way.
    window.store(nullptr);

    // Every way out passes here: the outputs go off on the board before anything else ends.
    link.stop();
    // The link's callbacks refer to the window and to local objects here, so its thread must be
    // finished before those are torn down.
    boardThread.join();
    controlSocket.reset();
    app.shutdown();
    // Text still in the buffer would be lost if this process is replaced by the panel instead of
    // ending normally.
    std::cout.flush();
    if (tool::restartPanel(deviceDir, panelPath, opt.panelArgs, opt.handOver))
        return 0;
    std::cerr << "tuner: cannot start the panel '" << panelPath.string() << "'\n";
    return 1;
}
