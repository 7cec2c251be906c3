// The configuration screen: the factory reset behind its confirmation, and the settings export to and
// import from the SD card, each with its message; driven by touches over the settings menu.
#include "screens/ConfigurationScreen.h"

#include "MenuFixture.h"
#include "platform/Backlight.h"
#include "runtime/Backlight.h"
#include "settings/SettingsCatalogue.h"
#include "settings/SettingsFiles.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/ScrollView.h"

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using screenstest::MenuFixture;
using testsupport::readText;
using testsupport::writeText;

// Every state request that is applied posts one refresh: counting them counts the requests.
struct CountingNotifier final : runtime::UiNotifier {
    // Goes up by one per call; a test that loops over several cases either sets it back to zero
    // each round or expects it to stay zero throughout.
    void postRefresh() override { ++refreshes; }
    void postQuit(int) override {}
    int refreshes = 0;
};

// The texts are compared in full with the label of the message box. kNoCard and kLoadError are
// expected under the title "ОШИБКА!", kSaved and kApplied under "СООБЩЕНИЕ!".
constexpr const char* kNoCard = "SD КАРТА НЕ ВСТАВЛЕНА ИЛИ НЕИСПРАВНА!";
constexpr const char* kSaved = "СЕРВИСНЫЕ И ПОЛЬЗОВАТЕЛЬСКИЕ НАСТРОЙКИ УСПЕШНО СОХРАНЕНЫ!";
constexpr const char* kApplied = "СЕРВИСНЫЕ И ПОЛЬЗОВАТЕЛЬСКИЕ НАСТРОЙКИ УСПЕШНО ПРИМЕНЕНЫ!";
constexpr const char* kLoadError = "ОШИБКА ЗАГРУЗКИ НАСТРОЕК!";

// Works with two directories: card stands for the SD card, and dir from the base fixture holds the
// panel's own user.cfg and service.cfg. A transfer test fills one or both, taps a button and then
// compares memory, files and driver value with copies taken beforehand.
class ConfigurationScreenTest : public MenuFixture {
protected:
    // The backlight key and the counting notifier are in place before a test opens the screen, so
    // that driverLevel() and the refresh count cover all that the screen does.
    void SetUp() override {
        MenuFixture::SetUp();
        t.keyValues.createKey(platform::kBacklightKey);
        t.ctx.setUiNotifier(&notifier);
    }
    // The notifier is a member of this class and is destroyed before the members of the base, t
    // among them. Taking it out of the context here keeps the context from holding a pointer to a
    // dead object.
    void TearDown() override {
        t.ctx.setUiNotifier(nullptr);
        MenuFixture::TearDown();
    }

    // Pushes the screen without going by the menu. The app takes ownership, so the returned
    // pointer is for use while the screen is still on the stack.
    screens::ConfigurationScreen* open(const fs::path& cardDir) {
        auto* s = h.app.push(std::make_unique<screens::ConfigurationScreen>(
            &h.app, controller, settings::SdCard::named(cardDir)));
        // Works off what is pending after the push, so that a test starts from a settled screen.
        h.app.dispatchPending();
        return s;
    }
    screens::ConfigurationScreen* open() { return open(card.path()); }

    // The message box on top says title and text; its "ОК" returns to the configuration screen.
    void expectMessage(screens::ConfigurationScreen* s, const std::string& title, const std::string& text) {
        auto* box = top<ui::MessageBox>();
        // A failed ASSERT leaves this helper but not the test that called it; it is here so that
        // the lines below do not follow a null pointer.
        ASSERT_NE(box, nullptr) << text;
        EXPECT_EQ(box->titleLabel()->text(), title);
        EXPECT_EQ(box->messageLabel()->text(), text);
        EXPECT_EQ(box->cancelButton(), nullptr) << "a notice has only \"ОК\"";
        tap(*box->okButton());
        // Checking the top screen also shows that no second message was waiting behind the first.
        EXPECT_EQ(h.app.topScreen(), s);
    }

    // A card as another boiler wrote it: its own settings, its own network access.
    settings::Settings writeDonorCard(std::int32_t burnMode) {
        // The burn mode is the one value a test chooses. The others are fixed, and tests take them
        // from the returned copy or name them outright, as with the backlight level 30.
        settings::Settings donor;
        donor.service.POWER = 40;
        donor.service.SERIAL = 4321;
        donor.user.TWAT_UST = 77;
        donor.user.BL_LEVEL = 30;
        donor.user.BURN_MODE = burnMode;
        // Network access is switched on with a password on purpose: an import that let it through
        // would show up in the comparison.
        donor.user.LAN_EN_LOC = 1;
        donor.user.LAN_PWD = 999999;
        // The donor has a directory, key store and lock of its own, so that making the card leaves
        // this panel's files and backlight value alone.
        testsupport::TempDir donorConfig;
        platform::MemoryKeyValueStore driver;
        platform::RecursiveLock lock;
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. Both files are
        // saved before the export, which is handed their directory.
        EXPECT_TRUE(settings::saveUserSettings(donor.user, donorConfig.path(), lock));
        EXPECT_TRUE(settings::saveServiceSettings(donor.service, donorConfig.path(), driver));
        EXPECT_EQ(
            settings::exportSettings(settings::SdCard::named(card.path()), donorConfig.path(), donor, lock),
            settings::CardOutcome::Saved);
        return donor;
    }

