// The pointer's hit test: which of a frame's hitboxes the pointer is over, as hover, presses and clicks see it.
#pragma once

#include "ui/element.h"

#include <unordered_set>
#include <vector>

namespace vh::ui::detail {

// A layer drawn over the window's tree (a popover, a menu, a select's list, a toast, a dialog): the hitboxes it
// inserted start at `first_hitbox` and run to the next layer's first. The tree itself is the layer before the first.
struct HitLayer {
    size_t first_hitbox { 0 };
    // Takes no pointer at all (the drag preview, drawn under the pointer).
    bool passes_pointer { false };
};

// What is drawn on top takes the pointer, and nothing beneath it: the hitboxes under `p` of the topmost layer that
// has one there, topmost first, down to the first that occludes. Inert hitboxes are never hit and claim no layer.
std::unordered_set<uint32_t> hit_test(const std::vector<Hitbox>& hitboxes, const std::vector<HitLayer>& layers,
                                      Point p);

} // namespace vh::ui::detail
