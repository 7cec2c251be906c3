/*
 * Feeds a simulated boiler board from its two inputs, framed bytes on the serial line and lines of
 * command text, and checks the plant, the frames it sends and the messages it answers with. Most
 * server tests use a virtual clock and no thread: they call the handlers directly and move
 * simulated time with advanceTo, so time limits can be checked to the millisecond. Two tests
 * instead run the server loop in a thread on real descriptors and end it by a command or the stop
 * pipe, then join before reading its result. The pseudo-terminal is also tested alone, for the
 * link it publishes.
 */
#include "sim/BoardServer.h"

#include "platform/SystemClock.h"
#include "platform/VirtualClock.h"
#include "runtime/BoardFrames.h"
#include "runtime/Slip.h"
#include "sim/PseudoTerminal.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace sim;

namespace {

// Produces the bytes a panel would put on the line: the command frame for the variant, then its
// SLIP encoding. The auger drive is fixed because these tests look only at the outputs.
std::vector<std::uint8_t> wireCommand(std::uint16_t variant, const runtime::BoardOutputs& out) {
    const auto frame = runtime::buildCommandFrame(variant, out, runtime::AugerDrive{1, 30, 10});
    // SLIP escaping can lengthen a frame, so the buffer starts at full capacity and is then cut to
    // the length encode returns.
    std::vector<std::uint8_t> wire(runtime::slip::encodedCapacity(frame.size));
    wire.resize(runtime::slip::encode(frame.data(), wire));
    return wire;
}

// Copies each frame as soon as the decoder completes it, so the result does not depend on the
// decoder, which dies with this call. Bytes of a frame still unfinished at the end are dropped.
std::vector<std::vector<std::uint8_t>> unframe(const std::vector<std::uint8_t>& wire) {
    runtime::SlipDecoder d;
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::uint8_t b : wire)
        if (auto f = d.feed(b))
            frames.emplace_back(f->begin(), f->end());
    return frames;
}

// Collects what the server emits. The callbacks capture this, so a Recorder must outlive its
// server; the tests declare it first, which destroys it last. The mutex matters where the server
// runs in its own thread.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::string> messages;

    // The views are copied into strings under the lock, because their text need not last beyond
    // the callback. The last two callbacks stay empty.
    BoardServer::Output output() {
        return {[this](std::string_view l) {
                    std::lock_guard lock(mutex);
                    lines.emplace_back(l);
                },
                [this](std::string_view m) {
                    std::lock_guard lock(mutex);
                    messages.emplace_back(m);
                },
                {},
                {}};
    }
};

InitialConditions warmStart() {
    InitialConditions ic;
    ic.waterTemp = 60;
    ic.fire = FireStart::Lit;
    return ic;
}

