#pragma once

#include <algorithm>
#include <cstdint>

namespace ui {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const Point&) const = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

// A rectangle whose right and bottom edges are exclusive.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    static constexpr Rect fromSize(std::int32_t left, std::int32_t top, std::int32_t width,
                                   std::int32_t height) {
        return {left, top, left + width, top + height};
    }

    bool operator==(const Rect&) const = default;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Point topLeft() const { return {left, top}; }
    Rect offset(std::int32_t dx, std::int32_t dy) const {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    Rect offset(Point d) const { return offset(d.x, d.y); }
    Rect intersect(const Rect& o) const {
        Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
               std::min(bottom, o.bottom)};
        return r.empty() ? Rect{} : r;
    }
    // The smallest rectangle holding both; an empty operand adds nothing.
    Rect unite(const Rect& o) const {
        if (o.empty())
            return *this;
        if (empty())
            return o;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                std::max(bottom, o.bottom)};
    }
    Rect inset(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) const {
        return {left + l, top + t, right - r, bottom - b};
    }
};

} // namespace ui
