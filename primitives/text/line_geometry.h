// Caret geometry on one shaped line: the x of a byte column and the column nearest an x. A position past the
// last glyph's start goes to whichever is nearer, that glyph's start or the line's end, so a click on the left
// half of a line's last character puts the caret before it.
#pragma once

#include "ui/text_system.h"

namespace vh::primitives {

// The x of the first glyph starting at or after `column`; the line width when there is none.
float x_for_column(const ui::ShapedLine& line, size_t column);
// The nearest glyph edge to x; ties go left.
size_t nearest_column(const ui::ShapedLine& line, float x);

} // namespace vh::primitives
