/*
 * Applies printing, cursor movement, erasing and scrolling to the active grid, which m_grid points
 * to: the main one with history or the alternate one without. Printed text runs through write_char
 * or the ASCII fast path, then wrapline, linefeed and scroll_region_up when a line or the region
 * is full. A character in the last column leaves the cursor there with a pending wrap, which the
 * next character carries out and cursor movements cancel. Changes are noted as damage per screen
 * line or for the whole screen; take_damage hands that over and clears it, and renderable_content
 * copies out the matching rows.
 */
#include "term_engine/terminal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

#include <utf8proc.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vh::term {

namespace {

// A cell with one of these flags may be tied to a neighbour or to the row's list of combining
// marks, so it goes through fix_wide_at before it is overwritten.
constexpr CellFlags wide_flags = CellFlags::WideChar | CellFlags::WideCharSpacer | CellFlags::LeadingWideCharSpacer |
                                 CellFlags::HasZeroWidth;

// DEC special graphics for 0x5f..0x7e (VT100 line drawing).
constexpr char32_t dec_graphics[32] = {
    U'\u00a0', U'◆', U'▒', U'␉', U'␌', U'␍', U'␊', U'°', U'±', U'␤', U'␋', U'┘', U'┐', U'┌', U'└', U'┼',
    U'⎺',      U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴', U'┬', U'│', U'≤', U'≥', U'π', U'≠', U'£', U'·',
};

// The table starts at 0x5f, so 'q' (0x71) reads entry 18, a horizontal line. Characters outside a
// set's replacements pass through unchanged.
char32_t map_charset(Charset cs, char32_t c)
{
    switch (cs) {
    case Charset::Ascii:
        return c;
    case Charset::DecSpecialGraphics:
        return c >= 0x5f && c <= 0x7e ? dec_graphics[c - 0x5f] : c;
    case Charset::Uk:
        return c == '#' ? U'£' : c;
    }
    return c;
}

// The result is used as a number of columns, so it is held to 0, 1 or 2.
int lookup_width(char32_t c) { return std::clamp(int(utf8proc_charwidth(utf8proc_int32_t(c))), 0, 2); }

// Widths of the Basic Multilingual Plane, looked up once: utf8proc's property lookup is the main cost
// of printing non-ASCII text otherwise.
struct BmpWidths {
    // Indexed directly by code point; one byte per entry is enough because lookup_width returns at
    // most 2.
    std::array<int8_t, 0x10000> table{};
    BmpWidths()
    {
        for (char32_t c = 0; c < 0x10000; ++c)
            table[c] = int8_t(lookup_width(c));
    }
};

// The table is built on the first call, and C++ makes that initialisation happen once even with
// several threads. Code points from 0x10000 up are looked up each time.
int char_width(char32_t c)
{
    static const BmpWidths bmp;
    return c < 0x10000 ? bmp.table[c] : lookup_width(c);
}


// Shorter runs (a character between colour changes) are cheaper to store into a row brought to full width
// than to append one by one.
constexpr size_t min_append_run = 8;

// Writes a run of printable ASCII as copies of the template cell. The cell is two 64-bit words with the
// character in the low half of the first, so each cell costs two plain stores.
void write_ascii_run(Cell* cells, const Cell& templ, const uint8_t* bytes, size_t n)
{
#if defined(__SSE2__)
    // With ch zeroed, OR-ing in the byte sets the character and leaves the rest alone, since
    // _mm_cvtsi32_si128 clears the upper 96 bits. The unaligned load and stores put no alignment
    // demand on Cell.
    Cell base = templ;
    base.ch = 0;
    const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&base));
    for (size_t i = 0; i < n; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), _mm_or_si128(word, _mm_cvtsi32_si128(bytes[i])));
    return;
#endif
    // On a little-endian machine the low bits of the first word are the bytes at offset 0, where
    // ch lies. Elsewhere that does not hold, so whole cells are copied.
    if constexpr (std::endian::native == std::endian::little) {
        Cell base = templ;
        base.ch = 0;
        uint64_t words[2];
        std::memcpy(words, &base, sizeof(words));
        for (size_t i = 0; i < n; ++i) {
            const uint64_t lo = words[0] | bytes[i];
            std::memcpy(reinterpret_cast<char*>(cells + i), &lo, 8);
            std::memcpy(reinterpret_cast<char*>(cells + i) + 8, &words[1], 8);
        }
    } else {
        Cell c = templ;
        for (size_t i = 0; i < n; ++i) {
            c.ch = bytes[i];
            cells[i] = c;
        }
    }
}
// Both word-wise variants above depend on this layout; a change to Cell must keep it or rewrite
// them.
static_assert(sizeof(Cell) == 16 && offsetof(Cell, ch) == 0);

// Margins from 1-based parameters, 0 meaning the default (the whole extent), as [first, end); nothing when they
// would hold fewer than two lines or columns.
std::optional<std::pair<size_t, size_t>> margin_span(size_t first, size_t last, size_t extent)
{
    // For an extent of 24, parameters 3 and 10 give [2, 10), 0 and 0 give [0, 24), and a last of
    // 99 is cut to 24. Parameters 5 and 5 give [4, 5), a single line, and are refused, as is a
    // reversed pair.
    size_t from = first == 0 ? 0 : first - 1;
    size_t to = last == 0 ? extent : std::min(last, extent);
    if (from + 1 >= to)
        return std::nullopt;
    return std::pair{from, to};
}

} // namespace

Terminal::Terminal(Config config, Size size, EventListener listener)
    : m_config(std::move(config)), m_size(size), m_listener(std::move(listener)),
      m_main(size.columns, size.screen_lines, m_config.history_lines), m_alt(size.columns, size.screen_lines, 0),
      m_grid(&m_main), m_mode(TermMode::ShowCursor | TermMode::LineWrap)
{
    // The size is read back from the grid, so m_size agrees with what the grid holds; tabs,
    // margins and damage are then sized from it.
    m_size.columns = m_main.columns();
    m_size.screen_lines = m_main.screen_lines();
    m_scroll_bottom = screen_lines();
    m_scroll_right = columns();
    reset_tabs();
    // A first column above the last marks an undamaged line: min and max in damage_line turn it
    // into a real span on the first hit.
    m_damage.assign(screen_lines(), {UINT32_MAX, 0});
}

