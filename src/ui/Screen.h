#pragma once

#include "ui/Widget.h"

#include <memory>

namespace ui {

inline constexpr std::int32_t kScreenWidth = 320;
inline constexpr std::int32_t kScreenHeight = 240;

// A page or dialog filling the window. It owns its children: its destructor deletes every child it still
// holds, in order. A pushed dialog owns itself and deletes itself after popping (see AppWindow).
class Screen : public Widget {
public:
    explicit Screen(AppWindow* app, std::int32_t left = 0, std::int32_t top = 0,
                    std::int32_t width = kScreenWidth, std::int32_t height = kScreenHeight);
    ~Screen() override;

    // Adds a child and hands its ownership to the screen.
    template <class W>
    W* adopt(std::unique_ptr<W> child) {
        W* raw = child.release();
        addChild(raw);
        return raw;
    }
};

} // namespace ui
