// What a client of the automation socket sends: its byte stream cut into lines as the server reads it (the
// first byte sets the size of each read), and every line parsed into a command or a refusal. Nothing runs:
// the commands act on a window, the text is what comes from outside.
#include "FuzzSupport.h"
#include "ui/automation/ControlCommand.h"
#include "ui/widgets/Screen.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t readSize = 1 + (std::size_t(data[0]) << 3);
    ui::ControlLineBuffer buffer;
    const std::string_view stream = fuzz::text(data + 1, size - 1);
    for (std::size_t pos = 0; pos < stream.size(); pos += readSize) {
        buffer.append(stream.substr(pos, readSize));
        while (auto item = buffer.next()) {
            if (item->kind == ui::ControlLineBuffer::Item::Kind::TooLong)
                continue;
            fuzz::check(item->line.size() <= ui::ControlLineBuffer::kMaxLine);
            fuzz::check(item->line.find('\n') == std::string::npos);
            const auto parsed = ui::parseControlLine(item->line);
            fuzz::check(parsed.command.has_value() == parsed.error.empty());
            if (!parsed.command)
                continue;
            const auto& c = *parsed.command;
            fuzz::check(c.point.x >= 0 && c.point.x < ui::kScreenWidth);
            fuzz::check(c.point.y >= 0 && c.point.y < ui::kScreenHeight);
            fuzz::check(c.kind != ui::ControlCommand::Kind::Snapshot || !c.file.empty());
        }
        // Between reads the server holds no more than one line's bound.
        fuzz::check(buffer.buffered() <= ui::ControlLineBuffer::kMaxLine);
    }
    return 0;
}
