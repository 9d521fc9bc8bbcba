/*
 * Turns one row of the render snapshot into background spans and drawable runs, and carries shaped
 * text over from the previous frame where it still fits. build_grid_row walks the cells once,
 * picks a background and a foreground for each, and sends the character to an arc, a diagonal, a
 * set of rectangles or the open text run. block_glyph_rects is asked first and box_drawing_rects
 * second, and what both decline becomes text. The finished row is then compared with earlier
 * layouts through the equality helpers, so runs must be complete before the reuse step starts. The
 * caller's BackgroundMemo is the state shared between rows.
 */
#include "terminal_ui/grid/row_layout.h"

#include <algorithm>
#include <cmath>

#include "terminal_ui/text/text_utils.h"

namespace vh::term_ui {

namespace {

// Arms of U+2500..U+257F in the order up, down, left, right: 0 none, 1 light, 2 heavy, 3 double. Dashed
// forms are solid lines of their weight. Arcs and diagonals (U+256D..U+2573) are drawn elsewhere.
constexpr const char* box_arms[128] = {
    "0011", "0022", "1100", "2200", "0011", "0022", "1100", "2200", "0011", "0022", "1100", "2200", // 2500-250B
    "0101", "0102", "0201", "0202", "0110", "0120", "0210", "0220",                                 // 250C-2513
    "1001", "1002", "2001", "2002", "1010", "1020", "2010", "2020",                                 // 2514-251B
    "1101", "1102", "2101", "1201", "2201", "2102", "1202", "2202",                                 // 251C-2523
    "1110", "1120", "2110", "1210", "2210", "2120", "1220", "2220",                                 // 2524-252B
    "0111", "0121", "0112", "0122", "0211", "0221", "0212", "0222",                                 // 252C-2533
    "1011", "1021", "1012", "1022", "2011", "2021", "2012", "2022",                                 // 2534-253B
    "1111", "1121", "1112", "1122", "2111", "1211", "2211", "2121",                                 // 253C-2543
    "2112", "1221", "1212", "2122", "1222", "2221", "2212", "2222",                                 // 2544-254B
    "0011", "0022", "1100", "2200",                                                                 // 254C-254F
    "0033", "3300", "0103", "0301", "0303", "0130", "0310", "0330",                                 // 2550-2557
    "1003", "3001", "3003", "1030", "3010", "3030", "1103", "3301",                                 // 2558-255F
    "3303", "1130", "3310", "3330", "0133", "0311", "0333", "1033",                                 // 2560-2567
    "3011", "3033", "1133", "3311", "3333",                                                         // 2568-256C
    "0000", "0000", "0000", "0000", "0000", "0000", "0000",                                         // 256D-2573
    "0010", "1000", "0001", "0100", "0020", "2000", "0002", "0200",                                 // 2574-257B
    "0012", "1200", "0021", "2100",                                                                 // 257C-257F
};
static_assert(sizeof(box_arms) / sizeof(box_arms[0]) == 128);

constexpr int none = 0, light = 1, heavy = 2, dbl = 3;

bool is_braille(char32_t c) { return c >= 0x2800 && c <= 0x28ff; }

bool same_hsla(const ui::Hsla& a, const ui::Hsla& b) { return a == b; }

} // namespace

// Rounded up to whole units and at least 1, so a tiny font still gets a visible line. Size 14
// gives 0.945 and so 1, while size 16 gives 1.08 and so 2.
float light_line_width(float font_size) { return std::max(std::ceil(font_size * 0.0675f), 1.f); }

// Takes cell units and stores fractions, so the clamp must come before the division for the stored
// values to stay within 0 to 1. A rectangle that lies wholly outside the cell collapses to zero
// extent in the clamp and is then dropped by the size test.
void push_glyph_rect(GlyphRects& list, float x0, float y0, float x1, float y1, float cell_width, float cell_height)
{
    x0 = std::clamp(x0, 0.f, cell_width);
    x1 = std::clamp(x1, 0.f, cell_width);
    y0 = std::clamp(y0, 0.f, cell_height);
    y1 = std::clamp(y1, 0.f, cell_height);
    // Written as negated comparisons, so a NaN coordinate fails the test and is dropped too.
    if (!(x0 < x1) || !(y1 > y0) || list.count >= GlyphRects::capacity || cell_width <= 0 || cell_height <= 0)
        return;
    list.rects[list.count++] = {x0 / cell_width, y0 / cell_height, x1 / cell_width, y1 / cell_height, 1.f};
}

// Two rectangles are joined when their union is itself a rectangle, so the covered area does not
// grow. Overlap counts as touching.
void merge_glyph_rects(GlyphRects& list)
{
    constexpr float eps = 1e-6f;
    auto near = [](float a, float b) { return std::fabs(a - b) <= eps; };
    bool merged = true;
    // The scan starts again after each join, because the enlarged rectangle may now line up with
    // one that was already passed over. Each join lowers the count by one, so the loop ends.
    while (merged) {
        merged = false;
        for (size_t i = 0; i < list.count && !merged; ++i)
            for (size_t j = i + 1; j < list.count && !merged; ++j) {
                GlyphRect& a = list.rects[i];
                const GlyphRect& b = list.rects[j];
                if (!near(a.opacity, b.opacity))
                    continue;
                // Same columns, and the vertical intervals meet within eps. The coordinates are
                // fractions of the cell, so eps does not depend on the font size.
                const bool same_x = near(a.x0, b.x0) && near(a.x1, b.x1) && a.y0 <= b.y1 + eps && b.y0 <= a.y1 + eps;
                const bool same_y = near(a.y0, b.y0) && near(a.y1, b.y1) && a.x0 <= b.x1 + eps && b.x0 <= a.x1 + eps;
                if (!same_x && !same_y)
                    continue;
                a = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1), a.opacity};
                // Closes the gap at j and keeps the order of the rest. The stale last slot does no
                // harm, since GlyphRects compares just the first `count` entries.
                for (size_t k = j; k + 1 < list.count; ++k)
                    list.rects[k] = list.rects[k + 1];
                --list.count;
                merged = true;
            }
    }
}

