// Where a popover's content lands against its anchor rectangle: the eight attachment points, the placement record
// the owners configure, the default gap, the clamped origin and the transform origin its opening animation uses.
#pragma once

#include "ui/geometry.h"

#include <cstdint>
#include <optional>

namespace vh::primitives {

enum class AnchorPoint : uint8_t {
    TopLeft = 0,
    TopRight = 1,
    BottomLeft = 2,
    BottomRight = 3,
    TopCenter = 4,
    BottomCenter = 5,
    LeftCenter = 6,
    RightCenter = 7,
};

struct PopoverPlacement {
    // Added to the attachment point; none means the rem-based default gap.
    std::optional<ui::Point> offset {};
    // Distance kept from every window edge.
    float window_margin { 8 };
    // The point of the content box that is attached.
    AnchorPoint content_point { AnchorPoint::TopLeft };
    // The point of the anchor rectangle it is attached to; none means the mirror of `content_point`.
    std::optional<AnchorPoint> anchor_point {};
};

// The point's position as fractions of a rectangle's width and height.
ui::Point relative_point(AnchorPoint point);
// The opposite edge: a content hung from its top-left corner meets the anchor's bottom-left corner.
AnchorPoint mirror(AnchorPoint point);
ui::Point anchor_point_of(ui::Bounds bounds, AnchorPoint point);
// The anchor point the placement uses: explicit, else the mirror of the content point.
AnchorPoint effective_anchor_point(const PopoverPlacement& placement);

// The offset the placement applies: its own, else 0.3125 rem away from the anchor on the content's attached side.
ui::Point popover_offset(const PopoverPlacement& placement, float rem);

// The content box's origin after attaching and keeping it inside the window (far edge first, then near edge).
ui::Point clamped_popover_origin(ui::Bounds anchor, const PopoverPlacement& placement, ui::Size content,
                                 ui::Size viewport, ui::Point offset);
// Where the anchor position lies inside the placed content box, each coordinate in [0, 1].
ui::Point anchored_popover_origin(ui::Bounds anchor, const PopoverPlacement& placement, ui::Size content,
                                  ui::Size viewport, ui::Point offset);

// Rounds to whole pixels with halves away from zero, as the wrapper's move to the anchor position does.
ui::Point round_half_away(ui::Point p);

} // namespace vh::primitives
