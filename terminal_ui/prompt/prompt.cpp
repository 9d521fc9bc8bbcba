/*
 * Works out where typed commands begin on the terminal grid and turns clicks and snippet
 * placeholders into cursor-key bytes or highlighted cells. The functions taking RuntimeShared hold
 * term_lock while they read the grid and keep their results in the caller's CommandStartTracking.
 * Positions that must outlast a redraw or a resize are stored as cell offsets into a logical line,
 * a run of rows joined by wrapping, and placed again from the cursor's line. For a resize,
 * start_point_anchors has to run before it and restore_start_points after it.
 */
#include "terminal_ui/prompt/prompt.h"

#include "terminal_ui/input/input_writer.h"

#include <algorithm>

namespace vh::term_ui {

namespace {

// Rows that may hold one typed command, both ends included; start_column belongs to first_line.
struct Region {
    int32_t first_line;
    int32_t last_line;
    size_t start_column;
};

// A row whose wrapping can't be told counts as not wrapped, which ends the loops that walk along a
// logical line.
bool wraps(const term::Grid& grid, int32_t line, size_t width) { return grid_row_wraps(grid, line, width).value_or(false); }

// Moves `delta` cells row-major from a point; nothing when that lands before the grid's first cell.
std::optional<std::pair<size_t, int32_t>> cell_after(term::Point from, int64_t delta, size_t columns,
                                                     int32_t topmost_line)
{
    // History lines are negative, so the index can be too: with 80 columns, line -1 column 79 is
    // index -1.
    int64_t index = int64_t(from.line) * int64_t(columns) + int64_t(from.column) + delta;
    int64_t first = int64_t(topmost_line) * int64_t(columns);
    if (index < first)
        return std::nullopt;
    int64_t line = index >= 0 ? index / int64_t(columns) : -((-index + int64_t(columns) - 1) / int64_t(columns));
    int64_t column = index - line * int64_t(columns);
    return std::pair { size_t(column), int32_t(line) };
}

// First line of the logical line holding `line`.
int32_t logical_first_line(const term::Grid& grid, int32_t line, size_t width)
{
    // The topmost line is checked first, so the row above the history is never asked about.
    while (line > grid.topmost_line() && wraps(grid, line - 1, width))
        --line;
    return line;
}

// Cells a wrapped row gives its logical line: the reflow drops the placeholder left before a wide character that
// moved on to the next row.
size_t row_cells(const term::Grid& grid, int32_t line, size_t width)
{
    // A line off the grid counts as full width, which also keeps grid[line] below from being
    // reached with a bad index.
    if (!grid.contains_line(line))
        return width;
    const auto& row = grid[line];
    const size_t last = std::min(row.size(), width);
    if (last > 0 && row[last - 1].has(term::CellFlags::LeadingWideCharSpacer))
        return last - 1;
    return width;
}

// Cells from the start of the logical line beginning at `first` to `point`.
size_t offset_in_logical_line(const term::Grid& grid, int32_t first, term::Point point, size_t width)
{
    // Only the rows before the point count in full. At width 80, a point at column 5 of the third
    // row, with a placeholder ending the first, is at 79 + 80 + 5 = 164.
    size_t offset = point.column;
    for (int32_t line = first; line < point.line; ++line)
        offset += row_cells(grid, line, width);
    return offset;
}

// The cell `offset` cells into the logical line beginning at `first`; past its end it stays on the last row.
term::Point place_in_logical_line(const term::Grid& grid, int32_t first, size_t offset, size_t width)
{
    // The inverse of offset_in_logical_line, also at another width: offset 130, taken from column
    // 50 of the second row at width 80, lands on column 30 of the second row at width 100.
    int32_t line = first;
    while (wraps(grid, line, width) && offset >= row_cells(grid, line, width)) {
        offset -= row_cells(grid, line, width);
        ++line;
    }
    // The column can equal width, one past the last cell, so it needs a check before it indexes a
    // row.
    return { line, std::min(offset, width) };
}

} // namespace

std::vector<StartPointAnchor> start_point_anchors(RuntimeShared& shared, const CommandStartTracking& tracking)
{
    std::vector<StartPointAnchor> anchors;
    auto guard = shared.term_lock.lock();
    const auto& term = shared.term;
    // An empty result makes restore_start_points leave the tracking as it is.
    if (term.is_alt_screen() || tracking.pending_start_points.empty())
        return anchors;
    const auto& grid = term.grid();
    const size_t width = std::max<size_t>(term.columns(), 1);
    // Line numbers shift in a resize, but the cursor's logical line can be found again, so
    // everything is counted from it.
    const int32_t cursor_first = logical_first_line(grid, term.cursor_point().line, width);
    for (const auto& point : tracking.pending_start_points) {
        if (!grid.contains_line(point.line))
            continue;
        const int32_t first = logical_first_line(grid, point.line, width);
        if (first > cursor_first)
            continue; // below the command being typed: nothing to read there
        size_t lines_up = 0;
        // Each step goes to the row above and on to the start of its logical line. With logical
        // lines starting at 5, 7 and 10 and the cursor in the last, a point in the first gets
        // lines_up 2.
        for (int32_t line = cursor_first; line > first; line = logical_first_line(grid, line - 1, width))
            ++lines_up;
        anchors.push_back({ lines_up, offset_in_logical_line(grid, first, point, width) });
    }
    return anchors;
}

void restore_start_points(RuntimeShared& shared, CommandStartTracking& tracking,
                          const std::vector<StartPointAnchor>& anchors)
{
    if (anchors.empty())
        return;
    // Has to be worked out before the points are replaced below, since it compares the old start
    // with the old newest point.
    const bool start_is_newest_point = !tracking.pending_start_points.empty() && tracking.current_command_start
        && *tracking.current_command_start == tracking.pending_start_points.back().column;
    std::vector<term::Point> points;
    {
        auto guard = shared.term_lock.lock();
        const auto& term = shared.term;
        const auto& grid = term.grid();
        const size_t width = std::max<size_t>(term.columns(), 1);
        const int32_t cursor_first = logical_first_line(grid, term.cursor_point().line, width);
        for (const auto& anchor : anchors) {
            int32_t first = cursor_first;
            bool found = true;
            // Mirrors the count in start_point_anchors; lines_up 0 stays on the cursor's own
            // logical line.
            for (size_t i = 0; i < anchor.lines_up && found; ++i) {
                found = first - 1 >= grid.topmost_line();
                if (found)
                    first = logical_first_line(grid, first - 1, width);
            }
            if (!found)
                continue; // pushed out of the history
            points.push_back(place_in_logical_line(grid, first, anchor.offset, width));
        }
    }
    tracking.pending_start_points = std::move(points);
    // The start follows the newest point only if it matched it before; a start set from elsewhere
    // keeps its column.
    if (start_is_newest_point && !tracking.pending_start_points.empty())
        tracking.current_command_start = tracking.pending_start_points.back().column;
}

void note_unmarked_input(RuntimeShared& shared, CommandStartTracking& tracking, ShellState shell_state,
                         std::string_view bytes)
{
    if (shell_state != ShellState::Idle || bytes.empty())
        return;
    // One such byte anywhere in the write is enough, so "ls\r" sent in one piece clears the
    // tracking and records nothing.
    if (bytes.find_first_of("\r\n\x03") != std::string_view::npos) {
        tracking.clear(); // the next line's first key finds its start afresh
        return;
    }
    // Only the first key of a line gets past here; for later ones the cursor has already moved on
    // from the start.
    if (tracking.unmarked_start || tracking.current_command_start || !tracking.pending_start_points.empty())
        return;
    auto guard = shared.term_lock.lock();
    const auto& term = shared.term;
    if (term.is_alt_screen())
        return;
    const auto& grid = term.grid();
    const size_t width = std::max<size_t>(term.columns(), 1);
    // Relies on being called before the bytes are written: once the shell echoes them, the cursor
    // no longer stands at the start.
    const term::Point cursor = term.cursor_point();
    const int32_t first = logical_first_line(grid, cursor.line, width);
    tracking.unmarked_start = offset_in_logical_line(grid, first, cursor, width);
}

bool place_unmarked_start(RuntimeShared& shared, CommandStartTracking& tracking)
{
    if (!tracking.unmarked_start)
        return false;
    term::Point point;
    {
        auto guard = shared.term_lock.lock();
        const auto& term = shared.term;
        // Nothing has been changed yet, so the unmarked start is still there for a call after the
        // alternate screen closes.
        if (term.is_alt_screen())
            return false;
        const auto& grid = term.grid();
        const size_t width = std::max<size_t>(term.columns(), 1);
        const int32_t first = logical_first_line(grid, term.cursor_point().line, width);
        point = place_in_logical_line(grid, first, *tracking.unmarked_start, width);
    }
    // Replaces all earlier points. unmarked_start is kept, so the start can be placed again after
    // another redraw.
    tracking.pending_start_points = { point };
    tracking.current_command_start = point.column;
    return true;
}

void mark_input_start(RuntimeShared& shared, CommandStartTracking& tracking)
{
    term::Point cursor;
    int32_t first_line;
    {
        auto guard = shared.term_lock.lock();
        const auto& grid = shared.term.grid();
        size_t width = std::max<size_t>(shared.term.columns(), 1);
        cursor = shared.term.cursor_point();
        first_line = cursor.line;
        while (first_line > grid.topmost_line() && wraps(grid, first_line - 1, width))
            --first_line;
    }
    // A known command start wins, then the column of the first pending point, then the cursor
    // itself.
    uint64_t start = tracking.current_command_start.value_or(
        tracking.pending_start_points.empty() ? cursor.column : tracking.pending_start_points.front().column);
    // Columns compare only on the same row. With a start of 12, a cursor at column 5 of the first
    // row pulls the start back to 5; at column 5 of a wrapped row it leaves 12 alone.
    if (cursor.line == first_line && cursor.column < start)
        start = cursor.column;
    tracking.current_command_start = start;
    tracking.pending_start_points = { term::Point { first_line, size_t(start) } };
}

std::optional<std::string> click_move_bytes(RuntimeShared& shared, const CommandStartTracking& tracking,
                                            ShellState shell_state, size_t column, int32_t line)
{
    auto guard = shared.term_lock.lock();
    const auto& term = shared.term;
    const auto& grid = term.grid();
    bool alt = term.is_alt_screen();
    term::Point cursor = term.cursor_point();
    int32_t screen_lines = int32_t(term.screen_lines());
    // On the alternate screen a running program takes the keys itself, so Executing only rules out
    // the normal screen.
    if ((!alt && shell_state == ShellState::Executing) || term.display_offset() != 0 || cursor.line < 0
        || cursor.line >= screen_lines)
        return std::nullopt;
    size_t columns = std::max<size_t>(term.columns(), 1);
    bool app_cursor = term.has_mode(term::TermMode::AppCursor);

    if (!alt) {
        std::vector<Region> regions;
        std::vector<term::Point> points;
        for (const auto& p : tracking.pending_start_points)
            if (p.line >= 0)
                points.push_back(p);
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        if (!points.empty()) {
            for (size_t i = 0; i < points.size(); ++i) {
                int32_t last;
                if (i + 1 < points.size()) {
                    last = points[i + 1].line - 1;
                } else {
                    // The last command has no point after it, so it reaches down to the cursor's
                    // line and on through the rows that wrap from there.
                    last = std::max(points[i].line, cursor.line);
                    while (last < screen_lines - 1 && wraps(grid, last, columns))
                        ++last;
                }
                // A region stops early at a line that is not on the grid.
                int32_t stop = points[i].line;
                while (stop < last && grid.contains_line(stop + 1))
                    ++stop;
                if (stop >= points[i].line && grid.contains_line(points[i].line))
                    regions.push_back({ points[i].line, std::min(stop, last), points[i].column });
            }
        } else {
            // Without points on the screen, the cursor's whole logical line is the one region.
            int32_t first = cursor.line, last = cursor.line;
            while (first > grid.topmost_line() && wraps(grid, first - 1, columns))
                --first;
            while (last < screen_lines - 1 && wraps(grid, last, columns))
                ++last;
            size_t start = 0;
            // A start at or right of the cursor's column is not used; the region then begins at
            // column 0.
            if (tracking.current_command_start && *tracking.current_command_start < cursor.column)
                start = std::min<size_t>(*tracking.current_command_start, columns);
            regions.push_back({ first, last, start });
        }

        std::optional<RowSpan> span;
        for (const auto& region : regions) {
            auto spans = input_span_rows(grid, region.first_line, region.last_line, region.start_column, cursor.line,
                                         cursor.column, columns);
            if (!spans)
                continue;
            // If several regions yield the clicked row, the last one wins.
            for (const auto& s : *spans)
                if (s.row == line)
                    span = s;
        }
        if (!span)
            return std::nullopt;
        // A click beside the text goes to its nearest end: with a span of 5 to 20, column 60
        // becomes 20. The inner max keeps the upper bound from falling below the lower, which
        // std::clamp does not allow.
        column = std::clamp(column, span->first_column, std::max(span->first_column, span->last_column));
    }

    // The right half of a wide character stands for the character itself. This follows the clamp,
    // which can land on such a half, and precedes the test for the cursor's own cell.
    if (column > 0 && grid.contains_line(line) && column < grid[line].size()
        && grid[line][column].has(term::CellFlags::WideCharSpacer))
        --column;
    if (line == cursor.line && column == cursor.column)
        return std::string();

    if (alt) {
        std::string out;
        int64_t vertical = int64_t(line) - cursor.line;
        out += cursor_move_bytes(vertical < 0 ? CursorDirection::Up : CursorDirection::Down,
                                 uint64_t(vertical < 0 ? -vertical : vertical), app_cursor);
        int64_t horizontal = int64_t(column) - int64_t(cursor.column);
        out += cursor_move_bytes(horizontal < 0 ? CursorDirection::Left : CursorDirection::Right,
                                 uint64_t(horizontal < 0 ? -horizontal : horizontal), app_cursor);
        return out;
    }
    // The shell's line editor moves along the logical line, so both cells must be on one wrapped line.
    for (int32_t l = std::min(line, cursor.line); l < std::max(line, cursor.line); ++l)
        if (!wraps(grid, l, columns))
            return std::nullopt;
    int64_t target = int64_t(column) + int64_t(line) * int64_t(columns);
    int64_t from = int64_t(cursor.column) + int64_t(cursor.line) * int64_t(columns);
    return cursor_move_bytes(target < from ? CursorDirection::Left : CursorDirection::Right,
                             uint64_t(target < from ? from - target : target - from), app_cursor);
}

std::optional<std::string> snippet_cursor_bytes(const TypedCommand& typed, term::Point cursor, size_t columns,
                                                int32_t topmost_line, size_t placeholder_start, bool app_cursor)
{
    columns = std::max<size_t>(columns, 1);
    // Negative when the placeholder lies behind the cursor: a start of 3 with the cursor at 10
    // gives seven steps Left.
    int64_t delta = int64_t(placeholder_start) - int64_t(typed.cursor_index);
    // Only whether the target exists matters here; the cell itself is not used.
    if (!cell_after(cursor, delta, columns, topmost_line))
        return std::nullopt;
    return cursor_move_bytes(delta < 0 ? CursorDirection::Left : CursorDirection::Right,
                             uint64_t(delta < 0 ? -delta : delta), app_cursor);
}

SnippetHighlights snippet_highlight_ranges(const SnippetFill& fill, const TypedCommand& typed, term::Point cursor,
                                           size_t columns, int32_t topmost_line)
{
    // cell_after divides by the column count, so it must not be zero.
    columns = std::max<size_t>(columns, 1);
    SnippetHighlights out;
    for (size_t i = 0; i < fill.placeholders.size(); ++i) {
        // A placeholder that can't be found in the typed text, or is empty, gets no highlight.
        auto range = locate_snippet_placeholder(typed.text, fill, i);
        if (!range || range->first >= range->second)
            continue;
        auto first = cell_after(cursor, int64_t(range->first) - int64_t(typed.cursor_index), columns, topmost_line);
        // The range's end is exclusive and the cell range's inclusive, hence the -1. With the
        // cursor at column 10 and index 10, characters 4 to 7 cover columns 4 to 6.
        auto last = cell_after(cursor, int64_t(range->second) - 1 - int64_t(typed.cursor_index), columns, topmost_line);
        if (!first || !last)
            continue;
        CellRange cells { first->first, first->second, last->first, last->second };
        // Until the cursor has been placed, the active placeholder is listed among the others.
        if (i == fill.active_index && fill.cursor_placed)
            out.active = cells;
        else
            out.others.push_back(cells);
    }
    return out;
}

std::optional<std::pair<size_t, size_t>> pointer_cell(float x, float y, const GridGeometry& g)
{
    // Written as !(x > 0) so that a NaN size is refused too.
    if (!(g.cell_width > 0) || !(g.line_height > 0) || g.columns == 0 || g.rows == 0)
        return std::nullopt;
    double dx = double(x) - g.origin_x, dy = double(y) - g.origin_y;
    // Also refuses NaN, and with it anything that could not be converted to size_t below. The
    // right and bottom edges lie outside the grid.
    if (!(dx >= 0) || !(dy >= 0) || dx >= double(g.cell_width) * g.columns || dy >= double(g.line_height) * g.rows)
        return std::nullopt;
    // Truncation picks the cell: 22 pixels in with cells 9 wide is 2.44, so column 2.
    size_t column = size_t(dx / g.cell_width), row = size_t(dy / g.line_height);
    // Just inside the far edge the division can round up to the full count, one past the last
    // cell.
    if (column >= g.columns || row >= g.rows)
        return std::nullopt;
    return std::pair { column, row };
}

} // namespace vh::term_ui
