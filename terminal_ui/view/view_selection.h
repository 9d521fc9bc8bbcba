// The terminal view's own selection record: a range in screen coordinates, its kind, the blank-area case it is
// in and the text anchors that find it again after the grid reflows. The view keeps it next to the engine's
// selection so that selections over blank cells stand while the engine has none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vh::term_ui {

class RuntimeShared;

// A selection in 0-based screen coordinates (column, viewport row); the endpoints need not be in order.
struct SelectionRange {
    uint64_t start_column = 0, start_line = 0, end_column = 0, end_line = 0;
    friend bool operator==(const SelectionRange&, const SelectionRange&) = default;
};

// One endpoint of a selection with the text of its row, so that it can be found again after the grid reflows.
struct EndpointAnchor {
    uint64_t column = 0, line = 0;
    std::string row_text;
    bool trailing = false; // in the trailing blanks of a row whose last column it reaches
};
struct EndpointAnchors {
    EndpointAnchor start, end;
};

// The first selected row's text for whole-line selections and trailing-blank selections.
struct LineAnchor {
    std::string text;
    uint64_t line = 0;
    uint64_t further_rows = 0;
    bool not_lines = false;
};

// Which blank-area case a selection is in (see TerminalView::sync_selection).
enum class SelectionState : uint8_t {
    Ordinary = 0,
    BlankDrag = 1,        // a drag over blank cells ending before the last column
    BlankDragToEnd = 2,   // a drag over blank cells reaching the last column
    BlankRun = 3,         // a double click on a run of blanks inside a row
    TrailingBlanks = 4,   // a double click on the trailing blanks of a row
    DragBackToStart = 5,  // a drag that ended on its starting cell
    Standing = 6,         // a non-empty range that stands without a drag
};

// Selection kinds, as clicks make them: one click cells, two words, three whole lines.
enum class SelectionKind : uint8_t { Cells = 0, Words = 1, Lines = 2 };

// The view's own selection next to the engine's.
struct SelectionRecord {
    std::optional<SelectionRange> range;
    SelectionKind kind = SelectionKind::Cells;
    SelectionState state = SelectionState::Ordinary;
    bool keep_range = false;
    std::optional<EndpointAnchors> endpoint_anchors;
    std::optional<LineAnchor> line_anchor;
};

// The grid a record is measured against (the size the runtime was last resized to), with the row tests and
// anchor searches on it. Each row read takes the terminal lock.
struct SelectionGrid {
    RuntimeShared& shared;
    uint64_t columns; // at least 1
    uint64_t rows;

    uint64_t last_column() const;
    std::string row_text(uint64_t line) const;
    // The row's length without trailing blanks: (false, 0) for a blank row, else (length < columns, length).
    std::pair<bool, uint64_t> grid_row_text_len(uint64_t line) const;
    // True when the text between the range's endpoints is blanks only; false without a range.
    bool grid_rows_blank_between(const std::optional<SelectionRange>& range) const;
    // From the end of the first row's text to the last column of the last row, when that text ends early.
    std::optional<SelectionRange> selection_tail_span(const SelectionRange& range) const;
    // Only for whole-line selections and trailing blanks.
    std::optional<LineAnchor> selection_line_anchor(const SelectionRange& range, SelectionKind kind, SelectionState state) const;
    // The endpoint anchors of a range that is not wholly blank.
    std::optional<EndpointAnchors> grid_selection_span(const std::optional<SelectionRange>& range, bool blank) const;
    // Among the screen rows whose text is exactly `text`, the one nearest to `expected`.
    std::optional<uint64_t> find_row_by_text(uint64_t expected, const std::string& text) const;
    // The selection found again from its first row's text.
    std::optional<SelectionRange> relocate_selection(const LineAnchor& anchor) const;
};

} // namespace vh::term_ui
