/*
 * Checks the two steps that turn incoming text into control commands: a buffer that cuts a stream
 * into lines, and a parser that makes one line a command or an error text. Pieces may end
 * anywhere, so the buffer carries an unfinished line over to the next append and is drained with
 * next() after each one. The parser is tested on its own, with lines that have no ending.
 */
#include "ui/automation/ControlCommand.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ui {
namespace {

// What the buffer makes of a stream fed in pieces: each line, or "<too long>".
std::vector<std::string> lines(const std::vector<std::string>& pieces, std::size_t* held = nullptr) {
    ControlLineBuffer buffer;
    std::vector<std::string> out;
    for (const auto& p : pieces) {
        buffer.append(p);
        // One piece can complete several lines, so next() is called until it has nothing more.
        // What is still held afterwards is the unfinished tail.
        while (auto item = buffer.next())
            out.push_back(item->kind == ControlLineBuffer::Item::Kind::TooLong ? "<too long>" : item->line);
        if (held)
            *held = std::max(*held, buffer.buffered());
    }
    return out;
}

TEST(ControlLineBufferTest, CutsLinesAcrossReadsAndSkipsOverlongOnesOnce) {
    const std::string big(ControlLineBuffer::kMaxLine + 1, 'x');
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> expected;
    };
    // In the first case "tex" waits for the second piece, and the CR before the newline is
    // dropped. Empty lines still come out as items. A line of exactly kMaxLine passes, one
    // character more does not.
    const Case cases[] = {
        {{"tap 1 2\ntex", "ts\r\n"}, {"tap 1 2", "texts"}},
        {{"\n\n"}, {"", ""}},
        {{std::string(ControlLineBuffer::kMaxLine, 'y') + "\nquit\n"},
         {std::string(ControlLineBuffer::kMaxLine, 'y'), "quit"}},
        // Reported once however long it goes on, and the line after it is read.
        {{big, big, big, "\nquit\n"}, {"<too long>", "quit"}},
        {{big + "\nquit\n"}, {"<too long>", "quit"}},
    };
    for (const Case& c : cases) {
        std::size_t held = 0;
        EXPECT_EQ(lines(c.pieces, &held), c.expected);
        // Three oversized pieces arrive before any newline, so the bound holds only if the excess
        // is dropped instead of collected.
        EXPECT_LE(held, ControlLineBuffer::kMaxLine);
    }
}

TEST(ControlCommandTest, ParsesEveryCommandAndNamesWhatIsWrong) {
    struct Case {
        const char* line;
        const char* error; // empty: a command
    };
    // Valid points run from 0 to 319 and 0 to 239. A wrong number of words gives the usage text,
    // while a word that is not a whole number, such as 2x, counts as a bad coordinate. Command
    // names are case-sensitive.
    const Case cases[] = {
        {"tap 0 0", ""},
        {"  release\t319 239 ", ""},
        {"tap 320 0", "coordinates outside the screen"},
        {"drag 5 -1", "coordinates outside the screen"},
        {"press 1", "usage: press X Y"},
        {"tap 1 2x", "coordinates outside the screen"},
        {"snapshot  my file.png", ""},
        {"snapshot", "usage: snapshot FILE"},
        {"texts", ""},
        {"texts now", "usage: texts"},
        {"quit", ""},
        {"", "empty command"},
        {"TAP 1 1", "unknown command"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseControlLine(c.line);
        EXPECT_EQ(parsed.error, c.error) << c.line;
        EXPECT_EQ(parsed.command.has_value(), std::string(c.error).empty()) << c.line;
    }
    EXPECT_EQ(parseControlLine("snapshot  my file.png").command->file, "my file.png");
    EXPECT_EQ(parseControlLine("release 319 239").command->point, (Point{319, 239}));
}

} // namespace
} // namespace ui
