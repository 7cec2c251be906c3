/*
 * Picks one of five actions from the command line and returns its exit code: 2 for a bad command
 * line or scenario, 1 when a port or an output fails. A run plays a scenario through TimeWarp and
 * writes the timeline as CSV. Serving puts a simulated board on a pseudo-terminal and hands its
 * descriptor, with standard input and the stop signals, to BoardServer's loop. Watching reads JSON
 * lines such as serving prints and shows the newest about once a second.
 */
#include "platform/FileDescriptor.h"
#include "platform/SystemClock.h"
#include "sim/BoardServer.h"
#include "sim/GsmModule.h"
#include "sim/PseudoTerminal.h"
#include "sim/Scenario.h"
#include "sim/SimOptions.h"
#include "sim/StatusJson.h"
#include "sim/TimeWarp.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

int runScenario(const sim::SimOptions& opt) {
    auto parsed = sim::loadScenario(opt.scenario);
    if (!parsed.scenario) {
        std::fprintf(stderr, "boiler-sim: %s\n", parsed.error.c_str());
        return 2;
    }
    sim::Scenario& sc = *parsed.scenario;
    if (opt.everyMs)
        sc.rowEveryMs = *opt.everyMs;
    std::FILE* csv = stdout;
    if (!opt.csvPath.empty()) {
        csv = std::fopen(opt.csvPath.c_str(), "w");
        if (!csv) {
            std::fprintf(stderr, "boiler-sim: cannot write '%s'\n", opt.csvPath.c_str());
            return 1;
        }
    }
    std::int64_t utcOffset = 0;
    if (!opt.historyDir.empty()) {
        // The run is placed to end at the present (its time of day kept), so that a panel started with
        // the folder shows it as its last days.
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        utcOffset = tm.tm_gmtoff;
        // Adding the offset makes the count run in local time, so dividing by 86400 cuts at local
        // midnight.
        const std::int64_t nowLocal = static_cast<std::int64_t>(now) + utcOffset;
        const std::int64_t startOfDay = platform::secondsFromCivil(sc.start) % 86400;
        // With now at day 10 plus 50000 s, two days to run and a start at 21600 s, this gives day
        // 8 plus 21600. A start at 64800 s would end after now, so the loop below moves it back to
        // day 7.
        std::int64_t start = (nowLocal - sc.durationMs / 1000) / 86400 * 86400 + startOfDay;
        while (start + sc.durationMs / 1000 > nowLocal)
            start -= 86400;
        sc.start = platform::civilFromSeconds(start);
    }
    std::fputs(sim::timelineCsvHeader().c_str(), csv);
    sim::TimeWarp warp(sc);
    if (!opt.historyDir.empty()) {
        std::string error;
        if (!warp.recordHistory(opt.historyDir, utcOffset, error)) {
            std::fprintf(stderr, "boiler-sim: %s\n", error.c_str());
            if (csv != stdout)
                std::fclose(csv);
            return 1;
        }
    }
    const sim::RunSummary& summary =
        warp.run([csv](const sim::TimelineRow& row) { std::fputs(sim::timelineCsvRow(row).c_str(), csv); });
    // The flush pushes out buffered rows so that a full disk shows up here; ferror also remembers
    // a write that failed earlier in the run.
    const bool csvOk = std::fflush(csv) == 0 && !std::ferror(csv);
    if (csv != stdout)
        std::fclose(csv);
    // The summary goes where it does not mix with the timeline.
    std::fputs(sim::formatSummary(summary).c_str(), csv == stdout ? stderr : stdout);
    if (!csvOk) {
        std::fprintf(stderr, "boiler-sim: the timeline could not be written completely\n");
        return 1;
    }
    return 0;
}

// SIGINT and SIGTERM arrive as readable data on a descriptor, so the server's one poll sees them.
platform::FileDescriptor stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Without the block the default action would end the process before the descriptor could
    // deliver the signal.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    return platform::FileDescriptor(::signalfd(-1, &set, SFD_CLOEXEC));
}

