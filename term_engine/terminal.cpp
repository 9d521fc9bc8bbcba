#include "term_engine/terminal.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <fmt/format.h>
#include <utf8proc.h>

#include "term_engine/base64.h"

namespace vh::term {

namespace {

// Title stack depth and title length: xterm keeps a handful of titles; a hostile stream must not be
// able to park megabytes in them.
constexpr size_t max_title_stack = 64;
constexpr size_t max_title_bytes = 4096;
// Kitty keyboard flag stack depth per screen (the protocol evicts the oldest beyond its limit).
constexpr size_t max_keyboard_stack = 16;

constexpr CellFlags wide_flags = CellFlags::WideChar | CellFlags::WideCharSpacer | CellFlags::LeadingWideCharSpacer |
                                 CellFlags::HasZeroWidth;

// DEC special graphics for 0x5f..0x7e (VT100 line drawing).
constexpr char32_t dec_graphics[32] = {
    U'\u00a0', U'◆', U'▒', U'␉', U'␌', U'␍', U'␊', U'°', U'±', U'␤', U'␋', U'┘', U'┐', U'┌', U'└', U'┼',
    U'⎺',      U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴', U'┬', U'│', U'≤', U'≥', U'π', U'≠', U'£', U'·',
};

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

int lookup_width(char32_t c) { return std::clamp(int(utf8proc_charwidth(utf8proc_int32_t(c))), 0, 2); }

// Widths of the Basic Multilingual Plane, looked up once: utf8proc's property lookup is the main cost
// of printing non-ASCII text otherwise.
struct BmpWidths {
    std::array<int8_t, 0x10000> table{};
    BmpWidths()
    {
        for (char32_t c = 0; c < 0x10000; ++c)
            table[c] = int8_t(lookup_width(c));
    }
};

int char_width(char32_t c)
{
    static const BmpWidths bmp;
    return c < 0x10000 ? bmp.table[c] : lookup_width(c);
}

std::optional<Rgb> parse_hex_channel_color(std::string_view s)
{
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    // One channel of 1-4 hex digits, scaled to 8 bits as xterm does.
    auto channel = [&](std::string_view d) -> std::optional<uint8_t> {
        if (d.empty() || d.size() > 4)
            return std::nullopt;
        uint32_t v = 0;
        for (char ch : d) {
            int h = hex(ch);
            if (h < 0)
                return std::nullopt;
            v = v * 16 + uint32_t(h);
        }
        uint32_t max = (1u << (4 * d.size())) - 1;
        return uint8_t((v * 255 + max / 2) / max);
    };
    if (s.starts_with("rgb:")) {
        s.remove_prefix(4);
        size_t a = s.find('/');
        size_t b = a == std::string_view::npos ? a : s.find('/', a + 1);
        if (b == std::string_view::npos)
            return std::nullopt;
        auto r = channel(s.substr(0, a)), g = channel(s.substr(a + 1, b - a - 1)), bl = channel(s.substr(b + 1));
        if (!r || !g || !bl)
            return std::nullopt;
        return Rgb{*r, *g, *bl};
    }
    if (s.starts_with('#')) {
        s.remove_prefix(1);
        if (s.empty() || s.size() % 3 != 0 || s.size() > 12)
            return std::nullopt;
        size_t n = s.size() / 3;
        // "#RGB" forms give the high bits of each channel (X11 rules).
        auto high = [&](std::string_view d) -> std::optional<uint8_t> {
            uint32_t v = 0;
            for (char ch : d) {
                int h = hex(ch);
                if (h < 0)
                    return std::nullopt;
                v = v * 16 + uint32_t(h);
            }
            int bits = int(4 * d.size());
            return uint8_t(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
        };
        auto r = high(s.substr(0, n)), g = high(s.substr(n, n)), bl = high(s.substr(2 * n, n));
        if (!r || !g || !bl)
            return std::nullopt;
        return Rgb{*r, *g, *bl};
    }
    return std::nullopt;
}

std::optional<size_t> parse_index(std::string_view s)
{
    size_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::vector<std::string_view> split(std::string_view s, char sep)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t p = s.find(sep, start);
        if (p == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

// Text that leaves the engine (titles, clipboard) is valid UTF-8: broken sequences become U+FFFD.
std::string valid_utf8(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    auto p = reinterpret_cast<const utf8proc_uint8_t*>(in.data());
    utf8proc_ssize_t left = utf8proc_ssize_t(in.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) {
            out += "\xef\xbf\xbd";
            n = 1;
        } else {
            out.append(reinterpret_cast<const char*>(p), size_t(n));
        }
        p += n;
        left -= n;
    }
    return out;
}

std::string terminator(bool bell) { return bell ? "\x07" : "\x1b\\"; }

} // namespace

Terminal::Terminal(Config config, Size size, EventListener listener)
    : m_config(std::move(config)), m_size(size), m_listener(std::move(listener)),
      m_main(size.columns, size.screen_lines, m_config.history_lines), m_alt(size.columns, size.screen_lines, 0),
      m_grid(&m_main), m_mode(TermMode::ShowCursor | TermMode::LineWrap)
{
    m_size.columns = m_main.columns();
    m_size.screen_lines = m_main.screen_lines();
    m_scroll_bottom = screen_lines();
    reset_tabs();
    m_damage.assign(screen_lines(), {UINT32_MAX, 0});
}

Terminal::~Terminal() = default;

void Terminal::send(Event e) const
{
    if (m_listener)
        m_listener(std::move(e));
}

void Terminal::exit() { send(event::Exit{}); }

KeyboardFlags Terminal::keyboard_flags() const
{
    const auto& stack = is_alt_screen() ? m_keyboard_alt : m_keyboard_main;
    return stack.empty() ? KeyboardFlags::None : KeyboardFlags(stack.back());
}

Cell Terminal::blank_cell() const
{
    // Erased cells take the current background (xterm's background colour erase).
    Cell c;
    c.bg = m_cursor.templ.bg;
    return c;
}

void Terminal::reset_tabs()
{
    m_tabs.assign(columns(), false);
    for (size_t i = 8; i < m_tabs.size(); i += 8)
        m_tabs[i] = true;
}

// ---- damage ----

void Terminal::damage_line(size_t line, size_t left, size_t right)
{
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
        damage_line(size_t(p.line), p.column, std::min(p.column + 1, columns() - 1));
}

Damage Terminal::take_damage()
{
    Damage out;
    // The cursor's old and new cells always count, so the reader redraws the moved cursor.
    if (m_last_cursor.line >= 0)
        damage_line(size_t(m_last_cursor.line), m_last_cursor.column,
                    std::min(m_last_cursor.column + 1, columns() - 1));
    damage_cursor();
    m_last_cursor = m_cursor.point;
    out.full = m_full_damage;
    if (!out.full)
        for (size_t i = 0; i < m_damage.size(); ++i)
            if (m_damage[i].first <= m_damage[i].second)
                out.lines.push_back({i, m_damage[i].first, std::min<size_t>(m_damage[i].second, columns() - 1)});
    m_full_damage = false;
    std::fill(m_damage.begin(), m_damage.end(), std::pair<uint32_t, uint32_t>{UINT32_MAX, 0});
    return out;
}

// ---- printing ----

void Terminal::fix_wide_at(Row& row, size_t column)
{
    Cell& c = row[column];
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
        damage_line(size_t(m_cursor.point.line), column - 1, column - 1);
    }
}

void Terminal::print_ascii(const uint8_t* bytes, size_t n)
{
    if (m_cursor.charsets[m_cursor.active_charset] != Charset::Ascii || m_single_shift >= 0 ||
        has_mode(TermMode::Insert)) {
        for (size_t i = 0; i < n; ++i) {
            m_last_char = bytes[i];
            write_char(bytes[i], 1);
        }
        return;
    }
    const size_t cols = columns();
    Cell templ = m_cursor.templ;
    while (n > 0) {
        if (m_cursor.input_needs_wrap)
            wrapline();
        const size_t col = m_cursor.point.column;
        const size_t k = std::min(n, cols - col);
        Row& row = (*m_grid)[m_cursor.point.line];
        Cell* cells = row.data() + col;
        for (size_t i = 0; i < k; ++i) {
            if (any(cells[i].flags & wide_flags)) [[unlikely]]
                fix_wide_at(row, col + i);
            templ.ch = bytes[i];
            cells[i] = templ;
        }
        damage_line(size_t(m_cursor.point.line), col, col + k - 1);
        m_last_char = bytes[k - 1];
        bytes += k;
        n -= k;
        if (col + k >= cols) {
            m_cursor.point.column = cols - 1;
            m_cursor.input_needs_wrap = has_mode(TermMode::LineWrap);
        } else {
            m_cursor.point.column = col + k;
        }
    }
}

void Terminal::print(char32_t c)
{
    int width = char_width(c);
    if (width > 0)
        m_last_char = c;
    write_char(c, width);
}

void Terminal::write_char(char32_t c, int width)
{
    if (c < 0x80) {
        Charset cs = m_cursor.charsets[m_single_shift >= 0 ? size_t(m_single_shift) : m_cursor.active_charset];
        c = map_charset(cs, c);
    }
    m_single_shift = -1;
    const size_t cols = columns();

    if (width == 0) {
        // Combining: attach to the character just written.
        size_t col = m_cursor.point.column;
        if (!m_cursor.input_needs_wrap) {
            if (col == 0)
                return;
            --col;
        }
        Row& row = (*m_grid)[m_cursor.point.line];
        if (row[col].has(CellFlags::WideCharSpacer) && col > 0)
            --col;
        row.push_zero_width(col, c);
        damage_line(size_t(m_cursor.point.line), col, col);
        return;
    }

    if (m_cursor.input_needs_wrap)
        wrapline();

    if (width == 2) {
        if (cols < 2)
            return; // a double-width character cannot be shown on a one-column screen
        if (m_cursor.point.column + 1 >= cols) {
            if (has_mode(TermMode::LineWrap)) {
                Row& row = (*m_grid)[m_cursor.point.line];
                fix_wide_at(row, cols - 1);
                row[cols - 1] = m_cursor.templ;
                row[cols - 1].ch = U' ';
                row[cols - 1].flags |= CellFlags::LeadingWideCharSpacer;
                damage_line(size_t(m_cursor.point.line), cols - 1, cols - 1);
                m_cursor.input_needs_wrap = true;
                wrapline();
            } else {
                m_cursor.point.column = cols - 2;
            }
        }
    }

    if (has_mode(TermMode::Insert))
        ich_insert_blank(size_t(width));

    Row& row = (*m_grid)[m_cursor.point.line];
    const size_t col = m_cursor.point.column;
    fix_wide_at(row, col);
    row[col] = m_cursor.templ;
    row[col].ch = c;
    if (width == 2) {
        row[col].flags |= CellFlags::WideChar;
        fix_wide_at(row, col + 1);
        row[col + 1] = m_cursor.templ;
        row[col + 1].ch = U' ';
        row[col + 1].flags |= CellFlags::WideCharSpacer;
    }
    damage_line(size_t(m_cursor.point.line), col, col + size_t(width) - 1);
    if (col + size_t(width) >= cols) {
        m_cursor.point.column = cols - 1;
        m_cursor.input_needs_wrap = has_mode(TermMode::LineWrap);
    } else {
        m_cursor.point.column = col + size_t(width);
    }
}

void Terminal::wrapline()
{
    m_cursor.input_needs_wrap = false;
    if (!has_mode(TermMode::LineWrap))
        return;
    (*m_grid)[m_cursor.point.line].set_wraps(true);
    linefeed();
    m_cursor.point.column = 0;
}

void Terminal::linefeed()
{
    m_cursor.input_needs_wrap = false;
    size_t next = size_t(m_cursor.point.line) + 1;
    if (next == m_scroll_bottom)
        scroll_region_up(1);
    else if (next < screen_lines())
        m_cursor.point.line = int32_t(next);
}

void Terminal::backspace()
{
    if (m_cursor.input_needs_wrap) {
        // xterm: the pending wrap is cancelled and the cursor stays on the last column's left.
        m_cursor.input_needs_wrap = false;
    }
    if (m_cursor.point.column > 0)
        --m_cursor.point.column;
}

void Terminal::put_tab(int64_t count)
{
    const size_t cols = columns();
    if (count > 0) {
        while (count-- > 0 && m_cursor.point.column + 1 < cols) {
            do
                ++m_cursor.point.column;
            while (m_cursor.point.column + 1 < cols && !m_tabs[m_cursor.point.column]);
        }
    } else {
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
    if (size_t(m_cursor.point.line) == m_scroll_top)
        scroll_region_down(1);
    else if (m_cursor.point.line > 0)
        --m_cursor.point.line;
}

void Terminal::nel_next_line()
{
    linefeed();
    m_cursor.point.column = 0;
}

void Terminal::hts_set_tab()
{
    if (m_cursor.point.column < m_tabs.size())
        m_tabs[m_cursor.point.column] = true;
}

// ---- cursor movement ----

void Terminal::goto_point(int64_t line, int64_t column)
{
    int64_t top = 0, bottom = int64_t(screen_lines()) - 1;
    if (m_cursor.origin) {
        top = int64_t(m_scroll_top);
        bottom = int64_t(m_scroll_bottom) - 1;
        line += top;
    }
    m_cursor.point.line = int32_t(std::clamp(line, top, bottom));
    m_cursor.point.column = size_t(std::clamp<int64_t>(column, 0, int64_t(columns()) - 1));
    m_cursor.input_needs_wrap = false;
}

void Terminal::goto_line(int64_t line) { goto_point(line, int64_t(m_cursor.point.column)); }

void Terminal::goto_column(int64_t column)
{
    m_cursor.point.column = size_t(std::clamp<int64_t>(column, 0, int64_t(columns()) - 1));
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
    int64_t bottom = line < int64_t(m_scroll_bottom) ? int64_t(m_scroll_bottom) - 1 : int64_t(screen_lines()) - 1;
    m_cursor.point.line = int32_t(std::min<int64_t>(line + int64_t(n), bottom));
    m_cursor.input_needs_wrap = false;
}

void Terminal::move_forward(size_t n)
{
    m_cursor.point.column = std::min(m_cursor.point.column + n, columns() - 1);
    m_cursor.input_needs_wrap = false;
}

void Terminal::move_backward(size_t n)
{
    m_cursor.point.column = n >= m_cursor.point.column ? 0 : m_cursor.point.column - n;
    m_cursor.input_needs_wrap = false;
}

void Terminal::set_cursor_line(int32_t line)
{
    m_cursor.point.line = std::clamp<int32_t>(line, 0, int32_t(screen_lines()) - 1);
    m_cursor.input_needs_wrap = false;
}

// ---- editing ----

void Terminal::clear_cells(Row& row, size_t from, size_t to)
{
    to = std::min(to, row.size());
    if (from >= to)
        return;
    // Cutting a wide character in half blanks the other half too.
    if (row[from].has(CellFlags::WideCharSpacer) && from > 0)
        fix_wide_at(row, from);
    if (row[to - 1].has(CellFlags::WideChar))
        fix_wide_at(row, to - 1);
    row.reset(from, to, blank_cell());
}

void Terminal::ich_insert_blank(size_t n)
{
    Row& row = (*m_grid)[m_cursor.point.line];
    const size_t cols = columns();
    const size_t col = m_cursor.point.column;
    n = std::min(n, cols - col);
    if (row[col].has(CellFlags::WideCharSpacer))
        fix_wide_at(row, col);
    // A wide character split by the cells pushed off the end loses both halves.
    if (row[cols - n].has(CellFlags::WideCharSpacer))
        fix_wide_at(row, cols - n);
    for (size_t z = 0; z < n; ++z)
        if (row[cols - 1 - z].has(CellFlags::HasZeroWidth))
            row.drop_zero_width(cols - 1 - z);
    auto cells = row.cells();
    std::copy_backward(cells.begin() + ptrdiff_t(col), cells.end() - ptrdiff_t(n), cells.end());
    // Zero-width characters move with their cells.
    for (const auto& z : std::vector<ZeroWidth>(row.zero_width_list()))
        if (z.column >= col) {
            row.drop_zero_width(z.column);
            for (char32_t ch : z.chars)
                row.push_zero_width(z.column + n, ch);
        }
    row.reset(col, col + n, blank_cell());
    row[cols - 1].flags &= ~CellFlags::Wrapline;
    m_cursor.input_needs_wrap = false;
    damage_line(size_t(m_cursor.point.line), col, cols - 1);
}

void Terminal::dch_delete_chars(size_t n)
{
    Row& row = (*m_grid)[m_cursor.point.line];
    const size_t cols = columns();
    const size_t col = m_cursor.point.column;
    n = std::min(n, cols - col);
    if (row[col].has(CellFlags::WideCharSpacer))
        fix_wide_at(row, col);
    if (col + n < cols && row[col + n].has(CellFlags::WideCharSpacer))
        fix_wide_at(row, col + n);
    for (size_t c = col; c < col + n; ++c)
        if (row[c].has(CellFlags::HasZeroWidth))
            row.drop_zero_width(c);
    auto cells = row.cells();
    std::copy(cells.begin() + ptrdiff_t(col + n), cells.end(), cells.begin() + ptrdiff_t(col));
    for (const auto& z : std::vector<ZeroWidth>(row.zero_width_list()))
        if (z.column >= col + n) {
            row.drop_zero_width(z.column);
            for (char32_t ch : z.chars)
                row.push_zero_width(z.column - n, ch);
        }
    std::fill(cells.end() - ptrdiff_t(n), cells.end(), blank_cell());
    m_cursor.input_needs_wrap = false;
    damage_line(size_t(m_cursor.point.line), col, cols - 1);
}

void Terminal::ech_erase_chars(size_t n)
{
    const size_t col = m_cursor.point.column;
    const size_t end = std::min(columns(), col + std::max<size_t>(n, 1));
    clear_cells((*m_grid)[m_cursor.point.line], col, end);
    damage_line(size_t(m_cursor.point.line), col, end - 1);
}

void Terminal::il_insert_lines(size_t n)
{
    size_t line = size_t(m_cursor.point.line);
    if (line < m_scroll_top || line >= m_scroll_bottom)
        return;
    m_grid->scroll_down(line, m_scroll_bottom, n, blank_cell());
    rotate_selection(int32_t(line), int32_t(m_scroll_bottom), int32_t(std::min(n, m_scroll_bottom - line)));
    for (size_t l = line; l < m_scroll_bottom; ++l)
        damage_line(l, 0, columns() - 1);
    m_cursor.point.column = 0;
    m_cursor.input_needs_wrap = false;
}

void Terminal::dl_delete_lines(size_t n)
{
    size_t line = size_t(m_cursor.point.line);
    if (line < m_scroll_top || line >= m_scroll_bottom)
        return;
    m_grid->scroll_up(line, m_scroll_bottom, n, blank_cell(), false);
    rotate_selection(int32_t(line), int32_t(m_scroll_bottom), -int32_t(std::min(n, m_scroll_bottom - line)));
    for (size_t l = line; l < m_scroll_bottom; ++l)
        damage_line(l, 0, columns() - 1);
    m_cursor.point.column = 0;
    m_cursor.input_needs_wrap = false;
}

void Terminal::scroll_region_up(size_t n)
{
    n = std::min(n, m_scroll_bottom - m_scroll_top);
    const bool full = m_scroll_top == 0 && m_scroll_bottom == screen_lines();
    size_t entered = m_grid->scroll_up(m_scroll_top, m_scroll_bottom, n, blank_cell(), !is_alt_screen());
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
    n = std::min(n, m_scroll_bottom - m_scroll_top);
    m_grid->scroll_down(m_scroll_top, m_scroll_bottom, n, blank_cell());
    rotate_selection(int32_t(m_scroll_top), int32_t(m_scroll_bottom), int32_t(n));
    for (size_t l = m_scroll_top; l < m_scroll_bottom; ++l)
        damage_line(l, 0, columns() - 1);
}

void Terminal::su_scroll_up(size_t n) { scroll_region_up(n); }
void Terminal::sd_scroll_down(size_t n) { scroll_region_down(n); }

void Terminal::rotate_selection(int32_t top, int32_t bottom, int32_t delta)
{
    if (m_selection && !m_selection->rotate(*m_grid, top, bottom, delta))
        m_selection.reset();
}

void Terminal::el_erase_line(uint16_t mode)
{
    Row& row = (*m_grid)[m_cursor.point.line];
    const size_t col = m_cursor.point.column;
    size_t from = 0, to = columns();
    if (mode == 0)
        from = col;
    else if (mode == 1)
        to = col + 1;
    else if (mode != 2)
        return;
    clear_cells(row, from, to);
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
        for (int32_t l = 0; l < int32_t(screen_lines()); ++l)
            (*m_grid)[l].reset(blank_cell());
        m_full_damage = true;
        break;
    }
    case 3:
        if (!is_alt_screen())
            clear_history();
        break;
    default:
        break;
    }
}

void Terminal::tbc_clear_tabs(uint16_t mode)
{
    if (mode == 0 && m_cursor.point.column < m_tabs.size())
        m_tabs[m_cursor.point.column] = false;
    else if (mode == 3)
        std::fill(m_tabs.begin(), m_tabs.end(), false);
}

void Terminal::decstbm_set_margins(size_t top, size_t bottom)
{
    // Parameters are 1-based; 0 means the default (whole screen).
    size_t t = top == 0 ? 0 : top - 1;
    size_t b = bottom == 0 ? screen_lines() : std::min(bottom, screen_lines());
    if (t + 1 >= b)
        return; // a region needs at least two lines
    m_scroll_top = t;
    m_scroll_bottom = b;
    goto_point(0, 0);
}

void Terminal::decsc_save_cursor()
{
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
    m_cursor.point.line = std::clamp<int32_t>(m_cursor.point.line, 0, int32_t(screen_lines()) - 1);
    m_cursor.point.column = std::min(m_cursor.point.column, columns() - 1);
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
        (*m_grid)[l].reset(e);
    m_scroll_top = 0;
    m_scroll_bottom = screen_lines();
    m_cursor.origin = false;
    m_mode &= ~TermMode::Origin;
    goto_point(0, 0);
    m_full_damage = true;
}

void Terminal::swap_alt_screen(bool enter, bool save_restore_cursor, bool clear)
{
    if (enter == is_alt_screen())
        return;
    if (enter) {
        if (save_restore_cursor)
            m_saved_main = m_cursor;
        m_grid = &m_alt;
        m_mode |= TermMode::AltScreen;
        if (clear)
            for (int32_t l = 0; l < int32_t(screen_lines()); ++l)
                m_alt[l].reset(blank_cell());
    } else {
        if (clear)
            for (int32_t l = 0; l < int32_t(screen_lines()); ++l)
                m_alt[l].reset(blank_cell());
        m_grid = &m_main;
        m_mode &= ~TermMode::AltScreen;
        if (save_restore_cursor && m_saved_main) {
            m_cursor = *m_saved_main;
            m_cursor.point.line = std::clamp<int32_t>(m_cursor.point.line, 0, int32_t(screen_lines()) - 1);
            m_cursor.point.column = std::min(m_cursor.point.column, columns() - 1);
        }
    }
    m_selection.reset();
    m_display_offset = 0;
    m_full_damage = true;
}

// ---- modes ----

void Terminal::sm_set_mode(uint16_t mode, bool on)
{
    TermMode m = TermMode::None;
    if (mode == 4)
        m = TermMode::Insert;
    else if (mode == 20)
        m = TermMode::LineFeedNewLine;
    if (m == TermMode::None)
        return;
    if (on)
        m_mode |= m;
    else
        m_mode &= ~m;
}

void Terminal::decset_private_mode(uint16_t mode, bool on)
{
    auto set = [&](TermMode m) {
        if (on)
            m_mode |= m;
        else
            m_mode &= ~m;
    };
    switch (mode) {
    case 1: set(TermMode::AppCursor); break;
    case 5:
        set(TermMode::ReverseVideo);
        m_full_damage = true;
        break;
    case 6:
        set(TermMode::Origin);
        m_cursor.origin = on;
        goto_point(0, 0);
        break;
    case 7: set(TermMode::LineWrap); break;
    case 12: {
        CursorStyle style = cursor_style();
        if (style.blinking != on) {
            style.blinking = on;
            m_cursor_style = style;
            send(event::CursorBlinkingChange{});
        }
        break;
    }
    case 25:
        set(TermMode::ShowCursor);
        damage_cursor();
        break;
    case 47: swap_alt_screen(on, false, false); break;
    case 1047: swap_alt_screen(on, false, !on); break;
    case 1049:
        if (on) {
            if (!is_alt_screen())
                m_saved_main = m_cursor;
            swap_alt_screen(true, false, true);
        } else {
            swap_alt_screen(false, true, false);
        }
        break;
    case 1048:
        if (on)
            decsc_save_cursor();
        else
            decrc_restore_cursor();
        break;
    case 66: set(TermMode::AppKeypad); break;
    case 1000:
    case 1002:
    case 1003: {
        // The tracking modes replace one another; the latest one set is the one in force.
        TermMode m = mode == 1000 ? TermMode::MouseReportClick
                     : mode == 1002 ? TermMode::MouseDrag
                                    : TermMode::MouseMotion;
        if (on)
            m_mode &= ~TermMode::MouseMode;
        set(m);
        send(event::MouseCursorDirty{});
        break;
    }
    case 1004: set(TermMode::FocusInOut); break;
    case 1005: set(TermMode::Utf8Mouse); break;
    case 1006: set(TermMode::SgrMouse); break;
    case 1007: set(TermMode::AlternateScroll); break;
    case 1042: set(TermMode::UrgencyHints); break;
    case 2004: set(TermMode::BracketedPaste); break;
    case 2026:
        if (on)
            m_sync_requested = true;
        set(TermMode::SyncUpdate);
        break;
    default:
        break;
    }
}

void Terminal::decrqm_request_mode(uint16_t mode, bool private_marker)
{
    // Reply values: 1 set, 2 reset, 0 not recognised.
    int state = 0;
    auto flag = [&](TermMode m) { state = has_mode(m) ? 1 : 2; };
    if (private_marker) {
        switch (mode) {
        case 1: flag(TermMode::AppCursor); break;
        case 5: flag(TermMode::ReverseVideo); break;
        case 6: flag(TermMode::Origin); break;
        case 7: flag(TermMode::LineWrap); break;
        case 12: state = cursor_style().blinking ? 1 : 2; break;
        case 25: flag(TermMode::ShowCursor); break;
        case 47:
        case 1047:
        case 1049: flag(TermMode::AltScreen); break;
        case 66: flag(TermMode::AppKeypad); break;
        case 1000: flag(TermMode::MouseReportClick); break;
        case 1002: flag(TermMode::MouseDrag); break;
        case 1003: flag(TermMode::MouseMotion); break;
        case 1004: flag(TermMode::FocusInOut); break;
        case 1005: flag(TermMode::Utf8Mouse); break;
        case 1006: flag(TermMode::SgrMouse); break;
        case 1007: flag(TermMode::AlternateScroll); break;
        case 2004: flag(TermMode::BracketedPaste); break;
        case 2026: flag(TermMode::SyncUpdate); break;
        default: break;
        }
        send(event::PtyWrite{fmt::format("\x1b[?{};{}$y", mode, state)});
    } else {
        if (mode == 4)
            flag(TermMode::Insert);
        else if (mode == 20)
            flag(TermMode::LineFeedNewLine);
        send(event::PtyWrite{fmt::format("\x1b[{};{}$y", mode, state)});
    }
}

void Terminal::dsr_device_status(uint16_t kind, bool private_marker)
{
    if (kind == 5 && !private_marker) {
        send(event::PtyWrite{"\x1b[0n"});
    } else if (kind == 6) {
        int64_t line = m_cursor.point.line;
        if (m_cursor.origin)
            line -= int64_t(m_scroll_top);
        send(event::PtyWrite{fmt::format("\x1b[{}{};{}R", private_marker ? "?" : "", line + 1,
                                         m_cursor.point.column + 1)});
    }
}

void Terminal::da_device_attributes(uint8_t private_marker)
{
    if (private_marker == 0)
        send(event::PtyWrite{"\x1b[?62;22c"}); // VT220 with ANSI colour
    else if (private_marker == '>')
        send(event::PtyWrite{"\x1b[>0;10;1c"});
}

void Terminal::decscusr_cursor_style(uint16_t style)
{
    CursorStyle old = cursor_style();
    if (style == 0) {
        m_cursor_style.reset();
    } else {
        CursorStyle s;
        s.blinking = style % 2 == 1;
        switch ((style + 1) / 2) {
        case 1: s.shape = CursorShape::Block; break;
        case 2: s.shape = CursorShape::Underline; break;
        case 3: s.shape = CursorShape::Beam; break;
        default: return;
        }
        m_cursor_style = s;
    }
    if (cursor_style().blinking != old.blinking)
        send(event::CursorBlinkingChange{});
    damage_cursor();
}

void Terminal::decstr_soft_reset()
{
    m_mode &= ~(TermMode::Insert | TermMode::Origin | TermMode::AppCursor | TermMode::AppKeypad);
    m_mode |= TermMode::ShowCursor | TermMode::LineWrap;
    m_scroll_top = 0;
    m_scroll_bottom = screen_lines();
    m_cursor.templ = Cell{};
    m_cursor.origin = false;
    m_cursor.charsets = {Charset::Ascii, Charset::Ascii, Charset::Ascii, Charset::Ascii};
    m_cursor.active_charset = 0;
    m_saved_main.reset();
    m_saved_alt.reset();
}

void Terminal::ris_reset()
{
    swap_alt_screen(false, false, false);
    m_main.clear_history();
    for (int32_t l = 0; l < int32_t(screen_lines()); ++l) {
        m_main[l].reset(Cell{});
        m_alt[l].reset(Cell{});
    }
    m_mode = TermMode::ShowCursor | TermMode::LineWrap;
    m_cursor = CursorState{};
    m_saved_main.reset();
    m_saved_alt.reset();
    m_scroll_top = 0;
    m_scroll_bottom = screen_lines();
    m_cursor_style.reset();
    m_single_shift = -1;
    reset_tabs();
    m_title_stack.clear();
    m_title.clear();
    m_colors.fill(std::nullopt);
    m_selection.reset();
    m_display_offset = 0;
    m_keyboard_main.clear();
    m_keyboard_alt.clear();
    m_full_damage = true;
    send(event::ResetTitle{});
}

void Terminal::kitty_keyboard(uint8_t private_marker, const Params& params)
{
    if (!m_config.kitty_keyboard)
        return;
    auto& stack = is_alt_screen() ? m_keyboard_alt : m_keyboard_main;
    const uint8_t all = uint8_t(KeyboardFlags::All);
    switch (private_marker) {
    case '?':
        send(event::PtyWrite{fmt::format("\x1b[?{}u", stack.empty() ? 0 : stack.back())});
        break;
    case '>':
        if (stack.size() >= max_keyboard_stack)
            stack.erase(stack.begin());
        stack.push_back(uint8_t(params.raw(0) & all));
        break;
    case '<': {
        size_t n = params.get(0, 1);
        stack.resize(stack.size() - std::min(n, stack.size()));
        break;
    }
    case '=': {
        uint8_t flags = uint8_t(params.raw(0) & all);
        uint8_t cur = stack.empty() ? 0 : stack.back();
        switch (params.get(1, 1)) {
        case 1: cur = flags; break;
        case 2: cur |= flags; break;
        case 3: cur &= uint8_t(~flags); break;
        default: return;
        }
        if (stack.empty())
            stack.push_back(cur);
        else
            stack.back() = cur;
        break;
    }
    default:
        break;
    }
}

void Terminal::xtwinops_window_ops(const Params& params)
{
    switch (params.raw(0)) {
    case 14:
        send(event::TextAreaSizeRequest{[](TextAreaSize s) {
            return fmt::format("\x1b[4;{};{}t", uint16_t(s.rows * s.cell_height), uint16_t(s.columns * s.cell_width));
        }});
        break;
    case 18:
        send(event::PtyWrite{fmt::format("\x1b[8;{};{}t", screen_lines(), columns())});
        break;
    case 22: // push title (0: both, 2: window title)
        if (params.raw(1) == 0 || params.raw(1) == 2) {
            if (m_title_stack.size() >= max_title_stack)
                m_title_stack.erase(m_title_stack.begin());
            m_title_stack.push_back(m_title);
        }
        break;
    case 23:
        if ((params.raw(1) == 0 || params.raw(1) == 2) && !m_title_stack.empty()) {
            m_title = std::move(m_title_stack.back());
            m_title_stack.pop_back();
            send(event::Title{m_title});
        }
        break;
    default:
        break;
    }
}

// ---- SGR ----

void Terminal::sgr_set_attributes(const Params& params)
{
    Cell& t = m_cursor.templ;
    auto set_underline = [&](UnderlineStyle s) {
        t.flags = (t.flags & ~CellFlags::UnderlineMask) | CellFlags(uint16_t(s) << underline_shift);
    };
    // Extended colour starting at parameter i (38/48/58); returns the colour and advances i past it.
    auto extended = [&](size_t& i) -> std::optional<Color> {
        if (params.has_sub(i)) {
            // Colon form: one group of sub-parameters.
            size_t end = i;
            while (params.has_sub(end))
                ++end;
            size_t n = end - i + 1; // group size including the 38
            std::optional<Color> c;
            uint16_t kind = params.raw(i + 1);
            if (kind == 5 && n >= 3)
                c = Color::indexed(uint8_t(std::min<uint16_t>(params.raw(i + 2), 255)));
            else if (kind == 2 && n >= 5) {
                // 38:2:r:g:b or 38:2:colourspace:r:g:b
                size_t base = n >= 6 ? i + 3 : i + 2;
                c = Color::rgb(uint8_t(std::min<uint16_t>(params.raw(base), 255)),
                               uint8_t(std::min<uint16_t>(params.raw(base + 1), 255)),
                               uint8_t(std::min<uint16_t>(params.raw(base + 2), 255)));
            }
            i = end;
            return c;
        }
        uint16_t kind = params.raw(i + 1);
        if (kind == 5 && i + 2 < params.size()) {
            auto c = Color::indexed(uint8_t(std::min<uint16_t>(params.raw(i + 2), 255)));
            i += 2;
            return c;
        }
        if (kind == 2 && i + 4 < params.size()) {
            auto c = Color::rgb(uint8_t(std::min<uint16_t>(params.raw(i + 2), 255)),
                                uint8_t(std::min<uint16_t>(params.raw(i + 3), 255)),
                                uint8_t(std::min<uint16_t>(params.raw(i + 4), 255)));
            i += 4;
            return c;
        }
        i = params.size(); // malformed: the rest of the sequence is meaningless
        return std::nullopt;
    };

    if (params.empty()) {
        t.fg = NamedColor::Foreground;
        t.bg = NamedColor::Background;
        t.flags = CellFlags::None;
        return;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        uint16_t p = params.raw(i);
        switch (p) {
        case 0:
            t.fg = NamedColor::Foreground;
            t.bg = NamedColor::Background;
            t.flags = CellFlags::None;
            break;
        case 1: t.flags |= CellFlags::Bold; break;
        case 2: t.flags |= CellFlags::Dim; break;
        case 3: t.flags |= CellFlags::Italic; break;
        case 4:
            if (params.has_sub(i)) {
                uint16_t s = params.raw(i + 1);
                set_underline(s <= 5 ? UnderlineStyle(s) : UnderlineStyle::Single);
                while (params.has_sub(i))
                    ++i;
            } else {
                set_underline(UnderlineStyle::Single);
            }
            break;
        case 7: t.flags |= CellFlags::Inverse; break;
        case 8: t.flags |= CellFlags::Hidden; break;
        case 9: t.flags |= CellFlags::Strikeout; break;
        case 21: set_underline(UnderlineStyle::Double); break;
        case 22: t.flags &= ~(CellFlags::Bold | CellFlags::Dim); break;
        case 23: t.flags &= ~CellFlags::Italic; break;
        case 24: set_underline(UnderlineStyle::None); break;
        case 27: t.flags &= ~CellFlags::Inverse; break;
        case 28: t.flags &= ~CellFlags::Hidden; break;
        case 29: t.flags &= ~CellFlags::Strikeout; break;
        case 38:
            if (auto c = extended(i))
                t.fg = *c;
            break;
        case 39: t.fg = NamedColor::Foreground; break;
        case 48:
            if (auto c = extended(i))
                t.bg = *c;
            break;
        case 49: t.bg = NamedColor::Background; break;
        case 58:
            (void)extended(i); // underline colour: parsed so its arguments are skipped, not drawn
            break;
        default:
            if (p >= 30 && p <= 37)
                t.fg = NamedColor(p - 30);
            else if (p >= 40 && p <= 47)
                t.bg = NamedColor(p - 40);
            else if (p >= 90 && p <= 97)
                t.fg = NamedColor(p - 90 + 8);
            else if (p >= 100 && p <= 107)
                t.bg = NamedColor(p - 100 + 8);
            // Skip the sub-parameters of anything we do not know.
            while (params.has_sub(i))
                ++i;
            break;
        }
    }
}

// ---- dispatch ----

void Terminal::execute(uint32_t c)
{
    switch (c) {
    case 0x07: send(event::Bell{}); break;
    case 0x08: backspace(); break;
    case 0x09: put_tab(1); break;
    case 0x0a:
    case 0x0b:
    case 0x0c:
        linefeed();
        if (has_mode(TermMode::LineFeedNewLine))
            carriage_return();
        break;
    case 0x0d: carriage_return(); break;
    case 0x0e: m_cursor.active_charset = 1; break; // SO
    case 0x0f: m_cursor.active_charset = 0; break; // SI
    case 0x84: ind_index(); break;
    case 0x85: nel_next_line(); break;
    case 0x88: hts_set_tab(); break;
    case 0x8d: ri_reverse_index(); break;
    case 0x8e: m_single_shift = 2; break;
    case 0x8f: m_single_shift = 3; break;
    default: break;
    }
}

void Terminal::esc_dispatch(const Intermediates& im, uint8_t final)
{
    if (im.count == 1 && (im[0] == '(' || im[0] == ')' || im[0] == '*' || im[0] == '+')) {
        size_t slot = size_t(im[0] == '(' ? 0 : im[0] == ')' ? 1 : im[0] == '*' ? 2 : 3);
        Charset cs = final == '0' ? Charset::DecSpecialGraphics : final == 'A' ? Charset::Uk : Charset::Ascii;
        m_cursor.charsets[slot] = cs;
        return;
    }
    if (im.count == 1 && im[0] == '#') {
        if (final == '8')
            decaln_screen_alignment();
        return;
    }
    if (!im.empty())
        return;
    switch (final) {
    case 'D': ind_index(); break;
    case 'E': nel_next_line(); break;
    case 'H': hts_set_tab(); break;
    case 'M': ri_reverse_index(); break;
    case 'N': m_single_shift = 2; break;
    case 'O': m_single_shift = 3; break;
    case '7': decsc_save_cursor(); break;
    case '8': decrc_restore_cursor(); break;
    case 'c': ris_reset(); break;
    case '=': m_mode |= TermMode::AppKeypad; break;
    case '>': m_mode &= ~TermMode::AppKeypad; break;
    default: break;
    }
}

void Terminal::csi_dispatch(const Params& params, const Intermediates& im, uint8_t pm, uint8_t final)
{
    auto arg = [&](size_t i) { return params.get(i, 1); };
    if (!im.empty()) {
        if (im.count == 1 && im[0] == ' ' && final == 'q' && pm == 0)
            decscusr_cursor_style(params.raw(0));
        else if (im.count == 1 && im[0] == '!' && final == 'p' && pm == 0)
            decstr_soft_reset();
        else if (im.count == 1 && im[0] == '$' && final == 'p' && (pm == 0 || pm == '?'))
            decrqm_request_mode(params.raw(0), pm == '?');
        return;
    }
    if (pm == '?') {
        switch (final) {
        case 'h':
        case 'l':
            for (size_t i = 0; i < params.size(); ++i)
                decset_private_mode(params.raw(i), final == 'h');
            return;
        case 'n': dsr_device_status(params.raw(0), true); return;
        case 'u': kitty_keyboard('?', params); return;
        case 'J': ed_erase_display(params.raw(0)); return; // DECSED: no protected cells, so as ED
        case 'K': el_erase_line(params.raw(0)); return;
        default: return;
        }
    }
    if (pm == '>' || pm == '<' || pm == '=') {
        if (final == 'u')
            kitty_keyboard(pm, params);
        else if (final == 'c' && pm == '>')
            da_device_attributes('>');
        return;
    }
    if (pm != 0)
        return;
    switch (final) {
    case '@': ich_insert_blank(arg(0)); break;
    case 'A': move_up(arg(0)); break;
    case 'B':
    case 'e': move_down(arg(0)); break;
    case 'C':
    case 'a': move_forward(arg(0)); break;
    case 'D': move_backward(arg(0)); break;
    case 'E':
        move_down(arg(0));
        m_cursor.point.column = 0;
        break;
    case 'F':
        move_up(arg(0));
        m_cursor.point.column = 0;
        break;
    case 'G':
    case '`': goto_column(int64_t(arg(0)) - 1); break;
    case 'H':
    case 'f': goto_point(int64_t(arg(0)) - 1, int64_t(arg(1)) - 1); break;
    case 'I': put_tab(arg(0)); break;
    case 'J': ed_erase_display(params.raw(0)); break;
    case 'K': el_erase_line(params.raw(0)); break;
    case 'L': il_insert_lines(arg(0)); break;
    case 'M': dl_delete_lines(arg(0)); break;
    case 'P': dch_delete_chars(arg(0)); break;
    case 'S': su_scroll_up(arg(0)); break;
    case 'T':
        if (params.size() <= 1) // with more parameters it is xterm's mouse highlight tracking
            sd_scroll_down(arg(0));
        break;
    case 'X': ech_erase_chars(arg(0)); break;
    case 'Z': put_tab(-int64_t(arg(0))); break;
    case 'b':
        if (m_last_char != 0) {
            // REP: bounded by one screenful, more would only overwrite itself.
            size_t n = std::min<size_t>(arg(0), columns() * screen_lines());
            char32_t c = m_last_char;
            int w = char_width(c);
            for (size_t i = 0; i < n; ++i)
                write_char(c, w);
        }
        break;
    case 'c':
        if (params.raw(0) == 0)
            da_device_attributes(0);
        break;
    case 'd': goto_line(int64_t(arg(0)) - 1); break;
    case 'g': tbc_clear_tabs(params.raw(0)); break;
    case 'h':
    case 'l':
        for (size_t i = 0; i < params.size(); ++i)
            sm_set_mode(params.raw(i), final == 'h');
        break;
    case 'm': sgr_set_attributes(params); break;
    case 'n': dsr_device_status(params.raw(0), false); break;
    case 'r': decstbm_set_margins(params.raw(0), params.raw(1)); break;
    case 's': decsc_save_cursor(); break;
    case 't': xtwinops_window_ops(params); break;
    case 'u':
        if (params.empty())
            decrc_restore_cursor();
        break;
    default: break;
    }
}

void Terminal::osc_dispatch(std::string_view data, bool bell)
{
    auto params = split(data, ';');
    auto unhandled = [&] {
        event::UnhandledOsc e;
        e.bell_terminated = bell;
        for (auto p : params)
            e.params.emplace_back(p);
        send(std::move(e));
    };
    auto code = parse_index(params[0]);
    if (!code) {
        unhandled();
        return;
    }
    switch (*code) {
    case 0:
    case 2:
        if (params.size() >= 2) {
            // The title may itself contain ';'.
            std::string_view title = data.substr(params[0].size() + 1);
            if (title.size() > max_title_bytes) {
                title = title.substr(0, max_title_bytes);
                // Cut at a character boundary.
                while (!title.empty() && (uint8_t(title.back()) & 0xc0) == 0x80)
                    title.remove_suffix(1);
                if (!title.empty() && uint8_t(title.back()) >= 0xc0)
                    title.remove_suffix(1);
            }
            m_title = valid_utf8(title);
            send(event::Title{m_title});
        }
        return;
    case 1:
        return; // icon name: not shown
    case 4:
        for (size_t i = 1; i + 1 < params.size(); i += 2) {
            auto idx = parse_index(params[i]);
            if (!idx || *idx > 255)
                continue;
            osc_color(*idx, params[i + 1], fmt::format("4;{}", *idx), bell);
        }
        return;
    case 10:
    case 11:
    case 12:
        // OSC 10;a;b sets 10 and 11 in turn (xterm).
        for (size_t i = 1; i < params.size() && *code + i - 1 <= 12; ++i)
            osc_color(256 + (*code - 10) + (i - 1), params[i], fmt::format("{}", *code + i - 1), bell);
        return;
    case 104:
        if (params.size() == 1 || (params.size() == 2 && params[1].empty())) {
            for (size_t i = 0; i < 256; ++i)
                m_colors[i].reset();
        } else {
            for (size_t i = 1; i < params.size(); ++i)
                if (auto idx = parse_index(params[i]); idx && *idx < 256)
                    m_colors[*idx].reset();
        }
        m_full_damage = true;
        return;
    case 110:
    case 111:
    case 112:
        m_colors[256 + (*code - 110)].reset();
        m_full_damage = true;
        return;
    case 52:
        if (params.size() >= 3)
            osc_52_clipboard(params[1], params[2], bell);
        return;
    case 8:
        return; // hyperlinks: the view finds links itself
    default:
        unhandled();
        return;
    }
}

void Terminal::osc_color(size_t index, std::string_view spec, std::string_view prefix, bool bell)
{
    if (spec == "?") {
        std::string pre(prefix);
        send(event::ColorRequest{index, [pre, bell](Rgb c) {
                                     return fmt::format("\x1b]{};rgb:{:02x}{:02x}/{:02x}{:02x}/{:02x}{:02x}{}", pre,
                                                        c.r, c.r, c.g, c.g, c.b, c.b, terminator(bell));
                                 }});
        return;
    }
    if (auto rgb = parse_hex_channel_color(spec)) {
        m_colors[index] = *rgb;
        m_full_damage = true;
    }
}

void Terminal::osc_52_clipboard(std::string_view selector, std::string_view data, bool bell)
{
    ClipboardKind kind = ClipboardKind::Clipboard;
    char sel_char = 'c';
    for (char ch : selector) {
        if (ch == 'c') {
            kind = ClipboardKind::Clipboard;
            sel_char = ch;
            break;
        }
        if (ch == 'p' || ch == 's') {
            kind = ClipboardKind::Selection;
            sel_char = ch;
            break;
        }
    }
    if (data == "?") {
        if (m_config.osc52 != Osc52::OnlyPaste && m_config.osc52 != Osc52::CopyPaste)
            return;
        send(event::ClipboardLoad{kind, [sel_char, bell](std::string_view text) {
                                      return fmt::format("\x1b]52;{};{}{}", sel_char, base64_encode(text),
                                                         terminator(bell));
                                  }});
        return;
    }
    if (m_config.osc52 != Osc52::OnlyCopy && m_config.osc52 != Osc52::CopyPaste)
        return;
    if (auto text = base64_decode(data))
        send(event::ClipboardStore{kind, valid_utf8(*text)});
}

void Terminal::dcs_hook(const Params&, const Intermediates&, uint8_t, uint8_t) {}
void Terminal::dcs_put(uint8_t) {}
void Terminal::dcs_unhook() {}

// ---- display, history, colours ----

bool Terminal::scroll_display(int64_t delta)
{
    int64_t target = std::clamp<int64_t>(int64_t(m_display_offset) + delta, 0, int64_t(history_size()));
    if (size_t(target) == m_display_offset)
        return false;
    m_display_offset = size_t(target);
    m_full_damage = true;
    return true;
}

void Terminal::clear_history()
{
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
    m_colors[index] = value;
    m_full_damage = true;
}

// ---- render copy ----

RenderableContent Terminal::renderable_content() const
{
    RenderableContent out;
    const size_t cols = columns(), rows = screen_lines();
    out.columns = cols;
    out.screen_lines = rows;
    out.display_offset = m_display_offset;
    out.mode = m_mode;
    out.alt_screen = is_alt_screen();
    out.selection = selection_range();
    out.cells.reserve(cols * rows);
    for (size_t r = 0; r < rows; ++r) {
        int32_t line = int32_t(r) - int32_t(m_display_offset);
        const Row& row = (*m_grid)[line];
        for (size_t c = 0; c < cols; ++c) {
            RenderableCell rc{c, r, row[c]};
            if (row[c].has(CellFlags::HasZeroWidth)) {
                rc.zero_width = uint32_t(out.zero_width.size());
                out.zero_width.emplace_back(row.zero_width(c));
            }
            out.cells.push_back(rc);
        }
    }
    Point cp = m_cursor.point;
    if (cp.column > 0 && (*m_grid)[cp.line][cp.column].has(CellFlags::WideCharSpacer))
        --cp.column;
    out.cursor.point = cp;
    out.cursor.shape = cursor_visible() ? cursor_style().shape : CursorShape::Hidden;
    return out;
}

} // namespace vh::term
