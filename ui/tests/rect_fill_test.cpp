// Batched rectangle fills: order, colours, skipped boxes, and no painting outside a frame.
#include <gtest/gtest.h>

#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/rect_fill.h"
#include "ui/test/test_app.h"

namespace vh::ui {
namespace {

TEST(RectFill, FillsInOrderAndSkipsEmptyOrClearBoxes)
{
    test::TestApp t;
    std::vector<RectFill> rects = {
        { { { 0, 0 }, { 40, 20 } }, rgb(0xff0000) },
        { { { 20, 0 }, { 40, 20 } }, rgb(0x0000ff) },            // over the red one's right half
        { { { 0, 30 }, { 40, 10 } }, rgba(0x00ff0080) },         // half green over white
        { { { 50, 30 }, { 0, 10 } }, rgb(0x000000) },            // empty
        { { { 0, 0 }, { 100, 100 } }, transparent_black() },     // transparent
    };
    auto h = t.open_scene(
        [&](Window&) {
            return AnyElement(div().size_full().bg(rgb(0xffffff)).child(
                canvas([](Bounds, Window&, App&) { return 0; },
                       [&](Bounds, int&, Window& w, App&) { paint_rect_fills(w, rects); })
                    .size_full()));
        },
        { 100, 60 });
    auto img = t.capture_frame(*h.window(t.app()));
    EXPECT_EQ(img.at(5, 5), (test::Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(img.at(30, 5), (test::Pixel { 0, 0, 255, 255 }));
    EXPECT_EQ(img.at(55, 5), (test::Pixel { 0, 0, 255, 255 }));
    EXPECT_EQ(img.at(65, 5), (test::Pixel { 255, 255, 255, 255 }));
    EXPECT_TRUE(test::near(img.at(5, 35), { 127, 255, 127, 255 }, 2));
    EXPECT_EQ(img.at(50, 35), (test::Pixel { 255, 255, 255, 255 }));

    // Outside a frame there is no painter: nothing happens.
    paint_rect_fills(*h.window(t.app()), rects);
}

} // namespace
} // namespace vh::ui
