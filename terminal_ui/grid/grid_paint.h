// The paint pass of the terminal grid: decides which rows changed since the last frame, rebuilds only those
// rows' layouts (shaped text kept across frames, also after scrolling) and paints the whole grid, each row as a
// paint group that the next frame takes over while the row stays as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "terminal_ui/grid/cell_shaper.h"
#include "terminal_ui/grid/row_layout.h"
#include "ui/text_system.h"

namespace vh::ui {
class Window;
struct Bounds;
}

namespace vh::term_ui {

struct GridLayoutKey {
    float cell_width = 0, line_height = 0, font_size = 0;
    uint64_t columns = 0, rows = 0;
    std::string font_family;
    std::shared_ptr<const std::vector<std::string>> font_fallbacks;
    bool block_cursor = false;
    ui::Hsla background_fill, default_background;
    HighlightColors highlights;
    bool operator==(const GridLayoutKey& o) const;
};

// A row built once, kept by its content: a row whose cells come back (a screen drawn again, a line that
// scrolled) takes its layout and merged text from here instead of being built and merged again.
struct RowContentEntry {
    uint64_t hash = 0;
    RenderRow cells;                     // the snapshot row it was built from
    uint64_t cursor_column = UINT64_MAX; // the block cursor's column when it is on the row
    std::vector<std::pair<uint64_t, uint64_t>> links; // hovered-link columns on the row
    bool rounded = false;
    RowLayout layout;
    std::shared_ptr<const ui::ShapedLine> line;
    uint64_t used = 0;
};

// Owned by the view, lent to its grid element while painting.
struct GridLayoutCache {
    std::vector<RowLayout> rows;
    std::vector<std::optional<DirtyColumns>> dirty_columns;
    bool previous_cursor_visible = false;
    uint64_t previous_cursor_column = 0, previous_cursor_line = 0;
    bool previous_blink_phase = true;
    std::vector<LinkRange> previous_links;
    std::optional<GridLayoutKey> key;
    std::optional<ui::Font> regular_font, bold_font;
    BackgroundMemo background_memo;
    CellShaper shaper;
    // Per row, the text of all its runs as one line, so that runs of one colour are drawn together.
    std::vector<std::shared_ptr<const ui::ShapedLine>> row_lines;
    // Per row, a number taken afresh whenever its layout is rebuilt or taken from `content`: with the row's place
    // and cursor it keys the row's paint group, whose calls a frame that keeps the row takes over unrecorded.
    std::vector<uint64_t> row_generations;
    bool painting = false;
    // Rows by content (about two screens, least recently used dropped first), and per row of this frame the
    // entry it should be stored as once painted (hash 0: none).
    std::vector<RowContentEntry> content;
    std::vector<RowContentEntry> pending_content;
    uint64_t content_clock = 0;
    // Test hooks: rows rebuilt and text runs shaped so far; of the rebuilt rows, those taken from `content`.
    size_t rebuilt_rows = 0;
    size_t shaped_runs = 0;
    size_t reused_rows = 0;
};

// Rebuilds the dirty rows of `cache` for the frame (steps before any painting); returns the dirty rows.
std::vector<uint64_t> update_grid_layouts(GridLayoutCache& cache, const GridFrame& frame);
// update_grid_layouts, then paints the grid at `bounds`.
void paint_terminal_grid(GridLayoutCache& cache, const GridFrame& frame, const ui::Bounds& bounds, ui::Window& window);

} // namespace vh::term_ui
