// "ТОПЛИВО", "ЗАГРУЖЕНО" and "КАЛИБРОВКА ШНЕКА" driven by touches over a panel on virtual time.
#include "screens/FuelScreens.h"

#include "runtime/BoardLink.h"
#include "support/TestContext.h"
#include "ui/UiHarness.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ValueTile.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// A 27-byte board frame, zero but for byte 1 and the flue-gas reading in byte 24. The default of
// 20 counts as a cold burner, while the calibration test passes 180 to be refused as hot. The
// value is cut to one byte, so keep it within 0 to 255.
std::vector<std::uint8_t> frame(int fluegas = 20) {
    std::vector<std::uint8_t> f(27, 0);
    f[1] = 0x22;
    f[24] = static_cast<std::uint8_t>(fluegas);
    return f;
}

class FuelScreensTest : public ::testing::Test {
protected:
    // The root goes in before any push, and a first frame is received so that the plant already
    // holds a cold reading when a test opens its screen.
    void SetUp() override {
        root = h.app.setRoot(std::make_unique<ui::Screen>(&h.app));
        runtime::receiveBoardFrame(t.ctx, frame());
    }
    // A failed ASSERT can leave a test with the auger still feeding, so the calibration is
    // cancelled while the records and the context are alive.
    void TearDown() override {
        fuel.cancelCalibration();
        h.app.shutdown();
    }

    // Touches the widget's centre in window coordinates and dispatches at once, so the effect of
    // the tap can be checked on the next line. The widget has to be visible where it is touched.
    void tap(const ui::Widget* w) {
        const ui::Rect r = w->toWindow({0, 0, w->width(), w->height()});
        const ui::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        h.app.touchDown(p);
        h.app.touchUp(p);
        h.app.dispatchPending();
    }
    // Seconds of the panel: a board frame and the records' step; the UI refreshes after each (or only at
    // the end, for long runs).
    void run(int seconds, bool refreshEverySecond = true) {
        // The clock moves after the step, so run(30) steps at seconds 0 to 29 and leaves the clock
        // at 30 for the refresh.
        for (int i = 0; i < seconds; ++i) {
            runtime::receiveBoardFrame(t.ctx, frame());
            fuel.step();
            t.clock.advance(1000);
            if (refreshEverySecond || i + 1 == seconds)
                refresh();
        }
    }
    void refresh() {
        if (auto* top = h.app.topScreen())
            top->onRefresh();
        h.app.dispatchPending();
    }
    // Takes over the raw pointer: the app owns the screen from here on, and the returned pointer
    // is good only until that screen closes.
    template <class S>
    S* push(S* s) {
        h.app.push(std::unique_ptr<ui::Screen>(s));
        h.app.dispatchPending();
        return s;
    }

    uitest::UiHarness h;
    testsupport::TestContext t;
    // Built on t.ctx, so it has to stay declared after t; it is then destroyed before it too.
    records::FuelRecords fuel{t.ctx, {}};
    ui::Screen* root = nullptr;
};

TEST_F(FuelScreensTest, ShowsStockDaysBurnHeatAndNotices) {
    records::FuelSettings s = fuel.settings();
    s.hopperGrams = 100'000;
    s.lowGrams = 120'000; // always low here
    ASSERT_TRUE(fuel.setSettings(s));
    auto* screen = push(new screens::FuelScreen(&h.app, fuel));
    EXPECT_EQ(screen->line(0)->text(), "ЗАПАС НЕИЗВЕСТЕН: ОТМЕТЬТЕ ЗАГРУЗКУ");
    EXPECT_EQ(screen->line(1)->text(), "ХВАТИТ НА: --");
    // The threshold of 120 kg lies above the 100 kg hopper, yet no low-stock notice shows here: an
    // unknown stock is not reported as low.
    EXPECT_EQ(screen->line(4)->text(), "НУЖНА КАЛИБРОВКА ШНЕКА");

    // "ЗАГРУЖЕНО": full by default.
    tap(screen->refillButton());
    auto* refill = dynamic_cast<screens::RefillDialog*>(h.app.topScreen());
    ASSERT_NE(refill, nullptr);
    // Accepted untouched, the dialog records a full hopper, which makes the stock the 100 kg set
    // above.
    tap(refill->okButton());
    EXPECT_EQ(h.app.topScreen(), screen);
    run(1);
    EXPECT_EQ(screen->line(0)->text(), "ЗАПАС: 100 ИЗ 100 КГ");
    EXPECT_EQ(screen->line(4)->text(), "МАЛО ТОПЛИВА! НУЖНА КАЛИБРОВКА ШНЕКА");

    // Twenty minutes of burning at half the auger time.
    {
        // The lock covers just the write and is released at the end of the scope, before the run
        // below.
        runtime::PlantLockGuard lock(t.ctx);
        t.ctx.plant.burnState = runtime::kStateBurning;
    }
    // Equal on and off times are what makes it half.
    t.ctx.auger.startAuger(10, 10, runtime::AugerPulse::kEndless);
    run(1200, false);
    const records::FuelReport r = fuel.report();
    // An assertion, because the optional is dereferenced below.
    ASSERT_TRUE(r.hoursLeft);
    // Rounded to whole kilograms, as the line prints it.
    EXPECT_NE(
        screen->line(0)->text().find("ЗАПАС: " + std::to_string(static_cast<int>(std::lround(r.stockKg)))),
        std::string::npos)
        << screen->line(0)->text();
    // From 48 hours up the forecast is expected in days, below that in hours.
    EXPECT_NE(screen->line(1)->text().find(*r.hoursLeft >= 48 ? "СУТ" : " Ч"), std::string::npos);
    EXPECT_NE(screen->line(2)->text().find("СЕГОДНЯ: "), std::string::npos);
    EXPECT_NE(screen->line(3)->text().find("КВТ*Ч"), std::string::npos);
    tap(screen->backButton());
    EXPECT_EQ(h.app.topScreen(), root);
}

