// Where a new window opens when an earlier one already stands where it asks to: a step down and to the right, so
// no window of ours opens exactly over another.
#pragma once

#include "ui/geometry.h"

#include <span>

namespace vh::ui::detail {

inline constexpr Pixels cascade_step = 24;

// The origin for a window that asks for `wanted` among the `shown` windows' bounds, inside `area` (the screen's
// room for windows): `wanted`'s own unless a shown window's top-left corner is there; then a step down and right,
// as many as it takes, starting again at the area's top-left corner where a step would leave the area.
Point cascade_origin(Bounds wanted, std::span<const Bounds> shown, Bounds area);

} // namespace vh::ui::detail
