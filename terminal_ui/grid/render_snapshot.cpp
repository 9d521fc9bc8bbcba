/*
 * Turns terminal cells into immutable rows of drawable cells, with colours resolved to HSLA and
 * selection, find matches and placeholders already marked. build_render_snapshot picks one of
 * three ways to read the content and hands each row's cells to a RowBuilder, which converts them
 * and then lays the highlights on top. The builder works out the match table and placeholder spans
 * once, and shares its colour memo between rows. Rows are held by shared pointer, so a partial
 * update can reuse the last snapshot's untouched rows.
 */
#include "terminal_ui/grid/render_snapshot.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <limits>
#include <span>

namespace vh::term_ui {

namespace {

// Used for indexed colours 0 to 15 only, packed as 0xRRGGBB; named colours with the same numbers
// read the palette instead.
constexpr uint32_t ansi_fixed[16] = {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
                                     0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};

Rgba from_hex(uint32_t hex)
{
    return {float((hex >> 16) & 0xff) / 255.f, float((hex >> 8) & 0xff) / 255.f, float(hex & 0xff) / 255.f, 1.f};
}

// Slot 16 is the foreground and the fallback for any value not listed here; slot 17 is the
// background. A dim name such as 260 reads slot 260 - 259 = 1.
size_t palette_slot(term::NamedColor n)
{
    const auto v = uint16_t(n);
    if (v <= 15)
        return v;
    if (v >= 259 && v <= 266)
        return v - 259; // dim colours read their normal slot; dimming is applied separately
    if (v == 257)
        return 17;
    if (v == 258)
        return 18;
    return 16;
}

bool ordered_contains(ScreenPoint a, ScreenPoint b, uint64_t column, uint64_t line)
{
    if (b.line < a.line || (b.line == a.line && b.column < a.column))
        std::swap(a, b);
    if (line < a.line || line > b.line)
        return false;
    if (line == a.line && column < a.column)
        return false;
    if (line == b.line && column > b.column)
        return false;
    return true;
}

} // namespace

// Hue is a fraction of a full turn, 0 to 1; greys get hue 0 and saturation 0. Pure blue gives (0 +
// 4) / 6, about 0.667.
ui::Hsla to_hsla(Rgba c)
{
    const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    const float l = (mx + mn) / 2;
    float s = 0;
    // Black and white would divide by zero below, so they keep saturation 0.
    if (!(l == 0 || l == 1 || std::isnan(l)))
        s = l < 0.5f ? (mx - mn) / (2 * l) : (mx - mn) / (2 - 2 * l);
    float h = 0;
    if (mx != mn) {
        const float d = mx - mn;
        if (mx == c.r) {
            // fmod keeps the sign of its dividend, so reds leaning to blue come out negative and
            // need a turn added: (1, 0, 0.5) gives -0.5, then 5.5, and a hue of about 0.917.
            float r = std::fmod((c.g - c.b) / d, 6.f);
            if (r < 0)
                r += 6;
            h = r / 6;
        } else if (mx == c.g) {
            h = ((c.b - c.r) / d + 2) / 6;
        } else {
            h = ((c.r - c.g) / d + 4) / 6;
        }
    }
    return {h, s, l, c.a};
}

Rgba resolve_color(const TerminalPalette& palette, term::Color color)
{
    switch (color.kind()) {
    case term::Color::Kind::Named:
        return palette[palette_slot(color.named())];
    case term::Color::Kind::Indexed: {
        const unsigned i = color.index();
        if (i < 16)
            return from_hex(ansi_fixed[i]);
        if (i < 232) {
            // The 6x6x6 colour cube. Index 208 gives n = 192, digits 5, 2 and 0, and so levels
            // 255, 135 and 0.
            const unsigned n = i - 16;
            auto level = [](unsigned v) { return v == 0 ? 0.f : float(v * 40 + 55) / 255.f; };
            return {level(n / 36), level((n / 6) % 6), level(n % 6), 1.f};
        }
        // The grey ramp runs from 8 at index 232 to 238 at index 255.
        const float g = float((i - 232) * 10 + 8) / 255.f;
        return {g, g, g, 1.f};
    }
    case term::Color::Kind::Direct: {
        const auto d = color.direct();
        return {float(d.r) / 255.f, float(d.g) / 255.f, float(d.b) / 255.f, 1.f};
    }
    }
    return palette[16];
}

namespace {

// Colours resolved in this snapshot: a screen uses few, and the conversion to HSLA is the costly part.
class ColorMemo {
public:
    explicit ColorMemo(const TerminalPalette& palette) : m_palette(palette) {}
    // A direct-mapped cache: two colours that hash to one slot simply evict each other, which
    // costs a new conversion but never gives a wrong colour, because the full key is compared. The
    // result is returned by value, so a later eviction cannot change it.
    ui::Hsla get(term::Color color, bool dim)
    {
        uint32_t bits = 0;
        static_assert(sizeof(color) == sizeof(bits));
        std::memcpy(&bits, &color, sizeof(bits));
        // Widening to 64 bits first leaves room for the dim bit and the added 1. Bits 3 with dim
        // become 7, then key 8.
        const uint64_t key = (uint64_t(bits) << 1 | uint64_t(dim)) + 1; // 0 marks an empty slot
        Slot& slot = m_slots[(key * 0x9e3779b97f4a7c15ull) >> (64 - slot_bits)];
        if (slot.key == key)
            return slot.value;
        Rgba rgb = resolve_color(m_palette, color);
        // Dimming scales the RGB channels before conversion and leaves alpha alone.
        if (dim) {
            rgb.r *= 0.66f;
            rgb.g *= 0.66f;
            rgb.b *= 0.66f;
        }
        slot = {key, to_hsla(rgb)};
        return slot.value;
    }

private:
    static constexpr unsigned slot_bits = 8;
    struct Slot {
        uint64_t key = 0;
        ui::Hsla value;
    };
    // Held by reference, so the palette must outlive the memo.
    const TerminalPalette& m_palette;
    std::array<Slot, size_t(1) << slot_bits> m_slots{};
};

RenderCell convert_cell(const ColorSource& colors, ColorMemo& memo, uint64_t line, bool selected,
                        const term::Cell& cell, uint64_t column)
{
    using term::CellFlags;
    term::Color fg = cell.fg, bg = cell.bg;
    const bool bold = cell.has(CellFlags::Bold), dim = cell.has(CellFlags::Dim);
    // Has to run before the inverse swap, so that it is the text colour that brightens: bold
    // colour 1 becomes 9, and with inverse that 9 ends up as the background. Cells both bold and
    // dim keep their colour.
    if (colors.bold_as_bright && bold && !dim) {
        if (fg.is_named() && uint16_t(fg.named()) <= 7)
            fg = term::NamedColor(uint16_t(fg.named()) + 8);
        else if (fg.is_indexed() && fg.index() <= 7)
            fg = term::Color::indexed(uint8_t(fg.index() + 8));
    }
    if (cell.has(CellFlags::Inverse))
        std::swap(fg, bg);
    RenderCell out;
    out.column = column;
    out.line = line;
    // Dim applies to whichever colour is in front after the swap; the background is never dimmed.
    out.foreground = memo.get(fg, dim);
    out.background = memo.get(bg, false);
    out.character = cell.ch;
    // Compares the colour's identity after the swap, not its resolved value: a direct colour with
    // the same RGB as the background does not count as default.
    out.default_background = bg == term::Color(term::NamedColor::Background);
    out.bold = bold;
    out.drawable = !cell.has(CellFlags::Hidden | CellFlags::WideCharSpacer | CellFlags::LeadingWideCharSpacer);
    out.selected = selected;
    return out;
}

} // namespace

// Sets up a fresh memo on each call and marks no matches or placeholders, so it suits single
// cells; whole rows go through RowBuilder.
RenderCell render_cell_from_content(const ColorSource& colors, uint64_t line, bool selected, const term::Cell& cell,
                                    uint64_t column)
{
    ColorMemo memo(colors.palette);
    return convert_cell(colors, memo, line, selected, cell, column);
}

// Match lines are engine lines, negative above the unscrolled screen; adding display_offset gives
// the row, so line -2 at offset 3 lands on row 1. A match over several lines runs to the last
// column on all but its final line, and from column 0 on all but its first.
FindMatchTable find_match_rows(const FindHighlights& find, uint64_t rows, uint64_t columns, uint64_t display_offset)
{
    FindMatchTable table(rows);
    // The early return still hands back one empty entry per row, since mark_highlights indexes the
    // table by line. Zero columns must stop here, or columns - 1 would wrap.
    if (!find.open || rows == 0 || columns == 0 || find.matches.empty())
        return table;
    for (size_t i = 0; i < find.matches.size(); ++i) {
        const auto& [start, end] = find.matches[i];
        if (end.line < start.line)
            continue;
        for (int64_t j = start.line; j <= end.line; ++j) {
            const int64_t row = int64_t(display_offset) + j;
            if (row < 0 || row >= int64_t(rows))
                continue;
            const uint64_t last = j == end.line ? std::min<uint64_t>(columns - 1, end.column) : columns - 1;
            const uint64_t first = j == start.line ? std::min<uint64_t>(columns - 1, start.column) : 0;
            if (last < first)
                continue;
            auto& entry = table[size_t(row)];
            (find.current == i ? entry.current : entry.other).push_back({first, last});
        }
    }
    return table;
}

// Returns null when no bounds lie on the screen. Touching spans join as well as overlapping ones:
// on one line, 0-3 and 4-9 become 0-9, while 0-3 and 5-9 stay apart.
std::shared_ptr<const std::vector<DamageBounds>> merge_damage_bounds(std::vector<DamageBounds> bounds, uint64_t rows)
{
    std::erase_if(bounds, [&](const DamageBounds& b) { return b.line >= rows; });
    if (bounds.empty())
        return nullptr;
    // The merge below looks only at the last span written, so it relies on this order.
    std::stable_sort(bounds.begin(), bounds.end(), [](const DamageBounds& a, const DamageBounds& b) {
        return a.line != b.line ? a.line < b.line : a.left < b.left;
    });
    auto out = std::make_shared<std::vector<DamageBounds>>();
    for (const auto& b : bounds) {
        if (!out->empty()) {
            auto& prev = out->back();
            // Saturates, because adding 1 to the largest value would wrap to 0 and stop later
            // spans from merging.
            const uint64_t reach =
                prev.right == std::numeric_limits<uint64_t>::max() ? prev.right : prev.right + 1;
            if (prev.line == b.line && b.left <= reach) {
                prev.left = std::min(prev.left, b.left);
                prev.right = std::max(prev.right, b.right);
                continue;
            }
        }
        out->push_back(b);
    }
    return out;
}

bool span_contains(ScreenSpan span, uint64_t column, uint64_t line)
{
    return ordered_contains(span.start, span.end, column, line);
}

namespace {

// Builds rows for one snapshot: the find rows, the placeholder spans and the colour memo are worked out once
// and shared by every row built.
class RowBuilder {
public:
    // Keeps references to `inputs` and its palette, so both must outlive the builder.
    RowBuilder(uint64_t columns, uint64_t rows, uint64_t display_offset, const SnapshotInputs& inputs)
        : m_inputs(inputs), m_columns(columns),
          m_table(find_match_rows(inputs.find ? *inputs.find : no_find(), rows, columns, display_offset)),
          m_memo(inputs.colors.palette), m_fg(to_hsla(inputs.colors.palette[16])),
          m_bg(to_hsla(inputs.colors.palette[17]))
    {
        // Placeholder ranges come in engine lines; on the screen they sit display_offset lower.
        auto to_screen = [&](const CellRange& r) -> std::optional<ScreenSpan> {
            const int64_t a = int64_t(r.start_line) + int64_t(display_offset);
            const int64_t b = int64_t(r.end_line) + int64_t(display_offset);
            if (std::max(a, b) < 0)
                return std::nullopt;
            // A range that begins above the screen is cut to its top left corner. At offset 2,
            // line -5 column 10 to line -1 column 4 becomes row 0 column 0 to row 1 column 4.
            ScreenPoint s{a < 0 ? 0 : r.start_column, uint64_t(std::max<int64_t>(a, 0))};
            ScreenPoint e{b < 0 ? 0 : r.end_column, uint64_t(std::max<int64_t>(b, 0))};
            return ScreenSpan{s, e};
        };
        if (inputs.placeholders) {
            if (inputs.placeholders->active)
                m_active = to_screen(*inputs.placeholders->active);
            for (const auto& r : inputs.placeholders->others)
                if (auto s = to_screen(r))
                    m_others.push_back(*s);
        }
    }

