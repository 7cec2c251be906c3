/*
 * Runs the simulator as a child process that a test can steer while it works. The constructor
 * spawns it with the read end of a pipe as standard input, command() writes lines to the other
 * end, and the destructor ends and reaps it. A failed pipe or spawn throws nothing, so check
 * started() first.
 */
#pragma once

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

// boiler-sim serving the board on port, with a pipe to its standard input for world commands; its
// per-second JSON goes to output. Stopped with SIGTERM when the object goes.
class SimulatorProcess {
public:
    SimulatorProcess(const std::string& binary, const std::string& port,
                     const std::string& output = "/dev/null") {
        int fds[2];
        // Close-on-exec keeps the child from inheriting the write end; the copy made by dup2 as
        // its standard input stays open.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_input = fds[1];
        std::vector<std::string> args{binary, "serve", "--port", port, "--fire", "lit"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
    }
    ~SimulatorProcess() {
        if (m_input >= 0)
            ::close(m_input);
        // The wait has no time limit: it returns once the program has ended.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // The size plus one takes in the added line feed.
    void command(const std::string& line) { (void)!::write(m_input, (line + "\n").data(), line.size() + 1); }
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
};

} // namespace testsupport