// Builds up to four arms that run from the cell edges to the centre. The work lies in how far each
// arm reaches into the crossing ones: far enough to fill the corner, yet not across the gap of a
// double line.
std::optional<GlyphRects> box_drawing_rects(char32_t c, float W, float H, float F)
{
    if (c < 0x2500 || c > 0x257f || (c >= 0x256d && c <= 0x2573))
        return std::nullopt;
    const char* arms = box_arms[c - 0x2500];
    const int up = arms[0] - '0', down = arms[1] - '0', left = arms[2] - '0', right = arms[3] - '0';
    // In a cell of 8 by 16 at font size 14, L is 1. The horizontal light band is then 7.5 to 8.5
    // (t to v), the heavy one 7 to 9 (ht to hb), and the double rails are 6.5 to 7.5 (dt to t) and
    // 8.5 to 9.5 (v to db). The vertical bands follow the same pattern across the width. The min
    // and max calls keep the bands inside cells smaller than the line.
    const float L = light_line_width(F);
    // Horizontal bands (y) and vertical bands (x).
    const float t = std::max(H - L, 0.f) / 2, v = std::min(t + L, H);
    const float ht = std::max(H - 2 * L, 0.f) / 2, hb = std::min(ht + 2 * L, H);
    const float dt = std::max(t - L, 0.f), db = std::min(v + L, H);
    const float u = std::max(W - L, 0.f) / 2, w = std::min(u + L, W);
    const float hu = std::max(W - 2 * L, 0.f) / 2, hw = std::min(hu + 2 * L, W);
    const float dl = std::max(u - L, 0.f), dr = std::min(w + L, W);

    // Where the up arm ends and the down arm starts.
    float up_end = v, down_start = t;
    // A heavy side arm is the thickest band to cross, so the vertical arms run to its far edge and
    // leave no notch in the corner.
    if (left == heavy || right == heavy) {
        up_end = hb;
        down_start = ht;
    } else if (left != right) {
        // Corners and tees with unequal sides: the vertical arm covers the full crossing band. For
        // U+2514 (up and right, light) in the 8 by 16 cell, the up arm ends at 8.5, the lower edge
        // of the right arm, which fills the corner square.
        const bool d = left == dbl || right == dbl;
        up_end = d ? db : v;
        down_start = d ? dt : t;
    } else if (up != down) {
        // The sides are equal here and the vertical arms differ. With no side arms, as in U+257D,
        // both halves cover the centre band and so overlap instead of leaving a seam.
        if (left == none) {
            up_end = v;
            down_start = t;
        } else {
            // The horizontal line already passes through the centre, so the vertical arm just has
            // to touch it: in U+2534 the up arm stops at t, the top of the line.
            up_end = t;
            down_start = v;
        }
    } else {
        // Up equals down and left equals right, so a vertical line passes straight through. Across
        // double sides, as in U+256A, the arms reach the far rails and thereby bridge the gap.
        const bool d = left == dbl;
        up_end = d ? db : v;
        down_start = d ? dt : t;
    }
    // Where the left arm ends and the right arm starts.
    float left_end = w, right_start = u;
    // The same reasoning turned by ninety degrees, with the heavy vertical band deciding how far
    // the side arms reach.
    if (up == heavy || down == heavy) {
        left_end = hw;
        right_start = hu;
    } else if (up != down || left == right) {
        const bool d = up == dbl || down == dbl;
        left_end = d ? dr : w;
        right_start = d ? dl : u;
    } else if (up == none) {
        left_end = w;
        right_start = u;
    } else {
        // Tees such as U+251C: the vertical line is continuous, so the side arm starts at its near
        // edge, w for the right arm, instead of crossing it.
        left_end = u;
        right_start = w;
    }

    GlyphRects out;
    auto rect = [&](float x0, float y0, float x1, float y1) { push_glyph_rect(out, x0, y0, x1, y1, W, H); };
    switch (up) {
    case light: rect(u, 0, w, up_end); break;
    case heavy: rect(hu, 0, hw, up_end); break;
    // A double arm is two rails. The rail next to another double arm stops at the near edge of the
    // gap, so the channel between the rails stays open. In U+2554 the down arm's left rail starts
    // at dt and forms the outer corner, while its right rail starts at v and meets the inner
    // corner at (w, v).
    case dbl:
        rect(dl, 0, u, left == dbl ? t : up_end);
        rect(w, 0, dr, right == dbl ? t : up_end);
        break;
    default: break;
    }
    switch (right) {
    case light: rect(right_start, t, W, v); break;
    case heavy: rect(right_start, ht, W, hb); break;
    case dbl:
        rect(up == dbl ? w : right_start, dt, W, t);
        rect(down == dbl ? w : right_start, v, W, db);
        break;
    default: break;
    }
    switch (down) {
    case light: rect(u, down_start, w, H); break;
    case heavy: rect(hu, down_start, hw, H); break;
    case dbl:
        rect(dl, left == dbl ? v : down_start, u, H);
        rect(w, right == dbl ? v : down_start, dr, H);
        break;
    default: break;
    }
    switch (left) {
    case light: rect(0, t, left_end, v); break;
    case heavy: rect(0, ht, left_end, hb); break;
    case dbl:
        rect(0, dt, up == dbl ? u : left_end, t);
        rect(0, v, down == dbl ? u : left_end, db);
        break;
    default: break;
    }
    // Four double arms push eight rectangles, exactly the capacity, so joining can wait until
    // here. For U+2500 in the 8 by 16 cell, the halves 0 to 4.5 and 3.5 to 8 become one rectangle
    // across the cell.
    merge_glyph_rects(out);
    return out;
}