Terminal::~Terminal() = default;

void Terminal::send(Event e) const
{
    // The listener runs inside this call, before send returns. Without a listener the event is
    // dropped.
    if (m_listener)
        m_listener(std::move(e));
}

void Terminal::exit() { send(event::Exit{}); }

KeyboardFlags Terminal::keyboard_flags() const
{
    // Each screen has its own stack, so flags pushed on the alternate screen do not show on the
    // main one. The last entry is in force.
    const auto& stack = is_alt_screen() ? m_keyboard_alt : m_keyboard_main;
    return stack.empty() ? KeyboardFlags::None : KeyboardFlags(stack.back());
}

Cell Terminal::blank_cell() const
{
    // Erased cells take the current background (xterm's background colour erase).
    Cell c;
    // Only the background is taken over; the template's other attributes do not reach erased
    // cells.
    c.bg = m_cursor.templ.bg;
    return c;
}

void Terminal::reset_tabs()
{
    // Custom stops are discarded. The new ones lie at columns 8, 16, 24 and so on; column 0 has
    // none, since put_tab stops there anyway.
    m_tabs.assign(columns(), false);
    for (size_t i = 8; i < m_tabs.size(); i += 8)
        m_tabs[i] = true;
}

// ---- damage ----

void Terminal::damage_line(size_t line, size_t left, size_t right)
{
    // Each line keeps one span that only widens until it is taken: damage at columns 2 to 5 and
    // then 40 to 41 is reported as 2 to 41.
    if (line >= m_damage.size())
        return;
    auto& d = m_damage[line];
    d.first = std::min<uint32_t>(d.first, uint32_t(left));
    d.second = std::max<uint32_t>(d.second, uint32_t(right));
}

void Terminal::damage_cursor()
{
    Point p = m_cursor.point;
    if (p.line >= 0)
        damage_line(size_t(p.line), p.column, p.column);
}

Damage Terminal::take_damage()
{
    Damage out;
    // The cursor's old and new cells always count, so the reader redraws the moved cursor.
    if (m_last_cursor.line >= 0)
        damage_line(size_t(m_last_cursor.line), m_last_cursor.column, m_last_cursor.column);
    // Both cursor cells must be added before the spans are collected below, and m_last_cursor is
    // replaced only after its old value has been used.
    damage_cursor();
    m_last_cursor = m_cursor.point;
    // With full set, the list of lines stays empty and the reader has to redraw everything.
    out.full = m_full_damage;
    if (!out.full)
        for (size_t i = 0; i < m_damage.size(); ++i)
            if (m_damage[i].first <= m_damage[i].second)
                out.lines.push_back({i, m_damage[i].first, std::min<size_t>(m_damage[i].second, columns() - 1)});
    // Taking the damage clears it, so a second reader would miss what the first was given.
    m_full_damage = false;
    std::fill(m_damage.begin(), m_damage.end(), std::pair<uint32_t, uint32_t>{UINT32_MAX, 0});
    return out;
}

// ---- printing ----

void Terminal::fix_wide_at(Row& row, size_t column)
{
    // Prepares a cell for being overwritten: it repairs the other half of a wide character, while
    // the cell itself may keep its wide flag. The caller must therefore overwrite, erase or shift
    // away the cell afterwards.
    Cell& c = row[column];
    if (!c.has(wide_flags))
        return;
    // Combining marks are kept in a list of the row, apart from the cells, so overwriting the cell
    // alone would leave them behind.
    if (c.has(CellFlags::HasZeroWidth))
        row.drop_zero_width(column);
    if (c.has(CellFlags::WideChar) && column + 1 < row.size() && row[column + 1].has(CellFlags::WideCharSpacer)) {
        row[column + 1].ch = U' ';
        row[column + 1].flags &= ~CellFlags::WideCharSpacer;
    } else if (c.has(CellFlags::WideCharSpacer) && column > 0 && row[column - 1].has(CellFlags::WideChar)) {
        if (row[column - 1].has(CellFlags::HasZeroWidth))
            row.drop_zero_width(column - 1);
        row[column - 1].ch = U' ';
        row[column - 1].flags &= ~CellFlags::WideChar;
        // The left half lies before the column the caller was asked to change, so its damage is
        // added here.
        damage_line(size_t(m_cursor.point.line), column - 1, column - 1);
    }
}

void Terminal::print_ascii(const uint8_t* bytes, size_t n)
{
    // A mapped charset, a single shift or insert mode needs a decision for each character, so the
    // run goes through write_char. The width of 1 is passed directly because the bytes are
    // printable ASCII.
    if (m_cursor.charsets[m_cursor.active_charset] != Charset::Ascii || m_single_shift >= 0 ||
        has_mode(TermMode::Insert) || !m_ascii_fast_path) [[unlikely]] {
        for (size_t i = 0; i < n; ++i) {
            m_last_char = bytes[i];
            write_char(bytes[i], 1);
        }
        return;
    }
    // Attributes cannot change within a run, so one copy of the template serves all its pieces.
    const Cell templ = m_cursor.templ;
    while (n > 0) {
        if (m_cursor.input_needs_wrap)
            wrapline();
        const size_t col = m_cursor.point.column;
        const size_t edge = right_edge();
        // One pass fills at most up to the edge. With 80 columns and 12 bytes from column 75, the
        // first pass writes 5 and leaves the wrap pending on column 79; the second wraps and
        // writes 7, ending at column 7. Without line wrap, the remaining bytes each overwrite the
        // last column.
        const size_t k = std::min(n, edge - col);
        Row& row = (*m_grid)[m_cursor.point.line];
        if (k >= min_append_run && row.unstored_from(col)) {
            // A fresh line, or past what was written on it: nothing there to repair or blank first.
            row.append_ascii(col, templ, bytes, k);
        } else {
            Cell* cells = row.data() + col;
            // Halves of wide characters and cells with combining marks are repaired before being
            // overwritten. A wide character or spacer inside the run loses both halves to the run anyway, so
            // only its two ends can reach outside it; combining marks are only looked for when the row has any.
            if (!row.zero_width_list().empty()) [[unlikely]] {
                for (size_t i = 0; i < k; ++i)
                    if (any(cells[i].flags & wide_flags))
                        fix_wide_at(row, col + i);
            } else {
                if (any(cells[0].flags & wide_flags)) [[unlikely]]
                    fix_wide_at(row, col);
                if (k > 1 && any(cells[k - 1].flags & wide_flags)) [[unlikely]]
                    fix_wide_at(row, col + k - 1);
            }
            write_ascii_run(cells, templ, bytes, k);
        }
        // Here k is at least 1, because the cursor stays left of the edge and n is not zero, so
        // the last column of the span cannot underflow.
        damage_line(size_t(m_cursor.point.line), col, col + k - 1);
        m_last_char = bytes[k - 1];
        bytes += k;
        n -= k;
        // The cursor is parked on the last column rather than past it, so its position stays a
        // valid cell. Whether the next character wraps depends on LineWrap.
        if (col + k >= edge) {
            m_cursor.point.column = edge - 1;
            m_cursor.input_needs_wrap = has_mode(TermMode::LineWrap);
        } else {
            m_cursor.point.column = col + k;
        }
    }
}

