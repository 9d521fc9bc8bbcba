// Builds a layout tree from a JSON description of styled boxes and lays it out: the layout probe's input format,
// shared by ui/tools/layout_dump and the layout tests.
//
//   {"id": "root", "style": {"display": "flex", "width": "800px", "gap": "8px"},
//    "children": [{"id": "a", "style": {"flex": "1", "min_width": "240px"}}, {"id": "t", "text": "hello world"}]}
//
// Style keys are CSS property names with underscores ("flex_direction", "margin_left"); values are CSS's keywords
// ("row-reverse", "wrap-reverse", "space-between", "baseline"). Lengths are "12px", "1.5rem", "50%", "auto" or a
// number of pixels; "margin", "padding", "border" and "inset" take one to four of them, "gap" one or two (row,
// column). "flex" reads as CSS's shorthand: "none", "auto", "initial", a number (<grow> 1 0%), a basis alone
// (1 1 <basis>) or "<grow> <shrink> <basis>". "start" and "end" mean flex-start and flex-end. An unknown key or
// value is an error naming the key, never a guess. Text leaves use a fixed test font: every character advances
// 0.6 em, lines are 1.25 em with the baseline 1 em below a line's top, and text wraps at spaces unless
// "white_space" is "nowrap".
#pragma once

#include "base/result.h"
#include "ui/geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace vh::ui::test {

struct NodeBounds {
    std::string id;
    Bounds bounds;
};

// Every node in document order, with its bounds.
vh::Result<std::vector<NodeBounds>> layout_json(std::string_view json, Size viewport, float rem_size = 16);

} // namespace vh::ui::test
