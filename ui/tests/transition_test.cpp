#include "ui/div.h"
#include "ui/test/test_app.h"
#include "ui/transition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace vh::ui;

// Its own namespace: the file is compiled in a batch with the other tests.
namespace transition_test {

namespace {
struct Scene {
    std::function<AnyElement(Window&)> build;
    AnyElement render(Window& w, Context<Scene>&) { return build(w); }
};

// A window whose render asks for one f32 transition towards `target` and records every value it gets.
struct Fixture {
    test::TestApp t;
    float target { 1 };
    float initial { 0 };
    Easing curve { easing::linear };
    bool shown { true };
    std::vector<float> seen;
    WindowHandle<Scene> handle;

    Window& open()
    {
        handle = t.open_window<Scene>({ 50, 50 }, [&](Window&, App& app) {
            return app.new_entity<Scene>([&] {
                return Scene { [this](Window& w) {
                    if (!shown)
                        return AnyElement(div());
                    seen.push_back(use_transition_f32(w, "fade", 200ms, curve, target, initial));
                    return AnyElement(div().size(px(10)));
                } };
            });
        });
        return *handle.window(t.app());
    }
    // Moves the clock, then draws a frame as the platform would (only when one was asked for).
    void frame_after(Duration d)
    {
        t.advance_clock(d);
        t.draw_dirty();
    }
    // A render caused by something else (a new target), as a view's notify causes it.
    void redraw(Window& w)
    {
        w.refresh();
        t.draw(w);
    }
};
} // namespace

TEST(Transition, ExactValuesOnTheVirtualClockThenNoMoreFrames)
{
    struct Case {
        const char* name;
        Easing curve;
        float at_100ms;
    };
    const Case cases[] = {
        { "linear", easing::linear, 0.5f },
        { "ease out quint", easing::ease_out_quint, 0.96875f },
        { "ease in out", easing::ease_in_out, 0.5f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.curve = c.curve;
        Window& w = f.open();
        EXPECT_TRUE(w.is_dirty()); // it moves: the next frame is already asked for
        f.frame_after(100ms);
        f.frame_after(100ms);
        ASSERT_EQ(f.seen.size(), 3u);
        EXPECT_FLOAT_EQ(f.seen[0], 0);
        EXPECT_FLOAT_EQ(f.seen[1], c.at_100ms);
        EXPECT_FLOAT_EQ(f.seen[2], 1);
        EXPECT_FALSE(w.is_dirty());
        f.frame_after(100ms);
        EXPECT_EQ(f.seen.size(), 3u);
    }
}

TEST(Transition, StartingAtItsTargetAsksForNoFrames)
{
    Fixture f;
    f.initial = 1;
    Window& w = f.open();
    EXPECT_EQ(f.seen, (std::vector<float> { 1 }));
    EXPECT_FALSE(w.is_dirty());
}

TEST(Transition, ANewTargetRunsFromTheCurrentValue)
{
    Fixture f;
    Window& w = f.open();
    f.frame_after(100ms); // 0.5 on the way up
    f.target = 0;
    f.redraw(w); // same instant: no jump
    f.frame_after(100ms); // a full 200 ms run from 0.5 down to 0
    f.frame_after(100ms);
    EXPECT_EQ(f.seen, (std::vector<float> { 0, 0.5f, 0.5f, 0.25f, 0 }));
    EXPECT_FALSE(w.is_dirty());

    // Settled, then moved again: the run starts over from the settled value.
    f.target = 1;
    f.redraw(w);
    f.frame_after(50ms);
    EXPECT_FLOAT_EQ(f.seen.back(), 0.25f);
}

TEST(Transition, StateGoesWithTheElement)
{
    Fixture f;
    f.initial = 1;
    Window& w = f.open();
    f.target = 0;
    f.redraw(w);
    f.frame_after(200ms);
    EXPECT_EQ(f.seen.back(), 0);
    // Not drawn for a frame: the transition is forgotten and starts again at its initial value.
    f.shown = false;
    f.redraw(w);
    f.shown = true;
    f.redraw(w);
    EXPECT_EQ(f.seen.back(), 1);
}

TEST(Transition, ColoursMoveInHslaTheShortWayRoundTheHue)
{
    test::TestApp t;
    Hsla target = hsla(0.9f, 0.2f, 0.3f, 1);
    std::vector<Hsla> seen;
    auto h = t.open_window<Scene>({ 50, 50 }, [&](Window&, App& app) {
        return app.new_entity<Scene>([&] {
            return Scene { [&](Window& w) {
                seen.push_back(use_transition_hsla(w, "ring", 60ms, easing::linear, target, target));
                return AnyElement(div());
            } };
        });
    });
    Window& w = *h.window(t.app());
    target = hsla(0.1f, 0.6f, 0.7f, 0.5f);
    w.refresh();
    t.draw(w);
    t.advance_clock(30ms);
    t.draw_dirty();
    t.advance_clock(30ms);
    t.draw_dirty();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], hsla(0.9f, 0.2f, 0.3f, 1));
    // Half-way from 0.9 to 0.1 across 0, not through 0.5.
    EXPECT_NEAR(std::min(seen[2].h, 1 - seen[2].h), 0.0f, 1e-5);
    EXPECT_FLOAT_EQ(seen[2].s, 0.4f);
    EXPECT_FLOAT_EQ(seen[2].l, 0.5f);
    EXPECT_FLOAT_EQ(seen[2].a, 0.75f);
    EXPECT_EQ(seen[3], target);
    EXPECT_FALSE(w.is_dirty());
}

} // namespace transition_test