// Works directly in cell fractions, so it needs no cell size. An empty result sends the caller on
// to box drawing and then to text.
std::optional<GlyphRects> block_glyph_rects(char32_t c, bool braille_dots)
{
    GlyphRects out;
    auto add = [&](float x0, float y0, float x1, float y1, float opacity = 1.f) {
        if (out.count < GlyphRects::capacity)
            out.rects[out.count++] = {x0, y0, x1, y1, opacity};
    };
    if (c >= 0x2580 && c <= 0x259f) {
        switch (c) {
        case 0x2580: add(0, 0, 1, 0.5f); break;
        case 0x2590: add(0.5f, 0, 1, 1); break;
        case 0x2591: add(0, 0, 1, 1, 0.25f); break;
        case 0x2592: add(0, 0, 1, 1, 0.5f); break;
        case 0x2593: add(0, 0, 1, 1, 0.75f); break;
        case 0x2594: add(0, 0, 1, 0.125f); break;
        case 0x2595: add(0.875f, 0, 1, 1); break;
        default:
            if (c >= 0x2581 && c <= 0x2588) { // lower eighths up to the full block
                // U+2584 is four steps above 0x2580, so its top is 1 - 4/8 = 0.5 and it fills the
                // lower half.
                add(0, 1 - float(c - 0x2580) / 8, 1, 1);
            } else if (c >= 0x2589 && c <= 0x258f) { // left seven-eighths down to one-eighth
                add(0, 0, float(0x2590 - c) / 8, 1);
            } else {
                // Quadrants: bits upper-left, upper-right, lower-left, lower-right.
                static constexpr uint8_t quads[10] = {4, 8, 1, 1 | 4 | 8, 1 | 8, 1 | 2 | 4, 1 | 2 | 8, 2, 2 | 4, 2 | 4 | 8};
                // The cases and ranges above take everything up to U+2595, so the index runs from
                // 0 to 9 and stays inside the table.
                const uint8_t q = quads[c - 0x2596];
                if (q & 1)
                    add(0, 0, 0.5f, 0.5f);
                if (q & 2)
                    add(0.5f, 0, 1, 0.5f);
                if (q & 4)
                    add(0, 0.5f, 0.5f, 1);
                if (q & 8)
                    add(0.5f, 0.5f, 1, 1);
            }
        }
        return out;
    }
    if (c >= 0x1fb00 && c <= 0x1fb3b) {
        const unsigned k = c - 0x1fb00;
        // The sextant block leaves out the patterns 21 (left column) and 42 (right column), which
        // exist as half blocks, so the offset grows at each gap: k = 19 gives 20, k = 20 gives 22,
        // and k = 40 gives 43.
        const unsigned bits = k < 20 ? k + 1 : k < 40 ? k + 2 : k + 3;
        const float third = 1.f / 3, two_thirds = 2.f / 3;
        const float ys[4] = {0, third, two_thirds, 1};
        // Bit b stands for column b % 2 and row b / 2. U+1FB02 has bits 0 and 1, two top cells
        // that the merge below joins into one full-width third.
        for (unsigned b = 0; b < 6; ++b)
            if (bits & (1u << b)) {
                const float x0 = (b & 1) ? 0.5f : 0.f;
                add(x0, ys[b / 2], x0 + 0.5f, ys[b / 2 + 1]);
            }
        merge_glyph_rects(out);
        return out;
    }
    switch (c) {
    case 0x25a0: case 0x25aa: case 0x25ae: case 0x25fc: case 0x25fd: case 0x25fe: case 0x2b1b:
        add(0, 0, 1, 1);
        return out;
    default: break;
    }
    // Braille takes this path just when the caller asks for it, otherwise it stays text. U+2800
    // has no dots and is declined in both cases.
    if (braille_dots && c >= 0x2801 && c <= 0x28ff) {
        const unsigned bits = c - 0x2800;
        static constexpr float dot_y[4][2] = {{0.08f, 0.24f}, {0.31f, 0.47f}, {0.54f, 0.70f}, {0.77f, 0.93f}};
        // Bits 0 to 2 and 3 to 5 fill the upper three rows of the left and right columns, and bits
        // 6 and 7 are the bottom row. U+2847 sets bits 0, 1, 2 and 6, which is the whole left
        // column.
        static constexpr int bit_row[8] = {0, 1, 2, 0, 1, 2, 3, 3};
        static constexpr bool bit_right[8] = {false, false, false, true, true, true, false, true};
        for (unsigned b = 0; b < 8; ++b)
            if (bits & (1u << b)) {
                add(bit_right[b] ? 0.64f : 0.22f, dot_y[bit_row[b]][0], bit_right[b] ? 0.88f : 0.46f,
                    dot_y[bit_row[b]][1]);
            }
        return out;
    }
    return std::nullopt;
}

