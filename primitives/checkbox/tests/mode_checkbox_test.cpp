/*
 * Draws the check box in a real test window, once unticked and once ticked, and measures and
 * clicks it there. Each pass opens its own scene, but the click counter is shared by both.
 */
#include "primitives/checkbox/mode_checkbox.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace mode_checkbox_test {

TEST(ModeCheckbox, KeepsItsSquareInANarrowRowAndCallsItsHandlerOnEachClick)
{
    ui::test::TestApp t;
    int clicks = 0;
    for (bool ticked : { false, true }) {
        SCOPED_TRACE(ticked);
        auto h = t.open_scene(
            [&](ui::Window&) {
                // A row narrower than its children: the box must not give up its width.
                return ui::div()
                    .flex()
                    .w(ui::px(30))
                    .child(ui::div().w(ui::px(40)).h(ui::px(10)))
                    .child(mode_checkbox("perm-Read-0", ticked, [&](ui::Window&, ui::App&) { ++clicks; }, t.app()));
            },
            { 200, 100 });
        ui::Window* w = h.window(t.app());
        t.draw(*w);
        auto box = t.bounds_of(*w, "perm-Read-0");
        ASSERT_TRUE(box);
        EXPECT_FLOAT_EQ(box->size.width, 20); // 1.25 rem at 16 px
        EXPECT_FLOAT_EQ(box->size.height, 20);
        // The counter carries over between the passes: the first ends at 2, so the second must
        // reach 4. Comparing with the value before the clicks keeps the passes independent.
        int before = clicks;
        t.simulate_click(*w, box->center());
        t.simulate_click(*w, box->center());
        EXPECT_EQ(clicks, before + 2);
    }
}

} // namespace mode_checkbox_test
} // namespace vh::primitives
