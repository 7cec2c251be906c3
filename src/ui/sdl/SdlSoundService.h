#pragma once

#include "platform/SoundService.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ui {

class ResourceStore;

// The program's sounds on SDL2 audio: one voice, mono at kOutputRate. Every WAVE resource is converted to
// the output format once, when the service opens. Callable from any thread.
class SdlSoundService final : public platform::SoundService {
public:
    static constexpr int kOutputRate = 44100;

    // Null when SDL has no audio device to open (no sound card: the program then plays nothing).
    static std::unique_ptr<SdlSoundService> open(const ResourceStore& resources);
    ~SdlSoundService() override;

    void play(int resourceId, platform::SoundMode mode) override;
    void playIfIdle(int resourceId) override;
    void stopAll() override;
    void setVolume(std::uint32_t volume) override;

    // The sound playing now, or 0.
    int playingId() const;
    std::size_t convertedSounds() const { return m_sounds.size(); }

private:
    SdlSoundService() = default;
    static void fill(void* self, std::uint8_t* stream, int length);
    void start(int resourceId, platform::SoundMode mode);

    std::uint32_t m_device = 0;
    std::map<int, std::vector<std::int16_t>> m_sounds;
    // The voice; the audio thread reads it under SDL's device lock.
    const std::vector<std::int16_t>* m_voice = nullptr;
    int m_voiceId = 0;
    std::size_t m_position = 0;
    bool m_loop = false;
    std::atomic<std::uint32_t> m_volume{0xFFFF};
};

} // namespace ui
