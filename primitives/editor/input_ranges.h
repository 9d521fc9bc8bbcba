// The editor's answers to the platform input method, which counts in UTF-16 units: the selected and marked ranges,
// the text of a range, where a range is on screen and which offset lies under a point.
#pragma once

#include "primitives/editor/buffer.h"
#include "ui/geometry.h"
#include "ui/input_handler.h"

#include <optional>
#include <string>

namespace vh::primitives {

// What the last layout measured that the answers need.
struct InputGeometry {
    ui::Bounds bounds;
    float gutter_width = 0;
    float line_height = 20;
    float scroll_y = 0;
    bool single_line = false;
};

// Always a range; reversed when the head is before the anchor.
ui::TextSelection selected_utf16_range(const EditorBuffer& buffer);
std::optional<ui::Utf16Range> marked_utf16_range(const EditorBuffer& buffer);
// The text of the range, with the range actually used in `adjusted`.
std::string text_for_utf16_range(const EditorBuffer& buffer, ui::Utf16Range range, ui::Utf16Range* adjusted);
// A box 2 wide and one line high at the text start of the row holding the range's start.
ui::Bounds bounds_for_utf16_range(const EditorBuffer& buffer, ui::Utf16Range range, const InputGeometry& geometry);
// Only y counts: the UTF-16 offset of the start of the row under the point.
size_t utf16_index_for_point(const EditorBuffer& buffer, ui::Point point, const InputGeometry& geometry);

} // namespace vh::primitives
