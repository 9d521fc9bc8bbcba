/*
 * Checks the scrollbar in three layers: thumb geometry from metrics, pointer rules on a bare
 * state, and the fade with its delayed hide. The geometry and pointer tests need no window; they
 * call the functions directly with a bar of 12 × 250 px and read the returned outcome and the
 * changed state. The fade tests hold the state as an entity in a `TestApp` and step a simulated
 * clock, where `frame()` stands in for the element's prepaint. Hiding starts from a timer, so it
 * needs the clock alone, while fade progress needs a `frame()` after the clock has moved.
 */
#include "primitives/scroll/scrollbar_state.h"
#include "primitives/scroll/vertical_scrollbar.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vh::primitives {
namespace {

using namespace std::chrono_literals;
using ui::Bounds;
using State = VerticalScrollbarInteractionState;

ui::MouseDownEvent press(ui::MouseButton button, ui::Point at) { return { button, at, {}, 1 }; }
ui::MouseUpEvent release(ui::MouseButton button, ui::Point at) { return { button, at, {}, 1 }; }

TEST(ScrollbarGeometry, ThumbAndTrackFollowTheMetrics)
{
    struct Case {
        const char* name;
        Bounds bar;
        ScrollMetrics metrics;
        bool has_thumb;
        Bounds track;
        Bounds thumb;
    };
    // For 1000 over 250 the track is 250 - 2 × 2 = 246 px and the thumb 246 × 250 / 1000 = 61.5
    // px, leaving 184.5 px of travel; half way gives a top of 2 + 92.25 = 94.25. At 100000 px of
    // content the share would be 0.6 px, so the minimum of 24 applies. A 16 px track is below that
    // minimum: the thumb fills it and stays at the top whatever the offset. NaN fails the
    // comparisons in `ScrollMetrics`, so it counts as no overflow.
    const Case cases[] = {
        { "1000 over 250, half way", { { 0, 0 }, { 12, 250 } }, { 1000, 250, 375 }, true,
          { { 2, 2 }, { 8, 246 } }, { { 2, 94.25f }, { 8, 61.5f } } },
        { "at the top", { { 0, 0 }, { 12, 250 } }, { 1000, 250, 0 }, true, { { 2, 2 }, { 8, 246 } },
          { { 2, 2 }, { 8, 61.5f } } },
        { "offset below 0 stays at the top", { { 0, 0 }, { 12, 250 } }, { 1000, 250, -50 }, true,
          { { 2, 2 }, { 8, 246 } }, { { 2, 2 }, { 8, 61.5f } } },
        { "offset past the end stays at the bottom", { { 0, 0 }, { 12, 250 } }, { 1000, 250, 5000 }, true,
          { { 2, 2 }, { 8, 246 } }, { { 2, 186.5f }, { 8, 61.5f } } },
        { "20 px bar centres an 8 px thumb", { { 100, 0 }, { 20, 250 } }, { 1000, 250, 0 }, true,
          { { 106, 2 }, { 8, 246 } }, { { 106, 2 }, { 8, 61.5f } } },
        { "10 px bar gives a 6 px thumb", { { 0, 0 }, { 10, 250 } }, { 1000, 250, 0 }, true,
          { { 2, 2 }, { 6, 246 } }, { { 2, 2 }, { 6, 61.5f } } },
        { "very long content keeps the minimum length", { { 0, 0 }, { 12, 250 } }, { 100000, 250, 0 }, true,
          { { 2, 2 }, { 8, 246 } }, { { 2, 2 }, { 8, 24 } } },
        { "a track shorter than the minimum is filled", { { 0, 0 }, { 12, 20 } }, { 1000, 250, 500 }, true,
          { { 2, 2 }, { 8, 16 } }, { { 2, 2 }, { 8, 16 } } },
        { "content fits", { { 0, 0 }, { 12, 250 } }, { 250, 250, 0 }, false, {}, {} },
        { "viewport 0", { { 0, 0 }, { 12, 250 } }, { 1000, 0, 0 }, false, {}, {} },
        { "bar no higher than twice the inset", { { 0, 0 }, { 12, 4 } }, { 1000, 250, 0 }, false, {}, {} },
        { "bar no wider than twice the inset", { { 0, 0 }, { 4, 250 } }, { 1000, 250, 0 }, false, {}, {} },
        { "NaN content", { { 0, 0 }, { 12, 250 } }, { NAN, 250, 0 }, false, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = VerticalScrollbar::thumb_bounds(c.bar, c.metrics, scrollbar_style_default());
        // Must stop the test on a mismatch, since the lines below read through the optional. Rows
        // without a thumb leave their track and thumb empty and skip those lines.
        ASSERT_EQ(g.has_value(), c.has_thumb);
        if (!g)
            continue;
        EXPECT_EQ(g->track, c.track);
        EXPECT_FLOAT_EQ(g->thumb.top(), c.thumb.top());
        EXPECT_FLOAT_EQ(g->thumb.size.height, c.thumb.size.height);
        EXPECT_FLOAT_EQ(g->thumb.left(), c.thumb.left());
        EXPECT_FLOAT_EQ(g->thumb.size.width, c.thumb.size.width);
    }
}

// The bar passed in must yield a thumb, because the optional is dereferenced unchecked; the
// default bar does for any offset.
ScrollbarFrame frame_at(float offset, Bounds bar = { { 0, 0 }, { 12, 250 } })
{
    ScrollMetrics m { 1000, 250, offset };
    return { bar, *scrollbar_thumb_bounds(bar, m, scrollbar_style_default()), m };
}

TEST(ScrollbarPointer, PressesAndDragsAimAtTheRightOffsets)
{
    State s(ui::Instant {});
    auto frame = frame_at(0);

    // Beside the thumb: the thumb's centre jumps under the pointer.
    auto out = scrollbar_mouse_down(s, frame, press(ui::MouseButton::Left, { 6, 200 }), ui::DispatchPhase::Bubble);
    EXPECT_TRUE(out.consumed);
    ASSERT_TRUE(out.scroll_to);
    // The thumb is 61.5 px long, so its centre is 30.75 below its top; 167.25 px of the 184.5 px
    // travel gives an offset of about 679.9.
    EXPECT_NEAR(*out.scroll_to, (200 - 2 - 30.75) / 184.5 * 750, 0.01);
    EXPECT_TRUE(s.bar_hovered);
    // Judged by the frame's thumb, still at 2 to 63.5, and not by where this press will move it.
    EXPECT_FALSE(s.thumb_hovered);
    EXPECT_FALSE(s.drag_grab_offset);
    EXPECT_TRUE(out.show);

    // On the thumb: a drag starts, grabbed 10 px below its top.
    out = scrollbar_mouse_down(s, frame, press(ui::MouseButton::Left, { 6, 12 }), ui::DispatchPhase::Bubble);
    EXPECT_TRUE(out.consumed);
    EXPECT_FALSE(out.scroll_to);
    ASSERT_TRUE(s.drag_grab_offset);
    EXPECT_FLOAT_EQ(*s.drag_grab_offset, 10);
    EXPECT_TRUE(s.thumb_hovered);

    // Dragging keeps the grabbed point under the pointer, wherever the pointer goes, and never changes hover.
    struct Move {
        float y;
        float offset;
    };
    // The wanted top is the pointer minus the grab of 10: 104.25 gives 94.25, which is 92.25 px
    // into the travel, so 375. The other two run past the ends and are held to 750 and 0. The
    // frame stays at offset 0 throughout, so the result depends on the pointer and the grab alone.
    // x = 500 is far outside the bar, and the move is still consumed.
    for (Move m : { Move { 104.25f, 375 }, Move { 1000, 750 }, Move { -300, 0 } }) {
        SCOPED_TRACE(m.y);
        out = scrollbar_mouse_move(s, frame, { 500, m.y }, ui::DispatchPhase::Capture, ui::DispatchPhase::Capture);
        EXPECT_TRUE(out.consumed);
        ASSERT_TRUE(out.scroll_to);
        EXPECT_NEAR(*out.scroll_to, m.offset, 0.01);
        EXPECT_TRUE(s.thumb_hovered);
    }
    // The release outside the bar ends the drag and clears hover.
    out = scrollbar_mouse_up(s, frame, release(ui::MouseButton::Left, { 500, 40 }), ui::DispatchPhase::Capture,
                             ui::DispatchPhase::Capture);
    // Consumed although the pointer is outside the bar, because the release belongs to the drag.
    EXPECT_TRUE(out.consumed);
    EXPECT_TRUE(out.schedule_hide);
    EXPECT_FALSE(s.drag_grab_offset);
    EXPECT_FALSE(s.bar_hovered);
    EXPECT_FALSE(s.thumb_hovered);
}

TEST(ScrollbarPointer, WhatIsLeftAlone)
{
    auto frame = frame_at(0);
    // Each case runs on a state of its own and may prepare it first. Whether the event is consumed
    // differs; scrolling and showing must not happen in any of them.
    struct Case {
        const char* name;
        std::function<ScrollbarPointerOutcome(State&)> run;
        bool consumed;
    };
    const Case cases[] = {
        { "press outside the bar", [&](State& s) {
             return scrollbar_mouse_down(s, frame, press(ui::MouseButton::Left, { 40, 40 }), ui::DispatchPhase::Bubble);
         }, false },
        { "right button", [&](State& s) {
             // y = 40 is on the thumb, which reaches down to 63.5, so with the left button this
             // would start a drag; only the button differs.
             return scrollbar_mouse_down(s, frame, press(ui::MouseButton::Right, { 6, 40 }), ui::DispatchPhase::Bubble);
         }, false },
        { "capture phase press", [&](State& s) {
             return scrollbar_mouse_down(s, frame, press(ui::MouseButton::Left, { 6, 40 }), ui::DispatchPhase::Capture);
         }, false },
        { "release without a drag", [&](State& s) {
             // On the thumb but with no grab stored, so the release is left for other listeners.
             return scrollbar_mouse_up(s, frame, release(ui::MouseButton::Left, { 6, 40 }), ui::DispatchPhase::Bubble,
                                       ui::DispatchPhase::Bubble);
         }, false },
        { "move outside, nothing changes", [&](State& s) {
             return scrollbar_mouse_move(s, frame, { 40, 40 }, ui::DispatchPhase::Bubble, ui::DispatchPhase::Bubble);
         }, false },
        { "move inside, nothing changes", [&](State& s) {
             // The hover flag already matches the pointer, which is on the track below the thumb.
             // Nothing is redrawn or shown, yet the move is consumed because the bar lies under
             // the pointer.
             s.bar_hovered = true;
             return scrollbar_mouse_move(s, frame, { 6, 200 }, ui::DispatchPhase::Bubble, ui::DispatchPhase::Bubble);
         }, true },
        { "move in the other phase", [&](State& s) {
             // The point is inside the bar and would set the hover flag if the phases matched.
             // Listeners see an event in both phases, so acting in just the wanted one keeps it
             // from being handled twice.
             return scrollbar_mouse_move(s, frame, { 6, 200 }, ui::DispatchPhase::Capture, ui::DispatchPhase::Bubble);
         }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State s(ui::Instant {});
        auto out = c.run(s);
        EXPECT_EQ(out.consumed, c.consumed);
        EXPECT_FALSE(out.scroll_to);
        EXPECT_FALSE(out.show);
    }
}

TEST(ScrollbarPointer, EnteringShowsAndLeavingSchedulesTheHide)
{
    State s(ui::Instant {});
    auto frame = frame_at(0);
    auto in = scrollbar_mouse_move(s, frame, { 6, 10 }, ui::DispatchPhase::Bubble, ui::DispatchPhase::Bubble);
    EXPECT_TRUE(in.show && in.notify && in.consumed);
    EXPECT_TRUE(s.bar_hovered && s.thumb_hovered);
    // The thumb changes from hover to idle colour, so a redraw is needed, but the bar is still
    // hovered and no hide may be scheduled.
    auto off_thumb = scrollbar_mouse_move(s, frame, { 6, 200 }, ui::DispatchPhase::Bubble, ui::DispatchPhase::Bubble);
    EXPECT_TRUE(off_thumb.notify && !off_thumb.show && !off_thumb.schedule_hide);
    EXPECT_FALSE(s.thumb_hovered);
    auto out = scrollbar_mouse_move(s, frame, { 60, 200 }, ui::DispatchPhase::Bubble, ui::DispatchPhase::Bubble);
    EXPECT_TRUE(out.schedule_hide);
    // The pointer is now over something else, which must still receive the move.
    EXPECT_FALSE(out.consumed);
    EXPECT_FALSE(s.bar_hovered);
}

// `t` has to stay declared before `state`, whose initialiser creates the entity in it. The state
// gets the simulated time, so its activity and fade stamps fit the clock the tests advance.
struct FadeFixture : ::testing::Test {
    ui::test::TestApp t;
    ScrollbarStateEntity state = t->new_entity<State>([&] { return State(t->now()); });

    const State& s() { return state.read(t.app()); }
    void set(ScrollbarVisibility v)
    {
        // Goes through `set_visibility` rather than the field, so that `fade_started` matches the
        // progress given.
        state.update(t.app(), [&](State& st, ui::Context<State>&) { st.set_visibility(v, t->now()); });
    }
    // Moves the fade on as the element's prepaint does every frame.
    void frame()
    {
        state.update(t.app(), [&](State& st, ui::Context<State>&) { st.advance_fade(t->now()); });
    }
    void show() { t->update([&](ui::App& app) { scrollbar_show(state, app); }); }
};

TEST_F(FadeFixture, OneScrollShowsTheBarAndItFadesASecondLater)
{
    set(ScrollbarVisibility::hidden());
    show();
    EXPECT_TRUE(s().visibility.is_fading_in());
    t.advance_clock(50ms);
    frame();
    EXPECT_EQ(s().visibility, ScrollbarVisibility::visible());
    // 50 + 949 = 999 ms since the scroll: one millisecond short of the idle delay, with the hide
    // task still waiting.
    t.advance_clock(949ms);
    EXPECT_EQ(s().visibility, ScrollbarVisibility::visible());
    EXPECT_TRUE(s().has_hide_task());
    t.advance_clock(1ms);
    // The task itself starts the fade; no `frame()` has run since the clock moved. Once it has
    // done so it is finished and no longer counts as a hide task.
    EXPECT_TRUE(s().visibility.is_fading_out());
    EXPECT_FALSE(s().has_hide_task());
    t.advance_clock(200ms);
    frame();
    EXPECT_NEAR(s().hidden_amount(), 0.5f, 0.01f);
    t.advance_clock(200ms);
    frame();
    EXPECT_EQ(s().visibility, ScrollbarVisibility::hidden());
    EXPECT_FLOAT_EQ(s().hidden_amount(), 1);
}

TEST_F(FadeFixture, ScrollingEveryHalfSecondKeepsItVisibleWithOneTask)
{
    set(ScrollbarVisibility::visible());
    // The shows fall at 0, 500, … 4500 ms and the loop ends at 5000. The hide is therefore due at
    // 5500, one second after the last show and not after the first, which the 499 ms and 1 ms
    // steps below pin down.
    for (int i = 0; i < 10; ++i) {
        show();
        EXPECT_TRUE(s().has_hide_task());
        t.advance_clock(500ms);
        EXPECT_EQ(s().visibility, ScrollbarVisibility::visible()) << "after scroll " << i;
    }
    // Ten shows leave a single timer: `wants_hide_task` is false while a task is waiting, so
    // activity does not pile up tasks.
    EXPECT_EQ(t.dispatcher().pending_timers(), 1u);
    t.advance_clock(499ms);
    EXPECT_EQ(s().visibility, ScrollbarVisibility::visible());
    t.advance_clock(1ms);
    EXPECT_TRUE(s().visibility.is_fading_out());
}

TEST_F(FadeFixture, HoverAndDragHoldTheBarOpen)
{
    set(ScrollbarVisibility::visible());
    show();
    state.update(t.app(), [](State& st, ui::Context<State>&) { st.bar_hovered = true; });
    t.advance_clock(3s);
    EXPECT_EQ(s().visibility, ScrollbarVisibility::visible());
    // The task started by `show()` came due while the bar was hovered and ended without hiding.
    // Nothing is waiting any more, so leaving the bar has to schedule the hide anew.
    EXPECT_FALSE(s().has_hide_task());
    EXPECT_FLOAT_EQ(s().hidden_amount(), 0);

    // Leaving more than a second after the last activity starts the fade almost at once.
    state.update(t.app(), [](State& st, ui::Context<State>&) { st.bar_hovered = false; });
    t->update([&](ui::App& app) { scrollbar_schedule_hide(state, app); });
    t.advance_clock(1ms);
    EXPECT_TRUE(s().visibility.is_fading_out());

    set(ScrollbarVisibility::visible());
    state.update(t.app(), [](State& st, ui::Context<State>&) { st.drag_grab_offset = 3; });
    t->update([&](ui::App& app) { scrollbar_schedule_hide(state, app); });
    // A grab alone holds the bar open, without either hover flag, so no task is started at all.
    EXPECT_FALSE(s().has_hide_task());
    t.advance_clock(5s);
    EXPECT_EQ(s().visibility, ScrollbarVisibility::visible());
}

TEST_F(FadeFixture, AScrollDuringTheFadeOutReversesItWithoutAJump)
{
    set(ScrollbarVisibility::fading(false, 0));
    t.advance_clock(120ms); // 30 % of 400 ms
    frame();
    // A fade-out at progress 0.3 is 0.3 hidden. A fade-in is 1 - progress hidden, so the reversal
    // has to start at 0.7 to look the same.
    float before = s().hidden_amount();
    EXPECT_NEAR(s().visibility.progress, 0.3f, 1e-4);
    show();
    EXPECT_TRUE(s().visibility.is_fading_in());
    EXPECT_NEAR(s().visibility.progress, 0.7f, 1e-4);
    EXPECT_NEAR(s().hidden_amount(), before, 1e-4);
    // The fade-in resumes at 70 % of its 50 ms.
    t.advance_clock(15ms);
    frame();
    EXPECT_EQ(s().visibility, ScrollbarVisibility::visible());
    // The second of quiet starts again from the scroll.
    t.advance_clock(984ms);
    // 15 + 984 = 999 ms since the scroll; the next millisecond completes the second.
    EXPECT_EQ(s().visibility, ScrollbarVisibility::visible());
    t.advance_clock(1ms);
    EXPECT_TRUE(s().visibility.is_fading_out());
}

TEST_F(FadeFixture, TheTaskEndsQuietlyWhenTheStateGoes)
{
    set(ScrollbarVisibility::visible());
    show();
    // Releases the test's handle on the state while its hide task is still waiting; the 2 s below
    // carry the clock past the time the hide was due.
    state = {};
    t.run_until_parked();
    t.advance_clock(2s);
    // There is no state left to inspect; getting here without a crash is the result.
    SUCCEED();
}

} // namespace
} // namespace vh::primitives
