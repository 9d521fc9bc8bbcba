// Resizing the Terminal: the main screen's lines are rewrapped to the new width (reflow), the
// alternate screen is cut or padded.
#include <algorithm>

#include "term_engine/terminal.h"

namespace vh::term {

namespace {

struct ReflowOut {
    std::vector<Row> rows;
    size_t cursor_row = 0;   // index into rows
    size_t cursor_column = 0;
    size_t screen_top = 0;   // index of the row holding the old screen's first cell
};

// Rewraps all rows (oldest first) from their width to `columns`.
ReflowOut rewrap(std::vector<Row> in, size_t old_columns, size_t columns, size_t cursor_row, size_t cursor_column,
                 size_t screen_top)
{
    ReflowOut out;
    out.rows.reserve(in.size());
    const Cell blank{};
    std::vector<Cell> cells;
    std::vector<std::pair<size_t, std::u32string>> zero_width; // offset in the logical line -> marks

    size_t i = 0;
    while (i < in.size()) {
        // Gather one logical line: rows joined while they wrap.
        size_t j = i;
        while (j + 1 < in.size() && in[j].wraps())
            ++j;
        cells.clear();
        zero_width.clear();
        std::optional<size_t> cursor_offset, top_offset;
        for (size_t k = i; k <= j; ++k) {
            const Row& row = in[k];
            size_t len = k < j ? old_columns : row.occupied();
            if (k < j && row[old_columns - 1].has(CellFlags::LeadingWideCharSpacer))
                --len; // the placeholder before a wide character that moved to the next row
            if (k == cursor_row) {
                len = std::max(len, std::min(cursor_column, old_columns)); // keep the cursor's own cell reachable
                cursor_offset = cells.size() + cursor_column;
            }
            if (k == screen_top)
                top_offset = cells.size();
            for (size_t c = 0; c < len && c < row.size(); ++c) {
                Cell cell = row[c];
                cell.flags &= ~(CellFlags::Wrapline | CellFlags::LeadingWideCharSpacer);
                if (cell.has(CellFlags::HasZeroWidth))
                    zero_width.emplace_back(cells.size(), std::u32string(row.zero_width(c)));
                cells.push_back(cell);
            }
        }
        // Lay the logical line out again.
        const size_t first_out = out.rows.size();
        std::vector<size_t> starts; // logical offset of each new row's first cell
        size_t pos = 0;
        do {
            starts.push_back(pos);
            Row row(columns, blank);
            size_t c = 0;
            while (c < columns && pos < cells.size()) {
                const Cell& cell = cells[pos];
                if (cell.has(CellFlags::WideChar)) {
                    if (columns < 2) {
                        // No room for it at all: a one-column screen shows a blank.
                        pos += 2;
                        continue;
                    }
                    if (c + 1 >= columns) {
                        row[c] = blank;
                        row[c].flags |= CellFlags::LeadingWideCharSpacer;
                        ++c;
                        break;
                    }
                }
                row[c++] = cell;
                ++pos;
            }
            const bool more = pos < cells.size();
            if (more)
                row.set_wraps(true);
            out.rows.push_back(std::move(row));
            if (!more)
                break;
        } while (true);
        auto place = [&](size_t offset) -> std::pair<size_t, size_t> {
            size_t r = size_t(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
            return {first_out + r, std::min(offset - starts[r], columns - 1)};
        };
        for (auto& [offset, marks] : zero_width) {
            if (offset >= cells.size())
                continue;
            auto [r, c] = place(offset);
            // A cell pushed behind a leading spacer sits one further on; find it by its offset.
            for (char32_t m : marks)
                out.rows[r].push_zero_width(c, m);
        }
        if (cursor_offset) {
            auto [r, c] = place(*cursor_offset);
            out.cursor_row = r;
            out.cursor_column = c;
        }
        if (top_offset)
            out.screen_top = place(*top_offset).first;
        i = j + 1;
    }
    return out;
}

} // namespace

void Terminal::resize(Size size)
{
    const size_t cols = std::max<size_t>(size.columns, 1);
    const size_t rows = std::max<size_t>(size.screen_lines, 1);
    size.columns = cols;
    size.screen_lines = rows;
    const bool same = cols == columns() && rows == screen_lines();
    m_size = size;
    if (same)
        return;

    // The main screen's cursor: the live one, or the one saved when the alternate screen was entered.
    const bool alt = is_alt_screen();
    Point main_cursor = alt ? (m_saved_main ? m_saved_main->point : Point{}) : m_cursor.point;
    main_cursor.line = std::clamp<int32_t>(main_cursor.line, 0, int32_t(m_main.screen_lines()) - 1);

    // Main screen.
    {
        const size_t old_cols = m_main.columns();
        const size_t old_screen = m_main.screen_lines();
        std::vector<Row> in = m_main.take_rows();
        const size_t hist = in.size() - old_screen;
        size_t last_content = 0;
        bool any_content = false;
        for (size_t l = old_screen; l-- > 0;)
            if (!in[hist + l].is_blank()) {
                last_content = l;
                any_content = true;
                break;
            }
        const size_t used = std::max<size_t>(size_t(main_cursor.line), any_content ? last_content : 0);
        const size_t old_trailing = old_screen - 1 - used;

        ReflowOut r;
        if (cols != old_cols) {
            r = rewrap(std::move(in), old_cols, cols, hist + size_t(main_cursor.line), main_cursor.column, hist);
        } else {
            r.rows = std::move(in);
            r.cursor_row = hist + size_t(main_cursor.line);
            r.cursor_column = main_cursor.column;
            r.screen_top = hist;
        }

        size_t need_end = r.cursor_row + 1;
        for (size_t k = r.rows.size(); k-- > std::max(r.screen_top, need_end);)
            if (!r.rows[k].is_blank()) {
                need_end = k + 1;
                break;
            }
        size_t start = r.screen_top;
        if (need_end - std::min(start, need_end) > rows) {
            start = need_end - rows;
            // Text below the cursor that no longer fits would be cut off the bottom and lost. With a history to
            // keep what scrolls off the top, the text stays and the cursor moves to the first line instead.
            if (m_main.max_history() == 0)
                start = std::min(start, r.cursor_row);
            else if (r.cursor_row < start) {
                r.cursor_row = start;
            }
        }
        if (start > r.cursor_row)
            start = r.cursor_row;
        // Room at the bottom beyond the blank lines that were there before is filled from the history.
        const size_t blank_below = start + rows > need_end ? start + rows - need_end : 0;
        if (blank_below > old_trailing)
            start -= std::min(start, blank_below - old_trailing);

        r.rows.resize(std::min(r.rows.size(), start + rows));
        while (r.rows.size() < start + rows)
            r.rows.emplace_back(cols, Cell{});
        for (auto& row : r.rows)
            if (row.size() != cols)
                row.resize(cols, Cell{});
        m_main.assign(std::move(r.rows), cols, rows);
        main_cursor = {int32_t(r.cursor_row - start), std::min(r.cursor_column, cols - 1)};
    }

    // Alternate screen: no reflow; the cursor's line stays on screen.
    {
        int32_t alt_line = alt ? m_cursor.point.line : 0;
        if (alt_line >= int32_t(rows)) {
            size_t shift = size_t(alt_line) - rows + 1;
            m_alt.scroll_up(0, m_alt.screen_lines(), shift, Cell{}, false);
            if (alt)
                m_cursor.point.line -= int32_t(shift);
        }
        m_alt.resize_plain(cols, rows, Cell{});
    }

    if (alt) {
        m_cursor.point.line = std::min<int32_t>(m_cursor.point.line, int32_t(rows) - 1);
        m_cursor.point.column = std::min(m_cursor.point.column, cols - 1);
        if (m_saved_main)
            m_saved_main->point = main_cursor;
    } else {
        m_cursor.point = main_cursor;
    }
    for (auto* saved : {&m_saved_main, &m_saved_alt})
        if (*saved) {
            (*saved)->point.line = std::clamp<int32_t>((*saved)->point.line, 0, int32_t(rows) - 1);
            (*saved)->point.column = std::min((*saved)->point.column, cols - 1);
        }
    m_cursor.input_needs_wrap = false;
    m_scroll_top = 0;
    m_scroll_bottom = rows;
    m_scroll_left = 0;
    m_scroll_right = cols;
    reset_tabs();
    m_display_offset = std::min(m_display_offset, history_size());
    m_selection.reset();
    m_damage.assign(rows, {UINT32_MAX, 0});
    m_last_cursor = m_cursor.point;
    m_full_damage = true;
}

} // namespace vh::term
