#pragma once

#include "ui/widgets/Control.h"
#include "ui/graphics/Mbm.h"

#include <filesystem>

namespace ui {

enum class AnimationMode {
    // Each frame is key-blitted over the last one: for frames that cover the same outline.
    Direct,
    // Each frame is drawn over the parent's background off screen, then copied: for changing outlines.
    Composited,
};

// Plays an .mbm file: frames advance on the widget's own window timer at the file's period.
class Animation : public Control {
public:
    explicit Animation(Widget* parent);
    ~Animation() override;

    // Reads the file (once; frames are never decoded again) and places the animation at left, top, sized by
    // its largest frame. A missing or unreadable file leaves it empty: 0×0, drawing nothing.
    void load(const std::filesystem::path& path, std::int32_t left, std::int32_t top, AnimationMode mode);
    void start();
    void stop();

    void paint(Canvas& dc) override;
    void onTimer() override;

    bool running() const { return m_running; }
    std::size_t frameCount() const { return m_anim.frameCount; }
    std::size_t currentFrame() const { return m_index; }
    std::uint16_t periodMs() const { return m_anim.periodMs; }
    Colour keyColour() const { return m_anim.keyColour; }
    AnimationMode mode() const { return m_mode; }

private:
    const Bitmap* frame() const;

    MbmAnimation m_anim;
    bool m_running = false;
    std::size_t m_index = 0;
    AnimationMode m_mode = AnimationMode::Direct;
};

} // namespace ui
