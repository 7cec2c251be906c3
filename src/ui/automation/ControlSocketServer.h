#pragma once

#include "platform/FileDescriptor.h"
#include "ui/automation/ControlCommand.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ui {

class AppWindow;

// Drives the panel from outside through a UNIX stream socket: one command per line, each answered, after any
// output lines, by "ok" or "error <reason>":
//   tap X Y | press X Y | drag X Y | release X Y   touches in window coordinates
//   snapshot FILE                                  what the window shows, as a PNG
//   texts                                          the top screen painted off screen: "X Y W H TEXT" per text
//   quit                                           ends the program
// Texts are escaped so each stays on one line (\\, \n and \r). The socket is made accessible to its owner
// only. At most kMaxClients connections are served at once (more are closed at once); a line longer than
// kMaxLine bytes is answered with an error and skipped. The commands run on the UI thread; the server
// thread only waits for them.
class ControlSocketServer {
public:
    static constexpr std::size_t kMaxClients = 4;
    static constexpr std::size_t kMaxLine = ControlLineBuffer::kMaxLine;

    // app: not owned; must outlive the server. Null on failure, with the reason in error.
    static std::unique_ptr<ControlSocketServer> open(AppWindow& app, const std::filesystem::path& path,
                                                     std::string& error);
    ~ControlSocketServer();
    ControlSocketServer(const ControlSocketServer&) = delete;
    ControlSocketServer& operator=(const ControlSocketServer&) = delete;

    // The reply to one command line (without its newline), output lines included; runs it on the UI thread.
    std::string execute(std::string_view line);

private:
    struct Client {
        platform::FileDescriptor fd;
        ControlLineBuffer lines;
    };

    ControlSocketServer(AppWindow& app, std::filesystem::path path, platform::FileDescriptor listener,
                        platform::FileDescriptor wakeRead, platform::FileDescriptor wakeWrite);
    void run();
    bool serve(Client& client); // false: the client is gone

    AppWindow& m_app;
    std::filesystem::path m_path;
    platform::FileDescriptor m_listener;
    platform::FileDescriptor m_wakeRead;
    platform::FileDescriptor m_wakeWrite;
    std::vector<std::unique_ptr<Client>> m_clients;
    std::thread m_thread;
};

} // namespace ui