    // Row `line` from its cells: the whole row in column order when `whole`, else any of its cells (the others
    // stay default cells).
    RenderRow row(uint64_t line, std::span<const term::RenderableCell> cells, bool whole)
    {
        std::vector<RenderCell> out;
        // Here the position in `cells` is taken as the column, so the span must hold at least
        // m_columns cells in column order.
        if (whole) {
            out.reserve(m_columns);
            for (uint64_t c = 0; c < m_columns; ++c)
                out.push_back(convert_cell(m_inputs.colors, m_memo, line, selected(c, line), cells[c].cell, c));
        } else {
            // Columns without a cell still need their position, palette colours and selection, so
            // that the row is complete.
            out.resize(m_columns);
            for (uint64_t c = 0; c < m_columns; ++c) {
                RenderCell& cell = out[c];
                cell.column = c;
                cell.line = line;
                cell.foreground = m_fg;
                cell.background = m_bg;
                cell.selected = selected(c, line);
            }
            // If a column occurs twice, the later cell wins.
            for (const auto& rc : cells)
                if (rc.column < m_columns)
                    out[rc.column] =
                        convert_cell(m_inputs.colors, m_memo, line, selected(rc.column, line), rc.cell, rc.column);
        }
        mark_highlights(out, line);
        return std::make_shared<const std::vector<RenderCell>>(std::move(out));
    }

private:
    static const FindHighlights& no_find()
    {
        static const FindHighlights none;
        return none;
    }

