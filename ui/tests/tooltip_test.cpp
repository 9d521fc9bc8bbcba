/*
 * Opens windows of div elements, feeds them simulated mouse input and checks which calls reach the
 * TooltipLayer installed as an app global. Most tests install a layer that writes each hover event
 * into a Log, which the test drains between steps, so an expectation covers just the input since
 * the last drain. One test installs a layer that waits on the virtual clock before it builds the
 * content, and one installs no layer. The layer goes in before the window is opened, and it holds
 * a reference to the test's own record.
 */
#include "ui/div.h"
#include "ui/test/test_app.h"
#include "ui/tooltip.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vh::ui;

// Its own namespace: the file is compiled in a batch with the other tests.
namespace tooltip_test {

namespace {

// Casts to int, which drops fractions, so an element at the origin reads "0,0 50x50". The event
// strings in the expectations depend on this exact form.
std::string text(Bounds b)
{
    auto n = [](float v) { return std::to_string(int(v)); };
    return n(b.origin.x) + "," + n(b.origin.y) + " " + n(b.size.width) + "x" + n(b.size.height);
}

struct Log {
    std::vector<std::string> events;
    std::vector<std::pair<Bounds, Point>> confirms;
    // Leaves the event list empty as it returns it. The confirms are not touched, so tests that
    // count them clear them separately.
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

// A layer that only records what the windows tell it.
class RecordingLayer final : public TooltipLayer {
public:
    explicit RecordingLayer(Log& log) : m_log(log) {}
    void hover_start(TooltipRequest r, Window&, App&) override
    {
        // The delay is part of the event, so a test can tell the default from one set on the
        // element: "start 0,0 50x50 700ms".
        m_log.events.push_back("start " + text(r.anchor) + " "
                               + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(r.show_delay).count())
                               + "ms");
    }
    void hover_end(Window&, App&) override { m_log.events.push_back("end"); }
    void hide(Window&, App&) override { m_log.events.push_back("hide"); }
    void confirm_hover(Bounds b, Point pointer, Window&, App&) override { m_log.confirms.emplace_back(b, pointer); }

private:
    Log& m_log;
};

// A layer with a delayed show, as the widget library's overlay has: a new hover replaces the pending show.
class DelayedLayer final : public TooltipLayer {
public:
    explicit DelayedLayer(std::vector<std::string>& shown) : m_shown(shown) {}
    void hover_start(TooltipRequest r, Window& w, App& app) override
    {
        // Keeps the id, not the reference, because the window may be closed before the timer
        // fires. The lookup then gives null and nothing is recorded.
        uint64_t window = w.id();
        // Assigning over m_pending drops the task of the previous hover, and a dropped task does
        // not run past its await. The lambda refers to the vector directly, not to this layer.
        m_pending = app.spawn([r = std::move(r), window, &shown = m_shown](AsyncApp cx) -> Task<void> {
            co_await cx.timer(r.show_delay);
            (void)cx.update([&](App& a) {
                if (Window* win = a.window_by_id(window)) {
                    // The content is built only now, after the delay, so a cancelled hover never
                    // calls the builder.
                    AnyElement content = (*r.build)(*win, a, r.anchor);
                    shown.push_back(text(r.anchor) + (content ? " built" : " empty"));
                }
            });
        });
    }
    // An empty task replaces the pending one, which cancels the show if its timer is still
    // running.
    void hover_end(Window&, App&) override { m_pending = {}; }
    void hide(Window&, App&) override { m_pending = {}; }
    void confirm_hover(Bounds, Point, Window&, App&) override {}

private:
    std::vector<std::string>& m_shown;
    Task<void> m_pending;
};

// The returned builder owns its copy of the string, so it can be called long after this function
// has returned.
TooltipBuilder label(std::string s)
{
    return [s](Window&, App&, Bounds) { return AnyElement(s); };
}

struct Scene {
    std::function<AnyElement()> build;
    AnyElement render(Window&, Context<Scene>&) { return build(); }
};

// The builder is copied into the Scene and runs again at each render. One that captures by
// reference, as the vanishing-element test does, needs its variables to outlive the window's last
// render.
template<typename F>
WindowHandle<Scene> open(test::TestApp& t, F build, Size size = { 200, 100 })
{
    return t.open_window<Scene>(size, [&](Window&, App& app) {
        return app.new_entity<Scene>([&] { return Scene { build }; });
    });
}

// Two 50×50 elements with tooltips side by side, then a plain one.
AnyElement two_triggers(bool show_a = true, Duration delay_b = default_tooltip_delay)
{
    // Places the elements at x 0 to 50, 50 to 100 and 100 to 150, so the tests use x = 10, 60 and
    // 110 to hit them. Without the first tooltip a box of the same size takes its place, which
    // keeps "b" at x = 50.
    return div()
        .flex()
        .size_full()
        .child(show_a ? AnyElement(div().id("a").w(px(50)).h(px(50)).tooltip(label("A"))) : AnyElement(div().w(px(50)).h(px(50))))
        .child(div().id("b").w(px(50)).h(px(50)).tooltip(label("B"), delay_b))
        .child(div().id("plain").w(px(50)).h(px(50)).on_click([](const ClickEvent&, Window&, App&) {}));
}

} // namespace

TEST(Tooltip, HoverStartsAndEndsWithTheElementsBounds)
{
    test::TestApp t;
    Log log;
    t->set_global(TooltipLayerGlobal { std::make_unique<RecordingLayer>(log) });
    auto h = open(t, [] { return two_triggers(true, 300ms); });
    Window& w = *h.window(t.app());

    t.simulate_mouse_move(w, { 10, 10 });
    EXPECT_EQ(log.take(), (std::vector<std::string> { "start 0,0 50x50 700ms" }));
    // Still inside the first element, so no second start may be reported.
    t.simulate_mouse_move(w, { 20, 30 });
    EXPECT_EQ(log.take(), std::vector<std::string> {});
    // Straight to the next element: one hover ends, then the other starts.
    t.simulate_mouse_move(w, { 60, 10 });
    EXPECT_EQ(log.take(), (std::vector<std::string> { "end", "start 50,0 50x50 300ms" }));
    // The third element has no tooltip: the old hover ends and nothing starts.
    t.simulate_mouse_move(w, { 110, 10 });
    EXPECT_EQ(log.take(), (std::vector<std::string> { "end" }));
    t.simulate_mouse_move(w, { 10, 10 });
    // The pointer leaves the window without entering another element, and the hover must end all
    // the same.
    t.dispatch(w, MouseExitEvent { { -1, -1 }, {} });
    EXPECT_EQ(log.take(), (std::vector<std::string> { "start 0,0 50x50 700ms", "end" }));

    // Every frame confirms each drawn element with a tooltip, hovered or not, with the pointer.
    t.simulate_mouse_move(w, { 60, 10 });
    // Drops the confirms of earlier frames, so the count below belongs to the one frame drawn
    // next.
    log.confirms.clear();
    w.refresh();
    t.draw(w);
    ASSERT_EQ(log.confirms.size(), 2u);
    EXPECT_EQ(log.confirms[0].first, (Bounds { { 0, 0 }, { 50, 50 } }));
    EXPECT_EQ(log.confirms[1].first, (Bounds { { 50, 0 }, { 50, 50 } }));
    EXPECT_EQ(log.confirms[1].second, (Point { 60, 10 }));
}

TEST(Tooltip, LeftPressHidesAndTheTooltipStaysAwayUntilThePointerReturns)
{
    test::TestApp t;
    Log log;
    t->set_global(TooltipLayerGlobal { std::make_unique<RecordingLayer>(log) });
    auto h = open(t, [] { return two_triggers(); });
    Window& w = *h.window(t.app());

    t.simulate_mouse_move(w, { 10, 10 });
    log.take();
    // A right press and release leave the tooltip alone; only the left button hides it.
    t.simulate_mouse_down(w, { 10, 10 }, MouseButton::Right);
    t.simulate_mouse_up(w, { 10, 10 }, MouseButton::Right);
    EXPECT_EQ(log.take(), std::vector<std::string> {});
    t.simulate_mouse_down(w, { 10, 10 });
    EXPECT_EQ(log.take(), (std::vector<std::string> { "hide" }));
    // Dragging, releasing and moving on all stay within the element, so no new hover starts after
    // the hide.
    t.simulate_mouse_move(w, { 20, 20 }, MouseButton::Left);
    t.simulate_mouse_up(w, { 20, 20 });
    t.simulate_mouse_move(w, { 30, 20 });
    EXPECT_EQ(log.take(), std::vector<std::string> {});
    // The hover itself outlived the press: leaving still reports its end, and coming back starts a
    // fresh one.
    t.simulate_mouse_move(w, { 110, 20 });
    t.simulate_mouse_move(w, { 10, 10 });
    EXPECT_EQ(log.take(), (std::vector<std::string> { "end", "start 0,0 50x50 700ms" }));
    // A press on an element without a tooltip hides nothing.
    t.simulate_mouse_move(w, { 110, 20 });
    log.take();
    t.simulate_click(w, { 110, 20 });
    EXPECT_EQ(log.take(), std::vector<std::string> {});
}

TEST(Tooltip, ElementAppearingOrVanishingUnderAStillPointer)
{
    test::TestApp t;
    Log log;
    t->set_global(TooltipLayerGlobal { std::make_unique<RecordingLayer>(log) });
    // Captured by reference in the builder, so flipping it changes what the next render produces.
    bool show_a = true;
    auto h = open(t, [&] { return two_triggers(show_a); });
    Window& w = *h.window(t.app());
    // Sends no mouse event, so any hover change logged afterwards comes from drawing the new frame
    // under the resting pointer.
    auto rerender = [&] {
        (void)h.update(t.app(), [](Scene&, Window&, Context<Scene>& cx) { cx.notify(); });
        t.draw_dirty();
    };

    t.simulate_mouse_move(w, { 10, 10 });
    log.take();
    show_a = false;
    log.confirms.clear();
    rerender();
    EXPECT_EQ(log.take(), (std::vector<std::string> { "end" }));
    // The second element is still drawn and may confirm; only the bounds of the vanished one must
    // be absent.
    for (auto& [bounds, _] : log.confirms)
        EXPECT_NE(bounds, (Bounds { { 0, 0 }, { 50, 50 } }));
    show_a = true;
    rerender();
    EXPECT_EQ(log.take(), (std::vector<std::string> { "start 0,0 50x50 700ms" }));
}

TEST(Tooltip, NestedElementsEachReportTheirOwnHover)
{
    test::TestApp t;
    Log log;
    t->set_global(TooltipLayerGlobal { std::make_unique<RecordingLayer>(log) });
    auto h = open(
        t,
        [] {
            // The inner box covers the top left quarter of the outer one: (10, 10) lies in both,
            // (70, 70) in the outer only and (150, 150) in neither.
            return AnyElement(div().id("outer").w(px(100)).h(px(100)).tooltip(label("outer")).child(
                div().id("inner").w(px(50)).h(px(50)).tooltip(label("inner"))));
        },
        { 200, 200 });
    Window& w = *h.window(t.app());
    t.simulate_mouse_move(w, { 10, 10 });
    EXPECT_EQ(log.take(), (std::vector<std::string> { "start 0,0 100x100 700ms", "start 0,0 50x50 700ms" }));
    // One end, for the inner element. The outer one remains hovered, so it neither ends nor starts
    // again.
    t.simulate_mouse_move(w, { 70, 70 });
    EXPECT_EQ(log.take(), (std::vector<std::string> { "end" }));
    t.simulate_mouse_move(w, { 150, 150 });
    EXPECT_EQ(log.take(), (std::vector<std::string> { "end" }));
}

TEST(Tooltip, WithoutALayerHoveringDoesNothing)
{
    // No layer is set, so hovering, clicking and crossing to another element must all cope with
    // its absence. The last check shows that none was created on the way.
    test::TestApp t;
    auto h = open(t, [] { return two_triggers(); });
    Window& w = *h.window(t.app());
    t.simulate_mouse_move(w, { 10, 10 });
    t.simulate_click(w, { 10, 10 });
    t.simulate_mouse_move(w, { 60, 10 });
    EXPECT_FALSE(t->has_global<TooltipLayerGlobal>());
}

TEST(Tooltip, DelayedLayerShowsAtTheRequestsDelayOnTheVirtualClock)
{
    test::TestApp t;
    std::vector<std::string> shown;
    t->set_global(TooltipLayerGlobal { std::make_unique<DelayedLayer>(shown) });
    auto h = open(t, [] { return two_triggers(true, 300ms); });
    Window& w = *h.window(t.app());

    t.simulate_mouse_move(w, { 10, 10 });
    t.advance_clock(699ms);
    EXPECT_TRUE(shown.empty());
    // Leaving before the delay cancels the show.
    t.simulate_mouse_move(w, { 110, 10 });
    // 699 + 10 = 709 ms since the hover began, past the 700 ms delay, so an uncancelled show would
    // be visible here.
    t.advance_clock(10ms);
    EXPECT_TRUE(shown.empty());
    t.simulate_mouse_move(w, { 10, 10 });
    // The second hover counts its delay from zero: nothing at 699 ms, shown at 700 ms.
    t.advance_clock(699ms);
    EXPECT_TRUE(shown.empty());
    t.advance_clock(1ms);
    EXPECT_EQ(shown, (std::vector<std::string> { "0,0 50x50 built" }));
    shown.clear();
    t.simulate_mouse_move(w, { 60, 10 });
    t.advance_clock(300ms);
    EXPECT_EQ(shown, (std::vector<std::string> { "50,0 50x50 built" }));
}

} // namespace tooltip_test