void Terminal::print(char32_t c)
{
    int width = char_width(c);
    // A combining mark does not replace the character that REP repeats.
    if (width > 0)
        m_last_char = c;
    write_char(c, width);
}

void Terminal::write_char(char32_t c, int width)
{
    // A single shift picks the charset for this one character and is used up below, even if the
    // character is not ASCII. The width was determined before the mapping, so a mapped
    // line-drawing character still takes one cell.
    if (c < 0x80) {
        Charset cs = m_cursor.charsets[m_single_shift >= 0 ? size_t(m_single_shift) : m_cursor.active_charset];
        c = map_charset(cs, c);
    }
    m_single_shift = -1;

    if (width == 0) {
        // Combining: attach to the character just written.
        size_t col = m_cursor.point.column;
        // With a wrap pending, the cursor still stands on the character just written; otherwise
        // that is one column to the left. After an 'e' at column 4 the cursor is at 5 and an
        // accent goes to 4. At column 0 with no wrap pending there is nothing to attach to, so the
        // mark is dropped.
        if (!m_cursor.input_needs_wrap) {
            if (col == 0)
                return;
            --col;
        }
        Row& row = (*m_grid)[m_cursor.point.line];
        // Marks belong to the character and not to its spacer: after a wide character at 10 and 11
        // the step back lands on 11, and this moves on to 10.
        if (row[col].has(CellFlags::WideCharSpacer) && col > 0)
            --col;
        row.push_zero_width(col, c);
        damage_line(size_t(m_cursor.point.line), col, col);
        return;
    }

    if (m_cursor.input_needs_wrap)
        wrapline();

    // Read after the wrap, because the edge depends on whether the cursor is inside the side
    // margins.
    size_t edge = right_edge();
    if (width == 2) {
        if (columns() < 2)
            return; // a double-width character cannot be shown on a one-column screen (a band has two or more)
        // A wide character does not fit into the last column. With an edge of 80 and the cursor at
        // 79, column 79 is blanked and the character goes to the start of the next line.
        if (m_cursor.point.column + 1 >= edge) {
            if (has_mode(TermMode::LineWrap)) {
                Row& row = (*m_grid)[m_cursor.point.line];
                fix_wide_at(row, edge - 1);
                row[edge - 1] = m_cursor.templ;
                row[edge - 1].ch = U' ';
                // The marker is set only at the screen's own edge, matching wrapline, which does
                // not join lines wrapped at an inner margin.
                if (edge == columns())
                    row[edge - 1].flags |= CellFlags::LeadingWideCharSpacer;
                damage_line(size_t(m_cursor.point.line), edge - 1, edge - 1);
                m_cursor.input_needs_wrap = true;
                wrapline();
                edge = right_edge();
            } else {
                // Without wrapping, the character takes the last two columns, 78 and 79 for an
                // edge of 80.
                m_cursor.point.column = edge - 2;
            }
        }
    }

    // Room is made before the cells are written, two columns for a wide character; shifting
    // afterwards would move the new character away.
    if (has_mode(TermMode::Insert))
        ich_insert_blank(size_t(width));

    Row& row = (*m_grid)[m_cursor.point.line];
    const size_t col = m_cursor.point.column;
    Cell* cells = row.data();
    fix_wide_at(row, col);
    cells[col] = m_cursor.templ;
    cells[col].ch = c;
    if (width == 2) {
        cells[col].flags |= CellFlags::WideChar;
        // The repair at col has to come before the new cell is stored: it removes an old spacer at
        // col + 1. Otherwise this call would take that spacer as part of the new character and
        // blank it.
        fix_wide_at(row, col + 1);
        cells[col + 1] = m_cursor.templ;
        cells[col + 1].ch = U' ';
        cells[col + 1].flags |= CellFlags::WideCharSpacer;
    }
    damage_line(size_t(m_cursor.point.line), col, col + size_t(width) - 1);
    // Same parking rule as in print_ascii: a wide character at 78 and 79 leaves the cursor on 79
    // with the wrap pending.
    if (col + size_t(width) >= edge) {
        m_cursor.point.column = edge - 1;
        m_cursor.input_needs_wrap = has_mode(TermMode::LineWrap);
    } else {
        m_cursor.point.column = col + size_t(width);
    }
}

void Terminal::rep_repeat_char(size_t n)
{
    // Zero stands for no character to repeat.
    if (m_last_char == 0)
        return;
    // REP: bounded by one screenful, more would only overwrite itself.
    n = std::min(n, columns() * screen_lines());
    // The unmapped character is stored, so write_char maps it again with the charset active now.
    const char32_t c = m_last_char;
    const int w = char_width(c);
    for (size_t i = 0; i < n; ++i)
        write_char(c, w);
}

void Terminal::wrapline()
{
    // With line wrap off, the pending wrap is just cancelled and the next character overwrites the
    // last column.
    m_cursor.input_needs_wrap = false;
    if (!has_mode(TermMode::LineWrap))
        return;
    // A line wrapped at a right margin inside the screen is not one long line.
    if (m_scroll_right == columns())
        (*m_grid)[m_cursor.point.line].set_wraps(true);
    // The wrap mark has to be set before this call, which may move the cursor to another row or
    // scroll. The column changes only afterwards, since linefeed uses it to decide whether the
    // cursor is between the side margins.
    linefeed();
    m_cursor.point.column = m_scroll_left;
}

