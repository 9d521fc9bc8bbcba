// The shell prompt as the view tracks it: where the command being typed begins (from the shell's command-start
// marks, or worked out from the cursor), the arrow keys that move the shell's cursor to a clicked cell, and
// the cursor travel and highlight cells for snippet placeholders. The view owns the state and writes the bytes.
#pragma once

#include "term_engine/grid.h"
#include "terminal_ui/grid_text/grid_text.h"
#include "terminal_ui/runtime/runtime.h"
#include "terminal_ui/snippet/snippet_fill.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::term_ui {

struct CommandStartTracking {
    // Engine points where typed commands begin (line 0 is the top screen line).
    std::vector<term::Point> pending_start_points;
    // Column where the command being typed begins on its first line.
    std::optional<uint64_t> current_command_start;
    // A shell without command-start marks: cells into the cursor's logical line where the command begins.
    std::optional<size_t> unmarked_start {};

    void clear()
    {
        pending_start_points.clear();
        current_command_start.reset();
        unmarked_start.reset();
    }
};

// Sets the command start at the first line of the cursor's logical line.
void mark_input_start(RuntimeShared& shared, CommandStartTracking& tracking);

enum class ShellState : uint8_t { Idle = 0, Prompt = 1, CommandStarted = 2, Executing = 3 };

// Input about to be written to a shell that has sent no marks (still idle): the first key of a line keeps where the
// cursor stands as the command's start; enter or an interrupt ends the line.
void note_unmarked_input(RuntimeShared& shared, CommandStartTracking& tracking, ShellState shell_state,
                         std::string_view bytes);
// The unmarked start placed on the cursor's logical line as the single start point (the shell may have drawn the
// line again elsewhere: a listing, a cleared screen, a reflow); false when there is none.
bool place_unmarked_start(RuntimeShared& shared, CommandStartTracking& tracking);

// A start point in the terms a reflow keeps: how many logical lines above the cursor's it lies, and how many cells
// into its logical line. Engine lines shift when a resize moves rows into or out of the history.
struct StartPointAnchor {
    size_t lines_up;
    size_t offset;
};

// The tracked start points as anchors, taken before a resize; none on the alternate screen.
std::vector<StartPointAnchor> start_point_anchors(RuntimeShared& shared, const CommandStartTracking& tracking);
// After the resize: the start points found again from the anchors; points whose lines are gone are dropped.
void restore_start_points(RuntimeShared& shared, CommandStartTracking& tracking,
                          const std::vector<StartPointAnchor>& anchors);

// The bytes that move the shell's cursor to the clicked cell (column, engine line): empty when the click hit
// the cursor, nothing when the click is not a click-to-move (executing, scrolled back, outside the command).
std::optional<std::string> click_move_bytes(RuntimeShared& shared, const CommandStartTracking& tracking,
                                            ShellState shell_state, size_t column, int32_t line);

// Cursor travel into a placeholder that starts `placeholder_start` characters into the typed command:
// nothing when the target would lie before the grid's first cell.
std::optional<std::string> snippet_cursor_bytes(const TypedCommand& typed, term::Point cursor, size_t columns,
                                                int32_t topmost_line, size_t placeholder_start, bool app_cursor);

struct CellRange {
    size_t start_column;
    int32_t start_line;
    size_t end_column; // inclusive
    int32_t end_line;
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

struct SnippetHighlights {
    std::optional<CellRange> active;
    std::vector<CellRange> others;
    friend bool operator==(const SnippetHighlights&, const SnippetHighlights&) = default;
};

// Grid cells of the placeholders found in the typed command, counted from the cursor.
SnippetHighlights snippet_highlight_ranges(const SnippetFill& fill, const TypedCommand& typed, term::Point cursor,
                                           size_t columns, int32_t topmost_line);

// Where the grid sits in the view and how big its cells are, for mapping the pointer to a cell.
struct GridGeometry {
    float origin_x, origin_y; // the element's origin plus the content inset
    float cell_width, line_height;
    size_t columns, rows;
};

// The cell (column, viewport row) under a pointer position, or nothing outside the grid.
std::optional<std::pair<size_t, size_t>> pointer_cell(float x, float y, const GridGeometry& geometry);

} // namespace vh::term_ui
