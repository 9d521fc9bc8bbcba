#include "primitives/text/line_geometry.h"

namespace vh::primitives {

float x_for_column(const ui::ShapedLine& line, size_t column)
{
    for (const auto& g : line.glyphs)
        if (g.index >= column)
            return g.x;
    return line.width;
}

size_t nearest_column(const ui::ShapedLine& line, float t)
{
    size_t p = 0;
    float q = 0;
    for (const auto& g : line.glyphs) {
        if (g.x >= t)
            return (g.x - t) < (t - q) ? g.index : p;
        p = g.index;
        q = g.x;
    }
    // Past the last glyph's start: that start or the line's end, whichever is nearer (ties left).
    if (line.glyphs.empty())
        return line.width - t < t ? line.len : 0;
    return (line.width - t) < (t - q) ? line.len : p;
}

} // namespace vh::primitives
