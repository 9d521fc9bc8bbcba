/*
 * Draws the same trigger once inside a BoundsTracker and once bare, and checks that the tracker
 * records the trigger's rectangle and leaves its place and size alone.
 */
#include "primitives/popover/bounds_tracker.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

TEST(BoundsTracker, RecordsTheTriggerWithoutChangingItsLayout)
{
    ui::test::TestApp t;
    AnchorBoundsCell cell = std::make_shared<std::optional<ui::Bounds>>();
    bool tracked = true;
    auto trigger = [] { return ui::div().id("trigger").w(ui::px(80)).h(ui::px(24)).flex_shrink_0(); };
    auto h = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            ui::AnyElement inner = tracked ? ui::AnyElement(BoundsTracker(trigger(), cell)) : ui::AnyElement(trigger());
            return ui::div().flex().gap(ui::px(10)).p(ui::px(7)).child(ui::div().w(ui::px(30)).h(ui::px(5))).child(std::move(inner));
        },
        { 300, 100 });
    ui::Window& w = *h.window(t.app());
    auto with = t.bounds_of(w, "trigger").value();
    ASSERT_TRUE(cell->has_value());
    EXPECT_EQ(**cell, with);
    // x is 7 of padding, 30 of the first child and 10 of gap; y is the padding alone.
    EXPECT_EQ(with, (ui::Bounds { { 47, 7 }, { 80, 24 } }));
    tracked = false;
    // The scene reads `tracked` by reference when it is built, so the bare trigger appears only
    // with this redraw.
    w.refresh();
    t.draw(w);
    EXPECT_EQ(t.bounds_of(w, "trigger").value(), with);
}

} // namespace
} // namespace vh::primitives