int serve(const sim::SimOptions& opt) {
    sim::Scenario sc;
    sc.initial.waterTemp = 20;
    sc.initial.roomTemp = 18;
    sc.initial.outdoorTemp = -5;
    sc.initial.tankTemp = 35;
    if (!opt.scenario.empty()) {
        auto parsed = sim::loadScenario(opt.scenario);
        if (!parsed.scenario) {
            std::fprintf(stderr, "boiler-sim: %s\n", parsed.error.c_str());
            return 2;
        }
        // The scenario replaces the whole set, so the temperatures above hold only without one.
        // The options come after it and win over both.
        sc = *parsed.scenario;
    }
    if (opt.fire)
        sc.initial.fire = *opt.fire;
    if (opt.outdoor)
        sc.initial.outdoorTemp = *opt.outdoor;
    if (opt.seed)
        sc.plant.seed = *opt.seed;
    const std::uint16_t variant = opt.variant.value_or(sc.variant);

    std::signal(SIGPIPE, SIG_IGN); // a closed standard output must not end the board
    // Blocked before the ports open: a signal during the set-up stays pending until the server
    // reads it.
    platform::FileDescriptor signals = stopSignals();
    sim::PseudoTerminal pty;
    std::string error;
    if (!pty.open(opt.port, error)) {
        std::fprintf(stderr, "boiler-sim: %s\n", error.c_str());
        return 1;
    }
    sim::PseudoTerminal gsmPty;
    if (!opt.expansionPort.empty() && !gsmPty.open(opt.expansionPort, error)) {
        std::fprintf(stderr, "boiler-sim: %s\n", error.c_str());
        return 1;
    }
    platform::SystemClock clock(opt.speed);
    sim::BoardServer::Output out;
    out.statusLine = [](std::string_view json) {
        std::fwrite(json.data(), 1, json.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    out.message = [](std::string_view text) {
        std::fprintf(stderr, "%.*s%s", static_cast<int>(text.size()), text.data(),
                     text.ends_with('\n') ? "" : "\n");
    };
    // A backlog up to kStaleBytes is left for a slow reader; a larger one is dropped whole, so
    // that a reader coming late does not start with old data.
    out.beforeFrame = [&pty] {
        if (pty.pendingForSlave() > sim::BoardServer::kStaleBytes)
            pty.dropPendingForSlave();
    };
    std::fprintf(stderr, "boiler-sim: board 0x%04x on %s (%s), speed %g; type help for the commands\n",
                 variant, pty.linkPath().c_str(), pty.slavePath().c_str(), opt.speed);
    out.beforeGsmRequest = [&gsmPty] {
        // Requests the panel never read would run into the next one and spoil it.
        if (gsmPty.pendingForSlave() > 0)
            gsmPty.dropPendingForSlave();
    };
    // Declared before the server, which gets a pointer to it, and therefore destroyed after it.
    // The same holds for the pseudo-terminals, which the callbacks hold by reference.
    sim::GsmModule gsm({out.statusLine, out.message});
    sim::BoardServer server(clock, sim::PlantModel(sc.plant, sc.initial), variant, sc.events, out);
    if (!opt.expansionPort.empty()) {
        std::fprintf(stderr, "boiler-sim: GSM module on %s (%s)\n", gsmPty.linkPath().c_str(),
                     gsmPty.slavePath().c_str());
        server.attachGsm(&gsm);
    }
    return server.run(pty.master(), STDIN_FILENO, signals.get(),
                      opt.expansionPort.empty() ? -1 : gsmPty.master());
}

// An empty path gives nothing, which is different from a file that is missing or empty. The file
// is opened anew on each call, so a changed byte is seen at the next one.
std::optional<std::uint8_t> readSavedState(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::uint8_t code = 0xFF;
    if (!fd.valid() || ::read(fd.get(), &code, 1) != 1)
        return std::uint8_t{0xFF}; // no memory yet reads as an erased chip: stopped
    return code;
}

int watch(const sim::SimOptions& opt) {
    using Clock = std::chrono::steady_clock;
    // latest keeps the last complete status line, replaced by each newer one; partial gathers the
    // line still arriving, which may span several reads.
    std::string latest, partial;
    auto nextPrint = Clock::now() + std::chrono::seconds(1);
    char buffer[4096];
    for (;;) {
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextPrint - Clock::now()).count();
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        // A late print makes the wait negative, which poll would take as no time limit, hence the
        // floor of 0.
        const int ready = ::poll(&fd, 1, static_cast<int>(std::max<long long>(wait, 0)));
        if (ready > 0) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // End of input or a read error ends the watch; an unfinished line is not shown.
            if (n <= 0)
                return 0;
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == '\n') {
                    // The GSM module's answers are shown as they come, between the status lines.
                    if (const auto request = sim::jsonString(partial, "gsm")) {
                        std::printf("gsm %s: %s\n", request->c_str(),
                                    sim::jsonString(partial, "text").value_or("?").c_str());
                        std::fflush(stdout);
                    } else {
                        latest = std::move(partial);
                    }
                    // Needed after the move too, since a moved-from string may hold anything. An
                    // overlong line is cut at 8192 characters and its rest skipped up to the
                    // newline.
                    partial.clear();
                } else if (partial.size() < 8192) {
                    partial += buffer[i];
                }
            }
        }
        if (Clock::now() >= nextPrint) {
            // latest is not cleared after printing, so with no new input the same status is shown
            // again, with the saved state read afresh.
            if (!latest.empty()) {
                std::printf("%s\n", sim::statusLine(latest, readSavedState(opt.savedStatePath)).c_str());
                std::fflush(stdout);
            }
            nextPrint += std::chrono::seconds(1);
            // Printing at 10.3 s what was due at 10 sets the next for 11, so small delays do not
            // add up. At 13.5 s the next is 14.5, without a burst for the missed seconds.
            if (nextPrint < Clock::now())
                nextPrint = Clock::now() + std::chrono::seconds(1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = sim::parseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return 2;
    }
    const sim::SimOptions& opt = *parsed.options;
    switch (opt.command) {
    case sim::SimCommand::Help:
        std::fputs(sim::simUsage().c_str(), stdout);
        return 0;
    case sim::SimCommand::Version:
        std::printf("boiler-sim %s\n", TEVO_VERSION);
        return 0;
    case sim::SimCommand::Run:
        return runScenario(opt);
    case sim::SimCommand::Serve:
        return serve(opt);
    case sim::SimCommand::Watch:
        return watch(opt);
    }
    // Reached only by a command value that has no case above.
    return 2;
}
