/*
 * Keeps a selection's two anchors in step with the grid and answers questions about them. The
 * anchors stay in the order they were made, so each method sorts out by itself which comes first.
 * A caller has to drop the selection when rotate returns false.
 */
#include "term_engine/selection.h"

#include <algorithm>

namespace vh::term {

bool Selection::rotate(const Grid& grid, int32_t top, int32_t bottom, int32_t delta)
{
    // Only anchors on lines inside [top, bottom) move; a selection that leaves the grid's top is dropped,
    // one that leaves the region at the bottom is clamped to it.
    auto move = [&](Anchor& a) {
        if (a.point.line >= top && a.point.line < bottom)
            a.point.line += delta;
    };
    Anchor* first = &m_start;
    Anchor* last = &m_end;
    // Only the pointers are swapped, so m_end stays the anchor that update() replaces.
    if (last->point < first->point)
        std::swap(first, last);
    move(*first);
    move(*last);
    const int32_t topmost = grid.topmost_line();
    if (last->point.line < topmost)
        return false;
    if (first->point.line < topmost) {
        first->point = {topmost, 0};
        first->side = Side::Left;
    }
    const int32_t bottommost = grid.bottommost_line();
    if (first->point.line > bottommost)
        return false;
    if (last->point.line > bottommost) {
        last->point = {bottommost, grid.columns() - 1};
        last->side = Side::Right;
    }
    return true;
}

bool Selection::is_empty() const
{
    Anchor a = m_start, b = m_end;
    if (b.point < a.point)
        std::swap(a, b);
    switch (m_type) {
    case SelectionType::Simple:
        // Empty means both anchors on the same side of one cell, or facing sides of neighbours:
        // the right of column 4 and the left of column 5 enclose nothing.
        return (a.point == b.point && a.side == b.side) ||
               (a.side == Side::Right && b.side == Side::Left && a.point.line == b.point.line &&
                a.point.column + 1 == b.point.column);
    case SelectionType::Block:
        return (a.point.column == b.point.column && a.side == b.side) ||
               (a.side == Side::Right && b.side == Side::Left && a.point.column + 1 == b.point.column);
    // These types grow to whole words or lines, so even a single point selects something.
    case SelectionType::Semantic:
    case SelectionType::Lines:
        return false;
    }
    return false;
}

bool Selection::intersects_lines(int32_t top, int32_t bottom) const
{
    int32_t lo = std::min(m_start.point.line, m_end.point.line);
    int32_t hi = std::max(m_start.point.line, m_end.point.line);
    return lo <= bottom && hi >= top;
}

} // namespace vh::term
