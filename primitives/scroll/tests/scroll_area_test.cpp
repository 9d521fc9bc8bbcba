/*
 * Draws scroll areas in a 200 × 250 px test window and checks the frames by pixel brightness, row
 * width and scroll offset. Most tests go through `AutoScroll`, whose scene is rebuilt from
 * `row_count` and `style`, so a test sets these before `open()`. Time is simulated: a fade moves
 * on only when the clock is advanced and a frame is drawn after it, which is what `tick` does. The
 * tests on the gutter and on a bare scroll handle build their own scenes, because they need the
 * handle to read widths and offsets back.
 */
#include "primitives/scroll/scroll_area.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <optional>

namespace vh::primitives {
namespace {

using namespace std::chrono_literals;
using ui::px;

// The rows must not shrink: a flex column would otherwise squeeze 40 rows of 25 px into the 250 px
// window, and nothing would overflow.
ui::Div rows(int count, ui::Pixels height)
{
    std::vector<ui::AnyElement> children;
    for (int i = 0; i < count; ++i)
        children.push_back(ui::div().h(px(height)).w_full().flex_shrink_0());
    return ui::div().id("content").flex_col().size_full().children(std::move(children));
}

// Brightness of the thumb's column on a black window, 0 when nothing is drawn there.
int thumb_ink(ui::test::TestApp& t, ui::Window& w, int y)
{
    // With the default style the bar is 8 + 2 × 2 = 12 px wide, from x = 188 to 200, so x = 194 is
    // the middle of the thumb. An idle thumb is white at alpha 46/255, about 46 on black, hence
    // the threshold of 20 in the tests.
    auto image = t.capture_frame(w);
    return image.at(194, y).r;
}

struct AutoScroll : ::testing::Test {
    ui::test::TestApp t;
    VerticalScrollbarStyle style = scrollbar_style_default();
    int row_count = 40; // 40 × 25 px = 1000 px in a 250 px window

