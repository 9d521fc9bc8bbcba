/*
 * Checks the placement arithmetic as plain functions on rectangles, with no window or app.
 * popover_offset turns a placement and the rem size into a gap; clamped_popover_origin uses that
 * gap to place the box and keep it in the viewport; anchored_popover_origin tells where the
 * attached point of the anchor falls inside the placed box. The main table runs all three in that
 * order, and the smaller tests cover gaps, empty content, mirrored points, rounding and the table
 * of anchor points.
 */
#include "primitives/popover/placement.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace placement_test {

struct Case {
    const char* name;
    ui::Bounds anchor;
    PopoverPlacement placement;
    ui::Size content;
    ui::Size viewport;
    ui::Point origin;
    // The anchor's attached point as a share of the content's width and height, measured from the
    // clamped origin: 0 is the left or top edge, 1 the right or bottom.
    ui::Point fractions;
};

TEST(PopoverPlacementRule, OriginsAndTransformOrigins)
{
    const ui::Bounds trigger { { 100, 50 }, { 80, 20 } };
    // Traced for the context menu: the point { 900, 700 } plus the offset gives { 900, 702 }, but
    // a 200 by 300 box must end 8 before the edges of 1000 by 800, so it moves to { 792, 492 }.
    // The point then lies 108 / 200 = 0.54 across and 208 / 300 down.
    const Case cases[] = {
        { "below, left edges flush, default gap", trigger, {}, { 120, 60 }, { 800, 600 }, { 95, 70 }, { 5.0f / 120, 0 } },
        { "below, right edges flush, default gap",
          trigger,
          { .content_point = AnchorPoint::TopRight },
          { 120, 60 },
          { 800, 600 },
          { 65, 70 },
          { 115.0f / 120, 0 } },
        { "context menu at a point near the far corner",
          { { 900, 700 }, { 0, 0 } },
          { .offset = ui::Point { 0, 2 } },
          { 200, 300 },
          { 1000, 800 },
          { 792, 492 },
          { 0.54f, 208.0f / 300 } },
        { "combo box centred under its trigger",
          { { 100, 40 }, { 200, 30 } },
          { .offset = ui::Point { 0, 2 }, .content_point = AnchorPoint::TopCenter, .anchor_point = AnchorPoint::BottomCenter },
          { 200, 120 },
          { 1000, 800 },
          { 100, 72 },
          { 0.5f, 0 } },
        { "trigger at the right edge: pushed left to the margin",
          { { 760, 50 }, { 40, 20 } },
          {},
          { 120, 60 },
          { 800, 600 },
          { 672, 70 },
          { 88.0f / 120, 0 } },
        { "wider than the window: pinned to the left margin", trigger, {}, { 900, 60 }, { 800, 600 }, { 8, 70 }, { 92.0f / 900, 0 } },
        { "taller than the window: pinned to the top margin", trigger, {}, { 120, 700 }, { 800, 600 }, { 95, 8 }, { 5.0f / 120, 62.0f / 700 } },
        { "centred placement has no default shift",
          trigger,
          { .content_point = AnchorPoint::TopCenter },
          { 120, 60 },
          { 800, 600 },
          { 80, 70 },
          { 0.5f, 0 } },
        { "explicit offset used unchanged", trigger, { .offset = ui::Point { 0, 4 } }, { 120, 60 }, { 800, 600 }, { 100, 74 }, { 0, 0 } },
        { "explicit anchor point: starts at the trigger's top-right corner",
          trigger,
          { .anchor_point = AnchorPoint::TopRight },
          { 120, 60 },
          { 800, 600 },
          { 175, 50 },
          { 5.0f / 120, 0 } },
        { "to the right, vertically centred",
          trigger,
          { .content_point = AnchorPoint::LeftCenter },
          { 120, 60 },
          { 800, 600 },
          { 175, 30 },
          { 5.0f / 120, 0.5f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rem of 16 makes the default gap 5. The same offset goes to both functions below, so
        // the fractions describe the very box whose origin was checked.
        ui::Point offset = popover_offset(c.placement, 16);
        ui::Point origin = clamped_popover_origin(c.anchor, c.placement, c.content, c.viewport, offset);
        EXPECT_FLOAT_EQ(origin.x, c.origin.x);
        EXPECT_FLOAT_EQ(origin.y, c.origin.y);
        ui::Point f = anchored_popover_origin(c.anchor, c.placement, c.content, c.viewport, offset);
        EXPECT_NEAR(f.x, c.fractions.x, 1e-5);
        EXPECT_NEAR(f.y, c.fractions.y, 1e-5);
    }
}

TEST(PopoverPlacementRule, DefaultGapFollowsTheAttachedSideAndTheRem)
{
    struct GapCase {
        AnchorPoint point;
        float rem;
        float x;
    };
    // The gap is 5 at a rem of 16 and grows with it: 5 * 20 / 16 = 6.25. Content attached by its
    // left side shifts left, by its right side shifts right, and centred content does not move.
    const GapCase cases[] = {
        { AnchorPoint::TopLeft, 16, -5 },     { AnchorPoint::BottomLeft, 16, -5 },  { AnchorPoint::LeftCenter, 16, -5 },
        { AnchorPoint::TopRight, 16, 5 },     { AnchorPoint::BottomRight, 16, 5 },  { AnchorPoint::RightCenter, 16, 5 },
        { AnchorPoint::TopCenter, 16, 0 },    { AnchorPoint::BottomCenter, 16, 0 }, { AnchorPoint::TopLeft, 20, -6.25f },
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(int(c.point));
        ui::Point gap = popover_offset({ .content_point = c.point }, c.rem);
        EXPECT_FLOAT_EQ(gap.x, c.x);
        EXPECT_FLOAT_EQ(gap.y, 0);
    }
}

TEST(PopoverPlacementRule, TinyContentKeepsFractionsFinite)
{
    // The attached point is { 100, 70 } and the box starts at { 95, 70 } with no size. Plain
    // division would give 5 / 0 and 0 / 0, infinity and NaN; the results must be 1 and 0.
    ui::Point f = anchored_popover_origin({ { 100, 50 }, { 80, 20 } }, {}, { 0, 0 }, { 800, 600 }, { -5, 0 });
    EXPECT_FLOAT_EQ(f.x, 1);
    EXPECT_FLOAT_EQ(f.y, 0);
}

TEST(PopoverPlacementRule, MirrorsAndOutOfRangeValues)
{
    // With no anchor point given, the content attaches to the opposite side of the trigger: its
    // top centre meets the trigger's bottom centre.
    EXPECT_EQ(effective_anchor_point({ .content_point = AnchorPoint::TopCenter }), AnchorPoint::BottomCenter);
    EXPECT_EQ(effective_anchor_point({ .content_point = AnchorPoint::RightCenter }), AnchorPoint::LeftCenter);
    // 0xFF is past the last point and counts as the right centre: x is 10 + 40 and y is 20 + 30 /
    // 2.
    ui::Point p = anchor_point_of({ { 10, 20 }, { 40, 30 } }, AnchorPoint(0xFF));
    EXPECT_EQ(p, (ui::Point { 50, 35 }));
}

TEST(PopoverPlacementRule, WrapperMoveRoundsHalvesAwayFromZero)
{
    struct RoundCase {
        float in;
        float out;
    };
    // The negative half tells this rule from floor(x + 0.5), which would turn -10.5 into -10
    // instead of -11.
    for (RoundCase c : { RoundCase { 10.5f, 11 }, RoundCase { 10.4f, 10 }, RoundCase { -10.5f, -11 }, RoundCase { -10.4f, -10 } }) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(round_half_away({ c.in, c.in }), (ui::Point { c.out, c.out }));
    }
}

// The anchor table: indexes 0..7 as fractions of the anchor box; a byte past 7 counts as the last.
TEST(AnchorTable, EightPointsAsFractions)
{
    struct Point {
        uint8_t index;
        ui::Point expected;
    } cases[] = { { 0, { 0, 0 } },    { 1, { 1, 0 } },   { 2, { 0, 1 } },      { 3, { 1, 1 } },  { 4, { 0.5f, 0 } },
                  { 5, { 0.5f, 1 } }, { 6, { 0, 0.5f } }, { 7, { 1, 0.5f } }, { 200, { 1, 0.5f } } };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.index));
        // Exact comparison works here because 0, 0.5 and 1 have exact binary floating-point
        // values.
        EXPECT_EQ(relative_point(AnchorPoint(c.index)), c.expected);
    }
}

} // namespace placement_test
} // namespace vh::primitives