// Strict equality, line included, for comparing a run with the one in the same row of the previous
// frame.
bool cell_runs_equal(const CellRun& a, const CellRun& b) { return a == b; }

namespace {

// Equal apart from the line: a row that moved (scrolling) keeps its shaped text.
bool runs_equal_on_any_line(const CellRun& a, const CellRun& b)
{
    // Must come first, because std::get below throws when the two variants hold different kinds.
    if (a.index() != b.index())
        return false;
    return std::visit(
        [&](const auto& x) {
            auto y = std::get<std::decay_t<decltype(x)>>(b);
            y.line = x.line;
            return x == y;
        },
        a);
}

} // namespace

bool row_layouts_equal(const RowLayout& a, const RowLayout& b)
{
    if (a.backgrounds != b.backgrounds || a.runs.size() != b.runs.size())
        return false;
    for (size_t i = 0; i < a.runs.size(); ++i)
        if (!runs_equal_on_any_line(a.runs[i], b.runs[i]))
            return false;
    return true;
}

// A linear search with exact colour comparison. Entries are keyed by the colour alone, so the
// answers hold for the default background they were computed with, and the memo has to be cleared
// before a different default is passed.
bool BackgroundMemo::differs(const ui::Hsla& color, const ui::Hsla& default_background)
{
    for (const auto& [c, d] : entries)
        if (same_hsla(c, color))
            return d;
    const bool d = !same_hsla(color, default_background);
    entries.emplace_back(color, d);
    return d;
}