void Terminal::carriage_return()
{
    // Outside origin mode the cursor may sit left of the left margin, and then goes to the first column.
    m_cursor.point.column = m_cursor.origin || m_cursor.point.column >= m_scroll_left ? m_scroll_left : 0;
    m_cursor.input_needs_wrap = false;
}

void Terminal::linefeed()
{
    m_cursor.input_needs_wrap = false;
    size_t next = size_t(m_cursor.point.line) + 1;
    // At the bottom margin but beside the band the cursor stays put (xterm).
    if (next == m_scroll_bottom && in_side_margins())
        scroll_region_up(1);
    else if (next == m_scroll_bottom)
        return;
    else if (next < screen_lines())
        m_cursor.point.line = int32_t(next);
}

void Terminal::backspace()
{
    if (m_cursor.input_needs_wrap) {
        // xterm: the pending wrap is cancelled and the cursor stays on the last column's left.
        m_cursor.input_needs_wrap = false;
    }
    move_backward(1);
}

void Terminal::put_tab(int64_t count)
{
    // Forward tabs stop at the right margin, from wherever they start (xterm); back tabs ignore the margins.
    const size_t cols = m_scroll_right;
    if (count > 0) {
        // A cursor right of the margin is first pulled back to the last column inside it, even if
        // no stop follows.
        m_cursor.point.column = std::min(m_cursor.point.column, cols - 1);
        while (count-- > 0 && m_cursor.point.column + 1 < cols) {
            // The loop body steps before it tests, so a cursor already on a stop moves to the next
            // one: from 8 to 16. With no stop left it ends on the last column.
            do
                ++m_cursor.point.column;
            while (m_cursor.point.column + 1 < cols && !m_tabs[m_cursor.point.column]);
        }
    } else {
        // A count of -1 from column 10 lands on 8. Column 0 ends the search without being a stop,
        // and a count of 0 does not move the cursor.
        while (count++ < 0 && m_cursor.point.column > 0) {
            do
                --m_cursor.point.column;
            while (m_cursor.point.column > 0 && !m_tabs[m_cursor.point.column]);
        }
    }
    m_cursor.input_needs_wrap = false;
}

void Terminal::ind_index() { linefeed(); }

void Terminal::ri_reverse_index()
{
    m_cursor.input_needs_wrap = false;
    if (size_t(m_cursor.point.line) == m_scroll_top && in_side_margins())
        scroll_region_down(1);
    else if (size_t(m_cursor.point.line) == m_scroll_top)
        return;
    else if (m_cursor.point.line > 0)
        --m_cursor.point.line;
}

void Terminal::nel_next_line()
{
    // linefeed goes first so that it judges the side margins by the column the cursor had, before
    // carriage_return changes it.
    linefeed();
    carriage_return();
}

void Terminal::hts_set_tab()
{
    if (m_cursor.point.column < m_tabs.size())
        m_tabs[m_cursor.point.column] = true;
}

// ---- cursor movement ----

// In origin mode lines and columns count from the margins and stop at them.
void Terminal::goto_point(int64_t line, int64_t column)
{
    goto_line(line);
    goto_column(column);
}

void Terminal::goto_line(int64_t line)
{
    int64_t top = 0, bottom = int64_t(screen_lines()) - 1;
    if (m_cursor.origin) {
        top = int64_t(m_scroll_top);
        bottom = int64_t(m_scroll_bottom) - 1;
        line += top;
    }
    m_cursor.point.line = int32_t(std::clamp(line, top, bottom));
    m_cursor.input_needs_wrap = false;
}

void Terminal::goto_column(int64_t column)
{
    int64_t left = 0, right = int64_t(columns()) - 1;
    // Works as in goto_line, with the side margins in place of the top and bottom ones.
    if (m_cursor.origin) {
        left = int64_t(m_scroll_left);
        right = int64_t(m_scroll_right) - 1;
        column += left;
    }
    m_cursor.point.column = size_t(std::clamp(column, left, right));
    m_cursor.input_needs_wrap = false;
}

void Terminal::move_up(size_t n)
{
    // Inside the scroll region the cursor stops at its top margin.
    int64_t line = m_cursor.point.line;
    int64_t top = line >= int64_t(m_scroll_top) ? int64_t(m_scroll_top) : 0;
    m_cursor.point.line = int32_t(std::max<int64_t>(line - int64_t(n), top));
    m_cursor.input_needs_wrap = false;
}

void Terminal::move_down(size_t n)
{
    int64_t line = m_cursor.point.line;
    // A cursor below the region is not held by its bottom margin and stops at the last screen
    // line.
    int64_t bottom = line < int64_t(m_scroll_bottom) ? int64_t(m_scroll_bottom) - 1 : int64_t(screen_lines()) - 1;
    m_cursor.point.line = int32_t(std::min<int64_t>(line + int64_t(n), bottom));
    m_cursor.input_needs_wrap = false;
}

// Inside the side margins the cursor stops at them; beside them, at the screen's edge.
void Terminal::move_forward(size_t n)
{
    // Movement never wraps to the next line; a count that is too large ends on the last column
    // allowed.
    m_cursor.point.column = std::min(m_cursor.point.column + n, right_edge() - 1);
    m_cursor.input_needs_wrap = false;
}

void Terminal::move_backward(size_t n)
{
    const size_t left = m_cursor.point.column >= m_scroll_left ? m_scroll_left : 0;
    // The step is limited to the distance left before subtracting, because the column is unsigned:
    // 10 back from column 4 takes away 4 and not 10.
    m_cursor.point.column = m_cursor.point.column - std::min(n, m_cursor.point.column - left);
    m_cursor.input_needs_wrap = false;
}

void Terminal::set_cursor_line(int32_t line)
{
    // Takes a plain screen line: unlike goto_line, it ignores origin mode and the margins.
    m_cursor.point.line = std::clamp<int32_t>(line, 0, int32_t(screen_lines()) - 1);
    m_cursor.input_needs_wrap = false;
}

