/*
 * Serves the automation socket: a thread of its own accepts local clients, reads their command
 * lines and answers them. open() does the steps that can fail and returns null with a reason; the
 * constructor then starts run(), which polls a wake-up pipe, the listener and the clients. serve()
 * feeds received bytes to the client's line buffer, and execute() has a line parsed and carries it
 * out. Work on the window goes through callOnUiThread(), except for quit, which is posted.
 * Destruction writes to the pipe, joins the thread and then removes the socket file.
 */
#include "ui/automation/ControlSocketServer.h"

#include "ui/widgets/AppWindow.h"
#include "ui/automation/ControlCommand.h"
#include "ui/widgets/Screen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ui {

namespace {

// Long enough for a full paint and a PNG; a panel that does not answer in this time is stuck.
constexpr std::chrono::milliseconds kUiTimeout{5000};

// Line breaks inside a text would split its record in the texts reply. Doubling the backslash
// keeps the result reversible: a line break becomes \n, while a backslash and an n become \\n.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Repeats until everything is sent, as send() may accept a part. A signal causes a retry; a closed
// peer or an expired send timeout gives false, and MSG_NOSIGNAL keeps the closed peer from raising
// SIGPIPE.
bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

} // namespace

std::unique_ptr<ControlSocketServer>
ControlSocketServer::open(AppWindow& app, const std::filesystem::path& path, std::string& error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string p = path.string();
    // A path as long as sun_path is refused as well, because the copy below needs one more byte
    // for the terminating zero.
    if (p.empty() || p.size() >= sizeof(addr.sun_path)) {
        error = "the socket path is empty or too long";
        return nullptr;
    }
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0) {
        // Only a socket left over from an earlier run is replaced; any other file stays untouched.
        if (!S_ISSOCK(st.st_mode)) {
            error = "the path exists and is not a socket";
            return nullptr;
        }
        ::unlink(p.c_str());
    }
    // The path must be free by now, since bind() creates the file and does not replace an existing
    // one.
    platform::FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.valid() || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // Nobody can connect before listen(), so restricting the mode here leaves no window for others.
    if (::chmod(p.c_str(), 0600) != 0 || ::listen(listener.get(), 4) != 0) {
        // errno is turned into text before unlink() can change it.
        error = std::strerror(errno);
        ::unlink(p.c_str());
        return nullptr;
    }
    // Lets the destructor interrupt the thread's unlimited poll(). Non-blocking mode means its
    // write cannot hang.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        ::unlink(p.c_str());
        return nullptr;
    }
    return std::unique_ptr<ControlSocketServer>(
        new ControlSocketServer(app, path, std::move(listener), platform::FileDescriptor(pipeFds[0]),
                                platform::FileDescriptor(pipeFds[1])));
}

ControlSocketServer::ControlSocketServer(AppWindow& app, std::filesystem::path path,
                                         platform::FileDescriptor listener, platform::FileDescriptor wakeRead,
                                         platform::FileDescriptor wakeWrite)
    : m_app(app), m_path(std::move(path)), m_listener(std::move(listener)), m_wakeRead(std::move(wakeRead)),
      m_wakeWrite(std::move(wakeWrite)) {
    // The thread reads the descriptor members straight away, so it starts after the initialiser
    // list has filled them.
    m_thread = std::thread([this] { run(); });
}

// One byte in the pipe makes run() return. The thread must be joined before the members go away,
// and the file is unlinked once nobody serves it.
ControlSocketServer::~ControlSocketServer() {
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite.get(), &stop, 1);
    if (m_thread.joinable())
        m_thread.join();
    ::unlink(m_path.c_str());
}