RowLayout build_grid_row(uint64_t row, const GridFrame& frame, std::optional<DirtyColumns> dirty,
                         std::vector<RowLayout>* previous, BackgroundMemo& memo)
{
    RowLayout out;
    if (!frame.snapshot || row >= frame.snapshot->size())
        return out;
    const std::vector<RenderCell>& cells = *(*frame.snapshot)[row];
    const bool rounded = frame.rounded.enabled && frame.rounded.radius > 0;
    const ui::Hsla black{0, 0, 0, 1};
    const ui::Hsla near_black{0, 0, 0.08f, 1};

    std::optional<run::Text> open;
    auto close = [&] {
        if (open) {
            out.runs.emplace_back(std::move(*open));
            open.reset();
        }
    };
    std::optional<BackgroundSpan> span;
    // Extends the open span while the colour is equal and the columns are adjacent; anything else
    // stores it and perhaps starts a new one. Red in columns 3, 4 and 5 gives one span with
    // first_column 3 and end_column 6. An empty colour just ends the span.
    auto add_background = [&](const std::optional<ui::Hsla>& color, uint64_t column) {
        if (span && color && same_hsla(span->color, *color) && span->end_column == column) {
            span->end_column = column + 1;
            return;
        }
        if (span)
            out.backgrounds.push_back(*span);
        span.reset();
        if (color)
            span = BackgroundSpan{*color, column, column + 1};
    };

    for (size_t i = 0; i < cells.size(); ++i) {
        const RenderCell& cell = cells[i];
        // Background.
        std::optional<ui::Hsla> bg;
        const bool highlighted =
            cell.active_placeholder || cell.placeholder || cell.current_match || cell.match || cell.selected;
        // With rounded highlights a highlighted cell yields no span at all, not even for its own
        // background. Otherwise the order of the tests is the priority: placeholders win over find
        // matches, and matches win over the selection.
        if (highlighted && rounded)
            bg.reset();
        else if (cell.active_placeholder)
            bg = frame.highlights.active_placeholder;
        else if (cell.placeholder)
            bg = frame.highlights.placeholder;
        else if (cell.current_match)
            bg = frame.highlights.current_match;
        else if (cell.match)
            bg = frame.highlights.match;
        else if (cell.selected)
            bg = frame.highlights.selection;
        else if (!cell.default_background && cell.background.a > 0.01f &&
                 memo.differs(cell.background, frame.default_background))
            bg = cell.background;
        add_background(bg, cell.column);

        // Foreground.
        const char32_t ch = cell.character;
        // Blanks and control characters draw nothing but end the text run, so "a b" becomes two
        // runs. The background was recorded above and is kept.
        if (!cell.drawable || ch == 0 || ch == U' ' || ch < 0x20 || (ch >= 0x7f && ch <= 0x9f)) {
            close();
            continue;
        }
        ui::Hsla color = cell.foreground;
        // The character under a shown block cursor turns black, ahead of the match colour. Since
        // runs need one colour, the cursor also splits the text around it.
        if (frame.cursor_visible && frame.block_cursor && frame.cursor_blink_shown &&
            frame.cursor_column == cell.column && frame.cursor_line == row)
            color = black;
        else if (cell.current_match || cell.match)
            color = near_black;

        // Arcs and diagonals have to be caught before the rectangle lookups, which decline them
        // and would let them fall through to text.
        if (ch >= 0x256d && ch <= 0x2570) {
            close();
            out.runs.emplace_back(run::Arc{row, cell.column, color, ch});
            continue;
        }
        if (ch >= 0x2571 && ch <= 0x2573) {
            close();
            out.runs.emplace_back(run::Diagonal{row, cell.column, color, ch});
            continue;
        }
        // Braille is drawn as dots when the cell before or after it is braille too, and a lone one
        // stays text. A cell's run therefore depends on its neighbours' characters as well as its
        // own.
        const bool braille_neighbour = (i > 0 && is_braille(cells[i - 1].character)) ||
                                       (i + 1 < cells.size() && is_braille(cells[i + 1].character));
        std::optional<GlyphRects> rects = block_glyph_rects(ch, braille_neighbour);
        if (!rects)
            rects = box_drawing_rects(ch, frame.cell_width, frame.line_height, frame.font_size);
        if (rects) {
            close();
            out.runs.emplace_back(run::Glyph{row, cell.column, color, *rects});
            continue;
        }
        std::optional<ui::Underline> underline;
        const bool in_link = std::any_of(frame.link_ranges.begin(), frame.link_ranges.end(), [&](const LinkRange& r) {
            return r.line == row && r.first_column <= cell.column && cell.column <= r.last_column;
        });
        if (in_link)
            underline = ui::Underline{color, 1, false};
        else if (cell.placeholder || cell.active_placeholder)
            underline = ui::Underline{frame.highlights.active_placeholder, 1, false};
        // A run grows just across consecutive columns, so a column absent from the snapshot starts
        // a new run. `cells` counts characters, not bytes: U+00E9 adds two bytes to the text but
        // one cell.
        if (open && open->line == row && open->first_column + open->cells == cell.column && open->bold == cell.bold &&
            same_hsla(open->color, color) && open->underline == underline) {
            append_utf8(open->text, ch);
            ++open->cells;
            continue;
        }
        close();
        open = run::Text{{}, row, cell.column, 1, color, cell.bold, underline};
        append_utf8(open->text, ch);
    }
    close();
    if (span)
        out.backgrounds.push_back(*span);
    // Slots that the reuse below does not fill stay null.
    out.shaped.resize(out.runs.size());

    // Reuse shaped lines from the previous frame.
    if (previous && !previous->empty()) {
        auto& prev = *previous;
        // The likeliest sources come first: the same row, then its neighbours, which match after
        // scrolling by one line. If the content moved up by one, row 5 finds its old layout at row
        // 6. The remaining rows follow without repeats.
        std::vector<size_t> order;
        order.push_back(row);
        if (row + 1 < prev.size())
            order.push_back(row + 1);
        if (row > 0)
            order.push_back(row - 1);
        for (size_t k = 0; k < prev.size(); ++k)
            if (k != row && k != row + 1 && k + 1 != row)
                order.push_back(k);
        for (size_t k : order) {
            // The shaped slots are taken over by index, so a layout whose slot count differs from
            // its run count cannot serve.
            if (k >= prev.size() || prev[k].runs.size() != out.runs.size() || prev[k].shaped.size() != out.runs.size())
                continue;
            if (row_layouts_equal(prev[k], out)) {
                out.shaped = prev[k].shaped;
                return out;
            }
        }
        // No whole row matched, so runs are compared one by one, by position in the row. A run
        // inserted near the start shifts the later ones and they usually find no partner.
        if (row < prev.size() && dirty) {
            const RowLayout& old = prev[row];
            for (size_t r = 0; r < out.runs.size() && r < old.runs.size() && r < old.shaped.size(); ++r) {
                uint64_t first = 0, last = 0;
                std::visit(
                    [&](const auto& run) {
                        using T = std::decay_t<decltype(run)>;
                        if constexpr (std::is_same_v<T, run::Text>) {
                            first = run.first_column;
                            // A text run holds at least one cell, so the subtraction cannot wrap.
                            last = run.first_column + run.cells - 1;
                        } else {
                            first = last = run.column;
                        }
                    },
                    out.runs[r]);
                // With dirty columns 10 to 12, a run over columns 4 to 8 can keep its shaped line,
                // while one over 8 to 10 touches the range and cannot, even if it compares equal.
                const bool outside = last < dirty->first || first > dirty->last;
                if (outside && cell_runs_equal(out.runs[r], old.runs[r]))
                    out.shaped[r] = old.shaped[r];
            }
        }
    }
    return out;
}

} // namespace vh::term_ui