// The process id keeps test runs in parallel apart. Whatever an earlier process with the same id
// left behind is removed first, so the directory starts empty.
std::filesystem::path tempDir(const char* name) {
    auto dir =
        std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

TEST(BoardServer, CommandFramesDriveThePlantEvenWhenSplitAcrossReads) {
    platform::VirtualClock clock;
    Recorder rec;
    BoardServer server(clock, PlantModel(PlantConfig{}, warmStart()), kBoard2200, {}, rec.output());
    runtime::BoardOutputs out{};
    out.heatingPumpOn = 1;
    out.augerOn = 1;
    out.fanPower = 64;
    out.valveOutputs = runtime::kValve1Open;
    const auto wire = wireCommand(kBoard2200, out);
    // The server has to keep the decoder state between calls: the first five bytes alone must have
    // no effect, and the rest must complete the same frame.
    server.handleLineBytes(std::span(wire).first(5));
    EXPECT_FALSE(server.status().lastCommand) << "half a frame is no command yet";
    server.handleLineBytes(std::span(wire).subspan(5));
    const BoardStatus st = server.status();
    ASSERT_TRUE(st.lastCommand);
    EXPECT_EQ(st.commandsReceived, 1);
    EXPECT_EQ(st.lastCommand->size, 8u);
    const BoardOutputs& o = server.plant().outputs();
    EXPECT_TRUE(o.heatingPump);
    EXPECT_TRUE(o.auger);
    EXPECT_TRUE(o.valve1Open);
    EXPECT_EQ(o.fanPower, 64);

    // A corrupted frame and a frame of the wrong length change nothing.
    auto bad = wireCommand(kBoard1000, {});
    // This frame switches every output off, so accepting it would show below as a fan power of 0
    // instead of 64.
    bad[4] ^= 0x01;
    server.handleLineBytes(bad);
    // 0xC0 is the SLIP frame delimiter, so this is a complete frame of three bytes, short of the 7
    // or 8 a command has.
    const std::uint8_t tooShort[] = {0xC0, 0x01, 0x02, 0x03, 0xC0};
    server.handleLineBytes(tooShort);
    EXPECT_EQ(server.status().commandsReceived, 1);
    EXPECT_EQ(server.plant().outputs().fanPower, 64);
}

TEST(BoardServer, FramesCarryTheVariantAndStopWhileSilent) {
    platform::VirtualClock clock;
    Recorder rec;
    BoardServer server(clock, PlantModel(PlantConfig{}, warmStart()), kBoard1000, {}, rec.output());
    auto frame = server.takeFrame();
    ASSERT_TRUE(frame);
    auto frames = unframe(*frame);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), runtime::boardFrameSize(kBoard1000));
    EXPECT_EQ(runtime::boardFrameVariant(frames[0]), kBoard1000);

    // The silence begins at time 0 and its end is exclusive: at 2999 ms there is still no frame,
    // at 3000 ms there is one again.
    EXPECT_TRUE(server.handleCommandLine("silence 3s"));
    EXPECT_FALSE(server.takeFrame());
    server.advanceTo(2'999);
    EXPECT_FALSE(server.takeFrame());
    EXPECT_TRUE(server.status().silent);
    server.advanceTo(3'000);
    EXPECT_TRUE(server.takeFrame());
    // Only frames handed out are counted: the first one and the one at 3000 ms, not the two
    // refused calls.
    EXPECT_EQ(server.status().framesSent, 2);
}

TEST(BoardServer, WorldCommandsChangeThePlantAndMistakesAreAnswered) {
    platform::VirtualClock clock;
    Recorder rec;
    BoardServer server(clock, PlantModel(PlantConfig{}, warmStart()), kBoard1100, {}, rec.output());
    EXPECT_TRUE(server.handleCommandLine("outdoor -17"));
    EXPECT_TRUE(server.handleCommandLine("fail water short"));
    EXPECT_TRUE(server.handleCommandLine("input mains-phase on"));
    EXPECT_TRUE(server.handleCommandLine("input hopper-lid on"));
    // A blank line is accepted without a message, which the empty message list below confirms.
    EXPECT_TRUE(server.handleCommandLine("   "));
    EXPECT_DOUBLE_EQ(server.plant().physics().outdoorTemp, -17.0);
    const BoardStatus st = server.status();
    EXPECT_EQ(st.failedSensors, "water");
    // The 0x80 bit, which only the 0x2200 board reports, stays out of the value although
    // mains-phase was switched on.
    EXPECT_EQ(st.status, 0x18) << "a 0x1100 board cannot see the mains phasing";
    EXPECT_TRUE(rec.messages.empty());

    // A mistake also returns true: the result says whether to go on serving, not whether the
    // command worked. Errors come back as messages, one for each of these three lines and in their
    // order, and only quit returns false.
    EXPECT_TRUE(server.handleCommandLine("outdoor hot"));
    EXPECT_TRUE(server.handleCommandLine("request remote-start"));
    EXPECT_TRUE(server.handleCommandLine("help"));
    ASSERT_EQ(rec.messages.size(), 3u);
    EXPECT_NE(rec.messages[0].find("'hot'"), std::string::npos);
    EXPECT_NE(rec.messages[1].find("boiler-sim run"), std::string::npos);
    EXPECT_NE(rec.messages[2].find("silence DURATION"), std::string::npos);
    EXPECT_FALSE(server.handleCommandLine("quit"));
}

TEST(BoardServer, CommandTextIsSplitIntoLinesAndOverlongLinesAreDropped) {
    platform::VirtualClock clock;
    Recorder rec;
    BoardServer server(clock, PlantModel(PlantConfig{}, InitialConditions{}), kBoard1100, {}, rec.output());
    auto feed = [&](std::string_view text) {
        return server.handleCommandBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    };
    // The text is held until its line ends. The next chunk completes it to "outdoor -8", loses the
    // carriage return and brings a second whole line, and both are executed.
    EXPECT_TRUE(feed("outdoor -"));
    EXPECT_DOUBLE_EQ(server.plant().physics().outdoorTemp, 0.0) << "no line end yet";
    EXPECT_TRUE(feed("8\r\nhopper 4\n"));
    EXPECT_DOUBLE_EQ(server.plant().physics().outdoorTemp, -8.0);
    EXPECT_DOUBLE_EQ(server.plant().physics().hopperKg, 4.0);

    // A line beyond the bound is never half-executed, and the next line is read normally.
    EXPECT_TRUE(feed("outdoor -30" + std::string(2000, ' ') + "\nhopper 5\n"));
    EXPECT_DOUBLE_EQ(server.plant().physics().outdoorTemp, -8.0);
    EXPECT_DOUBLE_EQ(server.plant().physics().hopperKg, 5.0);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_NE(rec.messages[0].find("too long"), std::string::npos);

    // Both lines arrive in one chunk, so the server must stop within the chunk rather than after
    // it.
    EXPECT_FALSE(feed("quit\nhopper 9\n"));
    EXPECT_DOUBLE_EQ(server.plant().physics().hopperKg, 5.0) << "nothing after quit";
}

TEST(BoardServer, ScenarioEventsHappenAtTheirSimulatedTime) {
    auto parsed = parseScenario("at 5s outdoor -20\nat 8s silence 2s\nat 9s request stop\n");
    ASSERT_TRUE(parsed.scenario) << parsed.error;
    platform::VirtualClock clock;
    Recorder rec;
    BoardServer server(clock, PlantModel(PlantConfig{}, InitialConditions{}), kBoard1100,
                       parsed.scenario->events, rec.output());
    // An event is due exactly at its time: nothing has happened at 4999 ms, and at 5000 ms the new
    // temperature is in force.
    server.advanceTo(4'999);
    EXPECT_DOUBLE_EQ(server.plant().physics().outdoorTemp, 0.0);
    server.advanceTo(5'000);
    EXPECT_DOUBLE_EQ(server.plant().physics().outdoorTemp, -20.0);
    // One call jumps over the event at 8 s, and the silence still counts from 8 s, not from 8.5 s.
    // It therefore ends at 10 s, where the next frame is expected, and not at 10.5 s.
    server.advanceTo(8'500);
    EXPECT_FALSE(server.takeFrame());
    server.advanceTo(10'000);
    EXPECT_TRUE(server.takeFrame());
    ASSERT_EQ(rec.messages.size(), 1u);
    // The request at 9 s is not carried out by this server but answered with a message that names
    // its line in the scenario text.
    EXPECT_TRUE(rec.messages[0].starts_with("line 3:")) << rec.messages[0];
    // Stopping at the events on the way neither loses nor adds plant time.
    EXPECT_DOUBLE_EQ(server.plant().elapsedSeconds(), 10.0);
}

TEST(PseudoTerminal, PublishesTheSlaveAndCleansUpOnlyItsOwnLink) {
    const auto dir = tempDir("pty-test");
    const std::string link = (dir / "board").string();
    std::string error;
    {
        PseudoTerminal pty;
        ASSERT_TRUE(pty.open(link, error)) << error;
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), pty.slavePath());
        EXPECT_EQ(pty.pendingForSlave(), 0);
        const std::uint8_t bytes[] = {1, 2, 3};
        // Bytes written to the master become input of the slave, which nobody has opened for
        // reading here. They may take a moment to show up, so the loop waits up to about 100 ms
        // for them.
        ASSERT_EQ(::write(pty.master(), bytes, 3), 3);
        for (int i = 0; i < 100 && pty.pendingForSlave() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(pty.pendingForSlave(), 3) << "nobody reads: the bytes wait";
        pty.dropPendingForSlave();
        EXPECT_EQ(pty.pendingForSlave(), 0);
    }
    // The status of the link itself is asked for, because exists on the path would follow the link
    // and also report false for one left dangling.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));

    // A stale link is replaced; a link another simulator took over survives our exit.
    std::filesystem::create_symlink("/dev/pts/does-not-exist", link);
    {
        PseudoTerminal pty;
        ASSERT_TRUE(pty.open(link, error)) << error;
        // Acts as a second simulator that replaces the link while this one is still open. The
        // destructor must see that the link no longer points to its own slave and leave it alone.
        std::filesystem::remove(link);
        std::filesystem::create_symlink("/dev/null", link);
    }
    EXPECT_EQ(std::filesystem::read_symlink(link), "/dev/null");
    std::filesystem::remove(link);

    // Anything that is not a symbolic link is never replaced.
    std::ofstream(link) << "precious";
    PseudoTerminal pty;
    EXPECT_FALSE(pty.open(link, error));
    EXPECT_NE(error.find("not a symbolic link"), std::string::npos);
    // A refused open must leave the file as it was.
    EXPECT_TRUE(std::filesystem::is_regular_file(link));
    std::filesystem::remove_all(dir);
}

// The whole server over a real pseudo-terminal, twenty times faster than real time: frames arrive on the
// published path, a command frame reaches the plant, silence stops the frames, quit ends the server.
TEST(BoardServer, ServesAPanelOverAPseudoTerminal) {
    const auto dir = tempDir("board-server-test");
    const std::string link = (dir / "board").string();
    PseudoTerminal pty;
    std::string error;
    ASSERT_TRUE(pty.open(link, error)) << error;
    // In each pipe the server gets the read end, element 0, and the test writes to element 1.
    int commands[2];
    ASSERT_EQ(::pipe(commands), 0);
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);

    platform::SystemClock clock(20.0);
    Recorder rec;
    BoardServer server(clock, PlantModel(PlantConfig{}, warmStart()), kBoard1100, {}, rec.output());
    // Written by the serving thread and read only after join, so it needs no lock.
    int result = -1;
    std::thread serving([&] { result = server.run(pty.master(), commands[0], stop[0]); });

    // The panel opens the published link, as a real one would. O_NOCTTY keeps the terminal from
    // becoming the controlling one, and O_NONBLOCK keeps a read from hanging.
    const int panel = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(panel, 0);
    // Raw mode is needed for binary frames: by default the terminal would echo input, translate
    // line ends and hold bytes back until a newline.
    termios tio{};
    ::tcgetattr(panel, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(panel, TCSANOW, &tio);

    // Reads for the whole time span, even when frames arrive early. Each call decodes afresh, so a
    // frame cut by the end of one window is not joined to its remainder in the next.
    auto readFor = [&](int ms) {
        std::vector<std::uint8_t> bytes;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{panel, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                std::uint8_t buf[256];
                const ssize_t n = ::read(panel, buf, sizeof buf);
                if (n > 0)
                    bytes.insert(bytes.end(), buf, buf + n);
            }
        }
        return unframe(bytes);
    };
    // Looks through all lines recorded so far, about every 5 ms for roughly a second, and returns
    // a copy of the first match, or an empty string on timeout. An older line can match too, so
    // the needle must be something that only the awaited change produces.
    auto waitForLine = [&](const std::string& needle) {
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lock(rec.mutex);
                for (const auto& l : rec.lines)
                    if (l.find(needle) != std::string::npos)
                        return l;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::string();
    };

    // 250 ms at twenty times real time are about 5 simulated seconds.
    const auto frames = readFor(250);
    ASSERT_GE(frames.size(), 3u);
    for (const auto& f : frames)
        EXPECT_EQ(runtime::boardFrameVariant(f), kBoard1100);

    runtime::BoardOutputs out{};
    out.fanPower = 77;
    out.dhwPumpOn = 1;
    const auto wire = wireCommand(kBoard1100, out);
    ASSERT_EQ(::write(panel, wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
    const std::string withCommand = waitForLine("\"fan\":77");
    ASSERT_FALSE(withCommand.empty());
    EXPECT_NE(withCommand.find("\"dhwPump\":1"), std::string::npos);

    ASSERT_EQ(::write(commands[1], "silence 10s\n", 12), 12);
    // Waiting for the status line proves that the server has taken the command before the quiet
    // window is measured.
    ASSERT_FALSE(waitForLine("\"silent\":true").empty());
    readFor(60); // what was on its way before the silence
    // The 60 ms above and these 200 ms fit into the 500 ms of silence and leave room for the delay
    // of the status line.
    EXPECT_TRUE(readFor(200).empty()) << "10 simulated seconds last 500 ms here";

    ASSERT_EQ(::write(commands[1], "quit\n", 5), 5);
    serving.join();
    EXPECT_EQ(result, 0);
    ::close(panel);
    // The descriptors are closed only after join, since the server uses them until run returns.
    for (int fd : {commands[0], commands[1], stop[0], stop[1]})
        ::close(fd);
    std::filesystem::remove_all(dir);
}

TEST(BoardServer, StopDescriptorEndsTheServer) {
    platform::SystemClock clock(1.0);
    Recorder rec;
    BoardServer server(clock, PlantModel(PlantConfig{}, InitialConditions{}), kBoard1100, {}, rec.output());
    int line[2], stop[2];
    ASSERT_EQ(::pipe(line), 0);
    ASSERT_EQ(::pipe(stop), 0);
    // A plain pipe serves as the line here, and -1 means that there is no command input.
    std::thread serving([&] { server.run(line[0], -1, stop[0]); });
    // The byte stays in the pipe, so the stop is noticed even if it is written before the thread
    // reaches its loop.
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    serving.join();
    std::lock_guard lock(rec.mutex);
    EXPECT_EQ(rec.lines.size(), 1u) << "the status of second 0, then the stop";
    for (int fd : {line[0], line[1], stop[0], stop[1]})
        ::close(fd);
}

TEST(BoardServer, GsmCommandsGoToTheModuleWhenThereIsOne) {
    platform::VirtualClock clock;
    Recorder rec;
    BoardServer server(clock, PlantModel(PlantConfig{}, InitialConditions{}), kBoard1100, {}, rec.output());
    EXPECT_TRUE(server.handleCommandLine("gsm temps"));
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0], "no GSM module: serve one with --expansion-port PATH");
    EXPECT_TRUE(server.handleCommandLine("help"));
    // Without a module, help must not offer the gsm commands; once one is attached, the same
    // command lists them.
    EXPECT_EQ(rec.messages.back().find("gsm "), std::string::npos);

    std::vector<std::string> gsmMessages;
    GsmModule gsm({{}, [&](std::string_view m) { gsmMessages.emplace_back(m); }});
    server.attachGsm(&gsm);
    // From here on the list would show only what the server itself answers; errors in gsm commands
    // must reach the module's own callback instead.
    rec.messages.clear();
    EXPECT_TRUE(server.handleCommandLine("gsm poll off"));
    // Extra blanks and a trailing carriage return must not disturb the parsing.
    EXPECT_TRUE(server.handleCommandLine("  gsm   set water 80\r"));
    EXPECT_TRUE(server.handleCommandLine("gsm nonsense"));
    EXPECT_TRUE(rec.messages.empty());
    ASSERT_EQ(gsmMessages.size(), 1u);
    EXPECT_TRUE(gsmMessages[0].starts_with("gsm: unknown request")) << gsmMessages[0];
    // With polling off, the first request taken is the one from "set water 80", whose last byte is
    // the 80.
    const auto wire = gsm.takeRequest(0);
    ASSERT_TRUE(wire);
    runtime::SlipDecoder d;
    std::optional<std::vector<std::uint8_t>> message;
    for (const std::uint8_t b : *wire)
        if (auto f = d.feed(b))
            message.emplace(f->begin(), f->end());
    EXPECT_EQ(message, (std::vector<std::uint8_t>{5, 0x04, 80}));
    EXPECT_TRUE(server.handleCommandLine("help"));
    EXPECT_NE(rec.messages.back().find("gsm set power"), std::string::npos);
}
