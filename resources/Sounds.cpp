#include "resources/Sounds.h"

#include <cmath>

namespace resources {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> synth(std::uint32_t rate, double seconds, const auto& sample) {
    std::vector<float> out(std::size_t(rate * seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = float(sample(double(i) / rate));
    return out;
}

// A short attack so no tone starts with a click of its own.
double attack(double t, double length = 0.004) {
    return t < length ? t / length : 1.0;
}

// A bell-like note: a few inharmonic partials decaying at different rates.
double bell(double t, double f) {
    if (t < 0)
        return 0;
    return attack(t) * (0.6 * std::sin(2 * kPi * f * t) * std::exp(-t * 4.0) +
                        0.25 * std::sin(2 * kPi * f * 2.76 * t) * std::exp(-t * 9.0) +
                        0.15 * std::sin(2 * kPi * f * 5.4 * t) * std::exp(-t * 16.0));
}

} // namespace

std::vector<SoundSpec> soundCatalogue() {
    std::vector<SoundSpec> out;
    // A dry tick: a high tone and a burst of deterministic noise, both gone in a few milliseconds.
    std::uint32_t noise = 12345;
    out.push_back({132, 22050, 16, "touch click", synth(22050, 0.03, [&](double t) {
                       noise = noise * 1103515245u + 12345u;
                       const double n = double((noise >> 16) & 0x7FFF) / 16384.0 - 1.0;
                       return 0.7 * std::exp(-t * 300) * (0.6 * std::sin(2 * kPi * 2400 * t) + 0.4 * n);
                   })});
    out.push_back({238, 44100, 16, "hopper open chime", synth(44100, 1.1, [](double t) {
                       return 0.8 * (bell(t, 1318.5) + bell(t - 0.28, 1046.5));
                   })});
    out.push_back({240, 44100, 16, "expansion module notification", synth(44100, 0.36, [](double t) {
                       const double f = t < 0.12 ? 880.0 : 1318.5;
                       const double local = t < 0.12 ? t : t - 0.12;
                       const double env = attack(local) * std::exp(-local * (t < 0.12 ? 12.0 : 8.0));
                       return 0.6 * env * std::sin(2 * kPi * f * t);
                   })});
    // Two alternating tones of 250 ms, each a whole number of cycles, so the loop joins seamlessly.
    out.push_back({245, 11025, 8, "fault alarm", synth(11025, 1.0, [](double t) {
                       const double slot = std::fmod(t, 0.5);
                       const double f = slot < 0.25 ? 800.0 : 1000.0;
                       const double local = slot < 0.25 ? slot : slot - 0.25;
                       const double edge = std::min(1.0, std::min(local, 0.25 - local) / 0.005);
                       const double v = std::sin(2 * kPi * f * t);
                       // A softened square wave: loud and penetrating, as an alarm must be.
                       return 0.75 * edge * std::tanh(3.0 * v);
                   })});
    return out;
}

} // namespace resources
