// The network access, password and status pages, pushed directly and driven by touches.
#include "screens/NetworkPages.h"

#include "settings/NetworkIdentity.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "ui/UiHarness.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

// Pages are opened over a bare root screen, so finding root on top again means that the page has
// closed. Tests then compare the settings in t.ctx, the saved file, the driver values in
// t.keyValues and the restarts counted by t.device.
class NetworkPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saves go to a temporary directory, where saved() looks for them.
        t.ctx.configDir = dir.path();
        root = h.app.setRoot(std::make_unique<ui::Screen>(&h.app));
    }
    // h is declared first and so destroyed last; the pages must be gone before t and dir are.
    void TearDown() override { h.app.shutdown(); }

    void tap(const ui::Widget* w) {
        const ui::Rect r = w->toWindow({0, 0, w->width(), w->height()});
        const ui::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        h.app.touchDown(p);
        h.app.touchUp(p);
        h.app.dispatchPending();
    }
    // Tells whether any save has happened in this test so far. Nothing here deletes the file, so
    // once true it stays true.
    bool saved() const { return std::filesystem::exists(dir / "user.cfg"); }
    // The adapter's driver settings as a panel has them: link mode and DHCP at the given values.
    void driverSettings(std::uint32_t linkMode, std::uint32_t dhcp) {
        t.keyValues.createKey(settings::ethernetKey);
        t.keyValues.createKey(settings::tcpIpKey);
        t.keyValues.writeNumber(settings::ethernetKey, settings::linkModeName, linkMode);
        t.keyValues.writeNumber(settings::tcpIpKey, settings::enableDhcpName, dhcp);
    }
    std::uint32_t linkMode() {
        // A missing value reads as 0, the same as a stored link mode of 0.
        return t.keyValues.readNumber(settings::ethernetKey, settings::linkModeName).value_or(0);
    }
    // Sets the two switches before opening the page, because its boxes take their starting state
    // from them. The internet box stands for LAN_EN_REM and the home box for LAN_EN_LOC.
    screens::NetworkConnectionPage* openConnection(std::int32_t internet, std::int32_t home) {
        t.ctx.settings.user.LAN_EN_REM = internet;
        t.ctx.settings.user.LAN_EN_LOC = home;
        auto* page = screens::openNetworkConnectionPage(&h.app, t.ctx, "relay.example");
        h.app.dispatchPending();
        return page;
    }

    uitest::UiHarness h;
    testsupport::TestContext t;
    testsupport::TempDir dir;
    ui::Screen* root = nullptr;
};

TEST_F(NetworkPagesTest, TheConnectionPageStartsFromTheSwitchesAndItsCaptionsFlipThem) {
    struct Case {
        std::int32_t internet;
        std::int32_t home;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
        auto* page = openConnection(c.internet, c.home);
        EXPECT_EQ(page->internetToggle()->checked(), c.internet == 1);
        EXPECT_EQ(page->homeToggle()->checked(), c.home == 1);
        tap(page->internetCaption());
        EXPECT_EQ(page->internetToggle()->checked(), c.internet != 1) << "each caption flips its own box";
        EXPECT_EQ(page->homeToggle()->checked(), c.home == 1);
        tap(page->homeCaption());
        EXPECT_EQ(page->homeToggle()->checked(), c.home != 1);
        // Both boxes are flipped by now, so cancelling has something to discard: a case of 1, 0
        // shows 0, 1 here, yet the settings must still be 1, 0.
        tap(page->cancelButton());
        EXPECT_EQ(h.app.topScreen(), root);
        EXPECT_EQ(t.ctx.settings.user.LAN_EN_REM, c.internet);
        EXPECT_EQ(t.ctx.settings.user.LAN_EN_LOC, c.home);
    }
    EXPECT_FALSE(saved());
}

TEST_F(NetworkPagesTest, BothSwitchesOffSaveAndCloseWithoutTouchingTheDriver) {
    // Starts from a link mode that switching access on would change, so finding 0 at the end shows
    // that the driver was left alone.
    driverSettings(0, 0);
    auto* page = openConnection(1, 1);
    tap(page->internetToggle());
    tap(page->homeToggle());
    tap(page->okButton());
    EXPECT_EQ(h.app.topScreen(), root) << "no restart prompt";
    EXPECT_EQ(t.ctx.settings.user.LAN_EN_REM, 0);
    EXPECT_EQ(t.ctx.settings.user.LAN_EN_LOC, 0);
    EXPECT_TRUE(saved());
    EXPECT_EQ(linkMode(), 0u);
    EXPECT_EQ(t.device.restarts, 0);
}

