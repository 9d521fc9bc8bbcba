// Selection and text extraction of the Terminal (word and line expansion, selection text).
#include <algorithm>

#include <utf8proc.h>

#include "term_engine/terminal.h"

namespace vh::term {

namespace {

// Code points outside the Unicode range encode to zero bytes, so nothing is appended for them.
// Four bytes is the longest UTF-8 sequence.
void append_utf8(std::string& out, char32_t c)
{
    uint8_t buf[4];
    auto n = utf8proc_encode_char(utf8proc_int32_t(c), buf);
    out.append(reinterpret_cast<const char*>(buf), size_t(n));
}

// Lines are signed and clamped at both ends; columns are unsigned, so only the upper end needs a
// limit. The grid must have at least one column, or columns() - 1 wraps round.
Point clamp_point(const Grid& g, Point p)
{
    p.line = std::clamp(p.line, g.topmost_line(), g.bottommost_line());
    p.column = std::min(p.column, g.columns() - 1);
    return p;
}

} // namespace

bool Terminal::is_word_separator(char32_t c) const
{
    return m_config.word_separators.find(c) != std::u32string::npos;
}

// Walks left one cell at a time and returns the last cell before a separator, a hard line break or
// the top of the grid. A start on a separator returns that cell itself. With a space as separator
// and "foo bar baz" in a row, column 5 leads to column 4, and semantic_search_right leads to
// column 6.
Point Terminal::semantic_search_left(Point p) const
{
    const Grid& g = *m_grid;
    p = clamp_point(g, p);
    const size_t last = g.columns() - 1;
    auto cell = [&](Point q) -> Cell { return g[q.line][q.column]; };
    // The right half of a wide character carries no text of its own, so step to the cell that
    // holds the character before testing for a separator.
    if (cell(p).has(CellFlags::WideCharSpacer) && p.column > 0)
        --p.column;
    if (!cell(p).has(CellFlags::AllSpacers) && is_word_separator(cell(p).ch))
        return p;
    while (true) {
        Point prev = p;
        if (prev.column == 0) {
            // A word crosses into the row above only if that row wraps. The topmost test must come
            // first, since the row above it does not exist.
            if (prev.line == g.topmost_line() || !g[prev.line - 1].wraps())
                return p;
            prev = {prev.line - 1, last};
        } else {
            --prev.column;
        }
        const Cell& c = cell(prev);
        if (!c.has(CellFlags::AllSpacers) && is_word_separator(c.ch))
            return p;
        p = prev;
    }
}

// Mirror of semantic_search_left. Here the row being left decides whether the word goes on, so it
// is the current row's wraps() that is tested.
Point Terminal::semantic_search_right(Point p) const
{
    const Grid& g = *m_grid;
    p = clamp_point(g, p);
    const size_t last = g.columns() - 1;
    auto cell = [&](Point q) -> Cell { return g[q.line][q.column]; };
    if (!cell(p).has(CellFlags::AllSpacers) && is_word_separator(cell(p).ch))
        return p;
    while (true) {
        Point next = p;
        if (next.column == last) {
            if (next.line == g.bottommost_line() || !g[next.line].wraps())
                return p;
            next = {next.line + 1, 0};
        } else {
            ++next.column;
        }
        const Cell& c = cell(next);
        if (!c.has(CellFlags::AllSpacers) && is_word_separator(c.ch))
            return p;
        p = next;
    }
}

// Orders the anchors, clamps them to the present grid, then shapes the range by type. Both ends of
// the result are inclusive.
std::optional<SelectionRange> Selection::to_range(const Grid& grid) const
{
    if (is_empty())
        return std::nullopt;
    Anchor a = m_start, b = m_end;
    // Within one cell, a start on the right and an end on the left is a backward drag. Whole
    // anchors are swapped, so each side stays with its point.
    if (b.point < a.point || (a.point == b.point && a.side == Side::Right && b.side == Side::Left))
        std::swap(a, b);
    const size_t last = grid.columns() - 1;
    a.point.line = std::clamp(a.point.line, grid.topmost_line(), grid.bottommost_line());
    b.point.line = std::clamp(b.point.line, grid.topmost_line(), grid.bottommost_line());
    a.point.column = std::min(a.point.column, last);
    b.point.column = std::min(b.point.column, last);

    switch (m_type) {
    case SelectionType::Simple: {
        if (b.side == Side::Left && a.point != b.point) {
            if (b.point.column == 0) {
                b.point = {b.point.line - 1, last};
            } else {
                --b.point.column;
            }
        }
        if (a.side == Side::Right && a.point != b.point) {
            if (a.point.column == last) {
                a.point = {a.point.line + 1, 0};
            } else {
                ++a.point.column;
            }
        }
        // Clamping can reverse the order. With topmost line -5, anchors (-10,5) and (-8,2) become
        // (-5,5) and (-5,2), and nothing is left to select. Returning here also keeps a point that
        // stepped off the grid from being used as an index below.
        if (b.point < a.point)
            return std::nullopt;
        // A wide character is selected whole.
        if (a.point.column > 0 && grid[a.point.line][a.point.column].has(CellFlags::WideCharSpacer))
            --a.point.column;
        if (b.point.column < last && grid[b.point.line][b.point.column].has(CellFlags::WideChar))
            ++b.point.column;
        return SelectionRange{a.point, b.point, false};
    }
    case SelectionType::Block: {
        size_t left = std::min(a.point.column, b.point.column);
        size_t right = std::max(a.point.column, b.point.column);
        // Reading order says nothing about which anchor is further left, so the sides are matched
        // by column. Columns 3 (Right) and 6 (Left) give 4 to 5; the guards keep at least one
        // column, so 3 and 4 give just 4.
        const Anchor& la = a.point.column <= b.point.column ? a : b;
        const Anchor& ra = a.point.column <= b.point.column ? b : a;
        if (la.side == Side::Right && left < right)
            ++left;
        if (ra.side == Side::Left && right > left)
            --right;
        return SelectionRange{{a.point.line, left}, {b.point.line, right}, true};
    }
    case SelectionType::Lines: {
        int32_t top = a.point.line, bottom = b.point.line;
        // Grows to the whole wrapped line: upwards while the row above wraps, downwards while the
        // current row does.
        while (top > grid.topmost_line() && grid[top - 1].wraps())
            --top;
        while (bottom < grid.bottommost_line() && grid[bottom].wraps())
            ++bottom;
        return SelectionRange{{top, 0}, {bottom, last}, false};
    }
    // Only clamped here; Terminal::selection_range widens it to words, because the separators are
    // in the terminal's configuration.
    case SelectionType::Semantic:
        return SelectionRange{a.point, b.point, false};
    }
    return std::nullopt;
}

// Clearing or replacing a selection changes cells outside the new one too, hence the full damage.
void Terminal::set_selection(std::optional<Selection> selection)
{
    m_selection = std::move(selection);
    m_full_damage = true;
}

void Terminal::update_selection(Point point, Side side)
{
    if (m_selection) {
        m_selection->update(point, side);
        m_full_damage = true;
    }
}

void Terminal::select_all()
{
    Selection s(SelectionType::Lines, {m_grid->topmost_line(), 0}, Side::Left);
    s.update({m_grid->bottommost_line(), columns() - 1}, Side::Right);
    set_selection(s);
}

// Worked out afresh from the anchors and the grid on each call, so the word bounds follow the
// current text.
std::optional<SelectionRange> Terminal::selection_range() const
{
    if (!m_selection)
        return std::nullopt;
    auto r = m_selection->to_range(*m_grid);
    if (r && m_selection->type() == SelectionType::Semantic) {
        r->start = semantic_search_left(r->start);
        r->end = semantic_search_right(r->end);
    }
    return r;
}

std::optional<std::string> Terminal::selection_to_string() const
{
    auto r = selection_range();
    if (!r)
        return std::nullopt;
    return bounds_to_string(r->start, r->end, r->is_block);
}

std::string Terminal::line_to_string(int32_t line, size_t from, size_t to, bool include_wrap_newline) const
{
    // Cells [from, to] of one line; trailing blanks are dropped unless the line wraps on.
    const Row& row = (*m_grid)[line];
    to = std::min(to, columns() - 1);
    std::string out;
    // A range that stops short of the last column counts as not wrapping, even on a wrapped row:
    // its trailing blanks go and it may get a newline.
    const bool wraps = to == columns() - 1 && row.wraps();
    size_t end = to + 1;
    // A blank that carries combining marks is kept. In 8 columns holding "ab", end moves from 8
    // down to 2.
    if (!wraps)
        while (end > from && (row[end - 1].ch == U' ' || row[end - 1].ch == 0) && !row[end - 1].has(CellFlags::HasZeroWidth))
            --end;
    for (size_t c = from; c < end; ++c) {
        const Cell& cell = row[c];
        if (cell.has(CellFlags::AllSpacers))
            continue;
        // A cell never written holds 0; inside the text it becomes a space so that later
        // characters keep their distance.
        append_utf8(out, cell.ch == 0 ? U' ' : cell.ch);
        if (cell.has(CellFlags::HasZeroWidth))
            for (char32_t z : row.zero_width(c))
                append_utf8(out, z);
    }
    if (include_wrap_newline && !wraps)
        out += '\n';
    return out;
}

std::string Terminal::bounds_to_string(Point start, Point end, bool block) const
{
    const Grid& g = *m_grid;
    if (end < start)
        std::swap(start, end);
    start.line = std::max(start.line, g.topmost_line());
    end.line = std::min(end.line, g.bottommost_line());
    std::string out;
    for (int32_t line = start.line; line <= end.line; ++line) {
        size_t from = block || line == start.line ? start.column : 0;
        size_t to = block || line == end.line ? end.column : columns() - 1;
        // Bounds in reading order can still have reversed columns in a block: (0,6) to (2,3) must
        // read columns 3 to 6 on each line.
        if (block && from > to)
            std::swap(from, to);
        const bool last = line == end.line;
        out += line_to_string(line, from, to, !last);
        // A block row that touches the right margin of a wrapped row gets no newline from
        // line_to_string, yet the rows of a block must stay separate.
        if (block && !last && !out.ends_with('\n'))
            out += '\n';
    }
    return out;
}

} // namespace vh::term
