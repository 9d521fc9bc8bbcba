/*
 * Checks which window edge or corner a pointer position would resize, given a border width, the
 * window size and the sides that are tiled. A table covers the interior, the limits of the border
 * and the tiled cases on an 800 by 600 window, and two last checks use a window too thin for both
 * borders.
 */
#include "ui/resize_edge.h"

#include <gtest/gtest.h>

using namespace vh::ui;

TEST(ResizeEdge, TenPixelEdgesCornersAndTiledSides)
{
    const Size window { 800, 600 };
    const Tiling free {};
    // Only the right side is free, so it is the one side that may still give an edge.
    const Tiling left_half { .top = true, .left = true, .right = false, .bottom = true };
    struct Case {
        const char* name;
        Point position;
        Tiling tiling;
        std::optional<ResizeEdge> edge;
    };
    // With a border of 10 the top band is y < 10, so 9.5 is in and 10 is out. The bottom band
    // starts at 600 - 10 = 590 and includes it, so 589.9 is out.
    const Case cases[] = {
        { "interior", { 400, 300 }, free, std::nullopt },
        { "just inside the top edge", { 400, 9.5f }, free, ResizeEdge::Top },
        { "10 px in is interior", { 400, 10 }, free, std::nullopt },
        { "bottom edge", { 400, 595 }, free, ResizeEdge::Bottom },
        { "590 is on the bottom edge", { 400, 590 }, free, ResizeEdge::Bottom },
        { "589.9 is interior", { 400, 589.9f }, free, std::nullopt },
        { "left edge", { 0, 300 }, free, ResizeEdge::Left },
        { "right edge", { 799, 300 }, free, ResizeEdge::Right },
        { "top-left corner", { 3, 3 }, free, ResizeEdge::TopLeft },
        { "top-right corner", { 795, 5 }, free, ResizeEdge::TopRight },
        { "bottom-left corner", { 5, 595 }, free, ResizeEdge::BottomLeft },
        { "bottom-right corner", { 795, 595 }, free, ResizeEdge::BottomRight },
        { "tiled top: nothing", { 400, 3 }, left_half, std::nullopt },
        { "tiled left: nothing", { 3, 300 }, left_half, std::nullopt },
        { "untiled right of a tiled window", { 795, 300 }, left_half, ResizeEdge::Right },
        { "corner with a tiled top falls back to the right", { 795, 3 }, left_half, ResizeEdge::Right },
        { "fully tiled: nothing", { 795, 595 }, Tiling { true, true, true, true }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resize_edge(c.position, 10, window, c.tiling), c.edge);
    }
    // A window thinner than two edges gives the nearer side.
    EXPECT_EQ(resize_edge({ 50, 4 }, 10, { 100, 12 }, free), ResizeEdge::Top);
    // At height 12 the bands overlap from y 2 to 10. Here y = 8 is 8 from the top but 4 from the
    // bottom, so the bottom wins.
    EXPECT_EQ(resize_edge({ 50, 8 }, 10, { 100, 12 }, free), ResizeEdge::Bottom);
}
