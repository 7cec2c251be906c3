// The Animation widget: loading, its rectangle, frames advancing on its timer, direct and composited drawing.
#include "ui/widgets/Animation.h"

#include "Probes.h"
#include "ui/graphics/Mbm.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using ui::Animation;
using ui::AnimationMode;
using ui::Colour;
using ui::MbmFrame;
using ui::rgb;

constexpr Colour kRed = rgb(255, 0, 0);
constexpr Colour kBlue = rgb(0, 0, 255);

// A w×h frame: magenta key at the top-left and along the left column, the rest one colour.
MbmFrame solid(int w, int h, Colour c) {
    MbmFrame f;
    f.width = w;
    f.height = h;
    // Palette index 0 is the key and index 1 the colour, matching what the loop writes. Pixels are
    // stored row by row.
    f.palette = {ui::kMagenta, c};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.pixels.push_back(x == 0 ? 0 : 1);
    return f;
}

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("anim-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        screen = new ui::Screen(&h.app);
        screen->setBackground(193);
        // The application takes ownership here. The plain pointer kept in the fixture is only for
        // use until shutdown.
        h.app.setRoot(std::unique_ptr<ui::Screen>(screen));
        h.app.dispatchPending();
    }
    void TearDown() override {
        h.app.shutdown();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path write(const std::string& name, std::uint16_t period,
                                const std::vector<MbmFrame>& frames) {
        const auto bytes = ui::encodeMbm(period, frames);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before anything loads it.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return dir / name;
    }
    Animation* add(const std::filesystem::path& file, int left, int top, AnimationMode mode) {
        auto* a = new Animation(screen);
        a->load(file, left, top, mode);
        screen->addChild(a);
        // Tests that look at pixels still call dispatchPending after this, so the first frame is
        // on screen before the timer starts.
        screen->invalidate();
        return a;
    }

    uitest::UiHarness h;
    ui::Screen* screen = nullptr;
    std::filesystem::path dir;
};

TEST_F(AnimationTest, ItsRectangleHoldsTheLargestFrame) {
    Animation* a =
        add(write("sizes.mbm", 100, {solid(10, 4, kRed), solid(6, 9, kBlue)}), 30, 40, AnimationMode::Direct);
    // The width comes from the first frame and the height from the second: 30 + 10 = 40 and 40 + 9
    // = 49. The last two numbers are edges, not sizes.
    EXPECT_EQ(a->rect(), (ui::Rect{30, 40, 40, 49}));
    EXPECT_EQ(a->frameCount(), 2u);
    EXPECT_EQ(a->keyColour(), ui::kMagenta);
}

TEST_F(AnimationTest, FramesAdvanceOnItsTimerAndAreDrawnAtOnceOverTheLastOne) {
    Animation* a =
        add(write("two.mbm", 100, {solid(10, 10, kRed), solid(10, 5, kBlue)}), 50, 60, AnimationMode::Direct);
    h.app.dispatchPending();
    a->start();
    EXPECT_TRUE(h.app.timerRunning(a));
    EXPECT_EQ(h.app.timerPeriod(a), 100);
    const Colour bg = h.at(50, 60); // the keyed column shows the background
    h.advance(100);
    EXPECT_EQ(a->currentFrame(), 1u);
    // The second frame is 5 rows high and covers y 60 to 64, so row 62 is new while row 67 lies
    // below it.
    EXPECT_EQ(h.at(55, 62), kBlue);
    // Direct mode: where the new frame has no pixels, the previous frame stays on screen.
    EXPECT_EQ(h.at(55, 67), kRed);
    EXPECT_EQ(h.at(50, 67), bg);
    h.advance(100);
    EXPECT_EQ(a->currentFrame(), 0u) << "wraps after the last frame";
    EXPECT_EQ(h.at(55, 62), kRed);
    a->stop();
    EXPECT_FALSE(h.app.timerRunning(a));
    // Five more periods would end on frame 1, so finding frame 0 proves that the timer stopped.
    h.advance(500);
    EXPECT_EQ(a->currentFrame(), 0u);
}

TEST_F(AnimationTest, CompositedFramesAreDrawnOverTheParentsBackground) {
    Animation* a = add(write("comp.mbm", 100, {solid(10, 10, kRed), solid(10, 5, kBlue)}), 50, 60,
                       AnimationMode::Composited);
    h.app.dispatchPending();
    a->start();
    h.advance(100);
    const ui::Bitmap* bg = h.resources.bitmap(193);
    EXPECT_EQ(h.at(55, 62), kBlue);
    // The same frames and the same point as in direct mode, where red stayed visible. Here the
    // background bitmap must show through again.
    EXPECT_EQ(h.at(55, 67), bg->colourAt(55, 67)) << "the old frame is gone where the new one is keyed";
}

TEST_F(AnimationTest, OneFrameStaysAtIndexZeroAndRedrawsEveryTick) {
    Animation* a = add(write("one.mbm", 50, {solid(8, 8, kRed)}), 0, 30, AnimationMode::Direct);
    h.app.dispatchPending();
    a->start();
    {
        // With a single frame the index cannot show that a tick happened. Painting blue first
        // means that red can come back only through a redraw.
        auto dc = screen->beginDraw();
        dc->fillRect({0, 30, 8, 38}, kBlue); // paint over it
        screen->endDraw(std::move(dc));
    }
    h.advance(50);
    EXPECT_EQ(a->currentFrame(), 0u);
    EXPECT_EQ(h.at(4, 34), kRed);
}

TEST_F(AnimationTest, AMissingFileLeavesAnEmptyAnimationThatNeverRuns) {
    Animation* a = add(dir / "nope.mbm", 15, 80, AnimationMode::Composited);
    EXPECT_EQ(a->frameCount(), 0u);
    // The place is kept and the size is zero, so right equals left and bottom equals top.
    EXPECT_EQ(a->rect(), (ui::Rect{15, 80, 15, 80}));
    a->start();
    EXPECT_FALSE(a->running());
    EXPECT_EQ(h.app.timerCount(), 0u);
    a->onTimer(); // harmless
}

TEST_F(AnimationTest, DeletingARunningAnimationStopsItsTimer) {
    Animation* a = add(write("del.mbm", 100, {solid(4, 4, kRed)}), 0, 0, AnimationMode::Direct);
    a->start();
    delete a;
    EXPECT_EQ(h.app.timerCount(), 0u);
    // Three periods pass after the deletion, so a timer left behind would call into a destroyed
    // widget.
    h.advance(300);
}

TEST_F(AnimationTest, TheGeneratedAnimationsLoadWithTheirPlacesSizes) {
    // The files the build puts beside tevo.
    const std::filesystem::path generated = TEVO_GENERATED_DIR;
    for (const char* name : {"fire.mbm", "worm.mbm", "fan.mbm", "pumpon.mbm"}) {
        Animation* a = add(generated / name, 0, 0, AnimationMode::Direct);
        // With a single frame the picture would load but never move.
        EXPECT_GT(a->frameCount(), 1u) << name;
        EXPECT_GT(a->periodMs(), 0) << name;
        EXPECT_EQ(a->keyColour(), ui::kMagenta) << name;
    }
}

} // namespace