    bool selected(uint64_t column, uint64_t line) const
    {
        return m_inputs.selection && span_contains(*m_inputs.selection, column, line);
    }

    // The current match wins over other matches and the active placeholder over other
    // placeholders, but a cell can be both a match and a placeholder.
    void mark_highlights(std::vector<RenderCell>& row, uint64_t line) const
    {
        const auto& entry = m_table[line];
        // Cells start with no match and no placeholder.
        if (entry.current.empty() && entry.other.empty() && !m_active && m_others.empty())
            return;
        for (auto& cell : row) {
            auto covers = [&](const std::vector<ColumnSpan>& spans) {
                return std::any_of(spans.begin(), spans.end(),
                                   [&](const ColumnSpan& s) { return s.first <= cell.column && cell.column <= s.last; });
            };
            cell.current_match = covers(entry.current);
            cell.match = !cell.current_match && covers(entry.other);
            cell.active_placeholder = m_active && span_contains(*m_active, cell.column, line);
            cell.placeholder = !cell.active_placeholder &&
                               std::any_of(m_others.begin(), m_others.end(),
                                           [&](const ScreenSpan& s) { return span_contains(s, cell.column, line); });
        }
    }

    const SnapshotInputs& m_inputs;
    uint64_t m_columns;
    FindMatchTable m_table;
    ColorMemo m_memo;
    ui::Hsla m_fg, m_bg;
    std::optional<ScreenSpan> m_active;
    std::vector<ScreenSpan> m_others;
};

} // namespace

RenderSnapshot build_render_snapshot(const term::RenderableContent& content, uint64_t columns, uint64_t rows,
                                     uint64_t display_offset, const SnapshotInputs& inputs, const RenderSnapshot& last)
{
    RowBuilder builder(columns, rows, display_offset, inputs);
    auto out = std::make_shared<std::vector<RenderRow>>();
    const bool screen_shaped = content.columns == columns && content.screen_lines == rows;
    const term::RenderableCell* cells = content.cells.data();
    // Copies only row pointers, so `last` stays intact for whoever still holds it. Kept rows also
    // keep their old highlights and colours, which is why IncrementalSnapshot::build first checks
    // that inputs and scroll offset are unchanged.
    if (content.partial && screen_shaped && last && last->size() == rows) {
        // The damaged rows, whole and in order, replace theirs in the last snapshot.
        *out = *last;
        // Each step takes one full row and reads its line, which must be below `rows`, from the
        // first cell. With 80 columns, 160 cells replace two rows. The columns test prevents an
        // endless loop with a step of 0.
        for (size_t i = 0; columns > 0 && i + columns <= content.cells.size(); i += columns)
            (*out)[cells[i].line] = builder.row(cells[i].line, {cells + i, columns}, true);
        return out;
    }
    out->reserve(rows);
    if (!content.partial && screen_shaped && content.cells.size() == rows * columns) {
        // The content is the whole screen, row by row: each cell is converted once, straight into its row.
        for (uint64_t l = 0; l < rows; ++l)
            out->push_back(builder.row(l, {cells + l * columns, columns}, true));
        return out;
    }
    // Content of another shape, or partial content without a usable last snapshot, is sorted into
    // rows by line. Cells off the grid are dropped and gaps become blank cells.
    std::vector<std::vector<term::RenderableCell>> by_line(rows);
    for (const auto& rc : content.cells)
        if (rc.line < rows)
            by_line[rc.line].push_back(rc);
    for (uint64_t l = 0; l < rows; ++l)
        out->push_back(builder.row(l, by_line[l], false));
    return out;
}

} // namespace vh::term_ui
