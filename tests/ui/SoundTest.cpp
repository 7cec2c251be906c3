// The sound service on SDL's dummy audio driver: one voice, the click never cuts a sound, loops, volume.
#include "resources/EmbeddedResources.h"
#include "ui/graphics/ResourcePack.h"
#include "ui/sdl/SdlSoundService.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

using platform::SoundMode;

class SdlSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        sound = ui::SdlSoundService::open(store);
        ASSERT_TRUE(sound);
    }
    void TearDown() override { ::unsetenv("SDL_AUDIODRIVER"); }

    // Waits (in real time: the audio thread plays it) until the voice is id, or the limit passes.
    bool becomes(int id, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (sound->playingId() == id)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return sound->playingId() == id;
    }

    ui::ResourceStore store{resources::embeddedPack()};
    std::unique_ptr<ui::SdlSoundService> sound;
};

TEST_F(SdlSoundTest, EveryWaveResourceIsConvertedForOutput) {
    EXPECT_EQ(sound->convertedSounds(), 4u);
}

TEST_F(SdlSoundTest, TheClickNeverCutsAnotherSoundAndPlaysWhenIdle) {
    sound->play(245, SoundMode::Loop);
    sound->playIfIdle(132);
    EXPECT_EQ(sound->playingId(), 245);
    // A loop keeps going past its own length (1 s).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sound->playingId(), 245);
    sound->stopAll();
    EXPECT_EQ(sound->playingId(), 0);
    sound->playIfIdle(132);
    EXPECT_EQ(sound->playingId(), 132);
    // The 30 ms click ends by itself.
    EXPECT_TRUE(becomes(0, std::chrono::seconds(3)));
}

TEST_F(SdlSoundTest, ANewSoundReplacesThePlayingOneAndUnknownIdsAreIgnored) {
    sound->play(238, SoundMode::Once);
    sound->play(240, SoundMode::Once);
    EXPECT_EQ(sound->playingId(), 240);
    sound->play(999, SoundMode::Once);
    EXPECT_EQ(sound->playingId(), 240);
    sound->setVolume(0xF332);
    EXPECT_TRUE(becomes(0, std::chrono::seconds(3)));
}

TEST(SdlSoundOpen, NoAudioDeviceMeansNoService) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ui::ResourceStore store(resources::embeddedPack());
    EXPECT_EQ(ui::SdlSoundService::open(store), nullptr);
    ::unsetenv("SDL_AUDIODRIVER");
}

} // namespace
