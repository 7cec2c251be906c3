/*
 * Turns the raw bytes of a socket client into checked commands without running them.
 * ControlLineBuffer gathers the bytes and gives out whole lines or a too-long notice;
 * parseControlLine() then turns a line into either a command or an error reason. The parser keeps
 * no state, while the buffer remembers between calls whether it is inside an over-long line.
 */
#include "ui/automation/ControlCommand.h"

#include "ui/widgets/Screen.h"

#include <array>
#include <charconv>
#include <vector>

namespace ui {

namespace {

// The returned views point into line, and parseControlLine() relies on that to find where the file
// name starts.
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

// Accepts a whole decimal word from 0 to limit - 1. With limit 240, "239" passes and "240", "-5"
// and "7px" fail, the last because from_chars stops before the end.
bool parseCoordinate(std::string_view text, std::int32_t limit, std::int32_t& out) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && out >= 0 && out < limit;
}

struct Verb {
    std::string_view name;
    ControlCommand::Kind kind;
};
// A new verb needs an entry here and a case in parseControlLine(); the array size must grow with
// it.
constexpr std::array<Verb, 7> verbs{{{"tap", ControlCommand::Kind::Tap},
                                     {"press", ControlCommand::Kind::Press},
                                     {"drag", ControlCommand::Kind::Drag},
                                     {"release", ControlCommand::Kind::Release},
                                     {"snapshot", ControlCommand::Kind::Snapshot},
                                     {"texts", ControlCommand::Kind::Texts},
                                     {"quit", ControlCommand::Kind::Quit}}};

ParsedControlLine failure(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

} // namespace

// Exactly one part of the result is filled: the command on success, the error text otherwise. The
// reason carries no "error" prefix and no newline, which the caller adds.
ParsedControlLine parseControlLine(std::string_view line) {
    const auto w = words(line);
    if (w.empty())
        return failure("empty command");
    const Verb* verb = nullptr;
    for (const Verb& v : verbs)
        if (w[0] == v.name)
            verb = &v;
    if (!verb)
        return failure("unknown command");
    ControlCommand c;
    c.kind = verb->kind;
    switch (c.kind) {
    case ControlCommand::Kind::Tap:
    case ControlCommand::Kind::Press:
    case ControlCommand::Kind::Drag:
    case ControlCommand::Kind::Release:
        if (w.size() != 3)
            return failure("usage: " + std::string(verb->name) + " X Y");
        if (!parseCoordinate(w[1], kScreenWidth, c.point.x) ||
            !parseCoordinate(w[2], kScreenHeight, c.point.y))
            return failure("coordinates outside the screen");
        break;
    // The verb's offset plus its length gives the start of the rest: 1 + 8 = 9 for " snapshot
    // /tmp/a b.png", leaving "/tmp/a b.png" after the blanks are skipped.
    case ControlCommand::Kind::Snapshot: {
        // The file name is the rest of the line, so it may hold spaces.
        std::string_view rest =
            line.substr(static_cast<std::size_t>(w[0].data() - line.data()) + w[0].size());
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        if (rest.empty())
            return failure("usage: snapshot FILE");
        c.file = std::string(rest);
        break;
    }
    case ControlCommand::Kind::Texts:
    case ControlCommand::Kind::Quit:
        if (w.size() != 1)
            return failure("usage: " + std::string(verb->name));
        break;
    }
    return {std::move(c), {}};
}

// Each line is cut from the buffer before it is returned, so repeated calls move forward. Say 5000
// bytes come without a newline: the first call gives TooLong and empties the buffer. If "xyz\ntap
// 1 2\n" follows, "xyz" is dropped as the tail and "tap 1 2" is returned.
std::optional<ControlLineBuffer::Item> ControlLineBuffer::next() {
    for (;;) {
        const std::size_t nl = m_buffer.find('\n');
        if (nl == std::string::npos) {
            // Clearing happens on each overflow, but the notice goes out just on the first, when
            // m_discarding is not yet set.
            if (m_buffer.size() > kMaxLine) {
                m_buffer.clear();
                if (!m_discarding) {
                    m_discarding = true;
                    return Item{Item::Kind::TooLong, {}};
                }
            }
            return std::nullopt;
        }
        std::string line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        if (m_discarding) {
            m_discarding = false;
            continue;
        }
        // A line that arrived complete with its newline needs no discarding, as it has already
        // left the buffer. The length still includes a trailing CR here.
        if (line.size() > kMaxLine)
            return Item{Item::Kind::TooLong, {}};
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return Item{Item::Kind::Line, std::move(line)};
    }
}

} // namespace ui