// ---- editing ----

void Terminal::clear_cells(Row& row, size_t from, size_t to)
{
    // The range is half-open, and a 'to' past the row is cut. An empty range returns here, so to -
    // 1 below is valid.
    to = std::min(to, row.size());
    if (from >= to)
        return;
    // Cutting a wide character in half blanks the other half too.
    if (row[from].has(CellFlags::WideCharSpacer) && from > 0)
        fix_wide_at(row, from);
    // Only the ends need this, as a pair inside the range is erased whole. Erasing columns 5 to 9
    // with a wide character at 9 and 10 also blanks 10.
    if (row[to - 1].has(CellFlags::WideChar))
        fix_wide_at(row, to - 1);
    row.reset(from, to, blank_cell());
}

// ICH and DCH shift the cells up to the right margin; beside the band they do nothing (and IRM overwrites).
void Terminal::ich_insert_blank(size_t n)
{
    if (!in_side_margins())
        return;
    Row& row = (*m_grid)[m_cursor.point.line];
    const size_t cols = right_edge();
    const size_t col = m_cursor.point.column;
    n = std::min(n, cols - col);
    // A wide character split at the cursor loses both halves: the spacer would move away from its character.
    if (row[col].has(CellFlags::WideCharSpacer))
        clear_cells(row, col, col + 1);
    // A wide character split by the cells pushed off the end loses both halves.
    if (row[cols - n].has(CellFlags::WideCharSpacer))
        fix_wide_at(row, cols - n);
    // Marks on cells about to be pushed off go first: with 80 columns and n of 3, those at 77 to
    // 79.
    for (size_t z = 0; z < n; ++z)
        if (row[cols - 1 - z].has(CellFlags::HasZeroWidth))
            row.drop_zero_width(cols - 1 - z);
    // With a right margin inside the screen, the spacer of a wide character in the band's last
    // column lies outside the band and would be left without its character.
    if (cols < columns() && row[cols - 1].has(CellFlags::WideChar))
        fix_wide_at(row, cols - 1);
    // Source and target overlap and the cells move right, so the copy has to run from the end. For
    // column 10, n of 2 and 80 columns, cells 10 to 77 go to 12 to 79.
    auto cells = row.cells().first(cols);
    std::copy_backward(cells.begin() + ptrdiff_t(col), cells.end() - ptrdiff_t(n), cells.end());
    // Zero-width characters move with their cells.
    for (const auto& z : std::vector<ZeroWidth>(row.zero_width_list()))
        if (z.column >= col && z.column < cols) {
            // The loop walks a copy of the list, because dropping and pushing marks changes the
            // row's own one.
            row.drop_zero_width(z.column);
            for (char32_t ch : z.chars)
                row.push_zero_width(z.column + n, ch);
        }
    // The gap still holds the old cells after the copy, so it is blanked last.
    row.reset(col, col + n, blank_cell());
    if (cols == columns())
        row[cols - 1].flags &= ~CellFlags::Wrapline;
    m_cursor.input_needs_wrap = false;
    damage_line(size_t(m_cursor.point.line), col, cols - 1);
}

void Terminal::dch_delete_chars(size_t n)
{
    if (!in_side_margins())
        return;
    Row& row = (*m_grid)[m_cursor.point.line];
    const size_t cols = right_edge();
    const size_t col = m_cursor.point.column;
    n = std::min(n, cols - col);
    // A wide character cut at either end of the deleted cells loses both halves.
    if (row[col].has(CellFlags::WideCharSpacer))
        clear_cells(row, col, col + 1);
    // The spacer here would survive as the first cell moved left while its character is deleted,
    // so it is blanked together with that character.
    if (col + n < cols && row[col + n].has(CellFlags::WideCharSpacer))
        clear_cells(row, col + n, col + n + 1);
    // One whose right half lies past the right margin moves left whole, as in xterm: its half outside is blanked
    // and it gets a spacer again where it lands.
    const bool wide_at_margin = cols < columns() && row[cols - 1].has(CellFlags::WideChar);
    if (wide_at_margin)
        fix_wide_at(row, cols - 1);
    // Marks of the deleted cells have to go before others move into their columns, or the moved
    // characters would inherit them.
    for (size_t c = col; c < col + n; ++c)
        if (row[c].has(CellFlags::HasZeroWidth))
            row.drop_zero_width(c);
    auto cells = row.cells().first(cols);
    // Moving left, a forward copy reads each cell before overwriting it. For column 10, n of 3 and
    // 80 columns, cells 13 to 79 go to 10 to 76, and 77 to 79 are blanked below.
    std::copy(cells.begin() + ptrdiff_t(col + n), cells.end(), cells.begin() + ptrdiff_t(col));
    for (const auto& z : std::vector<ZeroWidth>(row.zero_width_list()))
        if (z.column >= col + n && z.column < cols) {
            row.drop_zero_width(z.column);
            for (char32_t ch : z.chars)
                row.push_zero_width(z.column - n, ch);
        }
    std::fill(cells.end() - ptrdiff_t(n), cells.end(), blank_cell());
    // The test skips a wide character that was itself deleted. With a right edge of 40 and n of 3,
    // one at column 39 lands on 36 and its spacer is set at 37.
    if (wide_at_margin && cols - 1 >= col + n) {
        Cell& spacer = cells[cols - n];
        spacer.ch = U' ';
        spacer.flags |= CellFlags::WideCharSpacer;
    }
    m_cursor.input_needs_wrap = false;
    damage_line(size_t(m_cursor.point.line), col, cols - 1);
}

void Terminal::ech_erase_chars(size_t n)
{
    const size_t col = m_cursor.point.column;
    // A count of 0 erases one cell. Cells are erased in place up to the screen's edge: nothing
    // shifts, and the side margins do not count.
    const size_t end = std::min(columns(), col + std::max<size_t>(n, 1));
    clear_cells((*m_grid)[m_cursor.point.line], col, end);
    damage_line(size_t(m_cursor.point.line), col, end - 1);
}

