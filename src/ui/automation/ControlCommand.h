#pragma once

#include "ui/graphics/Geometry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// One line of the automation socket taken apart, before anything runs: the socket's clients are outside the
// program, so all their text is checked here.
struct ControlCommand {
    enum class Kind { Tap, Press, Drag, Release, Snapshot, Texts, Quit };
    Kind kind = Kind::Quit;
    Point point;      // the touches
    std::string file; // snapshot: the rest of the line, spaces included
};

struct ParsedControlLine {
    std::optional<ControlCommand> command;
    std::string error; // the reply's reason when there is no command
};

ParsedControlLine parseControlLine(std::string_view line);

// Cuts a client's byte stream into command lines. It holds at most kMaxLine bytes between calls: a longer
// line is reported once as too long and skipped up to its newline, however long it goes on.
class ControlLineBuffer {
public:
    static constexpr std::size_t kMaxLine = 4096;

    struct Item {
        enum class Kind { Line, TooLong };
        Kind kind = Kind::Line;
        std::string line; // without its newline and a CR before it
    };

    void append(std::string_view bytes) { m_buffer.append(bytes); }
    // The next complete line, or nothing until more bytes come. Call until it gives nothing after each
    // append.
    std::optional<Item> next();
    std::size_t buffered() const { return m_buffer.size(); }

private:
    std::string m_buffer;
    bool m_discarding = false; // inside an over-long line
};

} // namespace ui