TEST_F(NetworkPagesTest, AccessOnClosesWithoutAPromptWhenTheDriverNeedsNoChange) {
    struct Case {
        const char* name;
        std::uint32_t linkMode;
        bool writesFail; // settings that cannot be changed count as nothing to change
    };
    // In the first case the driver values already match. In the second the link mode of 0 does
    // need a change, but the store refuses the write, so a restart would bring nothing and no
    // prompt may appear.
    for (const Case c : {Case{"settings already right", settings::requiredLinkMode, false},
                         Case{"driver refuses the change", 0, true}}) {
        driverSettings(c.linkMode, settings::requiredEnableDhcp);
        // Set only after driverSettings(), which writes through the same store and would fail too.
        t.keyValues.failWrites = c.writesFail;
        auto* page = openConnection(0, 0);
        tap(page->internetToggle());
        tap(page->okButton());
        EXPECT_EQ(h.app.topScreen(), root) << c.name;
        EXPECT_EQ(t.ctx.settings.user.LAN_EN_REM, 1) << c.name;
        EXPECT_EQ(t.ctx.settings.user.LAN_EN_LOC, 0) << c.name;
        EXPECT_EQ(t.device.restarts, 0) << c.name;
        // The next round's driverSettings() has to be able to write again.
        t.keyValues.failWrites = false;
    }
}

TEST_F(NetworkPagesTest, ADriverChangeAsksForTheRestartWhichTheOwnerMayPutOff) {
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "ОТМЕНА" : "ОК");
        // Both rounds need a link mode that is still wrong. The first round leaves the required
        // one behind, and without this reset the second would get no prompt.
        driverSettings(0, 1);
        // Accepting in the first round counts one restart, which must not be carried into the
        // second.
        t.device.restarts = 0;
        auto* page = openConnection(0, 0);
        tap(page->homeToggle());
        tap(page->okButton());
        EXPECT_EQ(t.ctx.settings.user.LAN_EN_LOC, 1);
        EXPECT_TRUE(saved()) << "the switches are saved before the prompt";
        EXPECT_EQ(linkMode(), settings::requiredLinkMode);
        // The cast gives null if the top screen is not a message box, so the assertion stops the
        // test before box is used.
        auto* box = dynamic_cast<ui::MessageBox*>(h.app.topScreen());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->titleLabel()->text(), "ВНИМАНИЕ!");
        EXPECT_EQ(box->messageLabel()->text(), "ДЛЯ ПРИМЕНЕНИЯ НАСТРОЕК КОТЕЛ БУДЕТ ПЕРЕЗАГРУЖЕН");
        EXPECT_EQ(t.device.restarts, 0) << "nothing restarts before the owner has read the notice";
        ASSERT_NE(box->cancelButton(), nullptr);
        // Either button ends on the root screen, so the connection page under the box has to close
        // as well. The choice decides only about the restart: the switches and the driver values
        // are already stored.
        tap(refuse ? box->cancelButton() : box->okButton());
        EXPECT_EQ(t.device.restarts, refuse ? 0 : 1);
        EXPECT_EQ(h.app.topScreen(), root);
        EXPECT_EQ(linkMode(), settings::requiredLinkMode) << "the settings stay for the next start";
        EXPECT_EQ(t.ctx.settings.user.LAN_EN_LOC, 1);
    }
}

TEST_F(NetworkPagesTest, TheConnectionPageOpensThePasswordAndStatusPagesOnTop) {
    auto* page = openConnection(1, 1);
    tap(page->passwordButton());
    auto* password = dynamic_cast<screens::NetworkPasswordPage*>(h.app.topScreen());
    ASSERT_NE(password, nullptr);
    tap(password->cancelButton());
    // Compares pointers: closing the upper page must uncover the same connection page, not open a
    // new one.
    EXPECT_EQ(h.app.topScreen(), page);
    tap(page->statusButton());
    auto* status = dynamic_cast<screens::NetworkStatusPage*>(h.app.topScreen());
    ASSERT_NE(status, nullptr);
    tap(status->backButton());
    EXPECT_EQ(h.app.topScreen(), page);
    tap(page->cancelButton());
    EXPECT_EQ(h.app.topScreen(), root);
}