// IL and DL act only with the cursor inside the margins, on the band below it.
void Terminal::il_insert_lines(size_t n)
{
    size_t line = size_t(m_cursor.point.line);
    if (!in_margins())
        return;
    if (has_side_margins()) {
        scroll_band(line, n, false);
        carriage_return();
        return;
    }
    m_grid->scroll_down(line, m_scroll_bottom, n, blank_cell());
    // The count is capped at the height of the part that moves, so the selection shifts no further
    // than the text.
    rotate_selection(int32_t(line), int32_t(m_scroll_bottom), int32_t(std::min(n, m_scroll_bottom - line)));
    for (size_t l = line; l < m_scroll_bottom; ++l)
        damage_line(l, 0, columns() - 1);
    m_cursor.point.column = 0;
    m_cursor.input_needs_wrap = false;
}

void Terminal::dl_delete_lines(size_t n)
{
    size_t line = size_t(m_cursor.point.line);
    if (!in_margins())
        return;
    if (has_side_margins()) {
        scroll_band(line, n, true);
        carriage_return();
        return;
    }
    // The last argument keeps deleted lines out of the history, unlike scrolling on the main
    // screen. The rotation below is negative because the text moves up.
    m_grid->scroll_up(line, m_scroll_bottom, n, blank_cell(), false);
    rotate_selection(int32_t(line), int32_t(m_scroll_bottom), -int32_t(std::min(n, m_scroll_bottom - line)));
    for (size_t l = line; l < m_scroll_bottom; ++l)
        damage_line(l, 0, columns() - 1);
    m_cursor.point.column = 0;
    m_cursor.input_needs_wrap = false;
}

void Terminal::scroll_region_up(size_t n)
{
    if (has_side_margins()) {
        scroll_band(m_scroll_top, n, true);
        return;
    }
    // Capped before use, so the grid and the selection both move by the same number of lines.
    n = std::min(n, m_scroll_bottom - m_scroll_top);
    const bool full = m_scroll_top == 0 && m_scroll_bottom == screen_lines();
    size_t entered = m_grid->scroll_up(m_scroll_top, m_scroll_bottom, n, blank_cell(), !is_alt_screen());
    // A user who has scrolled back should keep seeing the same text, so the offset grows with the
    // history: at offset 10, 3 new lines make it 13. At offset 0 the view goes on following the
    // screen.
    if (entered > 0 && m_display_offset > 0)
        m_display_offset = std::min(m_display_offset + entered, history_size());
    if (full)
        rotate_selection(m_grid->topmost_line() - int32_t(entered), int32_t(m_scroll_bottom), -int32_t(n));
    else
        rotate_selection(int32_t(m_scroll_top), int32_t(m_scroll_bottom), -int32_t(n));
    if (full)
        m_full_damage = true;
    else
        for (size_t l = m_scroll_top; l < m_scroll_bottom; ++l)
            damage_line(l, 0, columns() - 1);
}

void Terminal::scroll_region_down(size_t n)
{
    if (has_side_margins()) {
        scroll_band(m_scroll_top, n, false);
        return;
    }
    n = std::min(n, m_scroll_bottom - m_scroll_top);
    // Text moves towards higher line numbers, so the selection's delta is positive. The display
    // offset stays, as this path does not add to the history.
    m_grid->scroll_down(m_scroll_top, m_scroll_bottom, n, blank_cell());
    rotate_selection(int32_t(m_scroll_top), int32_t(m_scroll_bottom), int32_t(n));
    for (size_t l = m_scroll_top; l < m_scroll_bottom; ++l)
        damage_line(l, 0, columns() - 1);
}

// Moves the cells between the side margins of lines [top, bottom margin) up or down by n lines; nothing
// enters the history.
void Terminal::scroll_band(size_t top, size_t n, bool up)
{
    const size_t bottom = m_scroll_bottom, left = m_scroll_left, right = m_scroll_right;
    // The subtraction is unsigned, so top must not lie below the bottom margin; IL and DL check
    // in_margins() before they call this.
    n = std::min(n, bottom - top);
    // Besides saving work, this ensures that source and target lines differ in move, which resets
    // its target before reading the source.
    if (n == 0)
        return;
    const Cell blank = blank_cell();
    // All lines are repaired before any cell moves; otherwise half of a wide character could be
    // copied into another line.
    for (size_t l = top; l < bottom; ++l) {
        // A wide character cut by a margin loses both halves.
        Row& row = (*m_grid)[int32_t(l)];
        if (row[left].has(CellFlags::WideCharSpacer))
            clear_cells(row, left, left + 1);
        if (row[right - 1].has(CellFlags::WideChar))
            clear_cells(row, right - 1, right);
        damage_line(l, left, right - 1);
    }
    auto move = [&](size_t from, size_t to) {
        Row& src = (*m_grid)[int32_t(from)];
        Row& dst = (*m_grid)[int32_t(to)];
        dst.reset(left, right, blank);
        const Cell* s = src.data();
        Cell* d = dst.data();
        std::copy(s + left, s + right, d + left);
        // Copying cells does not bring their marks along, so those inside the band are added to
        // the target one by one.
        for (const auto& z : src.zero_width_list())
            if (z.column >= left && z.column < right)
                for (char32_t ch : z.chars)
                    dst.push_zero_width(z.column, ch);
    };
    if (up) {
        for (size_t l = top; l + n < bottom; ++l)
            move(l + n, l);
        for (size_t l = bottom - n; l < bottom; ++l)
            (*m_grid)[int32_t(l)].reset(left, right, blank);
    } else {
        for (size_t l = bottom; l-- > top + n;)
            move(l - n, l);
        for (size_t l = top; l < top + n; ++l)
            (*m_grid)[int32_t(l)].reset(left, right, blank);
    }
    // Only part of each line moved, which shifting whole anchors cannot express, so a selection
    // touching these lines is dropped. intersects_lines counts its bottom line in, hence the - 1.
    if (m_selection && m_selection->intersects_lines(int32_t(top), int32_t(bottom) - 1))
        m_selection.reset();
}

void Terminal::su_scroll_up(size_t n) { scroll_region_up(n); }
void Terminal::sd_scroll_down(size_t n) { scroll_region_down(n); }

void Terminal::rotate_selection(int32_t top, int32_t bottom, int32_t delta)
{
    // Call this after the grid has scrolled: rotate checks the moved anchors against the grid's
    // current top and bottom lines.
    if (m_selection && !m_selection->rotate(*m_grid, top, bottom, delta))
        m_selection.reset();
}