    ui::Window& open()
    {
        auto h = t.open_scene(
            [this](ui::Window& w) -> ui::AnyElement {
                return ui::div().size_full().bg(ui::black()).child(
                    auto_vertical_scroll(rows(row_count, 25), "bar", style, w, w.app()).size_full());
            },
            { 200, 250 });
        return *h.window(t.app());
    }
    // The clock goes first, so timers that fall due run before the frame and the frame sees the
    // new time. A tick of 0 ms just draws once more.
    void tick(ui::Window& w, ui::Duration d)
    {
        t.advance_clock(d);
        t.draw(w);
    }
};

TEST_F(AutoScroll, TheWheelShowsTheBarWhichFadesASecondLater)
{
    ui::Window& w = open();
    // A new bar over overflowing content fades in, then out a second after its first frame.
    tick(w, 50ms);
    tick(w, 0ms);
    EXPECT_GT(thumb_ink(t, w, 30), 20);
    // The clock now stands at 1050 ms, past the hide due one second after the first frame. The
    // next 400 ms cover the whole fade-out.
    tick(w, 1000ms);
    tick(w, 400ms);
    tick(w, 0ms);
    EXPECT_EQ(thumb_ink(t, w, 30), 0);

    t.simulate_scroll(w, { 100, 100 }, { 0, -100 });
    tick(w, 50ms);
    tick(w, 0ms);
    // 100 px of 750: the thumb moved down by 100/750 of its 184.5 px travel.
    EXPECT_GT(thumb_ink(t, w, 2 + 25 + 30), 20);
    // The thumb now spans about 26.6 to 88.1, so y = 10, which it covered at offset 0, is black
    // while 57 and 60 are inside it.
    EXPECT_EQ(thumb_ink(t, w, 10), 0);
    tick(w, 900ms);
    EXPECT_GT(thumb_ink(t, w, 60), 20);
    tick(w, 100ms);
    tick(w, 200ms);
    // The frame falls somewhere inside the 400 ms fade-out, so the value is only checked to be
    // above 0, not to be an exact half.
    int half = thumb_ink(t, w, 60);
    EXPECT_GT(half, 0);
    tick(w, 200ms);
    tick(w, 0ms);
    EXPECT_EQ(thumb_ink(t, w, 60), 0);
}

TEST_F(AutoScroll, PressingTheTrackScrollsAndTheOffsetSurvivesRerendering)
{
    ui::Window& w = open();
    tick(w, 60ms);
    // Press in the gutter at y = 200: the thumb's centre jumps there.
    t.simulate_click(w, { 194, 200 });
    // The press asks for (200 - 2 - 30.75) / 184.5 × 750 ≈ 680 px, which puts the thumb at about
    // 169 to 231: over y = 200 and clear of y = 30.
    tick(w, 0ms);
    w.refresh();
    t.draw(w);
    EXPECT_GT(thumb_ink(t, w, 200), 20);
    EXPECT_EQ(thumb_ink(t, w, 30), 0);
}

TEST_F(AutoScroll, ShortContentHasNoThumbAndNoFades)
{
    // Four rows are 100 px in a 250 px viewport. The fade colour is set all the same, so black
    // pixels show that the missing overflow, not a missing colour, keeps the fades away.
    row_count = 4;
    style.edge_fade_colour = ui::white();
    ui::Window& w = open();
    tick(w, 60ms);
    auto image = t.capture_frame(w);
    for (int y : { 5, 30, 120, 245 })
        for (int x : { 10, 100, 194 })
            EXPECT_EQ(image.at(x, y).r, 0) << x << "," << y;
}

TEST_F(AutoScroll, EdgeFadesShowWhereMoreContentLies)
{
    style.edge_fade_colour = ui::white();
    ui::Window& w = open();
    tick(w, 60ms);
    auto top_and_bottom = [&] {
        // x = 40 is far from the bar and the rows have no background, so brightness there can only
        // come from a fade.
        auto image = t.capture_frame(w);
        return std::pair { image.at(40, 1).r > 100, image.at(40, 248).r > 100 };
    };
    EXPECT_EQ(top_and_bottom(), std::pair(false, true));
    t.simulate_scroll(w, { 100, 100 }, { 0, -100 });
    t.draw(w);
    EXPECT_EQ(top_and_bottom(), std::pair(true, true));
    // Far more than the 750 px there are to scroll; the offset ends at the bottom, where just the
    // top fade is left.
    t.simulate_scroll(w, { 100, 100 }, { 0, -5000 });
    t.draw(w);
    EXPECT_EQ(top_and_bottom(), std::pair(true, false));
}

TEST(EdgeFades, VisibilityFollowsTheOffset)
{
    struct Case {
        const char* name;
        ScrollMetrics m;
        bool top, bottom;
    };
    // Metrics are content height, viewport height and offset. With 1000 over 250 the range is 0 to
    // 750, and half a pixel from either end still counts as being at that end.
    const Case cases[] = {
        { "fits", { 100, 250, 0 }, false, false },
        { "viewport 0", { 1000, 0, 0 }, false, false },
        { "at the top", { 1000, 250, 0.5f }, false, true },
        { "in between", { 1000, 250, 300 }, true, true },
        { "at the bottom", { 1000, 250, 749.5f }, true, false },
        { "past the bottom", { 1000, 250, 900 }, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = scroll_edge_fade_visibility(c.m);
        EXPECT_EQ(v.top, c.top);
        EXPECT_EQ(v.bottom, c.bottom);
    }
}

TEST(ScrollGutter, TheContentNarrowsOneFrameAfterItOverflows)
{
    struct Case {
        float inset;
        std::optional<ui::Length> padding; // the content's own right padding, kept beside the gutter
        float padding_px;
    };
    for (Case c : { Case { 2.0f, std::nullopt, 0 }, Case { 4.0f, std::nullopt, 0 }, Case { 2.0f, px(10), 10 },
                    Case { 2.0f, ui::rems(1), 16 } }) {
        float inset = c.inset;
        SCOPED_TRACE(testing::Message() << inset << " " << c.padding_px);
        ui::test::TestApp t;
        int count = 4;
        ui::ScrollHandle handle;
        VerticalScrollbarStyle style = scrollbar_style_default();
        style.inset = inset;
        auto h = t.open_scene(
            [&](ui::Window& w) -> ui::AnyElement {
                ui::Div content = rows(count, 25).overflow_y_scroll().track_scroll(handle);
                if (c.padding)
                    content.style().padding_right = *c.padding;
                return ui::div().size_full().child(
                    with_vertical_scrollbar(std::move(content), "list", handle, style, w, w.app()).size_full());
            },
            { 200, 250 });
        ui::Window& w = *h.window(t.app());
        auto row_width = [&] { return handle.bounds_for_item(0).value().size.width; };
        EXPECT_FLOAT_EQ(row_width(), 200 - c.padding_px);
        count = 40;
        w.refresh();
        // Widths in these steps, for inset 2 and 10 px padding: 190 while the rows fit, still 190
        // in the first overflowing frame, then 200 - 10 - 12 = 178. The bar learns of the overflow
        // in prepaint, after layout has used the old gutter flag, so a change needs two draws in
        // either direction.
        t.draw(w); // overflows now: the thumb lies over the content
        EXPECT_FLOAT_EQ(row_width(), 200 - c.padding_px);
        t.draw(w); // the gutter is reserved
        EXPECT_FLOAT_EQ(row_width(), 200 - c.padding_px - style.gutter_width());
        count = 4;
        w.refresh();
        t.draw(w);
        t.draw(w);
        EXPECT_FLOAT_EQ(row_width(), 200 - c.padding_px);
    }
}


// The bar over a scroll handle moves it through `scroll_handle_on_scroll`: a press on the track sets the scroll top
// and leaves a horizontal scroll where it was.
TEST(ScrollHandleScrollbar, APressOnTheTrackSetsTheScrollTopAndKeepsTheHorizontalOffset)
{
    ui::test::TestApp t;
    ui::ScrollHandle handle;
    auto h = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            return ui::div()
                .size_full()
                .relative()
                .bg(ui::black())
                .child(ui::div().id("area").size_full().overflow_x_scroll().overflow_y_scroll().track_scroll(handle).child(
                    ui::div().w(px(400)).h(px(1000)).flex_shrink_0()))
                .child(ui::div().absolute().top(px(0)).right(px(0)).h_full().w(px(12)).child(
                    ui::AnyElement(VerticalScrollbar("bar", handle))));
        },
        { 200, 250 });
    ui::Window& w = *h.window(t.app());
    t.advance_clock(60ms);
    t.draw(w);
    // Set after the last frame and before the press, so the scroll callback has to read the
    // horizontal offset at the time of the call to keep it.
    handle.set_offset({ -30, 0 });
    t.simulate_click(w, { 194, 200 });
    t.draw(w);
    EXPECT_EQ(handle.offset().x, -30);
    // Handle offsets are negative when scrolled down; the press aims at about -680, within the
    // limit of -750.
    EXPECT_LT(handle.offset().y, -300);
    EXPECT_GE(handle.offset().y, -750);
}

} // namespace
} // namespace vh::primitives
