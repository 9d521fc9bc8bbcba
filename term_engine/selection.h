// A selection on the grid: simple, block, semantic (word) or whole lines, anchored on cell sides.
// Owned by the Terminal; it moves with the content when the grid scrolls.
#pragma once

#include <optional>

#include "term_engine/grid.h"

namespace vh::term {

enum class SelectionType : uint8_t { Simple = 0, Block = 1, Semantic = 2, Lines = 3 };
enum class Side : uint8_t { Left, Right };

struct SelectionRange {
    Point start;
    Point end;
    bool is_block = false;

    bool contains(Point p) const
    {
        if (p.line < start.line || p.line > end.line)
            return false;
        if (is_block)
            return p.column >= start.column && p.column <= end.column;
        return !(p.line == start.line && p.column < start.column) && !(p.line == end.line && p.column > end.column);
    }
};

class Selection {
public:
    Selection(SelectionType type, Point point, Side side) : m_type(type), m_start{point, side}, m_end{point, side} {}

    void update(Point point, Side side) { m_end = {point, side}; }
    SelectionType type() const { return m_type; }
    Point start_point() const { return m_start.point; }
    Point end_point() const { return m_end.point; }

    // Moves the selection by `delta` lines (negative: up) for content in [top, bottom) that scrolled.
    // Returns false when the selection left the grid and must be dropped.
    bool rotate(const Grid& grid, int32_t top, int32_t bottom, int32_t delta);

    // True when the selection would select nothing (same point and sides that exclude the cell).
    bool is_empty() const;
    // True when any part of the selection lies on a line in [top, bottom].
    bool intersects_lines(int32_t top, int32_t bottom) const;

    // Resolves the selection against the grid (cell sides, wide characters, line expansion). Word
    // expansion needs the separators: Terminal::selection_range() applies it to Semantic selections.
    std::optional<SelectionRange> to_range(const Grid& grid) const;

private:
    struct Anchor {
        Point point;
        Side side;
    };

    SelectionType m_type;
    Anchor m_start;
    Anchor m_end;
};

} // namespace vh::term
