/*
 * Drives tooltips with a simulated pointer and a test clock, then checks what the window has laid
 * out and what the overlay holds. The fixture installs the overlay before it opens a scene with
 * two triggers, and its tests share one rhythm: move the pointer, advance the clock, draw, look.
 * Exact delays are pinned from both sides, one millisecond short and then on the mark. The last
 * two tests build their own app without installing an overlay, one for the bare container and one
 * for the bubble's padding.
 */
#include "primitives/overlay/layer_container.h"
#include "primitives/overlay/tooltip_overlay.h"
#include "primitives/overlay/tooltip_view.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

using namespace std::chrono_literals;

struct TooltipFixture : ::testing::Test {
    ui::test::TestApp t;
    // The installed wrapper reads this each time it runs, so a test can change it after SetUp.
    ui::Duration linger_asked { 0 };
    bool show_b = true;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        // The handle install returns is dropped at once, as the set-up step does: the global keeps the overlay.
        (void)TooltipOverlay::install(t.app(), PresenceAnimation([this](ui::AnyElement c, const Presence& p, ui::Window&, ui::App&) {
                                          *p.linger = linger_asked;
                                          return c;
                                      }));
        t.run_until_parked();
        auto h = t.open_scene(
            [this](ui::Window&) -> ui::AnyElement {
                // With these boxes "a" covers x 10 to 50 and "b" x 60 to 100, both y 10 to 50. So
                // { 30, 30 } is on "a", { 80, 30 } on "b", and { 150, 150 } and { 200, 150 } are
                // on neither.
                return ui::div()
                    .size_full()
                    .child(ui::div().id("a").absolute().top(ui::px(10)).left(ui::px(10)).size(ui::px(40)).tooltip(text_tooltip("first")))
                    .child(ui::div().id("b").absolute().top(ui::px(10)).left(ui::px(60)).size(ui::px(40)).when(
                        show_b, [](ui::Div&& d) -> ui::Div&& { return std::move(d).tooltip(text_tooltip("second")); }))
                    .child(tooltip_overlay_root_element());
            },
            { 300, 200 });
        w = h.window(t.app());
    }
    const TooltipOverlay& o() { return t->global<TooltipOverlayGlobal>().overlay.read(t.app()); }
    // Goes by layout, not by the overlay's state: a tooltip that is closing but still drawn counts
    // as shown.
    bool shown() { return t.bounds_of(*w, "tooltip-overlay").has_value(); }
    // The draw must follow the clock, since shown() sees what the last draw laid out. With 0ms it
    // only draws.
    void tick(ui::Duration d)
    {
        t.advance_clock(d);
        t.draw(*w);
    }
};

TEST_F(TooltipFixture, ShowsAfter700MsAndHides300MsAfterLeaving)
{
    t.simulate_mouse_move(*w, { 30, 30 });
    tick(699ms);
    EXPECT_FALSE(shown());
    tick(1ms);
    EXPECT_TRUE(shown());
    t.simulate_mouse_move(*w, { 200, 150 });
    // Closing begins with the pointer's move, while the tooltip stays drawn for the 300 ms that
    // follow.
    EXPECT_TRUE(o().closing);
    tick(299ms);
    EXPECT_TRUE(shown());
    tick(1ms);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(o().grace);
    // After a full hide the next trigger waits its delay again.
    t.simulate_mouse_move(*w, { 80, 30 });
    // 100 + 600 makes up the full 700 ms. A grace period still running would have shown the
    // tooltip by the first check.
    tick(100ms);
    EXPECT_FALSE(shown());
    tick(600ms);
    EXPECT_TRUE(shown());
}

TEST_F(TooltipFixture, LeavingBeforeTheDelayShowsNothing)
{
    t.simulate_mouse_move(*w, { 30, 30 });
    tick(500ms);
    t.simulate_mouse_move(*w, { 200, 150 });
    tick(2s);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(o().current);
}

