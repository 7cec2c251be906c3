#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

// A program started for a test; killed if the test does not see it end.
class ChildProcess {
public:
    enum class Stderr { IntoOutput, Discard, IntoErrorFile, IntoClosedPipe };

    // extraEnv: "NAME=value" entries added to (or overriding) this process's environment. Standard output
    // goes to outputFile, standard error with it, nowhere, to errorFile, or into a pipe nobody reads any more
    // (a terminal or log reader that has gone).
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv = {}, const std::string& outputFile = "/dev/null",
                 Stderr err = Stderr::IntoOutput, const std::string& errorFile = "/dev/null") {
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool overridden = false;
            for (const auto& x : extraEnv)
                overridden |= entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1);
            if (!overridden)
                env.push_back(entry);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int gone[2] = {-1, -1};
        if (err == Stderr::IntoOutput)
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        else if (err == Stderr::IntoClosedPipe && ::pipe2(gone, O_CLOEXEC) == 0) {
            ::close(gone[0]);
            posix_spawn_file_actions_adddup2(&actions, gone[1], STDERR_FILENO);
        } else if (err == Stderr::IntoErrorFile)
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        else
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (gone[1] >= 0)
            ::close(gone[1]);
    }
    ~ChildProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // The exit status, or -1 when it did not end within the limit (it is killed then).
    int wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Asks the program to end with SIGTERM; its exit status, or -1 when it did not end within the limit.
    int terminate(std::chrono::milliseconds limit) {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
        return wait(limit);
    }

private:
    pid_t m_pid = -1;
};

} // namespace testsupport
