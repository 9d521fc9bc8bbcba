/*
 * Drives a hover tooltip with simulated pointer events and a test clock. Whether it is showing is
 * read from the bounds of the overlay element in the last drawn frame, so each step has to draw
 * before it checks.
 */
#include "app/components/hover_tooltip.h"
#include "primitives/overlay/layer_container.h"
#include "primitives/overlay/tooltip_overlay.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace std::chrono_literals;

namespace {

struct HoverTooltip : ::testing::Test {
    ui::test::TestApp t;
    ui::Window* w = nullptr;

    void open(bool with_overlay)
    {
        // The scene holds the overlay's root element in either case; without the install it has
        // nothing to show.
        if (with_overlay)
            (void)primitives::TooltipOverlay::install(t.app(), std::nullopt);
        auto h = t.open_scene(
            [](ui::Window&) -> ui::AnyElement {
                return ui::div()
                    .size_full()
                    .child(app::with_hover_tooltip(
                        ui::div().id("target").absolute().top(ui::px(10)).left(ui::px(10)).size(ui::px(40)), "Copy"))
                    .child(primitives::tooltip_overlay_root_element());
            },
            { 300, 200 });
        w = h.window(t.app());
    }
    void tick(ui::Duration d)
    {
        t.advance_clock(d);
        t.draw(*w);
    }
    bool shown() { return t.bounds_of(*w, "tooltip-overlay").has_value(); }
};

TEST_F(HoverTooltip, ShowsAfterTheRestAndNotWhenThePointerLeavesEarlier)
{
    // The target covers 10 to 50 px on both axes, so (30, 30) is on it and (200, 150) is off.
    // Leaving after 500 ms cancels the wait, and the second visit needs the full 700 ms again.
    open(true);
    t.simulate_mouse_move(*w, { 30, 30 });
    tick(500ms);
    t.simulate_mouse_move(*w, { 200, 150 });
    tick(2s);
    EXPECT_FALSE(shown());

    t.simulate_mouse_move(*w, { 30, 30 });
    tick(699ms);
    EXPECT_FALSE(shown());
    tick(1ms);
    EXPECT_TRUE(shown());
}

TEST_F(HoverTooltip, ALeftPressHidesItAtOnce)
{
    open(true);
    t.simulate_mouse_move(*w, { 30, 30 });
    tick(800ms);
    ASSERT_TRUE(shown());
    t.simulate_mouse_down(*w, { 30, 30 }, ui::MouseButton::Left);
    // Drawn without moving the clock, so the tooltip has to go with no delay.
    t.draw(*w);
    EXPECT_FALSE(shown());
}

TEST_F(HoverTooltip, NothingWithoutTheOverlay)
{
    open(false);
    t.simulate_mouse_move(*w, { 30, 30 });
    tick(2s);
    EXPECT_FALSE(shown());
}

} // namespace
