// The view's selection record: keeping it in step with the engine's selection, pushing the view's own ranges to
// the engine, the click selections, and finding the selection again after the grid reflowed or scrolled.
#include "terminal_ui/view/view_selection.h"

#include <algorithm>

#include "terminal_ui/grid_text/grid_text.h"
#include "terminal_ui/text/text_utils.h"
#include "terminal_ui/view/view_state.h"

namespace vh::term_ui {

namespace {

// The runtime's selection kinds: simple, semantic, lines.
uint32_t engine_kind(SelectionKind kind)
{
    // on_mouse_move passes the same numbers to set_selection_points, so a change here has to be
    // made there too.
    switch (kind) {
    case SelectionKind::Words: return 2;
    case SelectionKind::Lines: return 3;
    case SelectionKind::Cells: break;
    }
    return 0;
}

// A spacer counts as blank here, whereas select_word ends its run of blanks at one.
bool blank_or_spacer(char32_t c) { return c == SPACER_MARK || is_white_space(c); }

SelectionRange ordered(SelectionRange r)
{
    if (r.end_line < r.start_line || (r.end_line == r.start_line && r.end_column < r.start_column))
        return {r.end_column, r.end_line, r.start_column, r.start_line};
    return r;
}

bool one_cell(const SelectionRange& r) { return r.start_column == r.end_column && r.start_line == r.end_line; }

} // namespace

// Needs at least one column, or the subtraction wraps around; TerminalView::selection_grid sees to
// that.
uint64_t SelectionGrid::last_column() const { return columns - 1; }

// Without the trailing blanks, so that a row is found again at another width.
std::string SelectionGrid::row_text(uint64_t line) const
{
    std::string text = grid_row_text(shared, line);
    // For a row of nothing but spaces the search returns npos, and npos + 1 wraps to 0, so the
    // whole text is erased and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The number is the length of the text, which is also the column of the first trailing blank. The
// flag is true only if there is text with blanks after it. In 80 columns a row "ls -l" gives
// {true, 5}, a blank row {false, 0} and a full one {false, 80}.
std::pair<bool, uint64_t> SelectionGrid::grid_row_text_len(uint64_t line) const
{
    const auto chars = grid_row_chars_or_blank(shared, line, columns);
    uint64_t n = chars.size();
    while (n > 0 && blank_or_spacer(chars[n - 1]))
        --n;
    if (n == 0)
        return {false, 0};
    return {n < columns, n};
}

// Tests the cells in reading order: the first line from the start column, the last up to the end
// column, the lines between in full. No range counts as not blank.
bool SelectionGrid::grid_rows_blank_between(const std::optional<SelectionRange>& range) const
{
    if (!range)
        return false;
    const auto r = ordered(*range);
    for (uint64_t line = r.start_line; line <= r.end_line; ++line) {
        const auto chars = grid_row_chars_or_blank(shared, line, columns);
        const uint64_t from = line == r.start_line ? r.start_column : 0;
        // Capped because resize_keeping_selection also passes ranges taken from the grid before
        // the resize, which may have been wider.
        const uint64_t to = line == r.end_line ? std::min(r.end_column, last_column()) : last_column();
        for (uint64_t c = from; c <= to && c < chars.size(); ++c)
            if (!blank_or_spacer(chars[c]))
                return false;
    }
    return true;
}

std::optional<SelectionRange> SelectionGrid::selection_tail_span(const SelectionRange& range) const
{
    const auto r = ordered(range);
    const auto [ends_early, length] = grid_row_text_len(r.start_line);
    if (!ends_early)
        return std::nullopt;
    return SelectionRange{length, r.start_line, last_column(), r.end_line};
}

// Made just for whole lines and trailing blanks, whose columns can be worked out again from the
// row. It stores the first row's text and the number of rows after it; the last field tells
// relocate_selection which of the two cases it has.
std::optional<LineAnchor> SelectionGrid::selection_line_anchor(const SelectionRange& range, SelectionKind kind,
                                                     SelectionState state) const
{
    if (kind != SelectionKind::Lines && state != SelectionState::TrailingBlanks)
        return std::nullopt;
    const auto r = ordered(range);
    return LineAnchor{row_text(r.start_line), r.start_line, r.end_line - r.start_line,
                      kind != SelectionKind::Lines};
}

// A blank range gets no endpoint anchors. In resize_keeping_selection that leads blank drags to
// the step that follows the cursor's row instead of a search by text.
std::optional<EndpointAnchors> SelectionGrid::grid_selection_span(const std::optional<SelectionRange>& range,
                                                             bool blank) const
{
    if (!range || blank)
        return std::nullopt;
    auto anchor = [&](uint64_t column, uint64_t line) {
        // The last field marks an endpoint in the last column beyond the row's text, one that
        // means the edge rather than a certain column. With 5 characters in 80 columns, column 79
        // is such an endpoint, and after a resize to 120 columns it becomes 119. In a completely
        // filled row it is not.
        const auto [has_text, length] = grid_row_text_len(line);
        const bool text = has_text || length > 0;
        return EndpointAnchor{column, line, row_text(line),
                              column + 1 == columns && text && column >= length};
    };
    return EndpointAnchors{anchor(range->start_column, range->start_line), anchor(range->end_column, range->end_line)};
}

std::optional<uint64_t> SelectionGrid::find_row_by_text(uint64_t expected, const std::string& text) const
{
    std::optional<uint64_t> best;
    uint64_t best_distance = UINT64_MAX;
    for (uint64_t line = 0; line < rows; ++line) {
        if (row_text(line) != text)
            continue;
        const uint64_t distance = line > expected ? line - expected : expected - line;
        if (distance < best_distance) {
            best = line;
            best_distance = distance;
            if (distance == 0)
                break;
        }
    }
    return best;
}

std::optional<SelectionRange> SelectionGrid::relocate_selection(const LineAnchor& anchor) const
{
    const auto found = find_row_by_text(anchor.line, anchor.text);
    if (!found || rows == 0)
        return std::nullopt;
    const uint64_t end_line = std::min(*found + anchor.further_rows, rows - 1);
    uint64_t start_column = 0;
    if (anchor.not_lines) {
        // The start is measured again, since the text may end at another column in this grid. If
        // the row is now blank or full, it has no trailing blanks to select.
        const auto [ends_early, length] = grid_row_text_len(*found);
        if (!ends_early)
            return std::nullopt;
        start_column = length;
    }
    return SelectionRange{start_column, *found, last_column(), end_line};
}

// Takes the sizes as they are at the call, so after m_size has changed a new one is needed.
// Columns are raised to at least 1 for last_column; rows may be 0.
SelectionGrid TerminalView::selection_grid()
{
    return SelectionGrid{m_runtime->shared(), std::max<uint64_t>(m_size.columns, 1), m_size.rows};
}

const SelectionRecord& TerminalView::selection_record() const { return m_state->selection; }

// Turns the engine's one-based points into zero-based cells, with 0 staying 0 instead of wrapping
// around. No value means the engine has no selection to show on the visible grid.
std::optional<SelectionRange> TerminalView::engine_visible_selection()
{
    auto sel = m_runtime->visible_selection();
    if (!sel)
        return std::nullopt;
    auto zero = [](uint16_t v) { return uint64_t(v > 0 ? v - 1 : 0); };
    return SelectionRange{zero(sel->start_column), zero(sel->start_row), zero(sel->end_column), zero(sel->end_row)};
}

// Lighter than clear_selection_record: the kind, the line anchor and the fields of a running
// gesture stay as they are, and the change counter is not raised.
void TerminalView::drop_selection()
{
    auto& sel = m_state->selection;
    sel.range.reset();
    sel.state = SelectionState::Ordinary;
    sel.keep_range = false;
    sel.endpoint_anchors.reset();
    m_runtime->clear_selection();
}

// Standing marks a finished selection of more than one cell, so that sync_selection keeps its
// range when the engine stops showing it, for instance after a scroll. During a gesture the state
// stays Ordinary.
void TerminalView::promote_selection_state()
{
    auto& s = *m_state;
    if (s.selection.state == SelectionState::Ordinary && !s.selecting && s.selection.range &&
        !one_cell(*s.selection.range))
        s.selection.state = SelectionState::Standing;
}

// Brings the record in line with the engine and returns true when the engine shows a selection
// that the record could follow. On false the record may still hold a range, so callers must not
// take false to mean that nothing is selected.
bool TerminalView::sync_selection()
{
    auto& sel = m_state->selection;
    const auto grid = selection_grid();
    const auto engine = engine_visible_selection();
    const auto state = sel.state;
    using S = SelectionState;
    if (!engine) {
        // These states may hold a range the engine does not show. A single cell is kept just for
        // DragBackToStart; in the others it is treated like an ordinary selection that has gone.
        const bool kept_state = state == S::BlankDrag || state == S::BlankDragToEnd || state == S::TrailingBlanks ||
                                state == S::DragBackToStart || state == S::Standing;
        if (kept_state && ((!sel.range && state == S::DragBackToStart) ||
                           (sel.range && (state == S::DragBackToStart || !one_cell(*sel.range))))) {
            // Standing falls back to Ordinary below, so from now on this flag is what protects the
            // range on the next call without a visible selection.
            sel.keep_range = true;
            sel.endpoint_anchors.reset();
            if (state == S::Standing)
                sel.state = S::Ordinary;
        } else if (!sel.keep_range) {
            sel.range.reset();
            sel.state = S::Ordinary;
            sel.endpoint_anchors.reset();
        }
        return false;
    }
    auto range = *engine;
    const auto o = ordered(range);
    // The engine's columns are widened again according to what the selection stands for: up to the
    // right edge, from the end of the text, or across whole lines.
    if (state == S::BlankDragToEnd) {
        range = {o.start_column, o.start_line, grid.last_column(), o.end_line};
    } else if (state == S::TrailingBlanks) {
        const auto [ends_early, length] = grid.grid_row_text_len(o.start_line);
        // The row has since been filled to the edge or emptied, so no trailing blanks are left and
        // the selection is dropped on both sides.
        if (!ends_early) {
            sel.range.reset();
            sel.state = S::Ordinary;
            sel.keep_range = false;
            sel.endpoint_anchors.reset();
            m_runtime->clear_selection();
            return false;
        }
        range = {std::min(grid.last_column(), length), o.start_line, grid.last_column(), o.end_line};
    } else if (sel.kind == SelectionKind::Lines) {
        range = {0, o.start_line, grid.last_column(), o.end_line};
    }
    // For blank drags the record's own range has priority over the engine's; just a single cell is
    // replaced.
    if ((state == S::BlankDrag || state == S::BlankDragToEnd) && sel.range) {
        if (one_cell(*sel.range))
            sel.range = range;
    } else {
        sel.range = range;
        if (state != S::BlankDrag && state != S::BlankDragToEnd) {
            sel.keep_range = false;
            if (state == S::Standing)
                sel.state = S::Ordinary;
        }
    }
    // The range can be dereferenced: the branches above either set it or ran because it was set.
    if (sel.kind == SelectionKind::Lines || sel.state == S::TrailingBlanks)
        if (auto anchor = grid.selection_line_anchor(*sel.range, sel.kind, sel.state))
            sel.line_anchor = std::move(anchor);
    if (sel.range)
        sel.endpoint_anchors = grid.grid_selection_span(sel.range, grid.grid_rows_blank_between(sel.range));
    return true;
}

// The opposite direction to sync_selection: pushes the record's range to the engine, then takes
// back what the engine made of it and renews the anchors. A record without a range clears the
// engine's selection.
void TerminalView::apply_selection_to_engine()
{
    auto& s = *m_state;
    auto& sel = s.selection;
    const auto grid = selection_grid();
    if (!sel.range) {
        sel.endpoint_anchors.reset();
        m_runtime->clear_selection();
        return;
    }
    auto r = ordered(*sel.range);
    // Starts from the unordered range, so an ordinary selection reaches the engine in the
    // direction it was dragged.
    SelectionRange engine = *sel.range;
    if (sel.state == SelectionState::TrailingBlanks) {
        const auto [ends_early, length] = grid.grid_row_text_len(r.start_line);
        if (!ends_early) {
            sel.range.reset();
            sel.state = SelectionState::Ordinary;
            sel.keep_range = false;
            sel.endpoint_anchors.reset();
            sel.line_anchor.reset();
            ++s.count;
            m_runtime->clear_selection();
            return;
        }
        engine = {length, r.start_line, grid.last_column(), r.end_line};
    } else if (sel.kind == SelectionKind::Lines) {
        engine = {0, r.start_line, grid.last_column(), r.end_line};
    }
    // Engine points count from one and have 16 bits. Capping first keeps a large value at the
    // limit: 70000 becomes 65535 rather than wrapping to 4465.
    auto point = [](uint64_t v) { return uint16_t(std::min<uint64_t>(v + 1, 65535)); };
    m_runtime->set_selection(engine_kind(sel.kind), point(engine.start_column), point(engine.start_line),
                             point(engine.end_column), point(engine.end_line));
    // For words and lines the engine widens the points it is given, so the record takes the
    // widened range back. This must come before the anchors, which describe the final range.
    if (sel.kind != SelectionKind::Cells)
        if (auto widened = engine_visible_selection())
            sel.range = widened;
    if (sel.kind == SelectionKind::Lines || sel.state == SelectionState::TrailingBlanks)
        if (auto anchor = grid.selection_line_anchor(*sel.range, sel.kind, sel.state))
            sel.line_anchor = std::move(anchor);
    sel.endpoint_anchors = grid.grid_selection_span(sel.range, grid.grid_rows_blank_between(sel.range));
}

// More than one cell is accepted without a look at the text. A single cell needs a reason: text
// under it after a drag, a blank from a double click, or a one-cell word or line. What is left
// over from a plain click is refused.
bool TerminalView::selection_range_usable(const SelectionRange& range)
{
    const auto& s = *m_state;
    if (!one_cell(range))
        return true;
    const auto text = grid_text_between(m_runtime->shared(), {range.start_column, range.start_line},
                                        {range.end_column, range.end_line});
    if (s.drag_started || s.selection.state == SelectionState::DragBackToStart)
        return text && !text->empty();
    if (s.selection.state == SelectionState::BlankRun) {
        if (!text || text->empty())
            return false;
        // If output has since put a character into the cell, it is no longer the run of blanks
        // that was selected.
        const auto chars = chars_vec(*text);
        return std::all_of(chars.begin(), chars.end(), [](char32_t c) { return is_white_space(c); });
    }
    if (s.selection.kind == SelectionKind::Cells)
        return false;
    const auto engine_text = m_runtime->selection_text();
    return engine_text && !engine_text->empty();
}

// Works out the range without changing the record. The state decides whether the record or the
// engine is asked first, and a candidate that fails selection_range_usable counts as no selection.
std::optional<SelectionRange> TerminalView::current_selection_range()
{
    const auto& sel = m_state->selection;
    const auto grid = selection_grid();
    using S = SelectionState;
    std::optional<SelectionRange> candidate;
    switch (sel.state) {
    case S::BlankDrag:
    // Here the record comes first and the engine is the fallback.
    case S::DragBackToStart: candidate = sel.range ? sel.range : engine_visible_selection(); break;
    case S::BlankDragToEnd:
        if (sel.range) {
            const auto o = ordered(*sel.range);
            candidate = SelectionRange{o.start_column, o.start_line, grid.last_column(), o.end_line};
        } else {
            candidate = engine_visible_selection();
        }
        break;
    case S::TrailingBlanks:
        if (sel.range) {
            const auto o = ordered(*sel.range);
            const auto [ends_early, length] = grid.grid_row_text_len(o.start_line);
            if (ends_early)
                candidate = SelectionRange{std::min(grid.last_column(), length), o.start_line, grid.last_column(),
                                           o.end_line};
        }
        break;
    case S::Ordinary:
    case S::BlankRun:
    case S::Standing:
        // Here the engine comes first, and the record fills in while the engine shows nothing,
        // such as after scrolling away. Whole lines are built from the record's rows alone.
        if (sel.kind != SelectionKind::Lines) {
            candidate = engine_visible_selection();
            if (!candidate)
                candidate = sel.range;
        } else if (sel.range) {
            const auto o = ordered(*sel.range);
            candidate = SelectionRange{0, o.start_line, grid.last_column(), o.end_line};
        }
        break;
    }
    if (candidate && selection_range_usable(*candidate))
        return candidate;
    return std::nullopt;
}

// Also begins the gesture by setting selecting. The engine is not touched, so
// apply_selection_to_engine has to follow. Returns false when the same range is already being
// selected.
bool TerminalView::set_selection_range(std::optional<SelectionRange> range)
{
    auto& s = *m_state;
    if (range == s.selection.range && s.selecting)
        return false;
    s.selecting = true;
    s.selection.range = range;
    ++s.count;
    return true;
}

// Hands the engine a single cell with the kind for lines; sync_selection then spreads it over the
// full width. For that the kind must be in the record before the sync. A line below the grid is
// refused before anything changes.
bool TerminalView::select_line(uint64_t line)
{
    auto& s = *m_state;
    if (line >= m_size.rows)
        return false;
    s.selection.keep_range = false;
    s.selection.kind = SelectionKind::Lines;
    s.selection.state = SelectionState::Ordinary;
    const auto row = uint16_t(std::min<uint64_t>(line + 1, 65535));
    m_runtime->set_selection(engine_kind(SelectionKind::Lines), 1, row, 1, row);
    sync_selection();
    promote_selection_state();
    ++s.count;
    return true;
}

// On text the engine finds the word. On a blank cell the view selects the run of blanks around it
// instead, or the whole line if the row is blank.
bool TerminalView::select_word(uint64_t column, uint64_t line)
{
    auto& s = *m_state;
    auto& sel = s.selection;
    const auto grid = selection_grid();
    sel.kind = SelectionKind::Words;
    sel.keep_range = false;
    sel.state = SelectionState::Ordinary;
    const uint64_t width = grid.columns;
    const auto chars = grid_row_chars_or_blank(m_runtime->shared(), line, width);
    if (column < chars.size() && chars[column] != SPACER_MARK && is_white_space(chars[column])) {
        auto blank = [&](uint64_t c) { return chars[c] != SPACER_MARK && is_white_space(chars[c]); };
        // Grows in both directions while the neighbours are blank. In "ab   cd", a double click on
        // column 3 gives columns 2 to 4.
        uint64_t i = column, j = column;
        while (i > 0 && blank(i - 1))
            --i;
        while (j + 1 < chars.size() && blank(j + 1))
            ++j;
        const SelectionRange run{i, line, j, line};
        if (i == 0 && j == width - 1 && grid.grid_rows_blank_between(run))
            return select_line(line);
        sel.kind = SelectionKind::Cells;
        sel.state = SelectionState::BlankRun;
        if (j == width - 1) {
            // Blanks that reach from the end of the text to the edge follow that text later on, so
            // they get a state of their own. In 80 columns, a click at column 40 after 7
            // characters gives 7 to 79, and 7 is also the text's length. Other runs keep their
            // fixed cells.
            const auto [ends_early, length] = grid.grid_row_text_len(line);
            if (ends_early && length == i)
                sel.state = SelectionState::TrailingBlanks;
        }
        bool stored = false;
        // Selecting the same run again leaves the counter alone and returns false, but the engine
        // is still given the range below.
        if (sel.range != run || s.selecting) {
            sel.range = run;
            s.selecting = false;
            ++s.count;
            stored = true;
        }
        apply_selection_to_engine();
        return stored;
    }
    const auto c = uint16_t(std::min<uint64_t>(column + 1, 65535));
    const auto r = uint16_t(std::min<uint64_t>(line + 1, 65535));
    // Start and end are the same cell; the engine widens it to the word and sync_selection reads
    // the result back.
    m_runtime->set_selection(engine_kind(SelectionKind::Words), c, r, c, r);
    sync_selection();
    promote_selection_state();
    ++s.count;
    return true;
}

// Resets the whole record, its anchors included, and ends a running gesture. If nothing was set it
// returns false without calling the engine, so callers can skip the repaint.
bool TerminalView::clear_selection_record()
{
    auto& s = *m_state;
    auto& sel = s.selection;
    const bool set = sel.range || sel.keep_range || s.selecting || sel.endpoint_anchors || sel.line_anchor ||
                     sel.state != SelectionState::Ordinary || sel.kind != SelectionKind::Cells;
    if (!set)
        return false;
    sel = SelectionRecord{};
    s.press_position.reset();
    s.drag_anchor.reset();
    s.selecting = false;
    s.drag_started = false;
    s.press_in_selection = false;
    ++s.count;
    m_runtime->clear_selection();
    return true;
}

// Returns whether the hovered link changed, not whether the selection did.
bool TerminalView::refresh_after_scroll()
{
    auto& s = *m_state;
    auto& sel = s.selection;
    const auto grid = selection_grid();
    const bool visible = sync_selection();
    if (!visible && sel.line_anchor) {
        // If the row is not on the visible grid the range becomes empty, but the line anchor
        // stays, so the next scroll can look for it again.
        sel.range = grid.relocate_selection(*sel.line_anchor);
        if (sel.range)
            apply_selection_to_engine();
    }
    // The same selection now lies on another line, so the anchor takes the new position as the
    // starting point for the next search.
    if (sel.range)
        if (auto anchor = grid.selection_line_anchor(*sel.range, sel.kind, sel.state))
            sel.line_anchor = std::move(anchor);
    ++s.count;
    return refresh_hover();
}

// Forgets the pointer's position as well; otherwise refresh_hover would bring the link back.
// Returns true even if just a position was stored.
bool TerminalView::clear_hovered_link()
{
    auto& s = *m_state;
    if (!s.hovered_link && !s.last_pointer_position)
        return false;
    s.hovered_link.reset();
    s.last_pointer_position.reset();
    return true;
}

// The grid changed size: the selection is found again from its anchors, or dropped when its rows are gone.
void TerminalView::resize_keeping_selection(TerminalSize size)
{
    auto& s = *m_state;
    auto& sel = s.selection;
    using S = SelectionState;
    // 1. Copies taken against the old grid.
    const auto old_grid = selection_grid();
    const auto old_range = sel.range;
    const auto old_state = sel.state;
    auto line_anchor = sel.line_anchor;
    // Missing anchors have to be made before the resize, as the old range no longer fits the rows
    // once they have reflowed.
    if (!line_anchor && old_range)
        line_anchor = old_grid.selection_line_anchor(*old_range, sel.kind, old_state);
    const bool blank = old_grid.grid_rows_blank_between(old_range);
    auto endpoints = sel.endpoint_anchors;
    if (!endpoints && old_range)
        endpoints = old_grid.grid_selection_span(old_range, blank);
    // 2. The resize.
    const auto cursor_before = m_runtime->cursor_state();
    m_runtime->resize(size);
    const auto cursor_after = m_runtime->cursor_state();
    // Must be set before selection_grid is called again, which reads its sizes from here.
    m_size = size;
    hide_completion_list();
    const auto grid = selection_grid();
    const uint64_t rows = std::max<uint64_t>(grid.rows, 1);
    // Leaves both kinds of anchors alone; steps 8 and 9 settle those by whether a range is left.
    auto drop = [&] {
        sel.range.reset();
        sel.state = S::Ordinary;
        sel.keep_range = false;
        m_runtime->clear_selection();
    };
    // 3. Rows that left the screen take blank-area selections with them.
    const bool lines_gone = sel.kind == SelectionKind::Lines && line_anchor && !line_anchor->not_lines &&
                            line_anchor->text.empty() && line_anchor->line >= rows;
    const bool blank_gone = old_range && ordered(*old_range).end_line >= rows &&
                            (((old_state == S::BlankDrag || old_state == S::BlankDragToEnd) && blank) ||
                             (old_state == S::DragBackToStart && one_cell(*old_range)));
    if (lines_gone || blank_gone) {
        drop();
    } else if (old_range && (sel.kind == SelectionKind::Lines || old_state == S::TrailingBlanks)) {
        // 4, 5. Whole lines and trailing blanks follow their first row's text.
        std::optional<SelectionRange> found = line_anchor ? grid.relocate_selection(*line_anchor) : std::nullopt;
        if (!found)
            found = engine_visible_selection();
        if (!found) {
            drop();
        } else {
            const auto o = ordered(*found);
            if (sel.kind == SelectionKind::Lines) {
                sel.range = SelectionRange{0, o.start_line, grid.last_column(), o.end_line};
                apply_selection_to_engine();
            } else if (const auto [ends_early, length] = grid.grid_row_text_len(o.start_line); ends_early) {
                sel.range = SelectionRange{std::min(length, grid.last_column()), o.start_line, grid.last_column(),
                                           o.end_line};
                apply_selection_to_engine();
            } else {
                drop();
            }
        }
    } else if (endpoints) {
        // 6. Each endpoint by its row's text.
        auto column_of = [&](const EndpointAnchor& a) {
            // An endpoint that stood for the right edge moves to the new edge, and a column the
            // grid no longer has is pulled in to it.
            return a.trailing || a.column > grid.last_column() ? grid.last_column() : a.column;
        };
        const auto start_row = grid.find_row_by_text(endpoints->start.line, endpoints->start.row_text);
        const auto end_row = grid.find_row_by_text(endpoints->end.line, endpoints->end.row_text);
        // Whether the start is the upper end; the search below needs it to tell on which side a
        // lost endpoint lay.
        const bool start_first = ordered(*old_range) == *old_range;
        std::optional<SelectionRange> found;
        const SelectionRange grid_end{grid.last_column(), rows - 1, grid.last_column(), rows - 1};
        if (start_row && end_row) {
            found = SelectionRange{column_of(endpoints->start), *start_row, column_of(endpoints->end), *end_row};
        } else if (start_row || end_row) {
            const bool found_is_start = start_row.has_value();
            const uint64_t line = found_is_start ? *start_row : *end_row;
            const uint64_t column = column_of(found_is_start ? endpoints->start : endpoints->end);
            const bool found_earlier = found_is_start == start_first;
            const uint64_t other_column = found_earlier ? grid.last_column() : 0;
            const uint64_t other_line = found_earlier ? grid_end.end_line : 0;
            found = found_is_start ? SelectionRange{column, line, other_column, other_line}
                                   : SelectionRange{other_column, other_line, column, line};
        } else {
            found = engine_visible_selection();
        }
        if (!found) {
            drop();
        } else {
            sel.range = found;
            sel.state = S::Ordinary;
            sel.keep_range = false;
            apply_selection_to_engine();
        }
    } else {
        // 7. Blank-area selections move with the cursor's row.
        const bool visible = sync_selection();
        const bool follows = old_state == S::BlankDrag || old_state == S::BlankDragToEnd ||
                             old_state == S::DragBackToStart || old_state == S::Standing;
        if (!visible && follows) {
            std::optional<SelectionRange> moved;
            if (old_range) {
                const int64_t shift = int64_t(cursor_after ? cursor_after->line : 0) -
                                      int64_t(cursor_before ? cursor_before->line : 0);
                const auto o = ordered(*old_range);
                const bool gone = o.start_line >= rows &&
                                  (((old_state == S::BlankDrag || old_state == S::BlankDragToEnd) &&
                                    grid.grid_rows_blank_between(old_range)) ||
                                   (old_state == S::DragBackToStart && one_cell(*old_range)));
                if (!gone) {
                    auto line = [&](uint64_t l) {
                        return uint64_t(std::clamp<int64_t>(int64_t(l) + shift, 0, int64_t(rows) - 1));
                    };
                    SelectionRange r{std::min(old_range->start_column, grid.last_column()),
                                     line(old_range->start_line), std::min(old_range->end_column, grid.last_column()),
                                     line(old_range->end_line)};
                    if (old_state == S::BlankDragToEnd) {
                        r = ordered(r);
                        r.end_column = grid.last_column();
                    }
                    moved = r;
                }
            }
            sel.range = moved;
            // sync_selection may have turned Standing into Ordinary just before, so the earlier
            // state is put back along with the moved range.
            sel.state = old_state;
            sel.keep_range = moved.has_value();
        } else if (sel.state == S::Ordinary && sel.range) {
            sel.state = S::Standing;
        }
    }
    // 8. The line anchor.
    if (sel.range && (sel.kind == SelectionKind::Lines || sel.state == S::TrailingBlanks)) {
        if (auto anchor = grid.selection_line_anchor(*sel.range, sel.kind, sel.state))
            sel.line_anchor = std::move(anchor);
        else
            sel.line_anchor = line_anchor;
    } else if (sel.range) {
        sel.line_anchor = line_anchor;
    } else {
        // Without a range the anchor is still kept, so refresh_after_scroll can find the rows
        // again; it goes when blank whole lines have left the grid.
        sel.line_anchor = lines_gone ? std::nullopt : line_anchor;
    }
    // 9. The endpoint anchors.
    if (!endpoints && sel.range)
        endpoints = grid.grid_selection_span(sel.range, grid.grid_rows_blank_between(sel.range));
    // Anchors from before the resize replace those apply_selection_to_engine has just stored. A
    // column 100 cut to 79 by a narrower grid can thus return to 100 when the grid widens, unless
    // a sync has renewed the anchors in between.
    sel.endpoint_anchors = sel.range ? endpoints : std::nullopt;
    // 10.
    if (old_range || sel.range)
        ++s.count;
}

} // namespace vh::term_ui
