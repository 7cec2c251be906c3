#pragma once

#include "ui/widgets/CheckBox.h"
#include "ui/widgets/Control.h"
#include "ui/widgets/Screen.h"
#include "ui/widgets/TextStyle.h"

#include <cstdint>
#include <string_view>

namespace ui {
class Button;
class CheckBox;
class Label;
class ToggleButton;
} // namespace ui

namespace screens {

// Bitmaps every dialog family draws its controls with.
inline constexpr std::int32_t kTileNormal = 229;
inline constexpr std::int32_t kTileSelected = 228;
inline constexpr std::int32_t kPlusNormal = 233;
inline constexpr std::int32_t kPlusPressed = 230;
inline constexpr std::int32_t kMinusNormal = 231;
inline constexpr std::int32_t kMinusPressed = 232;
inline constexpr std::int32_t kWideButtonNormal = 163;
inline constexpr std::int32_t kWideButtonPressed = 277;
inline constexpr std::int32_t kCheckBoxUnchecked = 219;
inline constexpr std::int32_t kCheckBoxChecked = 218;
inline constexpr std::int32_t kArrowLeftNormal = 247;
inline constexpr std::int32_t kArrowLeftPressed = 248;
inline constexpr std::int32_t kArrowRightNormal = 249;
inline constexpr std::int32_t kArrowRightPressed = 250;
// The plates behind option texts and check-box captions.
inline constexpr std::int32_t kOptionPlate = 268;
inline constexpr std::int32_t kNarrowOptionPlate = 276;
inline constexpr std::int32_t kCheckCaptionPlate = 199;

// A dialog pushed over the screen that opened it; the window owns it.
class Dialog : public ui::Screen {
public:
    explicit Dialog(ui::AppWindow* app);

protected:
    // Takes the dialog off the stack; the window deletes it once the current touch is handled.
    void close();

    // The dialog's title across the top, on the dialog background.
    ui::Label* addTitle(std::string_view text, std::int32_t height);
    // "ОК" and "ОТМЕНА" at the foot.
    void addOkCancel(ui::Control::Action ok, ui::Control::Action cancel);
    // A check box at (left, top) with its caption on plate 268 beside it.
    ui::CheckBox* addCheckBox(std::int32_t left, std::int32_t top, bool checked, std::string_view caption);

    ui::Button* m_ok = nullptr;
    ui::Button* m_cancel = nullptr;
    ui::ToggleButton* m_checkBox = nullptr;
    ui::Label* m_checkCaption = nullptr;
};

// A button's two bitmaps.
struct ButtonLook {
    std::int32_t normal;
    std::int32_t pressed;
};

// A button on the given bitmaps at (left, top) with its text in style.
ui::Button* addTextButton(ui::Widget& parent, std::int32_t left, std::int32_t top, ButtonLook look,
                          std::string_view text, const ui::TextStyle& style,
                          ui::Control::Action action = nullptr);
// A button on the wide plate 163/277 at (left, top) with its text in style.
ui::Button* addWideButton(ui::Widget& parent, std::int32_t left, std::int32_t top, std::string_view text,
                          const ui::TextStyle& style, ui::Control::Action action = nullptr);
// The large "ОК"/"ОТМЕНА" button of dialogs at (left, top).
ui::Button* addDialogButton(ui::Widget& parent, std::int32_t left, std::int32_t top, std::string_view text,
                            ui::Control::Action action = nullptr);

// The check box of every dialog: bitmaps 219/218 at (left, top), its caption at captionRect (a plate's
// size wins when plateId is not 0). Its action, when given, runs after each change.
ui::CheckBox* addCheckBox(ui::Widget& parent, std::int32_t left, std::int32_t top, bool checked,
                          const ui::Rect& captionRect, std::int32_t plateId, std::string_view caption,
                          ui::Control::Action action = nullptr);

} // namespace screens
