/*
 * Plays the frames of a loaded animation in a loop. start() arms the window timer, and each
 * onTimer() moves m_index on and draws straight to the window through the parent, while paint()
 * redraws the current frame when the screen is painted. stop() keeps m_index, so start() resumes
 * there.
 */
#include "ui/widgets/Animation.h"

#include "ui/widgets/AppWindow.h"

namespace ui {

Animation::Animation(Widget* parent) : Control(parent) {}

Animation::~Animation() {
    if (m_running && m_app)
        m_app->stopTimer(this);
}

void Animation::load(const std::filesystem::path& path, std::int32_t left, std::int32_t top,
                     AnimationMode mode) {
    // Must come before the new data: stop() does nothing when frameCount is 0, so an empty file
    // loaded first would leave the timer running.
    stop();
    m_anim = loadMbm(path);
    m_index = 0;
    m_mode = mode;
    setRect(Rect::fromSize(left, top, m_anim.maxWidth, m_anim.maxHeight));
}

void Animation::start() {
    if (m_anim.frameCount == 0 || m_running || !m_app)
        return;
    m_running = true;
    m_app->startTimer(this, m_anim.periodMs);
}

void Animation::stop() {
    if (m_anim.frameCount == 0 || !m_running)
        return;
    if (m_app)
        m_app->stopTimer(this);
    m_running = false;
}

const Bitmap* Animation::frame() const {
    return m_index < m_anim.frames.size() ? m_anim.frames[m_index].get() : nullptr;
}

void Animation::paint(Canvas& dc) {
    if (const Bitmap* f = frame())
        dc.blitWithKey(*f, f->bounds(), m_rect.topLeft(), m_anim.keyColour);
}

void Animation::onTimer() {
    if (m_anim.frameCount == 0)
        return;
    m_index = (m_index + 1) % m_anim.frameCount;
    const Bitmap* f = frame();
    if (!f || !m_parent)
        return;
    auto dc = m_parent->beginDraw();
    if (!dc)
        return;
    if (m_mode == AnimationMode::Direct) {
        dc->blitWithKey(*f, f->bounds(), m_rect.topLeft(), m_anim.keyColour);
    } else {
        // Background and frame are joined off screen and arrive in one copy, so the bare
        // background does not flash between frames.
        Bitmap off(width(), height());
        Canvas offDc(off, dc->fonts());
        m_parent->paintBackground(offDc, m_rect);
        offDc.blitWithKey(*f, f->bounds(), {0, 0}, m_anim.keyColour);
        dc->copy(off, m_rect.topLeft());
    }
    m_parent->endDraw(std::move(dc));
}

} // namespace ui