    // This panel's own files on disk, as they stand before an operation.
    void saveOwnFiles() {
        // The user file goes through the context, the service file straight into dir. Tests call
        // this after setting their values, since it writes the settings as they are at that
        // moment.
        ASSERT_TRUE(t.ctx.saveUserSettings());
        ASSERT_TRUE(settings::saveServiceSettings(t.ctx.settings.service, dir.path(), t.keyValues));
    }

    // Reads the level from the driver's key. A missing value reads as 0, so the comparison with a
    // non-zero level fails if nothing was written.
    std::uint32_t driverLevel() {
        return t.keyValues.readNumber(platform::kBacklightKey, platform::kBacklightLevelValue).value_or(0);
    }

    // The directory itself stands for an inserted card; a path below it that does not exist stands
    // for a missing one.
    testsupport::TempDir card;
    CountingNotifier notifier;
};

TEST_F(ConfigurationScreenTest, TheMenuOpensItAndBackReturnsToTheMenu) {
    auto* menu = openMenu();
    // A distance meant to overshoot the list, so that the entry is in view for the touch however
    // long the list is.
    menu->list().scrollBy(0, -10000);
    tap(*menu->entryButton("НАСТРОЙКИ"));
    auto* s = top<screens::ConfigurationScreen>();
    ASSERT_NE(s, nullptr);
    // The three are the root, the menu and this screen.
    EXPECT_EQ(h.app.screenCount(), 3u) << "the menu stays below";

    // The whole list is compared, so an extra text or another order fails as well as a wrong word.
    std::vector<std::string> texts;
    for (const auto& r : h.app.collectTexts())
        texts.push_back(r.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"КОНФИГУРАЦИЯ", "СБРОС НАСТРОЕК", "СОХРАНИТЬ НАСТРОЙКИ НА SDCard",
                                        "ЗАГРУЗИТЬ НАСТРОЙКИ С SDCard", "НАЗАД"}));
    // The four wide buttons one below the other at the left edge, the last in the foot row.
    std::int32_t below = 20;
    for (const ui::Button* b : {s->resetButton(), s->exportButton(), s->importButton(), s->backButton()}) {
        EXPECT_EQ(b->rect().left, 10) << b->text();
        EXPECT_EQ(b->width(), 233) << b->text();
        // A top at or below the previous bottom means that neighbours do not overlap; the first
        // button has only to start at 20 or further down.
        EXPECT_GE(b->rect().top, below) << b->text();
        below = b->rect().bottom;
    }
    EXPECT_EQ(s->backButton()->rect().top, 175);

    tap(*s->backButton());
    EXPECT_EQ(h.app.topScreen(), menu);
}

TEST_F(ConfigurationScreenTest, CancelledResetChangesNothing) {
    // A reference to the live settings, so the checks after the tap see what the screen did to
    // them.
    auto& user = t.ctx.settings.user;
    user.TWAT_UST = 85;
    user.BURN_MODE = 2;
    auto* s = open();
    tap(*s->resetButton());
    auto* box = top<ui::MessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->titleLabel()->text(), "ВНИМАНИЕ!");
    EXPECT_EQ(box->messageLabel()->text(), "ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ СБРОСИТЬ ВСЕ НАСТРОЙКИ НА ЗАВОДСКИЕ?");
    tap(*box->cancelButton());
    EXPECT_EQ(h.app.topScreen(), s);
    EXPECT_EQ(user.TWAT_UST, 85);
    EXPECT_EQ(user.BURN_MODE, 2);
    // The test saves nothing itself, so a user.cfg here could only have come from the reset.
    EXPECT_FALSE(fs::exists(dir / "user.cfg"));
    EXPECT_EQ(notifier.refreshes, 0);
}

