// Reading characters out of the engine's grid for copying, links, click-to-move, completion and snippets.
// Functions that take a `term::Grid` expect the caller to hold the terminal lock; those that take the runtime's
// `RuntimeShared` take it themselves. Row characters are one 32-bit value per column, with `SPACER_MARK` after
// a double-width character so columns and characters stay in step.
#pragma once

#include "term_engine/grid.h"
#include "terminal_ui/runtime/runtime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vh::term_ui {

inline constexpr char32_t SPACER_MARK = 0xFFFFFFFF;

// A column and a viewport row (0 is the top visible row).
struct ViewportPoint {
    size_t column;
    uint64_t row;
};

struct RowSpan {
    int64_t row; // viewport row or engine line, as the function says
    size_t first_column;
    size_t last_column; // inclusive, unless the function says "end"
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

std::optional<std::vector<char32_t>> grid_row_chars(const term::Grid& grid, int32_t line, size_t width);
std::optional<bool> grid_row_wraps(const term::Grid& grid, int32_t line, size_t width);
// Columns up to and including the last one that is neither white space nor a spacer (0 for a blank row).
std::optional<size_t> grid_row_content_len(const term::Grid& grid, int32_t line, size_t width);

std::vector<char32_t> grid_row_chars_or_blank(RuntimeShared& shared, uint64_t row, size_t width);
// The row's characters without spacers, trailing spaces kept.
std::string grid_row_text(RuntimeShared& shared, uint64_t row);
std::optional<std::string> grid_text_between(RuntimeShared& shared, ViewportPoint a, ViewportPoint b);

// Viewport rows covered by characters first..last (inclusive) of a logical line starting at `first_line`.
std::optional<std::vector<RowSpan>> wrapped_span_rows(int32_t first_line, uint64_t display_offset, size_t width,
                                                      size_t first_index, size_t last_index);
// Per engine line of an input region: (line, first column, end column exclusive).
std::optional<std::vector<RowSpan>> input_span_rows(const term::Grid& grid, int32_t first_line, int32_t last_line,
                                                    size_t start_column, int32_t cursor_line, size_t cursor_column,
                                                    size_t width);

term::Point cursor_point_locked(RuntimeShared& shared);

struct TypedCommand {
    std::string text;
    size_t cursor_index; // characters of the text before the cursor cell
    friend bool operator==(const TypedCommand&, const TypedCommand&) = default;
};

// The command the user is typing, from the prompt marks (engine points where commands begin) to the cursor.
std::optional<TypedCommand> typed_command_text(RuntimeShared& shared, size_t width,
                                               const std::vector<term::Point>& marks);

} // namespace vh::term_ui
