// Row building for the terminal grid: a snapshot row becomes background spans and runs of cells. Text of one
// style is one run (shaped once and kept across frames); box drawing, blocks, shades, sextants, braille and
// squares become rectangles or stroked shapes that fill the cell exactly, so neighbours join without gaps.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "terminal_ui/grid/render_snapshot.h"
#include "ui/style.h"

namespace vh::ui {
class ShapedLine;
}

namespace vh::term_ui {

struct GlyphRect {
    float x0, y0, x1, y1; // fractions of the cell
    float opacity;
    friend bool operator==(const GlyphRect&, const GlyphRect&) = default;
};

struct GlyphRects {
    static constexpr size_t capacity = 8;
    std::array<GlyphRect, capacity> rects{};
    size_t count = 0;
    friend bool operator==(const GlyphRects& a, const GlyphRects& b)
    {
        if (a.count != b.count)
            return false;
        for (size_t i = 0; i < a.count; ++i)
            if (!(a.rects[i] == b.rects[i]))
                return false;
        return true;
    }
};

// Clamps to the cell, drops empty rectangles and any beyond the capacity; stores fractions of the cell.
void push_glyph_rect(GlyphRects& list, float x0, float y0, float x1, float y1, float cell_width, float cell_height);
// Joins rectangles of equal opacity that share an x extent and touch vertically, or a y extent and touch
// horizontally.
void merge_glyph_rects(GlyphRects& list);

// The rectangles of a box-drawing character (U+2500..U+257F without the arcs and diagonals) in a cell of
// width w and height h at font size f; nothing for other characters.
std::optional<GlyphRects> box_drawing_rects(char32_t c, float w, float h, float font_size);
// Block elements, quadrants, shades, sextants, squares; braille dots when `braille_dots` is set.
std::optional<GlyphRects> block_glyph_rects(char32_t c, bool braille_dots);

// Light line thickness for a font size: max(ceil(size × 0.0675), 1).
float light_line_width(float font_size);

namespace run {
struct Text {
    std::string text; // UTF-8, one character per cell
    uint64_t line = 0;
    uint64_t first_column = 0;
    uint64_t cells = 0;
    ui::Hsla color;
    bool bold = false;
    std::optional<ui::Underline> underline;
    friend bool operator==(const Text&, const Text&) = default;
};
struct Glyph {
    uint64_t line = 0;
    uint64_t column = 0;
    ui::Hsla color;
    GlyphRects rects;
    friend bool operator==(const Glyph&, const Glyph&) = default;
};
struct Arc {
    uint64_t line = 0;
    uint64_t column = 0;
    ui::Hsla color;
    char32_t character = 0;
    friend bool operator==(const Arc&, const Arc&) = default;
};
struct Diagonal {
    uint64_t line = 0;
    uint64_t column = 0;
    ui::Hsla color;
    char32_t character = 0;
    friend bool operator==(const Diagonal&, const Diagonal&) = default;
};
} // namespace run

using CellRun = std::variant<run::Text, run::Glyph, run::Arc, run::Diagonal>;
bool cell_runs_equal(const CellRun& a, const CellRun& b);

struct BackgroundSpan {
    ui::Hsla color;
    uint64_t first_column = 0;
    uint64_t end_column = 0; // exclusive
    friend bool operator==(const BackgroundSpan&, const BackgroundSpan&) = default;
};

struct RowLayout {
    std::vector<BackgroundSpan> backgrounds;
    std::vector<CellRun> runs;
    std::vector<std::shared_ptr<const ui::ShapedLine>> shaped; // one slot per run
};

// Same spans and runs, the runs' line aside (the shaped slots do not count).
bool row_layouts_equal(const RowLayout& a, const RowLayout& b);

struct LinkRange {
    uint64_t line = 0;
    uint64_t first_column = 0;
    uint64_t last_column = 0; // inclusive
    friend bool operator==(const LinkRange&, const LinkRange&) = default;
};

struct HighlightColors {
    ui::Hsla selection, match, current_match, placeholder, active_placeholder;
    friend bool operator==(const HighlightColors&, const HighlightColors&) = default;
};

struct RoundedHighlights {
    bool enabled = false;
    float radius = 0;
    friend bool operator==(const RoundedHighlights&, const RoundedHighlights&) = default;
};

// What the view hands the grid element each frame.
struct GridFrame {
    RenderSnapshot snapshot;
    bool cursor_visible = false;
    uint64_t cursor_column = 0;
    uint64_t cursor_line = 0;
    bool cursor_blink_shown = true;
    bool block_cursor = true;
    std::vector<LinkRange> link_ranges;
    float cell_width = 8;
    float line_height = 16;
    float font_size = 14;
    ui::Hsla default_background;
    HighlightColors highlights;
    RoundedHighlights rounded;
    // Engine damage: none, full, damaged lines, or damaged line bounds.
    bool full_damage = true;
    std::vector<uint64_t> damaged_lines;
    std::shared_ptr<const std::vector<DamageBounds>> damage_bounds;
    ui::Hsla background_fill;
    ui::Hsla cursor_color;
    std::string font_family;
    std::vector<std::string> font_features;
    std::shared_ptr<const std::vector<std::string>> font_fallbacks;
    ui::FontStyle font_style = ui::FontStyle::Normal;
    uint64_t columns = 0;
    uint64_t rows = 0;
};

// Colour → "differs from the default background", remembered per frame key.
struct BackgroundMemo {
    std::vector<std::pair<ui::Hsla, bool>> entries;
    bool differs(const ui::Hsla& color, const ui::Hsla& default_background);
    void clear() { entries.clear(); }
};

struct DirtyColumns {
    uint64_t first = 0;
    uint64_t last = 0;
};

// Builds row `row` of the frame. `previous` holds the previous frame's layouts set aside for this frame (by
// row; rows not set aside are empty): shaped lines are taken over from an equal layout, or run by run from
// the same row outside its dirty columns.
RowLayout build_grid_row(uint64_t row, const GridFrame& frame, std::optional<DirtyColumns> dirty,
                         std::vector<RowLayout>* previous, BackgroundMemo& memo);

} // namespace vh::term_ui