TEST_F(TooltipFixture, MovingToTheNextTriggerSwitchesAtOnce)
{
    t.simulate_mouse_move(*w, { 30, 30 });
    tick(700ms);
    ASSERT_TRUE(shown());
    t.simulate_mouse_move(*w, { 150, 150 });
    tick(100ms);
    t.simulate_mouse_move(*w, { 80, 30 });
    tick(0ms);
    EXPECT_TRUE(shown());
    EXPECT_FALSE(o().closing);
    // 60 is the left edge of "b", so the tooltip hangs on the second trigger and not on the first.
    EXPECT_FLOAT_EQ(o().current->anchor.left(), 60);
    // Re-entering during the grace period keeps the tooltip up.
    t.simulate_mouse_move(*w, { 150, 150 });
    tick(200ms);
    t.simulate_mouse_move(*w, { 80, 30 });
    // Far longer than the 300 ms hide delay, so a hide left pending from the exit would have
    // struck by now.
    tick(1s);
    EXPECT_TRUE(shown());
}

TEST_F(TooltipFixture, TheHideDelayFollowsTheLinger)
{
    struct Case {
        ui::Duration linger, hidden_after;
    };
    // The tooltip goes after 300 ms or the linger, whichever is longer: 100ms still gives 300ms,
    // while 1s gives 1s.
    for (Case c : { Case { 0ms, 300ms }, Case { 100ms, 300ms }, Case { 1s, 1s } }) {
        SCOPED_TRACE(c.linger.count());
        linger_asked = c.linger;
        t.simulate_mouse_move(*w, { 30, 30 });
        tick(700ms);
        ASSERT_TRUE(shown());
        t.simulate_mouse_move(*w, { 200, 150 });
        tick(c.hidden_after - 1ms);
        EXPECT_TRUE(shown());
        tick(1ms);
        EXPECT_FALSE(shown());
        tick(1s);
    }
}

TEST_F(TooltipFixture, AnElementThatStopsBeingDrawnLetsItsTooltipGo)
{
    t.simulate_mouse_move(*w, { 80, 30 });
    tick(700ms);
    ASSERT_TRUE(shown());
    show_b = false;
    w->refresh();
    // These draws leave the clock where it is, so the 300 ms below are the whole hide delay.
    for (int i = 0; i < 3; ++i)
        tick(0ms);
    EXPECT_TRUE(o().closing);
    tick(300ms);
    EXPECT_FALSE(shown());
}

TEST_F(TooltipFixture, HideWithNothingShownChangesNothing)
{
    auto overlay = t->global<TooltipOverlayGlobal>().overlay;
    // The count must stay the same: a hide that has nothing to do may not cause another frame.
    uint64_t frames = w->frame_count();
    overlay.update(t.app(), [](TooltipOverlay& ov, ui::Context<TooltipOverlay>& cx) { ov.hide(cx); });
    t.draw_dirty();
    EXPECT_EQ(w->frame_count(), frames);
    // A press on the trigger hides its tooltip at once.
    t.simulate_mouse_move(*w, { 30, 30 });
    tick(700ms);
    ASSERT_TRUE(shown());
    t.simulate_click(*w, { 30, 30 });
    tick(0ms);
    EXPECT_FALSE(shown());
}

// The root element can be drawn with no overlay installed: its container is laid out, with no
// tooltip in it.
TEST(TooltipContainer, EmptyWithoutTheOverlay)
{
    ui::test::TestApp t;
    auto h = t.open_scene([](ui::Window&) -> ui::AnyElement { return ui::div().size_full().child(tooltip_overlay_root_element()); },
                          { 200, 100 });
    EXPECT_TRUE(t.bounds_of(*h.window(t.app()), "tooltip-container"));
    EXPECT_FALSE(t.bounds_of(*h.window(t.app()), "tooltip-overlay"));
}

TEST(TooltipView, TextBubblePaddingAndStyleOverride)
{
    ui::test::TestApp t;
    bool custom = false;
    auto h = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            ui::StyleRefinement style;
            if (custom)
                style = ui::Refinement().p(ui::rems(1)).style();
            return ui::div().child(ui::div().id("bubble").absolute().child(ui::component(TooltipView { style, "x" })));
        },
        { 200, 100 });
    ui::Window& w = *h.window(t.app());
    auto plain = t.bounds_of(w, "bubble").value();
    custom = true;
    w.refresh();
    t.draw(w);
    auto padded = t.bounds_of(w, "bubble").value();
    // One rem is 16 px here, against a default padding of 8 at the sides and 4 above and below.
    // Both sides count, so the bubble grows by 16 in width and 24 in height.
    EXPECT_FLOAT_EQ(padded.size.width - plain.size.width, 2 * (16 - 8));
    EXPECT_FLOAT_EQ(padded.size.height - plain.size.height, 2 * (16 - 4));
}

} // namespace
} // namespace vh::primitives
