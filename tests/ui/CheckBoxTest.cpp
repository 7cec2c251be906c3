// The check box with its caption: either one toggles the box and runs its action once per change; the
// caption's place, plate and style; a disabled or non-toggling box.
#include "ui/widgets/CheckBox.h"

#include "KitFixture.h"
#include "ui/widgets/Label.h"

namespace {

// Bitmap ids in the harness's resources. The fixture's shows() needs the first two to differ in
// some unkeyed pixel, else it answers 0 and the checks on the drawn state fail.
constexpr int kUnchecked = 219;
constexpr int kChecked = 218;
constexpr int kPlate = 268;

class CheckBoxTest : public uitest::KitTest {
protected:
    ui::CheckBox* box(bool checked, std::int32_t plate = kPlate) {
        auto* b = make<ui::CheckBox>();
        b->setBitmaps(40, 30, kUnchecked, kChecked);
        b->setChecked(checked, ui::Redraw::No);
        b->setCaption(ui::Rect::fromSize(86, 30, 150, 36), plate, "ИСПОЛЬЗОВАТЬ");
        // The handler reads the state at the moment it runs, so the recorded value tells whether
        // the change came before the action. It is set after setChecked, so the starting state is
        // not recorded.
        b->onClick([this, b] { states.push_back(b->checked()); });
        // setChecked was told not to redraw, so the whole window is painted once here to give the
        // pixel checks a known start.
        h.app.invalidate({0, 0, 320, 240});
        h.app.dispatchPending();
        return b;
    }
    std::vector<bool> states; // the box's state each time its action ran
};

TEST_F(CheckBoxTest, TheBoxAndItsCaptionEachToggleItAndRunTheActionAfterTheChange) {
    auto* b = box(false);
    ASSERT_NE(b->caption(), nullptr);
    tap(centre(*b));
    EXPECT_TRUE(b->checked());
    EXPECT_EQ(shows(*b, kUnchecked, kChecked), kChecked);
    tap(centre(*b->caption()));
    EXPECT_FALSE(b->checked());
    EXPECT_EQ(shows(*b, kUnchecked, kChecked), kUnchecked) << "the caption redraws the box at once";
    tap(centre(*b->caption()));
    // Starting unchecked, three taps give true, false, true: one entry for each tap, whichever of
    // the two was hit.
    EXPECT_EQ(states, (std::vector<bool>{true, false, true}));
}

TEST_F(CheckBoxTest, TheCaptionIsASiblingOnItsPlateInTheCheckCaptionStyle) {
    auto* b = box(true);
    ui::Label* caption = b->caption();
    EXPECT_EQ(caption->parent(), screen);
    EXPECT_EQ(screen->children().back(), caption) << "added right after its box";
    const ui::Bitmap* plate = h.resources.bitmap(kPlate);
    EXPECT_EQ(caption->rect(), ui::Rect::fromSize(86, 30, plate->width(), plate->height()))
        << "a plate's size wins";
    EXPECT_EQ(caption->style(), ui::style::kCheckCaption);
    EXPECT_EQ(caption->text(), "ИСПОЛЬЗОВАТЬ");

    // Plate 0 stands for no plate, so no bitmap size replaces the 150×36 passed in.
    auto* plain = box(false, 0);
    EXPECT_EQ(plain->caption()->rect(), ui::Rect::fromSize(86, 30, 150, 36))
        << "without a plate: the given rect";
}

TEST_F(CheckBoxTest, ADisabledBoxIgnoresBothAndANonTogglingOneReportsOnlyPressesOnTheBox) {
    auto* b = box(true);
    b->setEnabled(false);
    tap(centre(*b));
    tap(centre(*b->caption()));
    EXPECT_TRUE(b->checked());
    EXPECT_TRUE(states.empty());

    b->setEnabled(true);
    b->setToggles(false);
    tap(centre(*b));
    tap(centre(*b->caption()));
    EXPECT_TRUE(b->checked()) << "the owner decides what a tap does";
    // Had the box toggled, the entry would be false. The single true shows that the action ran
    // with the state unchanged and that the tap on the caption added nothing.
    EXPECT_EQ(states, (std::vector<bool>{true})) << "the press on the box, not the caption";
}

} // namespace
