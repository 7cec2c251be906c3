/*
 * Writes and reads a heating schedule as bytes: a leading 1, the enable switch, then for each
 * program a count and its periods, and last the weekday bytes. An incomplete block is its first
 * two bytes alone.
 */
#include "protocol/ScheduleBlock.h"

namespace protocol {

std::vector<std::uint8_t> encodeScheduleBlock(const ScheduleBlock& b) {
    std::vector<std::uint8_t> out{1, b.enable};
    if (!b.complete)
        return out;
    for (const auto& program : b.programs) {
        out.push_back(static_cast<std::uint8_t>(program.size()));
        for (const auto& p : program)
            out.insert(out.end(), {p.begin, p.end, p.flags, p.air, p.water});
    }
    out.insert(out.end(), b.weekdays.begin(), b.weekdays.end());
    return out;
}

namespace {

bool readPrograms(std::span<const std::uint8_t> d, ScheduleBlock& b) {
    std::size_t at = 2;
    for (auto& program : b.programs) {
        // The checks below keep the offset from passing the end, so this unsigned subtraction
        // cannot wrap.
        const std::size_t remaining = d.size() - at;
        if (remaining == 0)
            return false;
        const std::size_t count = d[at];
        // The count byte itself is taken off the remainder before the periods are measured against
        // it.
        if (count > scheduleMaxPeriods || remaining - 1 < schedulePeriodSize * count)
            return false;
        ++at;
        for (std::size_t i = 0; i < count; ++i, at += schedulePeriodSize)
            program.push_back({d[at], d[at + 1], d[at + 2], d[at + 3], d[at + 4]});
    }
    if (d.size() - at < b.weekdays.size())
        return false;
    for (auto& w : b.weekdays)
        w = d[at++];
    return true;
}

} // namespace

std::optional<ScheduleBlock> decodeScheduleBlock(std::span<const std::uint8_t> d) {
    if (d.size() < 2 || d[0] != 1)
        return std::nullopt;
    ScheduleBlock b;
    b.enable = d[1];
    if (readPrograms(d, b))
        return b;
    if (b.enable != 0)
        return std::nullopt;
    // A switched-off schedule is whole with its switch alone.
    ScheduleBlock off;
    // A fresh block, because a failed readPrograms may have left some programs in b.
    off.enable = 0;
    off.complete = false;
    return off;
}

} // namespace protocol
