/*
 * Works out a popover's position by plain arithmetic, keeping no state between calls. Attachment
 * points become fractions of a rectangle; the anchor's point plus the offset, minus the content's
 * own attached point, gives an origin that is then clamped to the viewport. The animation's
 * transform origin is derived from that clamped result, so it accounts for content pushed back
 * from an edge.
 */
#include "primitives/popover/placement.h"

#include <algorithm>
#include <cmath>

namespace vh::primitives {

ui::Point relative_point(AnchorPoint point)
{
    switch (point) {
    case AnchorPoint::TopLeft: return { 0, 0 };
    case AnchorPoint::TopRight: return { 1, 0 };
    case AnchorPoint::BottomLeft: return { 0, 1 };
    case AnchorPoint::BottomRight: return { 1, 1 };
    case AnchorPoint::TopCenter: return { 0.5f, 0 };
    case AnchorPoint::BottomCenter: return { 0.5f, 1 };
    case AnchorPoint::LeftCenter: return { 0, 0.5f };
    case AnchorPoint::RightCenter: break;
    }
    // Out-of-range bytes count as the last value.
    return { 1, 0.5f };
}

// Corners and the top and bottom centres swap vertically and keep their x; the two side centres
// swap horizontally.
AnchorPoint mirror(AnchorPoint point)
{
    switch (point) {
    case AnchorPoint::TopLeft: return AnchorPoint::BottomLeft;
    case AnchorPoint::TopRight: return AnchorPoint::BottomRight;
    case AnchorPoint::BottomLeft: return AnchorPoint::TopLeft;
    case AnchorPoint::BottomRight: return AnchorPoint::TopRight;
    case AnchorPoint::TopCenter: return AnchorPoint::BottomCenter;
    case AnchorPoint::BottomCenter: return AnchorPoint::TopCenter;
    case AnchorPoint::LeftCenter: return AnchorPoint::RightCenter;
    case AnchorPoint::RightCenter: break;
    }
    return AnchorPoint::LeftCenter;
}

ui::Point anchor_point_of(ui::Bounds bounds, AnchorPoint point)
{
    ui::Point rel = relative_point(point);
    return { bounds.origin.x + bounds.size.width * rel.x, bounds.origin.y + bounds.size.height * rel.y };
}

AnchorPoint effective_anchor_point(const PopoverPlacement& placement)
{
    return placement.anchor_point.value_or(mirror(placement.content_point));
}

ui::Point popover_offset(const PopoverPlacement& placement, float rem)
{
    if (placement.offset)
        return *placement.offset;
    float gap = 0.3125f * rem;
    float side = relative_point(placement.content_point).x;
    // Only the content point's x fraction decides. With a rem of 16 the gap is 5: fraction 0
    // shifts by -5, 1 by 5, and a centred 0.5 not at all. The exact comparisons work because
    // relative_point returns just these three values.
    if (side == 0)
        return { -gap, 0 };
    if (side == 1)
        return { gap, 0 };
    return { 0, 0 };
}

ui::Point clamped_popover_origin(ui::Bounds anchor, const PopoverPlacement& placement, ui::Size content,
                                 ui::Size viewport, ui::Point offset)
{
    ui::Point at = anchor_point_of(anchor, effective_anchor_point(placement));
    ui::Point rel = relative_point(placement.content_point);
    float m = placement.window_margin;
    auto clamp_axis = [m](float origin, float size, float limit) {
        // The near edge is checked last so that its margin wins when the content does not fit.
        // With margin 8 and limit 300, size 100 at 250 moves to 192, while size 400 at 50 goes to
        // -108 and then to 8.
        if (origin + size > limit - m)
            origin = limit - m - size;
        if (origin < m)
            origin = m;
        return origin;
    };
    float x = at.x + offset.x - rel.x * content.width;
    float y = at.y + offset.y - rel.y * content.height;
    return { clamp_axis(x, content.width, viewport.width), clamp_axis(y, content.height, viewport.height) };
}

ui::Point anchored_popover_origin(ui::Bounds anchor, const PopoverPlacement& placement, ui::Size content,
                                  ui::Size viewport, ui::Point offset)
{
    ui::Point at = anchor_point_of(anchor, effective_anchor_point(placement));
    ui::Point origin = clamped_popover_origin(anchor, placement, content, viewport, offset);
    // The divisor is at least 1, so content of zero size cannot divide by zero. An anchor point at
    // x 290 with content 100 wide placed at 192 gives 98 / 100 = 0.98; an anchor point outside the
    // content ends up on its nearest edge through the final clamp.
    float fx = (at.x - origin.x) / std::max(content.width, 1.0f);
    float fy = (at.y - origin.y) / std::max(content.height, 1.0f);
    return { std::clamp(fx, 0.0f, 1.0f), std::clamp(fy, 0.0f, 1.0f) };
}

ui::Point round_half_away(ui::Point p)
{
    return { std::round(p.x), std::round(p.y) };
}

} // namespace vh::primitives
