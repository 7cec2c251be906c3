#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

enum class SoundMode { Once, Loop };

// Asynchronous playback of the program's WAVE resources, named by resource id.
class SoundService {
public:
    virtual ~SoundService() = default;

    // Starts a sound without waiting; a new sound replaces the one playing.
    virtual void play(int resourceId, SoundMode mode) = 0;
    // Starts a sound only when nothing plays (the touch click must not cut an alarm).
    virtual void playIfIdle(int resourceId) = 0;
    // Stops all output.
    virtual void stopAll() = 0;
    // Output volume: low 16 bits left (or mono) channel, high 16 bits right channel, 0xFFFF full scale.
    virtual void setVolume(std::uint32_t volume) = 0;
};

// No audio output at all.
class NullSoundService final : public SoundService {
public:
    void play(int, SoundMode) override {}
    void playIfIdle(int) override {}
    void stopAll() override {}
    void setVolume(std::uint32_t) override {}
};

// Remembers every request, for tests.
class RecordingSoundService final : public SoundService {
public:
    enum class Kind { Play, PlayIfIdle, StopAll, Volume };
    struct Event {
        Kind kind;
        int resourceId = 0;
        SoundMode mode = SoundMode::Once;
        std::uint32_t volume = 0;
        bool operator==(const Event&) const = default;
    };

    void play(int resourceId, SoundMode mode) override { record({Kind::Play, resourceId, mode, 0}); }
    void playIfIdle(int resourceId) override { record({Kind::PlayIfIdle, resourceId, SoundMode::Once, 0}); }
    void stopAll() override { record({Kind::StopAll, 0, SoundMode::Once, 0}); }
    void setVolume(std::uint32_t volume) override { record({Kind::Volume, 0, SoundMode::Once, volume}); }

    std::vector<Event> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    void record(const Event& e) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(e);
    }
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

} // namespace platform