void Terminal::el_erase_line(uint16_t mode)
{
    Row& row = (*m_grid)[m_cursor.point.line];
    const size_t col = m_cursor.point.column;
    // Mode 0 erases from the cursor to the end, 1 from the start through the cursor's own cell,
    // and 2 the whole line. Other values change nothing.
    size_t from = 0, to = columns();
    if (mode == 0)
        from = col;
    else if (mode == 1)
        to = col + 1;
    else if (mode != 2)
        return;
    clear_cells(row, from, to);
    // With its end erased, the line no longer runs on into the next one.
    if (to == columns())
        row.set_wraps(false);
    damage_line(size_t(m_cursor.point.line), from, to - 1);
}

void Terminal::ed_erase_display(uint16_t mode)
{
    const int32_t line = m_cursor.point.line;
    const size_t cols = columns();
    // An erased selection no longer shows what was selected: drop it (the erased part only, for 0 and 1).
    auto drop_selection_in = [&](int32_t top, int32_t bottom) {
        if (m_selection && m_selection->intersects_lines(top, bottom))
            m_selection.reset();
    };
    switch (mode) {
    case 0:
        // The cursor's line counts as erased here although only part of it is, so a selection left
        // of the cursor on that line is dropped too.
        drop_selection_in(line, int32_t(screen_lines()) - 1);
        el_erase_line(0);
        for (int32_t l = line + 1; l < int32_t(screen_lines()); ++l) {
            (*m_grid)[l].reset(blank_cell());
            damage_line(size_t(l), 0, cols - 1);
        }
        break;
    case 1:
        drop_selection_in(0, line);
        el_erase_line(1);
        for (int32_t l = 0; l < line; ++l) {
            (*m_grid)[l].reset(blank_cell());
            damage_line(size_t(l), 0, cols - 1);
        }
        break;
    case 2: {
        m_selection.reset();
        if (!is_alt_screen()) {
            // The screen's content moves into the history rather than being lost (as scrolling would).
            size_t used = 0;
            for (size_t l = screen_lines(); l > 0; --l)
                if (!(*m_grid)[int32_t(l - 1)].is_blank()) {
                    used = l;
                    break;
                }
            if (used > 0) {
                size_t entered = m_grid->scroll_up(0, screen_lines(), used, blank_cell(), true);
                if (entered > 0 && m_display_offset > 0)
                    m_display_offset = std::min(m_display_offset + entered, history_size());
                rotate_selection(m_grid->topmost_line() - int32_t(entered), int32_t(screen_lines()), -int32_t(used));
            }
        }
        // Runs for both screens: on the alternate one this is the whole erase, with nothing saved.
        for (int32_t l = 0; l < int32_t(screen_lines()); ++l)
            (*m_grid)[l].reset(blank_cell());
        m_full_damage = true;
        break;
    }
    case 3:
        // Only the history goes and the screen keeps its text. On the alternate screen this does
        // nothing, so the main screen's history survives.
        if (!is_alt_screen())
            clear_history();
        break;
    default:
        break;
    }
}

void Terminal::tbc_clear_tabs(uint16_t mode)
{
    // Mode 0 removes the stop under the cursor and 3 removes them all, after which a forward tab
    // runs to the last column before the right margin. Other modes are ignored.
    if (mode == 0 && m_cursor.point.column < m_tabs.size())
        m_tabs[m_cursor.point.column] = false;
    else if (mode == 3)
        std::fill(m_tabs.begin(), m_tabs.end(), false);
}

void Terminal::decslrm_set_left_right_margins(size_t left, size_t right)
{
    auto span = margin_span(left, right, columns());
    // Margins that are refused leave both the old ones and the cursor untouched.
    if (!span)
        return;
    // The margins are set before the cursor goes home, because in origin mode home is the corner
    // of the new margins.
    std::tie(m_scroll_left, m_scroll_right) = *span;
    goto_point(0, 0);
}

void Terminal::reset_left_right_margins()
{
    m_scroll_left = 0;
    m_scroll_right = columns();
}

void Terminal::decstbm_set_margins(size_t top, size_t bottom)
{
    auto span = margin_span(top, bottom, screen_lines());
    if (!span)
        return;
    // For 24 lines, parameters 2 and 5 become [1, 5). As with the side margins, homing comes after
    // this.
    std::tie(m_scroll_top, m_scroll_bottom) = *span;
    goto_point(0, 0);
}

void Terminal::decsc_save_cursor()
{
    // Each screen has one slot, which a later save overwrites. The whole cursor state is kept:
    // position, attributes, charsets, origin mode and pending wrap.
    auto& slot = is_alt_screen() ? m_saved_alt : m_saved_main;
    slot = m_cursor;
}

void Terminal::decrc_restore_cursor()
{
    auto& slot = is_alt_screen() ? m_saved_alt : m_saved_main;
    if (slot) {
        m_cursor = *slot;
    } else {
        // Nothing saved: DECRC homes the cursor and resets the attributes (as xterm does).
        m_cursor = CursorState{};
    }
    // The saved position is limited to the current screen, as it is used directly to index rows
    // and cells.
    m_cursor.point.line = std::clamp<int32_t>(m_cursor.point.line, 0, int32_t(screen_lines()) - 1);
    m_cursor.point.column = std::min(m_cursor.point.column, columns() - 1);
    // Origin mode is held both in the cursor and in m_mode, so the mode flag has to follow the
    // restored cursor.
    if (m_cursor.origin)
        m_mode |= TermMode::Origin;
    else
        m_mode &= ~TermMode::Origin;
}

void Terminal::decaln_screen_alignment()
{
    Cell e;
    e.ch = U'E';
    for (int32_t l = 0; l < int32_t(screen_lines()); ++l)
        m_grid->fill_line(l, e);
    // Margins and origin mode are reset before homing; otherwise the cursor could land on a margin
    // instead of the screen's corner.
    m_scroll_top = 0;
    m_scroll_bottom = screen_lines();
    reset_left_right_margins();
    m_cursor.origin = false;
    m_mode &= ~TermMode::Origin;
    goto_point(0, 0);
    m_full_damage = true;
}

