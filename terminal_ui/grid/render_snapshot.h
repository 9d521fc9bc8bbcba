// The render snapshot: what the terminal grid element paints, copied from the engine once per frame with
// every colour resolved and every highlight (selection, find, snippet placeholders) decided, so painting
// never reads the engine. Built by the terminal view; the rows are shared so a frame can keep unchanged ones.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "term_engine/cell.h"
#include "term_engine/terminal.h"
#include "terminal_ui/appearance/appearance.h"
#include "terminal_ui/prompt/prompt.h"
#include "ui/color.h"

namespace vh::term_ui {

struct RenderCell {
    uint64_t column = 0;
    uint64_t line = 0;
    ui::Hsla foreground;
    ui::Hsla background;
    char32_t character = U' ';
    bool default_background = true;
    bool bold = false;
    bool drawable = false;
    bool selected = false;
    bool current_match = false;
    bool match = false;
    bool active_placeholder = false;
    bool placeholder = false;
    friend bool operator==(const RenderCell&, const RenderCell&) = default;
};

using RenderRow = std::shared_ptr<const std::vector<RenderCell>>;
using RenderSnapshot = std::shared_ptr<const std::vector<RenderRow>>;

// A cell position on the screen (row counted from the top of the viewport).
struct ScreenPoint {
    uint64_t column = 0;
    uint64_t line = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenSpan {
    ScreenPoint start;
    ScreenPoint end; // inclusive; the two may come in either order
    friend bool operator==(const ScreenSpan&, const ScreenSpan&) = default;
};

struct ColumnSpan {
    uint64_t first = 0;
    uint64_t last = 0; // inclusive
    friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

struct FindMatchRow {
    std::vector<ColumnSpan> current;
    std::vector<ColumnSpan> other;
    friend bool operator==(const FindMatchRow&, const FindMatchRow&) = default;
};
using FindMatchTable = std::vector<FindMatchRow>;

// The find state the grid shows: matches in engine lines (negative in the history).
struct FindHighlights {
    bool open = false;
    std::vector<std::pair<term::Point, term::Point>> matches;
    std::optional<size_t> current;
    friend bool operator==(const FindHighlights&, const FindHighlights&) = default;
};

struct DamageBounds {
    uint64_t line = 0;
    uint64_t left = 0;
    uint64_t right = 0; // inclusive
    friend bool operator==(const DamageBounds&, const DamageBounds&) = default;
};

// The colour sources of a view: its palette and whether bold text takes the bright colours.
struct ColorSource {
    TerminalPalette palette;
    bool bold_as_bright = false;
    friend bool operator==(const ColorSource&, const ColorSource&) = default;
};

ui::Hsla to_hsla(Rgba c);
Rgba resolve_color(const TerminalPalette& palette, term::Color color);
RenderCell render_cell_from_content(const ColorSource& colors, uint64_t line, bool selected, const term::Cell& cell,
                                    uint64_t column);
FindMatchTable find_match_rows(const FindHighlights& find, uint64_t rows, uint64_t columns, uint64_t display_offset);
// Drops bounds below the grid, sorts them and joins touching bounds of a line; nothing when none is left.
std::shared_ptr<const std::vector<DamageBounds>> merge_damage_bounds(std::vector<DamageBounds> bounds, uint64_t rows);

struct SnapshotInputs {
    std::optional<ScreenSpan> selection;
    const FindHighlights* find = nullptr;
    const SnippetHighlights* placeholders = nullptr; // engine lines
    ColorSource colors;
};

// The snapshot of `content`. A partial content (the damaged rows only) takes its other rows from `last`, which
// must have been built for the same grid, display offset and inputs.
RenderSnapshot build_render_snapshot(const term::RenderableContent& content, uint64_t columns, uint64_t rows,
                                     uint64_t display_offset, const SnapshotInputs& inputs,
                                     const RenderSnapshot& last = nullptr);

// Whether (column, line) lies in a span whose ends may come in either order (both inclusive).
bool span_contains(ScreenSpan span, uint64_t column, uint64_t line);

} // namespace vh::term_ui
