/*
 * Plays one sound at a time through an SDL2 audio callback. open() converts the WAVE resources to
 * the output format before the device starts, and m_sounds stays unchanged from then on. The
 * public methods pick or drop the voice under SDL's device lock, which SDL also holds while its
 * audio thread runs fill(). The volume is atomic and needs no lock.
 */
#include "ui/sdl/SdlSoundService.h"

#include "ui/graphics/ResourcePack.h"
#include "ui/graphics/Wave.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>

namespace ui {

namespace {

// Mono 16-bit samples at the output rate from any 8- or 16-bit PCM WAVE (channels are mixed down, the rate is
// converted by linear interpolation).
std::vector<std::int16_t> convert(const WaveSound& w) {
    const std::size_t bytes = w.bitsPerSample / 8;
    // Whole frames only: leftover bytes at the end that do not make up a sample for each channel
    // are dropped.
    const std::size_t frames = w.samples.size() / (bytes * w.channels);
    std::vector<float> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (std::size_t c = 0; c < w.channels; ++c) {
            const std::size_t at = (f * w.channels + c) * bytes;
            if (bytes == 1)
                sum += (float(w.samples[at]) - 128.0f) / 128.0f;
            else
                sum += float(std::int16_t(w.samples[at] | (w.samples[at + 1] << 8))) / 32768.0f;
        }
        mono[f] = sum / float(w.channels);
    }
    if (mono.empty())
        return {};
    // Input frames per output frame. At 22050 Hz the step is 0.5, so 100 frames become 200, and
    // output 3 lies at 1.5, halfway between inputs 1 and 2.
    const double step = double(w.sampleRate) / SdlSoundService::kOutputRate;
    const std::size_t outFrames = std::size_t(double(frames) / step);
    std::vector<std::int16_t> out(outFrames);
    for (std::size_t i = 0; i < outFrames; ++i) {
        const double pos = double(i) * step;
        const std::size_t a = std::min(std::size_t(pos), frames - 1);
        // After the last input frame there is no neighbour, so that frame is held.
        const std::size_t b = std::min(a + 1, frames - 1);
        const double t = pos - double(a);
        const double v = mono[a] * (1.0 - t) + mono[b] * t;
        out[i] = std::int16_t(std::clamp(v * 32767.0, -32768.0, 32767.0));
    }
    return out;
}

} // namespace

std::unique_ptr<SdlSoundService> SdlSoundService::open(const ResourceStore& resources) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    std::unique_ptr<SdlSoundService> service(new SdlSoundService());
    // No output device at all (a machine without a sound card): asking to open the default one would only
    // make the audio library complain on stderr. A driver that cannot count its devices says -1.
    if (SDL_GetNumAudioDevices(0) == 0)
        return nullptr;
    // Must be finished before the device runs: fill() follows a pointer into this map.
    for (int id : resources.ids(ResourceKind::Sound))
        if (const auto wave = parseWave(resources.sound(id)))
            service->m_sounds[id] = convert(*wave);
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &SdlSoundService::fill;
    want.userdata = service.get();
    SDL_AudioSpec have{};
    // No format changes are allowed (the last 0), so SDL converts for the hardware itself and
    // fill() can count on mono 16-bit samples.
    service->m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (service->m_device == 0) {
        // Nothing to close: the destructor only quits the subsystem.
        return nullptr;
    }
    // SDL opens a device paused; without this call fill() would not run.
    SDL_PauseAudioDevice(service->m_device, 0);
    return service;
}

SdlSoundService::~SdlSoundService() {
    // Closing the device ends the callbacks, which must happen before the sounds they read are
    // destroyed.
    if (m_device != 0)
        SDL_CloseAudioDevice(m_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

void SdlSoundService::fill(void* self, std::uint8_t* stream, int length) {
    auto& s = *static_cast<SdlSoundService*>(self);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const std::size_t count = std::size_t(length) / sizeof(std::int16_t);
    // Read once, so one buffer has one volume. 0xFFFF is full: 0x8000 turns a sample of 10000 into
    // 5000, and even -32768 times 0xFFFF fits in 32 bits.
    const std::int32_t volume = std::int32_t(s.m_volume.load() & 0xFFFF);
    for (std::size_t i = 0; i < count; ++i) {
        // The end is noticed when the next sample is wanted. A loop then rewinds, except for an
        // empty sound, which has no sample to read.
        if (s.m_voice && s.m_position >= s.m_voice->size()) {
            if (s.m_loop && !s.m_voice->empty()) {
                s.m_position = 0;
            } else {
                s.m_voice = nullptr;
                s.m_voiceId = 0;
            }
        }
        if (!s.m_voice) {
            // SDL expects the whole buffer to be written, so the rest becomes silence.
            std::fill(out + i, out + count, std::int16_t(0));
            return;
        }
        out[i] = std::int16_t(std::int32_t((*s.m_voice)[s.m_position++]) * volume / 0xFFFF);
    }
}

// The caller holds the device lock. An unknown id leaves the current voice playing.
void SdlSoundService::start(int resourceId, platform::SoundMode mode) {
    const auto it = m_sounds.find(resourceId);
    if (it == m_sounds.end())
        return; // a sound that cannot play is ignored
    m_voice = &it->second;
    m_voiceId = resourceId;
    m_position = 0;
    m_loop = mode == platform::SoundMode::Loop;
}

void SdlSoundService::play(int resourceId, platform::SoundMode mode) {
    SDL_LockAudioDevice(m_device);
    start(resourceId, mode);
    SDL_UnlockAudioDevice(m_device);
}

// Test and start share one lock, so no other thread can start a voice in between.
void SdlSoundService::playIfIdle(int resourceId) {
    SDL_LockAudioDevice(m_device);
    if (!m_voice)
        start(resourceId, platform::SoundMode::Once);
    SDL_UnlockAudioDevice(m_device);
}

void SdlSoundService::stopAll() {
    SDL_LockAudioDevice(m_device);
    m_voice = nullptr;
    m_voiceId = 0;
    SDL_UnlockAudioDevice(m_device);
}

void SdlSoundService::setVolume(std::uint32_t volume) {
    m_volume = volume & 0xFFFF;
}

int SdlSoundService::playingId() const {
    SDL_LockAudioDevice(m_device);
    const int id = m_voiceId;
    SDL_UnlockAudioDevice(m_device);
    return id;
}

} // namespace ui