void ControlSocketServer::run() {
    for (;;) {
        // The order matters below: the pipe is entry 0, the listener entry 1, and the clients
        // follow from entry 2 in the order of m_clients.
        std::vector<pollfd> fds{{m_wakeRead.get(), POLLIN, 0}, {m_listener.get(), POLLIN, 0}};
        for (const auto& c : m_clients)
            fds.push_back({c->fd.get(), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            // Any poll() error other than an interrupting signal ends the thread, and with it the
            // serving of clients.
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            // Accepted even when kMaxClients is reached, to take it off the queue; a waiting
            // connection would otherwise wake poll() again and again.
            platform::FileDescriptor fd(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (fd.valid() && m_clients.size() < kMaxClients) {
                // A client that stops reading must not hold the server forever.
                const timeval limit{2, 0};
                ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
                auto client = std::make_unique<Client>();
                client->fd = std::move(fd);
                m_clients.push_back(std::move(client));
            }
        }
        // Serve the clients polled in this round; new ones join the next.
        for (std::size_t i = 2, k = 0; i < fds.size(); ++i) {
            Client& c = *m_clients[k];
            if (fds[i].revents && !serve(c)) {
                // The next client slides into index k, so k is not advanced. If the first of two
                // clients is dropped at i = 2, the second is then m_clients[0] and is matched with
                // entry 3.
                m_clients.erase(m_clients.begin() + std::ptrdiff_t(k));
                continue;
            }
            ++k;
        }
    }
}

// Reads at most 1024 bytes per round, so a longer command is put together over several rounds in
// client.lines. False makes run() drop the client.
bool ControlSocketServer::serve(Client& client) {
    char chunk[1024];
    const ssize_t n = ::recv(client.fd.get(), chunk, sizeof(chunk), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // Zero is the peer's end of stream; an unfinished line left in the buffer is not run.
    if (n <= 0)
        return false;
    client.lines.append(std::string_view(chunk, std::size_t(n)));
    // Drains the buffer completely, because poll() reports new bytes on the socket and not lines
    // already buffered here.
    while (auto item = client.lines.next()) {
        const std::string reply = item->kind == ControlLineBuffer::Item::Kind::TooLong
                                      ? "error line too long\n"
                                      : execute(item->line);
        if (!sendAll(client.fd.get(), reply))
            return false;
    }
    return true;
}

// Called on the socket thread; the returned reply holds its final newline. A line that does not
// parse is answered without involving the UI thread.
std::string ControlSocketServer::execute(std::string_view line) {
    const ParsedControlLine parsed = parseControlLine(line);
    if (!parsed.command)
        return "error " + parsed.error + "\n";
    const ControlCommand& c = *parsed.command;
    using Kind = ControlCommand::Kind;
    switch (c.kind) {
    case Kind::Tap:
    case Kind::Press:
    case Kind::Drag:
    case Kind::Release: {
        const bool ran = m_app.callOnUiThread(
            [&] {
                // A tap meets both the first and the last condition, so it goes down and up at one
                // point in a single UI call.
                if (c.kind == Kind::Tap || c.kind == Kind::Press)
                    m_app.touchDown(c.point);
                if (c.kind == Kind::Drag)
                    m_app.touchMove(c.point);
                if (c.kind == Kind::Tap || c.kind == Kind::Release)
                    m_app.touchUp(c.point);
            },
            kUiTimeout);
        return ran ? "ok\n" : "error the panel did not answer\n";
    }
    case Kind::Snapshot: {
        const std::filesystem::path file{c.file};
        bool written = false;
        // A call that did not run is reported apart from a failed write, since written is false in
        // both cases.
        if (!m_app.callOnUiThread([&] { written = m_app.writeSnapshot(file); }, kUiTimeout))
            return "error the panel did not answer\n";
        return written ? "ok\n" : "error cannot write " + file.string() + "\n";
    }
    case Kind::Texts: {
        std::vector<TextRecord> texts;
        if (!m_app.callOnUiThread([&] { texts = m_app.collectTexts(); }, kUiTimeout))
            return "error the panel did not answer\n";
        std::string out;
        // Left, top, width and height come before the text, so a text with spaces can be read as
        // the rest of the line.
        for (const auto& t : texts)
            out += std::to_string(t.rect.left) + " " + std::to_string(t.rect.top) + " " +
                   std::to_string(t.rect.width()) + " " + std::to_string(t.rect.height()) + " " +
                   escape(t.text) + "\n";
        return out + "ok\n";
    }
    case Kind::Quit:
        // The reply confirms the request, not that the panel has stopped.
        m_app.postQuit(0);
        return "ok\n";
    }
    return "error unknown command\n";
}

} // namespace ui