void Terminal::swap_alt_screen(bool enter, bool save_restore_cursor, bool clear)
{
    // Asking for the screen already shown does nothing, so entering twice cannot overwrite the
    // saved main cursor with the alternate screen's.
    if (enter == is_alt_screen())
        return;
    if (enter) {
        // This is the same slot that decsc_save_cursor uses on the main screen, so an earlier save
        // there is replaced.
        if (save_restore_cursor)
            m_saved_main = m_cursor;
        m_grid = &m_alt;
        m_mode |= TermMode::AltScreen;
        if (clear)
            for (int32_t l = 0; l < int32_t(screen_lines()); ++l)
                m_alt[l].reset(blank_cell());
    } else {
        // Cleared before the cursor is restored, because blank_cell takes its background from the
        // cursor in use.
        if (clear)
            for (int32_t l = 0; l < int32_t(screen_lines()); ++l)
                m_alt[l].reset(blank_cell());
        m_grid = &m_main;
        m_mode &= ~TermMode::AltScreen;
        // Without a saved cursor, or when none is asked for, the cursor keeps its place from the
        // alternate screen.
        if (save_restore_cursor && m_saved_main) {
            m_cursor = *m_saved_main;
            m_cursor.point.line = std::clamp<int32_t>(m_cursor.point.line, 0, int32_t(screen_lines()) - 1);
            m_cursor.point.column = std::min(m_cursor.point.column, columns() - 1);
        }
    }
    // A selection and a display offset refer to lines of the grid just left and mean nothing on
    // the other one.
    m_selection.reset();
    m_display_offset = 0;
    m_full_damage = true;
}


// ---- display, history, colours ----

bool Terminal::scroll_display(int64_t delta)
{
    // Offset 0 shows the live screen, and the history's size is the furthest back. With 100 lines
    // of history, +10 from 95 gives 100; another +10 changes nothing and returns false.
    int64_t target = std::clamp<int64_t>(int64_t(m_display_offset) + delta, 0, int64_t(history_size()));
    if (size_t(target) == m_display_offset)
        return false;
    m_display_offset = size_t(target);
    m_full_damage = true;
    return true;
}

void Terminal::clear_history()
{
    // Acts on the main grid even while the alternate one is shown. A selection is then kept, as it
    // lies on the alternate grid; on the main grid it is dropped if it reaches a line below 0,
    // which is history.
    m_main.clear_history();
    m_display_offset = 0;
    if (m_selection && !is_alt_screen() && m_selection->intersects_lines(INT32_MIN, -1))
        m_selection.reset();
    m_full_damage = true;
}

void Terminal::clear_line(int32_t line)
{
    if (!m_grid->contains_line(line))
        return;
    (*m_grid)[line].reset(Cell{});
    if (line >= 0)
        damage_line(size_t(line), 0, columns() - 1);
}

void Terminal::copy_line(int32_t from, int32_t to)
{
    // Both lines may be in the history; a line outside the grid or a copy onto itself is ignored.
    if (!m_grid->contains_line(from) || !m_grid->contains_line(to) || from == to)
        return;
    (*m_grid)[to] = (*m_grid)[from];
    if (to >= 0)
        damage_line(size_t(to), 0, columns() - 1);
}

void Terminal::set_color(size_t index, std::optional<Rgb> value)
{
    if (index >= m_colors.size())
        return;
    // Any cell on the screen may use this colour, so everything has to be redrawn.
    m_colors[index] = value;
    m_full_damage = true;
}

// ---- render copy ----

RenderableContent Terminal::renderable_content() const
{
    // The header comes first because render_row takes the row width from it.
    RenderableContent out = render_header();
    out.cells.reserve(out.columns * out.screen_lines);
    for (size_t r = 0; r < out.screen_lines; ++r)
        render_row(out, r);
    return out;
}

RenderableContent Terminal::renderable_content(const Damage& damage) const
{
    if (damage.full)
        return renderable_content();
    RenderableContent out = render_header();
    // Whole rows are copied even if only some columns were damaged, and rows may be missing
    // between them. A reader has to place cells by their line and column, not by their index.
    out.partial = true;
    out.cells.reserve(out.columns * damage.lines.size());
    // Damage counts screen lines; scrolled back, a screen line sits display_offset rows lower.
    for (const auto& d : damage.lines)
        if (d.line + m_display_offset < out.screen_lines)
            render_row(out, d.line + m_display_offset);
    return out;
}

RenderableContent Terminal::render_header() const
{
    RenderableContent out;
    out.columns = columns();
    out.screen_lines = screen_lines();
    out.display_offset = m_display_offset;
    out.mode = m_mode;
    out.alt_screen = is_alt_screen();
    out.selection = selection_range();
    // On the right half of a wide character the cursor is reported on its left half: column 11
    // becomes 10. The line is the screen line, not shifted by the display offset.
    Point cp = m_cursor.point;
    if (cp.column > 0 && std::as_const(*m_grid)[cp.line][cp.column].has(CellFlags::WideCharSpacer))
        --cp.column;
    out.cursor.point = cp;
    out.cursor.shape = cursor_visible() ? cursor_style().shape : CursorShape::Hidden;
    return out;
}

void Terminal::render_row(RenderableContent& out, size_t r) const
{
    const size_t cols = out.columns;
    // Both values are made signed before subtracting: with an offset of 3, row 0 is line -3 in the
    // history, where an unsigned result would wrap around.
    const Row& row = std::as_const(*m_grid)[int32_t(r) - int32_t(m_display_offset)];
    // Rows are appended behind those already there, so full and partial copies share this code.
    const size_t first = out.cells.size();
    out.cells.resize(first + cols);
    RenderableCell* dst = out.cells.data() + first;
    for (size_t c = 0; c < cols; ++c, ++dst) {
        dst->column = c;
        dst->line = r;
        dst->cell = row[c];
        if (dst->cell.has(CellFlags::HasZeroWidth)) [[unlikely]] {
            // The cell stores an index into the shared list of marks, taken before the entry is
            // added. It has a meaning only where HasZeroWidth is set.
            dst->zero_width = uint32_t(out.zero_width.size());
            out.zero_width.emplace_back(row.zero_width(c));
        }
    }
}

} // namespace vh::term
