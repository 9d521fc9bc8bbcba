/*
 * Draws two overlapping blue squares over white into a test window and reads pixels back, to tell
 * fading each primitive apart from fading the group as one. The helper builds the scene for either
 * way, and a table gives the red channel expected where one square lies and where both do. Red is
 * the telling channel because white has it in full and the blue has none.
 */
#include "ui/primitive_alpha.h"

#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::ui {
namespace primitive_alpha_test {

// Two overlapping opaque blue squares on white, faded one way or the other.
AnyElement squares(bool per_primitive, float alpha)
{
    auto pair = div()
                    .absolute()
                    .inset(px(0))
                    .child(div().absolute().left(px(0)).top(px(0)).w(px(40)).h(px(40)).bg(Hsla { 0.6667f, 1, 0.5f, 1 }))
                    .child(div().absolute().left(px(20)).top(px(0)).w(px(40)).h(px(40)).bg(Hsla { 0.6667f, 1, 0.5f, 1 }));
    AnyElement faded = per_primitive ? primitive_alpha(alpha, std::move(pair)) : AnyElement(std::move(pair).opacity(alpha));
    return div().size_full().bg(Hsla { 0, 0, 1, 1 }).child(std::move(faded));
}

TEST(PrimitiveAlpha, MultipliesEachPrimitiveWhereGroupOpacityBlendsOnce)
{
    struct Case {
        const char* name;
        bool per_primitive;
        float alpha;
        int single_red;  // red channel where one square lies (white shows through)
        // At alpha 0.5 the first square takes red from 255 to 128. Faded per primitive, the second
        // halves it again to 64; faded as a group, the pair is already one flat blue, so the
        // overlap stays at 128.
        int overlap_red; // where both lie
    } cases[] = {
        { "per primitive", true, 0.5f, 128, 64 },
        { "group", false, 0.5f, 128, 128 },
        { "per primitive, opaque", true, 1.0f, 0, 0 },
        { "per primitive, clamped below zero", true, -1.0f, 255, 255 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestApp t;
        auto h = t.open_scene([&](Window&) { return squares(c.per_primitive, c.alpha); }, { 80, 60 });
        Window* w = h.window(t.app());
        auto frame = t.capture_frame(*w);
        EXPECT_NEAR(frame.at(10, 20).r, c.single_red, 3);
        EXPECT_NEAR(frame.at(30, 20).r, c.overlap_red, 3);
        // Blue is full in both the squares and the background, so no alpha changes it.
        EXPECT_EQ(frame.at(30, 20).b, 255);
        EXPECT_EQ(frame.at(70, 50).r, 255) << "outside the squares";
    }
}

} // namespace primitive_alpha_test
} // namespace vh::ui
