/*
 * Computes PID outputs in percent × 256 and lets the weakest of them decide. regulatorStep
 * prepares a candidate integral, and selectLowest commits it for the winner, so each step has to
 * come before the selection. updateWaterTrend supplies the seconds per temperature step that
 * regulatorStep divides by for the derivative.
 */
#include "control/Regulator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace control {
namespace {

// Raise to lo, then lower to hi (so hi wins when the limits cross). The regulator arithmetic is 32-bit;
// products of extreme gains are formed in 64 bits first, so an absurd setting saturates the output instead
// of wrapping around.
std::int32_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    // std::clamp is undefined for crossed limits, hence the separate max and min.
    const std::int64_t r = std::min(std::max(v, lo), hi);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(r, INT32_MIN, INT32_MAX));
}

} // namespace

void updateWaterTrend(WaterTrend& t, std::int32_t x) {
    // Values from 0x4000 up are error codes; clearing valid makes the next good reading a fresh
    // reference.
    if (x >= 0x4000) {
        t.out = WaterTrend::kNoTrend;
        t.valid = 0;
        return;
    }
    if (!t.valid) {
        t.out = WaterTrend::kNoTrend;
        t.valid = 1;
        t.reference = x;
        t.count = 0;
        t.changes = 0;
        return;
    }
    if (t.count < t.limit)
        ++t.count;
    else
        t.out = WaterTrend::kNoTrend;
    if (std::abs(x - t.reference) < 2) {
        t.changes = 0;
        // Standing still longer than the last step took means the water has slowed, so the trend
        // grows with the count and keeps its sign.
        if (t.count > std::abs(t.out))
            t.out = t.out < 0 ? -t.count : t.count;
        return;
    }
    // Five deviating cycles in a row are needed, which filters out short jumps. The count restarts
    // at 4 because the change began four cycles ago.
    if (++t.changes >= 5) {
        t.out = x > t.reference ? t.count : -t.count;
        t.count = 4;
        t.changes = 0;
        t.reference = x;
    }
}

Regulators makeRegulators() {
    using S = settings::ServiceSettings;
    Regulators r;
    r.saWater = Regulator{&S::SA_WPID_KP, &S::SA_WPID_KI, &S::SA_WPID_KD, 6, 1, 1200};
    r.saWater.period = 15;
    r.water = Regulator{&S::WPID_KP, &S::WPID_KI, &S::WPID_KD, 6, 1, 1200};
    r.water.period = 15;
    r.gas = Regulator{&S::GPID_KP, &S::GPID_KI, &S::GPID_KD, 10, 10, 1};
    r.gas.period = 1;
    r.room = Regulator{&S::APID_KP, &S::APID_KI, &S::APID_KD, 50, 1, 1};
    r.room.period = 30;
    return r;
}

void regulatorStep(Regulator& r, const settings::ServiceSettings& gains, std::int32_t error,
                   const WaterTrend* trend, std::int32_t low, std::int32_t high) {
    const std::int64_t kp = gains.*r.kp;
    const std::int64_t ki = gains.*r.ki;
    const std::int64_t kd = gains.*r.kd;
    const std::int64_t lo = static_cast<std::int64_t>(low) * 256;
    const std::int64_t hi = static_cast<std::int64_t>(high) * 256;

    r.p = clamp64(kp * r.mulP * error, -hi, hi);
    // An increment whose regulator loses the selection is dropped here at the next step, which
    // keeps a losing integral from winding up.
    r.iCandidate = r.iCommitted;
    if (r.countdown == 0) {
        r.countdown = r.period;
        const std::int64_t h = r.divI / 2;
        // Both divisions truncate toward zero, as C++ integer division does.
        const std::int64_t increment = (static_cast<std::int64_t>(error) * ki + h) / r.divI;
        r.iCandidate = clamp64(static_cast<std::int64_t>(r.iCommitted) + increment, lo, hi);
    }
    --r.countdown;
    // Rising water lowers the output, and the faster it rises the more: kd 1 and mulD 1200 give
    // -40 at 30 s per step, but 0 at kNoTrend.
    if (trend && trend->out != 0)
        r.d = clamp64(-((kd * r.mulD) / trend->out), -hi, hi);
    else
        r.d = 0;
    r.out = clamp64(static_cast<std::int64_t>(r.iCandidate) + r.d + r.p, lo, hi);
}

std::int32_t selectLowest(Regulator& a, Regulator& b, Regulator* c) {
    Regulator* winner = &a;
    if (b.out < winner->out)
        winner = &b;
    if (c && c->out < winner->out)
        winner = c;
    winner->iCommitted = winner->iCandidate;
    return winner->out;
}

} // namespace control