TEST_F(ConfigurationScreenTest, ConfirmedResetRestoresDefaultsButKeepsNetworkAccessAndService) {
    auto& user = t.ctx.settings.user;
    auto& service = t.ctx.settings.service;
    // The three service values have to come back in the user defaults: POWER_MIN 20 as
    // POW_UST_MIN, FAN100 80 as FAN_MAX[2] and FAN_MIN 10 as FAN_MIN[0].
    service.POWER_MIN = 20;
    service.FAN100 = 80;
    service.FAN_MIN = 10;
    user.TWAT_UST = 85;
    user.BL_LEVEL = 100;
    user.LAN_EN_LOC = 1;
    user.LAN_EN_REM = 1;
    user.LAN_PWD = 123456;
    user.EN_SOUNDPRESS = 0;
    // A copy, because service is a reference and would follow any change the reset made.
    const settings::ServiceSettings serviceBefore = service;
    auto* s = open();
    tap(*s->resetButton());
    tap(*top<ui::MessageBox>()->okButton());
    EXPECT_EQ(h.app.topScreen(), s) << "the reset shows no further message";

    // The expectation is the defaults with network access cleared, with the kept values then put
    // back by hand. EN_SOUNDPRESS is among them: the touch sound survives a reset too.
    settings::UserSettings expected;
    settings::setUserDefaults(expected, serviceBefore, settings::NetworkAccess::Clear);
    expected.LAN_EN_LOC = 1;
    expected.LAN_EN_REM = 1;
    expected.LAN_PWD = 123456;
    expected.EN_SOUNDPRESS = 0;
    EXPECT_EQ(user, expected);
    // Plain numbers beside the computed expectation: they catch an error in setUserDefaults
    // itself, which a comparison with its own result may not show.
    EXPECT_EQ(user.POW_UST_MIN, 20);
    EXPECT_EQ(user.FAN_MAX[2], 80);
    EXPECT_EQ(user.FAN_MIN[0], 10);
    EXPECT_EQ(service, serviceBefore);
    EXPECT_EQ(readText(dir / "user.cfg"), settings::formatUserFile(expected));
    EXPECT_EQ(driverLevel(), runtime::backlightDriverLevel(expected.BL_LEVEL))
        << "the screen follows at once";
}

