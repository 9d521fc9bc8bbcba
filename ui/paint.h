// Painting primitives. A frame's scene is the order of these calls during paint.
#pragma once

#include "base/result.h"
#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/style.h"

#include <vector>

namespace vh::ui {

// Filled by position in fill and outline below, so the field order matters to them.
struct PaintQuad {
    Bounds bounds;
    Corners<Pixels> corner_radii;
    Fill background { transparent_black(), std::nullopt };
    Edges<Pixels> border_widths;
    Hsla border_color;
};

inline PaintQuad fill(Bounds bounds, Hsla color) { return { bounds, {}, solid(color), {}, {} }; }
inline PaintQuad outline(Bounds bounds, Pixels width, Hsla color)
{
    // The transparent background leaves just the border visible, with square corners.
    return { bounds, {}, solid(transparent_black()), Edges<Pixels>::all(width), color };
}

struct Path {
    enum class Verb : uint8_t { MoveTo, LineTo, QuadTo, CubicTo, Close };
    struct Command {
        Verb verb;
        // Points are used from the front, with the end point last: one for MoveTo and LineTo,
        // control then end for QuadTo, two controls then end for CubicTo, none for Close.
        Point p[3];
    };
    std::vector<Command> commands;
    bool stroke { false };
    Pixels stroke_width { 1 };
    float miter_limit { 4 };
};

// Builds a filled or stroked path. build() fails on an empty path or one that draws before any move_to.
class PathBuilder {
public:
    // The width of 0 replaces Path's default of 1.
    static PathBuilder fill() { return PathBuilder(false, 0); }
    static PathBuilder stroke(Pixels width) { return PathBuilder(true, width); }
    // Bypasses add, since this is the one command allowed to come first.
    void move_to(Point p) { m_path.commands.push_back({ Path::Verb::MoveTo, { p, {}, {} } }); }
    void line_to(Point p) { add({ Path::Verb::LineTo, { p, {}, {} } }); }
    void quadratic_to(Point control, Point to) { add({ Path::Verb::QuadTo, { control, to, {} } }); }
    void cubic_to(Point c1, Point c2, Point to) { add({ Path::Verb::CubicTo, { c1, c2, to } }); }
    void close() { add({ Path::Verb::Close, {} }); }
    vh::Result<Path> build() &&;

private:
    PathBuilder(bool stroke, Pixels width)
    {
        m_path.stroke = stroke;
        m_path.stroke_width = width;
    }
    // A command arriving first marks the path invalid but is still stored. The mark is never
    // cleared, so a later move_to does not rescue the path.
    void add(Path::Command c)
    {
        if (m_path.commands.empty())
            m_invalid = true;
        m_path.commands.push_back(c);
    }
    Path m_path;
    bool m_invalid { false };
};

} // namespace vh::ui
