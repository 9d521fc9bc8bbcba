#include "ui/private/window_cascade.h"

#include <algorithm>
#include <cmath>

namespace vh::ui::detail {

Point cascade_origin(Bounds wanted, std::span<const Bounds> shown, Bounds area)
{
    auto taken = [&](Point at) {
        return std::any_of(shown.begin(), shown.end(), [&](const Bounds& b) {
            return std::abs(b.origin.x - at.x) < 1 && std::abs(b.origin.y - at.y) < 1;
        });
    };
    Point at = wanted.origin;
    // One step more than there are windows ends on a free corner unless the area has room for fewer steps than
    // that; the last corner is then as good as any.
    for (size_t steps = 0; steps <= shown.size() && taken(at); ++steps) {
        at = { at.x + cascade_step, at.y + cascade_step };
        if (at.x + wanted.size.width > area.right() || at.y + wanted.size.height > area.bottom())
            at = area.origin;
    }
    return at;
}

} // namespace vh::ui::detail