TEST_F(NetworkPagesTest, ThePasswordPageNeverShowsTheStoredPassword) {
    t.ctx.settings.user.LAN_PWD = 123456;
    auto* page = screens::openNetworkPasswordPage(&h.app, t.ctx);
    // The stored password is 123456, yet each digit starts at 0, so nothing about it can be read
    // from the page.
    for (std::size_t k = 0; k < screens::NetworkPasswordPage::kDigits; ++k)
        EXPECT_EQ(page->digitLabel(k)->text(), "0") << k;
    tap(page->cancelButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_EQ(t.ctx.settings.user.LAN_PWD, 123456);
    EXPECT_FALSE(saved());

    // Unchanged digits are a password of 0, which switches network access off.
    page = screens::openNetworkPasswordPage(&h.app, t.ctx);
    // The cancelled page saved nothing, so the file found below comes from this press.
    tap(page->okButton());
    EXPECT_EQ(h.app.topScreen(), root);
    EXPECT_EQ(t.ctx.settings.user.LAN_PWD, 0);
    EXPECT_TRUE(saved());
}

TEST_F(NetworkPagesTest, DigitsWrapAndReadMostSignificantFirst) {
    auto* page = screens::openNetworkPasswordPage(&h.app, t.ctx);
    tap(page->upButton(0));      // 1
    tap(page->downButton(1));    // 0 wraps to 9
    tap(page->downButton(1));    // 8
    // Ten steps up on one digit run through 1 to 9 and back to 0, without carrying into the digit
    // beside it.
    for (int i = 0; i < 10; ++i) // a whole turn comes back to where it began
        tap(page->upButton(2));
    for (int i = 0; i < 3; ++i)
        tap(page->upButton(5));
    tap(page->downButton(4));
    tap(page->upButton(4)); // 9 wraps to 0
    const char* shown[] = {"1", "8", "0", "0", "0", "3"};
    for (std::size_t k = 0; k < screens::NetworkPasswordPage::kDigits; ++k)
        EXPECT_EQ(page->digitLabel(k)->text(), shown[k]) << k;
    // Digit 0 counts hundred thousands: 1 × 100000 + 8 × 10000 + 3 = 180003.
    EXPECT_EQ(page->value(), 180003);
    tap(page->okButton());
    EXPECT_EQ(t.ctx.settings.user.LAN_PWD, 180003);
}

TEST_F(NetworkPagesTest, TheStatusPageRefreshesEverySecondOnlyWhileOnTop) {
    // A status with nothing filled in stands for no connection, which is the text the page opens
    // with.
    runtime::NetworkStatus s;
    t.ctx.networkStatus.publish(s);
    auto* page = screens::openNetworkStatusPage(&h.app, t.ctx, "relay.example");
    h.app.dispatchPending();
    EXPECT_EQ(page->statusLabel()->text(), "НЕТ ПОДКЛЮЧЕНИЯ К СЕТИ");

    s.adapterStatus = runtime::NetworkStatus::adapterUp;
    // The address is kept in network byte order, hence htonl().
    s.adapterAddress = htonl(0xC000020A); // 192.0.2.10
    s.lanClients = 2;
    s.remoteUp = true;
    t.ctx.networkStatus.publish(s);
    // Published data must wait for the timer: at 999 ms the old text still stands, and one more
    // millisecond completes the period. The relay's name was passed in small letters and is shown
    // in capitals.
    h.advance(999);
    EXPECT_EQ(page->statusLabel()->text(), "НЕТ ПОДКЛЮЧЕНИЯ К СЕТИ");
    h.advance(1);
    EXPECT_EQ(page->statusLabel()->text(),
              "IP АДРЕС: 192.0.2.10\nЛОКАЛЬНАЯ СЕТЬ: 2 ПОДКЛЮЧЕНИЯ\nИНТЕРНЕТ: ПОДКЛЮЧЕН К RELAY.EXAMPLE");

    // Covered by another page, it stops; back on top, it shows the news at once.
    auto* cover = h.app.push(std::make_unique<ui::Screen>(&h.app));
    EXPECT_FALSE(h.app.timerRunning(page));
    // An adapter that is up but has no address yet gets its own text. It differs from the text on
    // show, so it reveals when the page reads the status again.
    s.adapterAddress = 0;
    t.ctx.networkStatus.publish(s);
    // Three full periods pass under the cover without the page taking up the new status.
    h.advance(3000);
    EXPECT_NE(page->statusLabel()->text(), "ПОЛУЧЕНИЕ IP АДРЕСА...");
    h.app.close(cover);
    // No time has passed since the cover closed, so the page must refresh as it comes back on top,
    // not at its next tick. Its timer has to be running again too.
    EXPECT_EQ(page->statusLabel()->text(), "ПОЛУЧЕНИЕ IP АДРЕСА...");
    EXPECT_EQ(h.app.timerPeriod(page), screens::NetworkStatusPage::kRefreshMs);

    tap(page->backButton());
    EXPECT_EQ(h.app.topScreen(), root);
    // Closing the page must also remove its timer, or the app would go on calling a page that is
    // gone.
    EXPECT_EQ(h.app.timerCount(), 0u);
}

} // namespace