// A factory reset or an import that changes the burn mode makes the change request once, in the same hold
// as the change: a wood fire (manual mode, burning) reset to automatic stops instead of starting to feed.
TEST_F(ConfigurationScreenTest, ResetAndImportRequestTheBurnModeChangeOnlyWhenItChanges) {
    struct Case {
        const char* what;
        bool import;
        std::int32_t modeBefore;
        std::int32_t modeAfter; // the default for a reset, the card's for an import
        std::int32_t stateAfter;
        // The expected number of refreshes; a non-zero value also means that the fire-out warning
        // must be gone.
        int requests;
    };
    // The request depends on whether the mode differs, the state on the new mode. From 2 to 0
    // there is one request and the fire stops; from 0 to 2 there is one request too, yet it goes
    // on burning; from 1 to 1 there is none.
    const Case cases[] = {
        {"reset from manual", false, 2, 0, runtime::kStateStop, 1},
        {"reset in automatic", false, 0, 0, runtime::kStateBurning, 0},
        {"import of automatic into manual", true, 2, 0, runtime::kStateStop, 1},
        {"import of manual into automatic", true, 0, 2, runtime::kStateBurning, 1},
        {"import of the same mode", true, 1, 1, runtime::kStateBurning, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The card is written anew for each import row, since the previous row may have left
        // another burn mode on it.
        if (c.import)
            writeDonorCard(c.modeAfter);
        // Mode, state and warning are written directly into the context, which makes no request;
        // the counter then starts from zero for the tap alone.
        t.ctx.settings.user.BURN_MODE = c.modeBefore;
        t.ctx.plant.burnState = runtime::kStateBurning;
        t.ctx.plant.warnings = runtime::kWarnFireOut;
        notifier.refreshes = 0;
        auto* s = open();
        if (c.import) {
            tap(*s->importButton());
            expectMessage(s, "СООБЩЕНИЕ!", kApplied);
        } else {
            tap(*s->resetButton());
            tap(*top<ui::MessageBox>()->okButton());
        }
        EXPECT_EQ(t.ctx.settings.user.BURN_MODE, c.modeAfter);
        EXPECT_EQ(t.ctx.plant.burnState, c.stateAfter);
        // The warning serves as a second witness: a request clears it, and without a request it
        // must still be set.
        EXPECT_EQ(t.ctx.plant.warnings & runtime::kWarnFireOut, c.requests ? 0u : runtime::kWarnFireOut);
        EXPECT_EQ(notifier.refreshes, c.requests);
        // Closes the screen so that the next row does not stack another one on top of it.
        tap(*s->backButton());
    }
}

TEST_F(ConfigurationScreenTest, ExportWritesBothCardFilesAndSaysSo) {
    t.ctx.settings.user.TWAT_UST = 66;
    saveOwnFiles();
    auto* s = open();
    tap(*s->exportButton());
    expectMessage(s, "СООБЩЕНИЕ!", kSaved);
    // The copy on the card is exactly two bytes longer than the internal file: 500 bytes in dir
    // would make 502 on the card. Only the sizes are compared here.
    for (const char* name : {"user.cfg", "service.cfg"})
        EXPECT_EQ(readText(card / name).size(), readText(dir / name).size() + 2) << name;
}

TEST_F(ConfigurationScreenTest, WithoutACardBothTransfersSaySoAndChangeNothing) {
    saveOwnFiles();
    const std::string user = readText(dir / "user.cfg");
    // A full copy of the settings in memory, against which both attempts are checked at the end.
    const settings::Settings before = t.ctx.settings;
    auto* s = open(card / "absent");
    tap(*s->exportButton());
    expectMessage(s, "ОШИБКА!", kNoCard);
    tap(*s->importButton());
    expectMessage(s, "ОШИБКА!", kNoCard);
    EXPECT_EQ(t.ctx.settings, before);
    EXPECT_EQ(readText(dir / "user.cfg"), user);
    // Neither transfer may create the missing directory, or the next attempt would find a card.
    EXPECT_FALSE(fs::exists(card / "absent"));
}

TEST_F(ConfigurationScreenTest, ImportAppliesTheCardWithoutItsNetworkAccess) {
    const settings::Settings donor = writeDonorCard(1);
    // The panel's own access is set to other non-zero values, so that the zeros expected below can
    // come neither from the card nor from what was there before.
    t.ctx.settings.user.LAN_EN_LOC = 1;
    t.ctx.settings.user.LAN_PWD = 111111;
    saveOwnFiles();
    auto* s = open();
    tap(*s->importButton());
    expectMessage(s, "СООБЩЕНИЕ!", kApplied);

    // All of the donor's settings, service values included, replace the panel's; only the three
    // network fields differ from the card.
    settings::Settings expected = donor;
    expected.user.LAN_EN_LOC = 0;
    expected.user.LAN_EN_REM = 0;
    expected.user.LAN_PWD = 0;
    EXPECT_EQ(t.ctx.settings, expected);
    // Read back into a fresh object, so that the files are checked apart from the settings in
    // memory.
    settings::Settings reloaded;
    settings::loadSettings(reloaded, dir.path());
    EXPECT_EQ(reloaded, expected) << "the files on disk say the same";
    EXPECT_EQ(driverLevel(), runtime::backlightDriverLevel(30));
}

TEST_F(ConfigurationScreenTest, ABadCardLeavesInternalFilesAndMemoryUntouched) {
    struct Case {
        const char* what;
        const char* file;
        // Alters the bytes of a good card file in place. A plain function pointer is enough
        // because the lambdas below capture nothing.
        void (*damage)(std::string&);
    };
    // Flipping one bit in the middle keeps the length, so only the content can give it away. The
    // other two rows are wrong in length: cut to two bytes, and one byte above the limit.
    const Case cases[] = {
        {"one changed byte in the service file", "service.cfg",
         [](std::string& b) { b[b.size() / 2] ^= 0x20; }},
        {"a two-byte user file", "user.cfg", [](std::string& b) { b.resize(2); }},
        {"an oversized user file", "user.cfg",
         [](std::string& b) { b.resize(settings::maxCardFileSize + 1, 'x'); }},
    };
    // The panel is in mode 2 and the card says 0, so an import applied even in part could show as
    // a changed mode or a refresh.
    t.ctx.settings.user.BURN_MODE = 2;
    t.ctx.settings.user.LAN_PWD = 222222;
    saveOwnFiles();
    const std::string user = readText(dir / "user.cfg");
    const std::string service = readText(dir / "service.cfg");
    const settings::Settings before = t.ctx.settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each row from a good card, so that only the one file named in the row is bad. The
        // other file stays good and must still not be applied on its own.
        writeDonorCard(0);
        std::string bytes = readText(card / c.file);
        c.damage(bytes);
        writeText(card / c.file, bytes);
        auto* s = open();
        tap(*s->importButton());
        expectMessage(s, "ОШИБКА!", kLoadError);
        EXPECT_EQ(t.ctx.settings, before);
        EXPECT_EQ(readText(dir / "user.cfg"), user);
        EXPECT_EQ(readText(dir / "service.cfg"), service);
        // The counter is not reset between rows, so zero here covers the rows before as well.
        EXPECT_EQ(notifier.refreshes, 0);
        tap(*s->backButton());
    }
}

} // namespace
