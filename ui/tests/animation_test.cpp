/*
 * Runs one linear animation on the test clock and records the values its builder receives, then
 * evaluates the easing functions at single points. Each clock step is followed by a draw, because
 * a value is recorded when the window builds its content.
 */
#include "ui/animation.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vh::ui;

using test::Scene;

TEST(Animation, ExactValuesOnTheVirtualClockAndNoFramesAfterTheEnd)
{
    test::TestApp t;
    std::vector<float> seen;
    auto h = t.open_scene([&](Window&) {
        return with_animation("fade", Animation { std::chrono::milliseconds(200), false, easing::linear }, [&](float v) {
            seen.push_back(v);
            return AnyElement(div().size(px(10)).opacity(v));
        });
    }, { 50, 50 });
    Window& w = *h.window(t.app());
    EXPECT_TRUE(w.is_dirty() || seen.size() == 1);
    t.advance_clock(100ms);
    // 100 of the 200 ms have passed, so the linear curve hands the builder 0.5.
    t.draw(w);
    t.advance_clock(100ms);
    t.draw(w);
    EXPECT_EQ(seen, (std::vector<float> { 0.0f, 0.5f, 1.0f }));
    t.advance_clock(100ms);
    t.draw_dirty();
    EXPECT_EQ(seen.size(), 3u); // finished: no more frames were asked for
}

TEST(Animation, Easings)
{
    EXPECT_FLOAT_EQ(easing::ease_in_out(0.25f), 0.125f);
    EXPECT_FLOAT_EQ(easing::ease_in_out(0.75f), 0.875f);
    // One minus the fifth power of the remaining half: 0.5^5 = 0.03125.
    EXPECT_FLOAT_EQ(easing::ease_out_quint(0.5f), 1 - 0.03125f);
    EXPECT_NEAR(easing::cubic_bezier(0.4f, 0, 0.2f, 1)(0.5f), 0.776f, 0.01f);
    EXPECT_NEAR(easing::cubic_bezier(0.4f, 0, 0.2f, 1)(0), 0, 1e-4);
    EXPECT_NEAR(easing::cubic_bezier(0.4f, 0, 0.2f, 1)(1), 1, 1e-4);
}