TEST_F(FuelScreensTest, RefillNeedsAnAmountOrAFullHopper) {
    auto* refill = push(new screens::RefillDialog(&h.app, fuel));
    tap(refill->fullCheckBox()); // not full, no amount
    tap(refill->okButton());
    // Refused: the dialog stays on top with a note, and the stock remains unknown.
    EXPECT_EQ(h.app.topScreen(), refill);
    EXPECT_FALSE(refill->note()->text().empty());
    EXPECT_FALSE(fuel.report().stockKnown);
    for (int i = 0; i < 4; ++i)
        tap(refill->plusButton());
    tap(refill->okButton());
    EXPECT_EQ(h.app.topScreen(), root);
    // Four taps from zero at 5 kg each.
    EXPECT_NEAR(fuel.report().stockKg, 20.0, 1e-9);
}

TEST_F(FuelScreensTest, CalibrationIsRefusedOnARunningBoilerAndAHotBurner) {
    {
        runtime::PlantLockGuard lock(t.ctx);
        t.ctx.plant.burnState = runtime::kStateBurning;
    }
    // One dialog serves both refusals, since a refused start leaves it open. The first comes from
    // the boiler state with cold flue gas, the second from a reading of 180 once the boiler is
    // stopped.
    auto* d = push(new screens::CalibrationDialog(&h.app, fuel));
    tap(d->okButton());
    EXPECT_EQ(d->message()->text(), "НЕЛЬЗЯ: КОТЕЛ НЕ ОСТАНОВЛЕН");
    EXPECT_FALSE(t.ctx.auger.running());
    {
        runtime::PlantLockGuard lock(t.ctx);
        t.ctx.plant.burnState = runtime::kStateStop;
    }
    runtime::receiveBoardFrame(t.ctx, frame(180));
    tap(d->okButton());
    EXPECT_EQ(d->message()->text(), "НЕЛЬЗЯ: ГОРЕЛКА НЕ ОСТЫЛА");
    EXPECT_FALSE(t.ctx.auger.running());
}

TEST_F(FuelScreensTest, CalibrationCountsDownCancelsAndStoresTheWeight) {
    auto* d = push(new screens::CalibrationDialog(&h.app, fuel));
    EXPECT_EQ(d->valueTile()->valueText(), "5м");
    // Nine taps down from five minutes would pass zero, which shows the floor of one minute.
    for (int i = 0; i < 9; ++i)
        tap(d->minusButton());
    EXPECT_EQ(d->valueTile()->valueText(), "1м") << "at least a minute";
    tap(d->plusButton()); // two minutes
    tap(d->okButton());
    EXPECT_TRUE(t.ctx.auger.running());
    run(30);
    // 120 seconds asked for less the 30 run leave 90, shown as 1:30.
    EXPECT_EQ(d->message()->text(), "ИДЕТ ПОДАЧА. ОСТАЛОСЬ 1:30");
    // "СТОП" ends the run and the dialog.
    tap(d->cancelButton());
    EXPECT_FALSE(t.ctx.auger.running());
    EXPECT_EQ(h.app.topScreen(), root);

    // A new dialog starts from five minutes again, not from the two of the cancelled run, hence
    // three taps down.
    d = push(new screens::CalibrationDialog(&h.app, fuel));
    tap(d->minusButton());
    tap(d->minusButton());
    tap(d->minusButton()); // two minutes
    tap(d->okButton());
    // Five seconds more than the two minutes, so the feed has surely ended.
    run(125);
    // Before this phase the tile shows minutes, and the loop below would step the wrong value.
    ASSERT_EQ(fuel.calibration().phase, records::CalibrationPhase::Weigh);
    EXPECT_EQ(d->message()->text(), "ВЗВЕСЬТЕ ТОПЛИВО В ВЕДРЕ И УКАЖИТЕ ВЕС.");
    // The tile starts from the estimate (about 2.3 kg in two minutes); the owner weighed 2.0 kg.
    for (int i = 0; i < 200 && std::stod(d->valueTile()->valueText()) > 2.05; ++i)
        tap(d->minusButton());
    // The tile shows one decimal, so the loop goes on at 2.1 and stops at 2.0. The bound of 200
    // taps keeps a tile that never gets there from hanging the test.
    EXPECT_EQ(d->valueTile()->valueText(), "2.0");
    tap(d->okButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_FALSE(fuel.report().calibrationNeeded);
    // 2000 g in two minutes is 2000 * 30 = 60000 g an hour; the tolerance is one percent.
    EXPECT_NEAR(static_cast<double>(fuel.report().gramsPerHour), 60'000, 600);
}

} // namespace
