/*
 * Turns the fuel counters and refill reports into fixed-size byte blocks and back. The encoder
 * appends fields one after another and the decoder walks the same order with a running offset, so
 * the field order in the two functions is the format itself. A change to one needs the same change
 * in the other.
 */
#include "protocol/FuelBlock.h"

#include "protocol/Bytes.h"

namespace protocol {

namespace {

// Goes out as byte 0, and the decoder refuses a block that starts with another value.
constexpr std::uint8_t kLayout = 1;

enum FuelFlag : std::uint8_t {
    kCalibrationNeeded = 1u << 0,
    kStockKnown = 1u << 1,
    kLowStock = 1u << 2,
    kCalibratedNow = 1u << 3,
};

// The low half goes first, which keeps the eight bytes little-endian as a whole; getU64 joins them
// the same way.
void appendU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    appendU32(out, static_cast<std::uint32_t>(v));
    appendU32(out, static_cast<std::uint32_t>(v >> 32));
}

std::uint64_t getU64(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint64_t{getU32(d, at)} | (std::uint64_t{getU32(d, at + 4)} << 32);
}

} // namespace

std::vector<std::uint8_t> encodeFuelBlock(const FuelBlock& b) {
    std::vector<std::uint8_t> out;
    out.reserve(fuelBlockSize);
    out.push_back(kLayout);
    out.push_back(b.fuel);
    out.push_back(b.wormSpeed);
    out.push_back(static_cast<std::uint8_t>((b.calibrationNeeded ? kCalibrationNeeded : 0) |
                                            (b.stockKnown ? kStockKnown : 0) | (b.lowStock ? kLowStock : 0) |
                                            (b.calibratedNow ? kCalibratedNow : 0)));
    // Sizes from here: 4 single bytes before, then 4 + 3 * 8 + 9 * 4 + 8 + 6 * 4 + 2, which makes
    // the 102 of fuelBlockSize.
    appendU32(out, b.gramsPerHour);
    for (std::uint64_t v : b.totalGrams)
        appendU64(out, v);
    for (const auto* a : {&b.todayGrams, &b.yesterdayGrams, &b.weekGrams})
        for (std::uint32_t v : *a)
            appendU32(out, v);
    appendU64(out, b.heatTotalWh);
    for (std::uint32_t v :
         {b.heatTodayWh, b.stockGrams, b.hopperGrams, b.rateGramsPerHour, b.minutesLeft, b.lowGrams})
        appendU32(out, v);
    appendU16(out, b.lowHours);
    return out;
}

std::optional<FuelBlock> decodeFuelBlock(std::span<const std::uint8_t> d) {
    // This one size test covers the reads below, as the getters check no bounds.
    if (d.size() != fuelBlockSize || d[0] != kLayout)
        return std::nullopt;
    FuelBlock b;
    b.fuel = d[1];
    b.wormSpeed = d[2];
    // Bits 4 to 7 of the flag byte are ignored.
    b.calibrationNeeded = d[3] & kCalibrationNeeded;
    b.stockKnown = d[3] & kStockKnown;
    b.lowStock = d[3] & kLowStock;
    b.calibratedNow = d[3] & kCalibratedNow;
    b.gramsPerHour = getU32(d, 4);
    // The totals start after the 4 single bytes and gramsPerHour; the offset reaches 100 at
    // lowHours, the last two bytes.
    std::size_t at = 8;
    for (auto& v : b.totalGrams) {
        v = getU64(d, at);
        at += 8;
    }
    for (auto* a : {&b.todayGrams, &b.yesterdayGrams, &b.weekGrams})
        for (auto& v : *a) {
            v = getU32(d, at);
            at += 4;
        }
    b.heatTotalWh = getU64(d, at);
    at += 8;
    for (std::uint32_t* v :
         {&b.heatTodayWh, &b.stockGrams, &b.hopperGrams, &b.rateGramsPerHour, &b.minutesLeft, &b.lowGrams}) {
        *v = getU32(d, at);
        at += 4;
    }
    b.lowHours = getU16(d, at);
    return b;
}

std::array<std::uint8_t, refillRequestSize> encodeRefillRequest(const RefillRequest& r) {
    std::array<std::uint8_t, refillRequestSize> out{};
    putU32(out, 0, r.gramsAdded);
    out[4] = r.full ? 1 : 0;
    return out;
}

std::optional<RefillRequest> decodeRefillRequest(std::span<const std::uint8_t> d) {
    // The last byte must be exactly 0 or 1; other values refuse the whole request.
    if (d.size() != refillRequestSize || d[4] > 1)
        return std::nullopt;
    return RefillRequest{getU32(d, 0), d[4] == 1};
}

} // namespace protocol
