// Builds a layout tree from a JSON description of styled boxes and lays it out: the layout probe's input format,
// shared by ui/tools/layout_dump and the layout tests.
//
//   {"id": "root", "style": {"display": "flex", "width": "800px", "gap": "8px"},
//    "children": [{"id": "a", "style": {"flex": "1", "min_width": "240px"}}, {"id": "t", "text": "hello world"}]}
//
// Lengths are "12px", "1.5rem", "50%" or "auto". Text leaves use a fixed test font: every character advances
// 0.6 em, lines are 1.25 em, and text wraps at spaces unless "white_space" is "nowrap".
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
