// The terminal view's pointer: presses, motion, releases and the wheel become mouse reports for a program that
// asked for them, selections (with the 3 px drag threshold and auto-scroll past the grid's edges), click-to-move,
// link opening and history scrolling.
#include <cmath>

#include "terminal_ui/links/links.h"
#include "terminal_ui/view/view_state.h"
#include "ui/platform.h"
#include "ui/window.h"

namespace vh::term_ui {

namespace {

// Squared distance the pointer moves from the press before a press becomes a drag (3 px).
constexpr float drag_threshold_squared = 9.f;
// Wheel reports per event: a fast touchpad flick cannot flood the program's input.
constexpr int64_t max_wheel_reports = 10;
// The line height used for pixel deltas before the first layout.
constexpr float fallback_line_height = 18.f;

// Codes for left, middle and right are 0, 1 and 2; another button has none. Callers choose what
// that means: on_mouse_move reports the motion as if no button were held, and on_mouse_up sends
// nothing.
std::optional<uint8_t> report_button(ui::MouseButton button)
{
    switch (button) {
    case ui::MouseButton::Left: return 0;
    case ui::MouseButton::Middle: return 1;
    case ui::MouseButton::Right: return 2;
    default: return std::nullopt;
    }
}

// Asked afresh for each event rather than remembered from the press, so the choice between
// reporting and selecting follows the program's current mode and the Shift state of that very
// event.
bool reporting(RuntimeShared& shared, const ui::Modifiers& m)
{
    // Shift keeps the pointer for selecting, as in other terminals.
    return read_mouse_mode_flags(shared).reporting_active && !m.shift;
}

} // namespace

// The column and row count from zero, while the engine's points count from one, hence the + 1
// wherever a cell is handed to engine_point. Off the grid there is no cell, and callers must
// handle that.
std::optional<std::pair<uint64_t, uint64_t>> TerminalView::grid_cell(ui::Point p) const
{
    const auto& s = *m_state;
    GridGeometry geo{s.grid_origin.x, s.grid_origin.y, s.cell_width, s.line_height, m_size.columns, m_size.rows};
    auto cell = pointer_cell(p.x, p.y, geo);
    if (!cell)
        return std::nullopt;
    return std::pair<uint64_t, uint64_t>{cell->first, cell->second};
}

// Returns true only when the link differs from the stored one, so callers repaint just then.
// Without a point, or with a point off the grid, the result is no link, which drops one that was
// showing.
bool TerminalView::update_hover_link(std::optional<ui::Point> p)
{
    auto& s = *m_state;
    std::optional<HoveredLink> link;
    if (p)
        if (auto cell = grid_cell(*p)) {
            // The directory the shell last reported (OSC 7), as completion takes it; until then the back end's
            // (for a local shell, the folder of the job in the terminal's foreground).
            const auto dir = s.working_directory ? s.working_directory : m_runtime->backend().working_directory();
            // The string view points into the local dir, so dir has to stay alive until the call
            // returns.
            link = link_at_point(m_runtime->shared(), dir ? std::optional<std::string_view>(*dir) : std::nullopt,
                                 cell->first, int64_t(cell->second));
        }
    // Stored before the early return: refresh_hover tests this position again when the text under
    // a resting pointer has changed, even if the link has not.
    s.last_pointer_position = p;
    if (link == s.hovered_link)
        return false;
    s.hovered_link = std::move(link);
    return true;
}

bool TerminalView::refresh_hover() { return update_hover_link(m_state->last_pointer_position); }

// Takes a zero-based cell. Returns false when the encoder yields no bytes for the current mode
// flags; nothing is written then and the blink is left as it was.
bool TerminalView::send_mouse_report(MouseReportKind kind, uint8_t button, uint64_t column, uint64_t row,
                                     const ui::Modifiers& m)
{
    const auto bytes = encode_mouse_report(read_mouse_mode_flags(m_runtime->shared()), kind, button,
                                           uint32_t(column), uint32_t(row), {m.shift, m.alt, m.control});
    if (!bytes)
        return false;
    m_runtime->write(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    reset_blink();
    return true;
}

// The order of the tests decides who gets the press: first Ctrl+click on a link, then a program
// that takes reports, then the context menu, and last the selection. A Ctrl+click on a link
// therefore opens it even while the program is taking the mouse.
void TerminalView::on_mouse_down(ui::MouseButton button, const ui::MouseDownEvent& e, ui::Window& w, ui::App& app)
{
    auto& s = *m_state;
    s.modifier_alone.reset(); // a modifier held for a click (Ctrl+click, Shift+drag) is not one pressed alone
    s.release_followed = false;
    m_focus.focus(w);
    const auto cell = grid_cell(e.position);
    // Ctrl-click opens the link, but only what the allow-list accepts for this tab.
    if (button == ui::MouseButton::Left && e.modifiers.control && cell) {
        // Looks up the link at the press itself, as the stored one may belong to an earlier
        // pointer position or to text that has since changed.
        update_hover_link(e.position);
        if (const auto& link = s.hovered_link) {
            // A refused target still uses up the press: the return below runs either way, so no
            // selection starts and no report is sent.
            if (auto target = link_open_target(link->target, m_runtime->backend().is_remote()))
                app.platform().open_url(*target);
            w.refresh();
            return;
        }
    }
    if (reporting(m_runtime->shared(), e.modifiers)) {
        const bool cleared = clear_hovered_link();
        s.last_reported_button = *report_button(button);
        // A press off the grid has no cell to report, yet it still ends here and does not start a
        // selection.
        if (cell)
            send_mouse_report(MouseReportKind::Press, s.last_reported_button, cell->first, cell->second, e.modifiers);
        if (cleared)
            w.refresh();
        return;
    }
    // Reached only when the press is not reported, so Shift with the right button opens the menu
    // even over a program that takes the mouse.
    if (button == ui::MouseButton::Right) {
        open_context_menu(e.position, w, app);
        w.stop_propagation();
        return;
    }
    if (button != ui::MouseButton::Left)
        return;
    if (!cell) {
        if (clear_selection_record())
            w.refresh();
        return;
    }
    const auto [column, row] = *cell;
    s.press_position = e.position;
    s.drag_started = false;
    s.press_in_selection = false;
    // Taken at the press, before a drag can scroll the display under the pointer; on_mouse_move
    // pairs it with the pointer's current point. Cell (0, 0) becomes engine point (1, 1).
    s.drag_anchor = m_runtime->engine_point(uint16_t(column + 1), uint16_t(row + 1));
    // A single press inside the selection changes nothing yet: a release without a drag keeps the
    // selection, a drag starts a new one. Double and triple clicks skip this, so they select
    // afresh even inside a selection.
    if (e.click_count <= 1) {
        if (auto range = current_selection_range()) {
            const auto first = std::min(std::pair(range->start_line, range->start_column),
                                        std::pair(range->end_line, range->end_column));
            const auto last = std::max(std::pair(range->start_line, range->start_column),
                                       std::pair(range->end_line, range->end_column));
            const auto here = std::pair(row, column);
            if (first <= here && here <= last) {
                s.press_in_selection = true;
                // Without this flag on_mouse_move would take its hover branch and never measure
                // the drag.
                s.selecting = true;
                if (clear_hovered_link())
                    w.refresh();
                return;
            }
        }
    }
    // Remembered for the rest of the gesture: a drag extends by this unit, and the release treats
    // whole lines apart from words and cells.
    s.click_kind = e.click_count == 2   ? SelectionKind::Words
                   : e.click_count == 3 ? SelectionKind::Lines
                                        : SelectionKind::Cells;
    // A state left from the previous selection would reshape the new one. TrailingBlanks, for
    // instance, makes apply_selection_to_engine replace the start with the end of the row's text.
    s.selection.state = SelectionState::Ordinary;
    s.selection.keep_range = false;
    s.selection.line_anchor.reset();
    clear_hovered_link();
    if (e.click_count >= 3) {
        select_line(row);
    } else if (e.click_count == 2) {
        select_word(column, row);
    } else {
        s.selection.kind = SelectionKind::Cells;
        // This also sets selecting. If the pointer is released without a drag, the one-cell range
        // does not survive: selection_range_usable refuses a single cell of kind Cells.
        set_selection_range(SelectionRange{column, row, column, row});
    }
    apply_selection_to_engine();
    w.refresh();
}

void TerminalView::on_mouse_move(ui::Point p, std::optional<ui::MouseButton> pressed, const ui::Modifiers& m,
                                 ui::Window& w)
{
    auto& s = *m_state;
    if (reporting(m_runtime->shared(), m)) {
        const bool cleared = clear_hovered_link();
        if (auto cell = grid_cell(p)) {
            // Motion with a button that has no code goes out as Move with button 0, not as Drag.
            const auto button = pressed ? report_button(*pressed) : std::nullopt;
            send_mouse_report(button ? MouseReportKind::Drag : MouseReportKind::Move, button.value_or(0), cell->first,
                              cell->second, m);
        }
        if (cleared)
            w.refresh();
        return;
    }
    if (!s.selecting) {
        if (update_hover_link(p))
            w.refresh();
        return;
    }
    bool changed = false;
    if (!s.drag_started && s.press_position) {
        const float dx = p.x - s.press_position->x, dy = p.y - s.press_position->y;
        // Measured from the press and compared in squares, so no root is needed: 2 px right and 2
        // px down give 8, still a click, while 3 px along one axis give 9, a drag. Once set,
        // drag_started holds even if the pointer comes back.
        if (dx * dx + dy * dy >= drag_threshold_squared) {
            s.drag_started = true;
            ++s.count;
            changed = true;
            if (s.press_in_selection) {
                // Dragging from inside a selection starts a new one.
                s.press_in_selection = false;
                s.click_kind = SelectionKind::Cells;
                s.selection.state = SelectionState::Ordinary;
                s.selection.keep_range = false;
                s.selection.line_anchor.reset();
            }
        }
    }
    if (!s.drag_started || m_size.rows == 0) {
        if (changed)
            w.refresh();
        return;
    }
    // The grid's extent uses the real line height; the divisions for scrolling use one of at least
    // 1 px, so they cannot divide by zero.
    const float h = s.line_height, line = std::max(h, 1.f);
    const float grid_height = h * float(m_size.rows), grid_width = s.cell_width * float(m_size.columns);
    const float y = p.y - s.grid_origin.y;
    // Scrolls one line per line height begun beyond the edge: with 18 px lines, 20 px above the
    // grid gives 2 lines towards the history. The minimum of 1 matters at exactly the bottom edge,
    // where the distance is 0.
    if (y < 0)
        changed |= m_runtime->scroll_display(std::max<int64_t>(int64_t(std::ceil(-y / line)), 1));
    else if (y >= grid_height)
        changed |= m_runtime->scroll_display(-std::max<int64_t>(int64_t(std::ceil((y - grid_height) / line)), 1));
    // A positive width and height rule out division by zero below, and also zero columns, for
    // which columns - 1 would wrap around.
    if (s.drag_anchor && grid_width > 0 && grid_height > 0) {
        // The pointer clamped into the grid, its cell counted from the grid's origin: past the right or bottom edge
        // it is the last column or row. (Taking a float's epsilon off the grid's width, as a clamp would, leaves a
        // grid some hundred pixels wide unchanged, and its edge is the column after the last.)
        const float x = std::clamp(p.x - s.grid_origin.x, 0.f, grid_width);
        const float clamped_y = std::clamp(y, 0.f, grid_height);
        // With 80 columns of 8 px, an offset of 700 px is clamped to 640, which divides to 80 and
        // is capped at 79.
        const uint64_t column = std::min(uint64_t(x / s.cell_width), uint64_t(m_size.columns - 1));
        const uint64_t row = std::min(uint64_t(clamped_y / h), uint64_t(m_size.rows - 1));
        const auto point = m_runtime->engine_point(uint16_t(column + 1), uint16_t(row + 1));
        // The same numbers as engine_kind in view_selection.cpp; the two must stay in step.
        const uint32_t kind = s.click_kind == SelectionKind::Words   ? 2
                              : s.click_kind == SelectionKind::Lines ? 3
                                                                     : 0;
        // The engine works out the selection between the two points, and sync_selection then
        // copies the result into the record. The order matters, as the comparison below looks at
        // the copied range.
        m_runtime->set_selection_points(kind, *s.drag_anchor, point);
        const auto before = s.selection.range;
        sync_selection();
        if (before != s.selection.range) {
            ++s.count;
        }
        changed = true;
    }
    if (changed)
        w.refresh();
}

void TerminalView::on_mouse_up(ui::MouseButton button, ui::Point p, const ui::Modifiers& m, ui::Window& w)
{
    auto& s = *m_state;
    if (reporting(m_runtime->shared(), m)) {
        // A value outside the codes of report_button, set even when the release falls off the grid
        // and no report goes out.
        s.last_reported_button = 0xFF;
        const auto code = report_button(button);
        if (auto cell = grid_cell(p); cell && code)
            send_mouse_report(MouseReportKind::Release, *code, cell->first, cell->second, m);
        return;
    }
    if (button != ui::MouseButton::Left)
        return;
    const bool was_in_selection = s.press_in_selection;
    s.press_in_selection = false;
    if (was_in_selection && !s.drag_started) {
        // A click on a selection keeps it.
        s.selecting = false;
        s.press_position.reset();
        s.drag_anchor.reset();
        return;
    }
    if (!s.selecting)
        return;
    const auto cell = grid_cell(p);
    // handle_click_move stands last so that it runs only for a plain single click that did not
    // become a drag; otherwise ending a selection could move the shell's cursor.
    if (!s.drag_started && s.click_kind == SelectionKind::Cells && cell && !m.control && !m.alt && !m.shift &&
        !m.platform && handle_click_move(cell->first, cell->second)) {
        // A plain click in the typed command moves the shell's cursor there.
        clear_selection_record();
        hide_completion_list();
        update_hover_link(p);
        s.drag_started = false;
        s.press_position.reset();
        s.drag_anchor.reset();
        w.refresh();
        return;
    }
    sync_selection();
    auto& sel = s.selection;
    if (sel.range) {
        if (s.selecting)
            ++s.count;
        // Has to be cleared before promote_selection_state below, which does nothing while a
        // gesture is running.
        s.selecting = false;
        const auto grid = selection_grid();
        if (selection_range_usable(*sel.range)) {
            bool cleared = false;
            if (s.click_kind == SelectionKind::Lines) {
                const auto first = std::min(sel.range->start_line, sel.range->end_line);
                const auto last = std::max(sel.range->start_line, sel.range->end_line);
                // Whole lines are stored from top to bottom and from the first to the last column,
                // whichever way the drag went.
                sel.range = SelectionRange{0, first, grid.last_column(), last};
            } else if (sel.state == SelectionState::TrailingBlanks) {
                // There is no tail when the first row is blank or filled to the last column; the
                // record is then dropped.
                if (auto tail = grid.selection_tail_span(*sel.range))
                    sel.range = tail;
                else
                    cleared = clear_selection_record();
            }
            if (!cleared && sel.range) {
                const bool one = sel.range->start_column == sel.range->end_column &&
                                 sel.range->start_line == sel.range->end_line;
                // A drag that ended on the cell where it began is marked, so that
                // selection_range_usable accepts its single cell if it holds text. Blank ranges
                // are split by whether they touch the last column, as those are stretched to the
                // edge again later.
                if (s.drag_started && one)
                    sel.state = SelectionState::DragBackToStart;
                else if (grid.grid_rows_blank_between(sel.range))
                    sel.state = std::max(sel.range->start_column, sel.range->end_column) == grid.last_column()
                                    ? SelectionState::BlankDragToEnd
                                    : SelectionState::BlankDrag;
                // For these two states the range in the record must outlive a sync in which the
                // engine shows no selection.
                sel.keep_range =
                    sel.state == SelectionState::BlankDrag || sel.state == SelectionState::DragBackToStart;
                if (auto anchor = grid.selection_line_anchor(*sel.range, sel.kind, sel.state))
                    sel.line_anchor = std::move(anchor);
                promote_selection_state();
            }
        } else {
            clear_selection_record();
        }
    } else {
        if (s.selecting)
            ++s.count;
        s.selecting = false;
    }
    s.drag_started = false;
    s.press_position.reset();
    s.drag_anchor.reset();
    // Hovering was not followed during the gesture, so the link under the pointer is looked up
    // again now.
    update_hover_link(p);
    w.refresh();
}

void TerminalView::on_scroll_wheel(const ui::ScrollWheelEvent& e, ui::Window& w)
{
    auto& s = *m_state;
    s.modifier_alone.reset();
    int64_t count = 0;
    if (e.delta.kind == ui::ScrollDelta::Kind::Lines) {
        count = int64_t(std::trunc(e.delta.delta.y));
    } else {
        const float line = m_size.rows > 0 && s.bounds ? std::max(s.line_height, 1.f) : fallback_line_height;
        // Pixel deltas add up until they make whole lines. With 20 px lines, two deltas of 15 give
        // 0 lines and then 1, leaving 10 for the next event. Truncation towards zero does the same
        // for negative deltas.
        s.wheel_remainder += e.delta.delta.y;
        count = int64_t(std::trunc(s.wheel_remainder / line));
        s.wheel_remainder -= float(count) * line;
    }
    // A positive count scrolls up, towards the history.
    if (count == 0)
        return;
    // The return sits inside the test for a cell, so turning the wheel off the grid scrolls the
    // history even while the program takes reports.
    if (reporting(m_runtime->shared(), e.modifiers)) {
        if (auto cell = grid_cell(e.position)) {
            const bool cleared = clear_hovered_link();
            const auto kind = count > 0 ? MouseReportKind::WheelUp : MouseReportKind::WheelDown;
            for (int64_t i = 0; i < std::min(std::abs(count), max_wheel_reports); ++i)
                send_mouse_report(kind, 0, cell->first, cell->second, e.modifiers);
            if (cleared)
                w.refresh();
            return;
        }
    }
    // At the end of the history nothing moves, and the search for the selection and the repaint
    // are skipped.
    if (m_runtime->scroll_display(count)) {
        refresh_after_scroll();
        w.refresh();
    }
}

} // namespace vh::term_ui
