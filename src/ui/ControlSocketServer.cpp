/*
 * Lets local programs drive the panel through a Unix domain socket, with one text command per
 * line. open() prepares the socket file, the listener and a wake-up pipe, and the constructor
 * starts the thread that runs run(). That thread polls the pipe, the listener and the clients;
 * serve() cuts a client's bytes into lines and execute() turns a line into a reply. Touches,
 * snapshots and text lists pass through callOnUiThread(), while quit is posted directly. The
 * destructor wakes and joins the thread before it removes the socket file.
 */
#include "ui/ControlSocketServer.h"

#include "ui/AppWindow.h"
#include "ui/Screen.h"

#include <cerrno>
#include <charconv>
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

// Splits at runs of spaces and tabs, so no word is empty and a blank line gives an empty list. The
// views point into the caller's line, which must outlive them.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The whole word must be a decimal number from 0 to limit - 1: with limit 320, "319" passes, while
// "320", "-1" and "12x" fail. The check of r.ptr is what refuses "12x", since from_chars stops at
// the x without an error. On false, out may already have changed.
bool parseCoordinate(std::string_view text, std::int32_t limit, std::int32_t& out) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && out >= 0 && out < limit;
}

// Keeps a text on one reply line. The backslash is doubled too, so a client can tell a real line
// break, sent as \n, from a backslash followed by an n, sent as \\n.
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

// send() may take just part of the data, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// closed peer into an error return instead of a SIGPIPE that would end the process. An expired
// send timeout also comes back as false.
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
    // The size must stay below that of sun_path because the terminating zero is copied along with
    // the path.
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
    // bind() creates the socket file and fails if the path still exists, which is why the old
    // socket had to be unlinked first.
    platform::FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.valid() || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // Nobody can connect before listen(), so restricting the mode here leaves no window for others.
    if (::chmod(p.c_str(), 0600) != 0 || ::listen(listener.get(), 4) != 0) {
        // The reason is read before unlink(), which could overwrite errno.
        error = std::strerror(errno);
        ::unlink(p.c_str());
        return nullptr;
    }
    // Its read end sits in the poll set, so a byte written from another thread ends a poll() that
    // otherwise waits without limit.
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
    // Started in the body, once the descriptors are in their members, because run() uses them at
    // once.
    m_thread = std::thread([this] { run(); });
}

// The byte makes the pipe readable and run() returns. The join must come before the members are
// destroyed, as the thread reads them until it ends.
ControlSocketServer::~ControlSocketServer() {
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite.get(), &stop, 1);
    if (m_thread.joinable())
        m_thread.join();
    ::unlink(m_path.c_str());
}

void ControlSocketServer::run() {
    for (;;) {
        // Rebuilt each round: entry 0 is the pipe, entry 1 the listener, and entry 2 + n belongs
        // to m_clients[n].
        std::vector<pollfd> fds{{m_wakeRead.get(), POLLIN, 0}, {m_listener.get(), POLLIN, 0}};
        for (const auto& c : m_clients)
            fds.push_back({c->fd.get(), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before anything else, so a stop request wins over waiting connections and
        // commands.
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            // A connection over kMaxClients is accepted too, though not kept; left in the queue,
            // it would make poll() return at once in every round.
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
                // Erasing moves the later clients down, so k stays while i advances. With clients
                // A, B and C in entries 2, 3 and 4, dropping B at k = 1 puts C at index 1, where
                // entry 4 then finds it.
                m_clients.erase(m_clients.begin() + std::ptrdiff_t(k));
                continue;
            }
            ++k;
        }
    }
}

