#include "ui/resize_edge.h"

namespace vh::ui {

std::optional<ResizeEdge> resize_edge(Point position, Pixels edge, Size window, Tiling tiling)
{
    bool top = !tiling.top && position.y < edge;
    bool bottom = !tiling.bottom && position.y >= window.height - edge;
    bool left = !tiling.left && position.x < edge;
    bool right = !tiling.right && position.x >= window.width - edge;
    // A window narrower than two edges: the nearer side wins.
    if (top && bottom)
        (position.y < window.height / 2 ? bottom : top) = false;
    if (left && right)
        (position.x < window.width / 2 ? right : left) = false;
    if (top)
        return left ? ResizeEdge::TopLeft : right ? ResizeEdge::TopRight : ResizeEdge::Top;
    if (bottom)
        return left ? ResizeEdge::BottomLeft : right ? ResizeEdge::BottomRight : ResizeEdge::Bottom;
    if (left)
        return ResizeEdge::Left;
    if (right)
        return ResizeEdge::Right;
    return std::nullopt;
}

} // namespace vh::ui
