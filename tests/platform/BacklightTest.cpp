// The Linux backlight: the driver level scaled to the device, idle dimming in virtual time, the wake on a
// touch, and which device is driven.
#include "platform/Backlight.h"

#include "platform/VirtualClock.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using platform::SysfsBacklight;

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    return s;
}

void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

TEST(BacklightScale, TheDriverLevelScalesToTheDevicesRangeAndNeverToBlack) {
    struct Case {
        std::uint32_t level, max, brightness;
    };
    const Case cases[] = {
        {999, 255, 255}, {244, 255, 62},   {1, 255, 1},      {1, 7, 1},   {84, 7, 1},
        {999, 7, 7},     {1200, 100, 100}, {500, 1000, 501}, {0, 255, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SysfsBacklight::scaledBrightness(c.level, c.max), c.brightness)
            << c.level << " of " << c.max;
}

class BacklightTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "max_brightness", "255\n");
        writeFile(dir / "brightness", "0\n");
        store.createKey(platform::kBacklightKey);
        setDriver(244, 60);
    }
    void setDriver(std::uint32_t level, std::uint32_t timeoutS) {
        store.writeNumber(platform::kBacklightKey, platform::kBacklightLevelValue, level);
        store.writeNumber(platform::kBacklightKey, platform::kBacklightTimeoutValue, timeoutS);
    }
    std::string brightness() const { return readFile(dir / "brightness"); }

    testsupport::TempDir dir;
    platform::MemoryKeyValueStore store;
    platform::VirtualClock clock;
};

TEST_F(BacklightTest, DimsAfterTheIdleTimeAndComesBackOnATouch) {
    SysfsBacklight backlight(dir.path(), store, clock);
    EXPECT_TRUE(backlight.adjustable());
    backlight.reload();
    EXPECT_EQ(brightness(), "62");
    clock.advance(59'000);
    backlight.touched(); // the idle time starts again
    clock.advance(59'000);
    EXPECT_EQ(brightness(), "62");
    EXPECT_FALSE(backlight.dimmed());
    clock.advance(1'000);
    EXPECT_TRUE(backlight.dimmed());
    EXPECT_EQ(brightness(), "21"); // level 84 of 999
    backlight.touched();
    EXPECT_EQ(brightness(), "62");
    EXPECT_FALSE(backlight.dimmed());
}

TEST_F(BacklightTest, WithoutATimeoutItNeverDimsAndADimLevelNeverBrightens) {
    setDriver(999, 0);
    SysfsBacklight backlight(dir.path(), store, clock);
    backlight.reload();
    clock.advance(3'600'000);
    EXPECT_EQ(brightness(), "255");
    setDriver(1, 60); // darker than the dim level: dimming keeps it
    backlight.reload();
    clock.advance(60'000);
    EXPECT_EQ(brightness(), "1");
}

TEST_F(BacklightTest, ADeviceWithoutAWritableBrightnessIsNotAdjustableAndWritesFailQuietly) {
    ::chmod((dir / "brightness").c_str(), 0444);
    SysfsBacklight readOnly(dir.path(), store, clock);
    if (::geteuid() != 0) {
        EXPECT_FALSE(readOnly.adjustable()); // root may write anything
    }
    readOnly.reload();
    testsupport::TempDir empty;
    SysfsBacklight none(empty.path(), store, clock);
    EXPECT_FALSE(none.adjustable());
    none.reload();
    none.touched();
    clock.advance(120'000);
}

TEST_F(BacklightTest, TheIdleTimerOutlivingTheBacklightDoesNothing) {
    {
        SysfsBacklight backlight(dir.path(), store, clock);
        backlight.reload();
    }
    writeFile(dir / "brightness", "7\n");
    clock.advance(120'000);
    EXPECT_EQ(brightness(), "7");
}

TEST(BacklightDevice, TheOptionWinsThenTheDeviceFolderNamesOneElseNone) {
    testsupport::TempDir device;
    EXPECT_EQ(platform::findBacklightDevice({}, device.path()), std::nullopt);
    writeFile(device / "backlight", "/sys/class/backlight/panel\n");
    EXPECT_EQ(platform::findBacklightDevice({}, device.path()),
              std::filesystem::path("/sys/class/backlight/panel"));
    EXPECT_EQ(platform::findBacklightDevice("/x/y", device.path()), std::filesystem::path("/x/y"));
    writeFile(device / "max_brightness", "abc");
    EXPECT_EQ(platform::readMaxBrightness(device.path()), std::nullopt);
    writeFile(device / "max_brightness", "0");
    EXPECT_EQ(platform::readMaxBrightness(device.path()), std::nullopt);
    writeFile(device / "max_brightness", "4095\n");
    EXPECT_EQ(platform::readMaxBrightness(device.path()), 4095u);
}

} // namespace