// Does one recv() per poll round, then runs every complete line in the buffer; an unfinished line
// waits there for the next round. False tells run() to drop the client.
bool ControlSocketServer::serve(Client& client) {
    char chunk[1024];
    const ssize_t n = ::recv(client.fd.get(), chunk, sizeof(chunk), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // Zero means the peer has closed its side; a last line without a newline is not executed.
    if (n <= 0)
        return false;
    client.buffer.append(chunk, std::size_t(n));
    for (;;) {
        const std::size_t nl = client.buffer.find('\n');
        if (nl == std::string::npos) {
            // An unfinished line over the limit is answered once, then its pieces are dropped as
            // they come, which keeps the buffer bounded.
            if (client.buffer.size() > kMaxLine) {
                if (!client.discarding && !sendAll(client.fd.get(), "error line too long\n"))
                    return false;
                client.discarding = true;
                client.buffer.clear();
            }
            return true;
        }
        std::string line = client.buffer.substr(0, nl);
        client.buffer.erase(0, nl + 1);
        // These bytes are the tail of a line already answered as too long; running them would
        // execute a fragment as a command.
        if (client.discarding) {
            client.discarding = false;
            continue;
        }
        // Catches a long line whose newline arrived before the check above could see it
        // unfinished.
        if (line.size() > kMaxLine) {
            if (!sendAll(client.fd.get(), "error line too long\n"))
                return false;
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!sendAll(client.fd.get(), execute(line)))
            return false;
    }
}

// Runs on the socket thread and returns the full reply, newline included. Arguments are checked
// before anything is handed to the UI thread.
std::string ControlSocketServer::execute(std::string_view line) {
    const auto w = words(line);
    if (w.empty())
        return "error empty command\n";
    const std::string_view cmd = w[0];
    bool ran = false;
    if (cmd == "tap" || cmd == "press" || cmd == "drag" || cmd == "release") {
        Point p;
        if (w.size() != 3)
            return "error usage: " + std::string(cmd) + " X Y\n";
        if (!parseCoordinate(w[1], kScreenWidth, p.x) || !parseCoordinate(w[2], kScreenHeight, p.y))
            return "error coordinates outside the screen\n";
        ran = m_app.callOnUiThread(
            [&] {
                // A tap is a press and a release at the same point within one UI call.
                if (cmd == "tap") {
                    m_app.touchDown(p);
                    m_app.touchUp(p);
                } else if (cmd == "press") {
                    m_app.touchDown(p);
                } else if (cmd == "drag") {
                    m_app.touchMove(p);
                } else {
                    m_app.touchUp(p);
                }
            },
            kUiTimeout);
        return ran ? "ok\n" : "error the panel did not answer\n";
    }
    if (cmd == "snapshot") {
        // The file name is the rest of the line, so it may hold spaces.
        std::string_view rest = line.substr(line.find("snapshot") + 8);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        if (rest.empty())
            return "error usage: snapshot FILE\n";
        const std::filesystem::path file{std::string(rest)};
        bool written = false;
        ran = m_app.callOnUiThread([&] { written = m_app.writeSnapshot(file); }, kUiTimeout);
        // Tested before written, which is still false when the call did not run and would wrongly
        // blame the file.
        if (!ran)
            return "error the panel did not answer\n";
        return written ? "ok\n" : "error cannot write " + file.string() + "\n";
    }
    if (cmd == "texts") {
        if (w.size() != 1)
            return "error usage: texts\n";
        std::vector<TextRecord> texts;
        ran = m_app.callOnUiThread([&] { texts = m_app.collectTexts(); }, kUiTimeout);
        if (!ran)
            return "error the panel did not answer\n";
        std::string out;
        // One line per text: left, top, width, height, then the escaped text, as in "10 20 100 25
        // Start". A record starts with a number, so a client can read up to the closing "ok".
        for (const auto& t : texts)
            out += std::to_string(t.rect.left) + " " + std::to_string(t.rect.top) + " " +
                   std::to_string(t.rect.width()) + " " + std::to_string(t.rect.height()) + " " +
                   escape(t.text) + "\n";
        return out + "ok\n";
    }
    if (cmd == "quit") {
        if (w.size() != 1)
            return "error usage: quit\n";
        // Here "ok" means that the quit was posted, not that the panel has ended.
        m_app.postQuit(0);
        return "ok\n";
    }
    return "error unknown command\n";
}

} // namespace ui
