#pragma once

#include <cstdint>

namespace sim {

// A small, fully specified generator (SplitMix64), so that a seed gives the same plant on every machine and
// library; the standard distributions are not specified bit for bit.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (m_state += kGamma);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // Roughly normal with mean 0 and the given standard deviation (Irwin–Hall of four uniforms, bounded to
    // about 3.5 sigma, which is what a sensor's noise looks like).
    double noise(double sigma) {
        // The sum of four uniform() draws, in that order: the draws are added as the whole numbers they are
        // scaled from and the sum is scaled once, which rounds exactly as scaling each (a power of two).
        const double a = static_cast<double>(next() >> 11);
        const double b = static_cast<double>(next() >> 11);
        const double c = static_cast<double>(next() >> 11);
        const double d = static_cast<double>(next() >> 11);
        const double sum = (((a + b) + c) + d) * 0x1.0p-53;
        return (sum - 2.0) * 1.7320508075688772 * sigma;
    }

    // Moves on as far as one noise() does, without working out the value.
    void skipNoise() { m_state += 4 * kGamma; }

private:
    static constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ull;

    std::uint64_t m_state;
};

} // namespace sim
