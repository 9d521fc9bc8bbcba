// Geometry in logical pixels (f32): points, sizes, bounds, per-side edges and per-corner values.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vh::ui {

using Pixels = float;

struct Point {
    Pixels x { 0 };
    Pixels y { 0 };
    Point operator+(Point o) const { return { x + o.x, y + o.y }; }
    Point operator-(Point o) const { return { x - o.x, y - o.y }; }
    Point operator*(float s) const { return { x * s, y * s }; }
    bool operator==(const Point&) const = default;
};

struct Size {
    Pixels width { 0 };
    Pixels height { 0 };
    bool operator==(const Size&) const = default;
};

struct Bounds {
    Point origin;
    Size size;

    // Expects a as the top left and b as the bottom right corner: (2, 3) and (10, 8) give a size
    // of 8 by 5. Swapped corners are not reordered and give negative sizes.
    static Bounds from_corners(Point a, Point b) { return { a, { b.x - a.x, b.y - a.y } }; }
    // A size larger than outer sticks out equally on both sides: 140 in a width of 100 starts at
    // -20.
    static Bounds centered_in(Bounds outer, Size size)
    {
        return { { outer.origin.x + (outer.size.width - size.width) / 2,
                   outer.origin.y + (outer.size.height - size.height) / 2 },
                 size };
    }
    Pixels left() const { return origin.x; }
    Pixels top() const { return origin.y; }
    Pixels right() const { return origin.x + size.width; }
    Pixels bottom() const { return origin.y + size.height; }
    Point center() const { return { origin.x + size.width / 2, origin.y + size.height / 2 }; }
    Point bottom_right() const { return { right(), bottom() }; }
    // The right and bottom edges are outside, so a point on the border shared by two neighbours
    // belongs to one of them only.
    bool contains(Point p) const { return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom(); }
    bool is_empty() const { return size.width <= 0 || size.height <= 0; }
    Bounds intersect(const Bounds& o) const
    {
        Pixels l = std::max(left(), o.left()), t = std::max(top(), o.top());
        Pixels r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        // Without overlap the size is clamped to 0 instead of going negative: spans 0 to 10 and 20
        // to 30 give l = 20, r = 10 and width 0.
        return { { l, t }, { std::max<Pixels>(0, r - l), std::max<Pixels>(0, b - t) } };
    }
    bool intersects(const Bounds& o) const { return !intersect(o).is_empty(); }
    Bounds offset(Point by) const { return { origin + by, size }; }
    // Nothing is clamped: a width of 10 inset by 6 becomes -2, which is_empty counts as empty. A
    // negative value grows the bounds.
    Bounds inset(Pixels by) const
    {
        return { { origin.x + by, origin.y + by }, { size.width - 2 * by, size.height - 2 * by } };
    }
    bool operator==(const Bounds&) const = default;
};

template<typename T>
struct Edges {
    // The order is clockwise from the top, which matters for brace initialisation by position.
    T top {};
    T right {};
    T bottom {};
    T left {};
    static Edges all(T v) { return { v, v, v, v }; }
    bool operator==(const Edges&) const = default;
};

template<typename T>
struct Corners {
    T top_left {};
    T top_right {};
    T bottom_right {};
    T bottom_left {};
    static Corners all(T v) { return { v, v, v, v }; }
    bool operator==(const Corners&) const = default;
};

enum class Axis : uint8_t { Horizontal, Vertical };

} // namespace vh::ui
