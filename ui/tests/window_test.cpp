/*
 * Opens windows on small views, acts on them and compares what follows: bounds by element id,
 * redraw requests, state kept between frames, window controls, focus events, closing and quitting.
 * A test builds a TestApp, opens a window whose root view is defined here, drives it with calls or
 * input, then draws or runs the app until it is parked before it checks. By default the platform
 * window is a headless one whose fields a test can read; where headless_windows is set to false
 * before the window opens, Qt events drive it instead. A new layout is seen only after a draw, and
 * spawned work only after run_until_parked, so the order of those calls is part of each test.
 */
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/platform.h"
#include "ui/private/app_state.h"
#include "ui/private/platform_window.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QWindow>
#include <QPalette>
#include <gtest/gtest.h>

using namespace vh::ui;

namespace {

// Two panes that share the width equally until their minimum stops them. The tests use it both for
// its layout and as a plain view whose render count tells whether its window has drawn again.
struct Split {
    int renders { 0 };
    // The minimum width of both panes, the body as well as the sidebar.
    float sidebar_min { 240 };
    AnyElement render(Window&, Context<Split>&)
    {
        ++renders;
        return div()
            .id("root")
            .flex()
            .size_full()
            .child(div().id("sidebar").flex_1().min_w(px(sidebar_min)).h(px(10)))
            .child(div().id("body").flex_1().min_w(px(sidebar_min)).h(px(10)));
    }
};

// A model without a render method, so a notify on it has no view of its own to redraw. It serves
// as a shared model in one test and as keyed window state in another.
struct Counter {
    int value { 0 };
};

// Records how long element state lives. Each frame that renders the canvas adds one to the stored
// number and appends it to `seen`, so a number that falls back to 1 shows that the state was
// dropped in between.
struct StateProbe {
    bool show { true };
    std::vector<int> seen;
    AnyElement render(Window& window, Context<StateProbe>&)
    {
        if (!show)
            return div();
        return div().id("holder").child(canvas(
            [this](Bounds, Window& w, App&) {
                // The key is the global id current at this point with "probe" appended. It comes
                // out the same in each frame, which is how the next frame finds the number again.
                GlobalElementId gid = w.current_global_id();
                gid.path.push_back(ElementId("probe"));
                int n = w.with_element_state<int>(gid, [](std::optional<int> prev) {
                    // With no earlier state the count starts from 0, so the first frame gives 1.
                    // Both halves of the pair are the same number: what is returned to the caller
                    // is also what is kept for the next frame.
                    int next = prev.value_or(0) + 1;
                    return std::pair { next, next };
                });
                seen.push_back(n);
                return 0;
            },
            [](Bounds, int&, Window&, App&) {}));
        (void)window;
    }
};

// Our own titlebar: a drag area, then minimise, maximise and close buttons, 50 px each.
struct Titlebar {
    AnyElement render(Window&, Context<Titlebar>&)
    {
        // The four areas lie side by side from the left edge, 30 px high: drag 0 to 50, minimise
        // 50 to 100, maximise 100 to 150, close 150 to 200. The click points in the tests, such as
        // (60, 10) for minimise, depend on these widths and this order.
        auto area = [](WindowControlArea a) { return div().w(px(50)).h(px(30)).window_control_area(a); };
        return div()
            .flex()
            .size_full()
            .child(area(WindowControlArea::Drag))
            .child(area(WindowControlArea::Min))
            .child(area(WindowControlArea::Max))
            .child(area(WindowControlArea::Close));
    }
};

// Casting to a reference throws std::bad_cast when the platform window is of another kind, so this
// suits only tests that leave the window headless.
detail::HeadlessWindow& headless(Window& w) { return dynamic_cast<detail::HeadlessWindow&>(*w.platform_window()); }

// Runs Qt's queued window-system events until `done` or a second has passed.
template<typename F>
void process_qt_events_until(F done)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before each pass, so one that already holds processes nothing.
    // Running out of time is not reported: the caller has to check the result itself afterwards.
    while (!done() && timer.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(Window, RendersLaysOutAndReportsBoundsById)
{
    test::TestApp t;
    auto h = t.open_window<Split>({ 1000, 600 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    Window& w = *h.window(t.app());
    // Neither pane is held by its minimum at this width: 1000 / 2 = 500, above 240.
    EXPECT_EQ(t.bounds_of(w, "sidebar"), (Bounds { { 0, 0 }, { 500, 10 } }));
    // An element can be looked up by a dotted path of ids as well as by its own id alone.
    EXPECT_EQ(t.bounds_of(w, "root.body"), (Bounds { { 500, 0 }, { 500, 10 } }));
    // Half of 400 is 200, below the minimum of 240, so both panes stay at 240. The body then
    // starts at 240 and ends at 480, past the window's edge. The draw is needed because the bounds
    // come from the last layout.
    w.resize({ 400, 600 });
    t.draw(w);
    EXPECT_EQ(t.bounds_of(w, "body"), (Bounds { { 240, 0 }, { 240, 10 } }));
}

TEST(Window, NotifyRedrawsOnlyWindowsThatRenderedTheView)
{
    test::TestApp t;
    auto a = t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    auto b = t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    Window& wa = *a.window(t.app());
    Window& wb = *b.window(t.app());
    // Opening the window has already drawn its first frame, so it starts clean and its render
    // count stands at 1.
    EXPECT_FALSE(wa.is_dirty());
    (void)a.update(t.app(), [](Split&, Window&, Context<Split>& cx) { cx.notify(); });
    EXPECT_TRUE(wa.is_dirty());
    EXPECT_FALSE(wb.is_dirty());
    t.draw_dirty();
    // One render from opening plus one from draw_dirty makes 2 for the notified window. The other
    // stays at 1, although it shows the same type of view, because its root is a different entity.
    EXPECT_EQ(a.root_entity()->read(t.app()).renders, 2);
    EXPECT_EQ(b.root_entity()->read(t.app()).renders, 1);
}

// A view that notifies itself while it renders (as a bounds tracker does) must get another frame from the
// platform; otherwise a real window would show the change only at some unrelated event.
struct SelfNotifying {
    int renders { 0 };
    AnyElement render(Window&, Context<SelfNotifying>& cx)
    {
        // Only the first render notifies. If each one did, each frame would ask for another and
        // the window would never come to rest.
        if (++renders == 1)
            cx.notify();
        return div().size_full();
    }
};

TEST(Window, NotifyDuringRenderAsksThePlatformForAnotherFrame)
{
    test::TestApp t;
    auto h = t.open_window<SelfNotifying>({ 100, 100 }, [](Window&, App& app) {
        return app.new_entity<SelfNotifying>([] { return SelfNotifying {}; });
    });
    Window& w = *h.window(t.app());
    // The render that notified was the one done while the window opened, so the request must
    // already be there without any draw by the test.
    EXPECT_TRUE(headless(w).frame_requested);
    t.draw_dirty();
    EXPECT_EQ(h.root_entity()->read(t.app()).renders, 2);
    // The second render did not notify, so nothing is left to ask for.
    EXPECT_FALSE(headless(w).frame_requested);
}

// A view that shows a model's value, and a button whose click (from the keyboard here) starts a task that changes
// the model after a background step, as a form's submit does.
struct ModelLabel {
    // The handle is shared with the test. Reading the model through it in render is all that ties
    // the window to the model, since the view itself is never notified.
    Entity<Counter> model;
    FocusHandle button = FocusHandle::create().tab_stop(true);
    AnyElement render(Window&, Context<ModelLabel>& cx)
    {
        // The click handler takes its own copy of the handle, so neither it nor the task it starts
        // reaches back into the view.
        auto model_handle = model;
        return div()
            .size_full()
            .child(AnyElement("value " + std::to_string(model.read(cx.app()).value)))
            .child(div().id("button").size(px(20)).track_focus(button).on_click(
                [model_handle](const ClickEvent&, Window&, App& app) {
                    // The handler returns at once and the detached task goes on without it. The
                    // new value therefore appears only after the app has run its queued work, not
                    // when the key press returns.
                    app.spawn([model_handle](AsyncApp cx) -> Task<void> {
                           auto job = [] { return 7; };
                           auto job_task = cx.background_spawn(std::move(job));
                           // The coroutine is suspended here until the background job has returned
                           // 7. Only then does it go back through cx.update to change the model.
                           int value = co_await std::move(job_task);
                           (void)cx.update([&](App& a) {
                               // The notify is sent on the model's own context. Notifying the view
                               // instead would redraw the window without testing that reading a
                               // model is enough.
                               model_handle.update(a, [&](Counter& c, Context<Counter>& mcx) {
                                   c.value = value;
                                   mcx.notify();
                               });
                           });
                       })
                        .detach();
                }));
    }
};

// The model is no view: its notify must still draw every window whose last frame read it, and only those, or the
// change shows only at the next unrelated event (a pointer motion).
TEST(Window, NotifyOfAnEntityAFrameReadDrawsThatWindowAgain)
{
    test::TestApp t;
    auto model = t.app().new_entity<Counter>([] { return Counter {}; });
    auto h = t.open_window<ModelLabel>({ 200, 100 }, [&](Window&, App& app) {
        return app.new_entity<ModelLabel>([&] { return ModelLabel { model }; });
    });
    auto other = t.open_window<Split>({ 200, 100 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    Window& w = *h.window(t.app());
    Window& wo = *other.window(t.app());
    // Establishes that the frame on show was made from the old value, so that finding "value 7"
    // later proves a new frame.
    ASSERT_NE(t.find_text(w, "value 0"), std::nullopt);
    // The key press goes to the focused element, so the button must hold the focus before "enter"
    // can act as its click.
    h.root_entity()->read(t.app()).button.focus(w);
    t.draw_dirty();
    // Cleared so that a request seen at the end can only have come from what happens after this
    // point.
    headless(wo).frame_requested = false;
    int other_renders = other.root_entity()->read(t.app()).renders;

    // The test application draws a window only when it asks for a frame, as a real one does.
    t.simulate_keystrokes(w, "enter");
    // Lets the spawned task, its background job and the update of the model finish. Only after
    // that is there anything new for draw_dirty to draw.
    t.run_until_parked();
    t.draw_dirty();
    EXPECT_EQ(model.read(t.app()).value, 7);
    EXPECT_NE(t.find_text(w, "value 7"), std::nullopt);
    // This window never read the model, so the change must neither ask for a frame nor mark it
    // dirty. The render count below confirms that it was not drawn either.
    EXPECT_FALSE(headless(wo).frame_requested || wo.is_dirty());
    EXPECT_EQ(other.root_entity()->read(t.app()).renders, other_renders);
}

TEST(Window, NextFrameNestingRunsTwoFramesLater)
{
    test::TestApp t;
    auto h = t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    Window& w = *h.window(t.app());
    // With the count at n, the first draw runs the outer callback, which sees n and records n + 1.
    // The inner one, queued during that draw, must wait for the second draw, where it sees n + 1
    // and records n + 2. Were it run in the same frame, both records would be equal.
    uint64_t start = w.frame_count();
    uint64_t outer_at = 0, inner_at = 0;
    w.on_next_frame([&](Window& win, App&) {
        outer_at = win.frame_count() + 1; // runs at the start of the frame about to be drawn
        win.on_next_frame([&](Window& win2, App&) { inner_at = win2.frame_count() + 1; });
    });
    t.draw(w);
    t.draw(w);
    EXPECT_EQ(outer_at, start + 1);
    EXPECT_EQ(inner_at, start + 2);
}

TEST(Window, CloseVetoKeepsTheWindowOpenAndHandlesFailAfterClose)
{
    test::TestApp t;
    auto h = t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    Window& w = *h.window(t.app());
    bool allow = false;
    // The hook reads `allow` by reference, so changing the variable later changes its answer
    // without registering it again.
    w.on_should_close([&](Window&, App&) { return allow; });
    EXPECT_FALSE(w.request_close());
    EXPECT_EQ(t->windows().size(), 1u);
    // A refused close must leave the handle usable, so an update still reaches the view and
    // returns a value.
    EXPECT_TRUE(h.update(t.app(), [](Split&, Window&, Context<Split>&) { return 1; }).has_value());
    allow = true;
    EXPECT_TRUE(w.request_close());
    t.run_until_parked();
    EXPECT_TRUE(t->windows().empty());
    // Once the window is gone the same call returns an empty result and does not run the closure,
    // so a handle may outlive its window.
    EXPECT_FALSE(h.update(t.app(), [](Split&, Window&, Context<Split>&) { return 1; }).has_value());
    EXPECT_TRUE(t->is_quitting()); // the last window closed
}

TEST(Window, ElementStateSurvivesExactlyWhileRendered)
{
    test::TestApp t;
    auto h = t.open_window<StateProbe>({ 100, 100 }, [](Window&, App& app) { return app.new_entity<StateProbe>([] { return StateProbe {}; }); });
    Window& w = *h.window(t.app());
    t.draw(w);
    t.draw(w);
    (void)h.update(t.app(), [](StateProbe& p, Window&, Context<StateProbe>&) { p.show = false; });
    t.draw(w); // not rendered: the state is dropped
    (void)h.update(t.app(), [](StateProbe& p, Window&, Context<StateProbe>&) { p.show = true; });
    t.draw(w);
    // The frame drawn on opening gives 1 and the next two draws give 2 and 3. The frame with
    // `show` off adds nothing and loses the state, so the last draw starts again at 1.
    EXPECT_EQ(h.root_entity()->read(t.app()).seen, (std::vector<int> { 1, 2, 3, 1 }));
}

TEST(WindowDeathTest, KeyedStateTypeClashIsFatal)
{
    test::TestApp t;
    struct Clash {
        // Asks for the same key twice in one render with two types. The first call settles the
        // type as int, and the second must end the process rather than hand back the int as a
        // string.
        AnyElement render(Window& w, Context<Clash>&)
        {
            (void)w.use_keyed_state<int>("x", [] { return 1; });
            (void)w.use_keyed_state<std::string>("x", [] { return std::string("a"); });
            return div();
        }
    };
    // The statement runs in a child process, so its abort does not take the other tests along. The
    // pattern stops after "std::" because the rest of the string type's name differs between
    // standard libraries.
    EXPECT_DEATH(t.open_window<Clash>({ 10, 10 }, [](Window&, App& app) { return app.new_entity<Clash>([] { return Clash {}; }); }),
                 "keyed state .*x is a int, not a std::");
}

TEST(Window, KeyedStateLivesWhileRenderedAndItsNotifyRedraws)
{
    test::TestApp t;
    struct Owner {
        bool show { true };
        // Holds the entity that the window keeps under the key, so the test can reach it from
        // outside render.
        std::optional<Entity<Counter>> last;
        AnyElement render(Window& w, Context<Owner>&)
        {
            if (show)
                last = w.use_keyed_state<Counter>("counter", [] { return Counter {}; });
            return div();
        }
    };
    auto h = t.open_window<Owner>({ 10, 10 }, [](Window&, App& app) { return app.new_entity<Owner>([] { return Owner {}; }); });
    Window& w = *h.window(t.app());
    // Copied before the redraw, because the next render assigns `last` anew and the two ids are
    // compared at the end.
    auto first = *h.root_entity()->read(t.app()).last;
    first.update(t.app(), [](Counter& c, Context<Counter>& cx) {
        c.value = 5;
        cx.notify();
    });
    // The notify came from the keyed entity, not from the root view, and must mark the window
    // dirty all the same.
    EXPECT_TRUE(w.is_dirty());
    t.draw(w);
    // The same id means that the second render was given the entity already kept under "counter",
    // value included, and not a fresh one from the initialiser.
    EXPECT_EQ(h.root_entity()->read(t.app()).last->id(), first.id());
}

TEST(Window, RemOverrideStack)
{
    test::TestApp t;
    struct Rem {
        AnyElement render(Window& w, Context<Rem>&)
        {
            w.set_rem_size(16);
            // The override holds only while the closure runs: inside it the size is 18, and once
            // with_rem_size has returned it is 16 again.
            auto inner = w.with_rem_size(18.0f, [&] { return w.rem_size(); });
            EXPECT_EQ(inner, 18);
            EXPECT_EQ(w.rem_size(), 16);
            // Two rems by one at 16 px give 32 by 16. Had the override of 18 leaked into the
            // layout, the box would measure 36 by 18.
            return div().id("box").w(rems(2)).h(rems(1));
        }
    };
    auto h = t.open_window<Rem>({ 100, 100 }, [](Window&, App& app) { return app.new_entity<Rem>([] { return Rem {}; }); });
    EXPECT_EQ(t.bounds_of(*h.window(t.app()), "box"), (Bounds { { 0, 0 }, { 32, 16 } }));
}

TEST(Window, ControlAreasActOnALeftClick)
{
    // One mouse press and release, with the window state expected after it. `veto` is the answer
    // of the close hook turned round, and `moves` is the number of window moves the headless
    // window has counted.
    struct Case {
        const char* name;
        Point press, release;
        MouseButton button;
        bool veto;
        bool minimized, maximized, closed;
        int moves;
    };
    // The buttons act only when press and release fall on the same area, so a press on minimise
    // released on maximise does neither. The drag area acts on the press itself: its move is
    // counted even though the release lands on maximise, and that release must not maximise the
    // window.
    const Case cases[] = {
        { "minimise", { 60, 10 }, { 60, 10 }, MouseButton::Left, false, true, false, false, 0 },
        { "maximise", { 110, 10 }, { 110, 10 }, MouseButton::Left, false, false, true, false, 0 },
        { "close", { 160, 10 }, { 160, 10 }, MouseButton::Left, false, false, false, true, 0 },
        { "close vetoed", { 160, 10 }, { 160, 10 }, MouseButton::Left, true, false, false, false, 0 },
        { "drag moves on the press", { 10, 10 }, { 120, 10 }, MouseButton::Left, false, false, false, false, 1 },
        { "released on another area: no click", { 60, 10 }, { 110, 10 }, MouseButton::Left, false, false, false, false, 0 },
        { "right button", { 110, 10 }, { 110, 10 }, MouseButton::Right, false, false, false, false, 0 },
        { "right press on the drag area", { 10, 10 }, { 10, 10 }, MouseButton::Right, false, false, false, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own app and window, so a window minimised or closed by one case cannot
        // affect the next.
        test::TestApp t;
        auto h = t.open_window<Titlebar>({ 200, 100 }, [](Window&, App& app) {
            return app.new_entity<Titlebar>([] { return Titlebar {}; });
        });
        Window& w = *h.window(t.app());
        int asked = 0;
        w.on_should_close([&](Window&, App&) {
            ++asked;
            return !c.veto;
        });
        auto& platform = headless(w);
        t.simulate_mouse_down(w, c.press, c.button);
        t.simulate_mouse_up(w, c.release, c.button);
        EXPECT_EQ(t->windows().empty(), c.closed);
        // No window is left in this case, so the checks that go through `w` and `platform` are
        // passed over.
        if (c.closed)
            continue;
        // Only a press on the close area may consult the hook. In the cases that reach this line,
        // that is the vetoed one, and it must be asked exactly once.
        EXPECT_EQ(asked, c.veto ? 1 : 0);
        EXPECT_EQ(w.is_minimized(), c.minimized);
        EXPECT_EQ(w.is_maximized(), c.maximized);
        EXPECT_EQ(platform.moves, c.moves);
    }
}

TEST(Window, MaximiseAreaTogglesAndMinimisedStateIsObserved)
{
    test::TestApp t;
    auto h = t.open_window<Titlebar>({ 200, 100 }, [](Window&, App& app) { return app.new_entity<Titlebar>([] { return Titlebar {}; }); });
    Window& w = *h.window(t.app());
    std::vector<bool> seen;
    {
        // The subscription lasts as long as `sub`, that is, to the end of this inner block. The
        // minimise after the block relies on it having ended.
        auto sub = w.observe_minimized([&](Window& win, App&) { seen.push_back(win.is_minimized()); });
        // The first click maximises and the second restores, so the window is back at its normal
        // size before the minimise steps begin.
        t.simulate_click(w, { 110, 10 });
        t.simulate_click(w, { 110, 10 });
        EXPECT_FALSE(w.is_maximized());
        EXPECT_TRUE(seen.empty()) << "maximising is not minimising";

        t.simulate_click(w, { 60, 10 });
        EXPECT_EQ(seen, (std::vector<bool> { true }));
        w.minimize();
        EXPECT_EQ(seen.size(), 1u) << "no change, no call";
        t.simulate_restore(w);
        EXPECT_EQ(seen, (std::vector<bool> { true, false }));
        w.minimize();
        w.zoom(); // maximising brings it back too
        // Minimising adds true and zooming adds false. The zoom does two things at once: it ends
        // the minimised state and leaves the window maximised.
        EXPECT_EQ(seen, (std::vector<bool> { true, false, true, false }));
        EXPECT_TRUE(w.is_maximized());
    }
    w.minimize();
    EXPECT_EQ(seen.size(), 4u) << "a dropped subscription hears nothing";
}

TEST(Window, QtWindowReportsItsMinimisedState)
{
    test::TestApp t;
    // Set before the window opens, so that it gets a Qt window whose state changes arrive as
    // events instead of at once.
    t->state().headless_windows = false;
    auto h = t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    Window& w = *h.window(t.app());
    std::vector<bool> seen;
    auto sub = w.observe_minimized([&](Window& win, App&) { seen.push_back(win.is_minimized()); });
    w.minimize();
    // The new state is reported from the event loop, so the test waits for the observer to hear
    // it. If nothing comes, the wait ends after about a second and the comparison below fails.
    process_qt_events_until([&] { return !seen.empty(); });
    EXPECT_EQ(seen, (std::vector<bool> { true }));
    w.zoom();
    // Waits for a second entry, since the first is still in the vector and a test for "not empty"
    // would pass at once.
    process_qt_events_until([&] { return seen.size() > 1; });
    EXPECT_EQ(seen, (std::vector<bool> { true, false }));
    w.remove_window();
    t.run_until_parked();
}

TEST(Window, DesktopAppearanceChangeReachesEveryWindow)
{
    test::TestApp t;
    auto open = [&] {
        return t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    };
    Window& a = *open().window(t.app());
    Window& b = *open().window(t.app());
    EXPECT_EQ(a.appearance(), Appearance::Dark); // the fake desktop's
    // Window a keeps the values it hears, which also shows that the new appearance is already in
    // place when the observer is called. For b a count is enough.
    std::vector<Appearance> heard_a;
    int heard_b = 0;
    auto sub_a = a.observe_appearance([&](Window& w, App&) { heard_a.push_back(w.appearance()); });
    auto sub_b = b.observe_appearance([&](Window&, App&) { ++heard_b; });

    t.platform().set_appearance(Appearance::Light);
    t.run_until_parked();
    EXPECT_EQ(a.appearance(), Appearance::Light);
    EXPECT_EQ(b.appearance(), Appearance::Light);
    EXPECT_EQ(heard_a, std::vector<Appearance> { Appearance::Light });
    EXPECT_EQ(heard_b, 1);
    EXPECT_TRUE(a.is_dirty()) << "a new appearance redraws";

    t.platform().set_appearance(Appearance::Light);
    // One call heard by each window so far makes 1 + 1 = 2, and setting Light a second time must
    // not add to it.
    EXPECT_EQ(heard_a.size() + heard_b, 2u) << "the same appearance again changes nothing";
    // A window opened after the change starts with the current appearance, without having seen the
    // change itself.
    EXPECT_EQ(open().window(t.app())->appearance(), Appearance::Light);

    // `sub_b` is still held here, so it is the removal of the window, not a dropped subscription,
    // that keeps heard_b at 1 below.
    b.remove_window();
    t.run_until_parked();
    t.platform().set_appearance(Appearance::Dark);
    EXPECT_EQ(heard_a, (std::vector<Appearance> { Appearance::Light, Appearance::Dark }));
    EXPECT_EQ(heard_b, 1);
}

TEST(Window, QtPaletteChangeReachesTheWindowsAppearance)
{
    test::TestApp t;
    t->set_platform(make_qt_platform());
    // The palette belongs to the whole Qt application and would carry over into later tests, so it
    // is kept here and put back at the end.
    QPalette saved = QGuiApplication::palette();
    QPalette light = saved, dark = saved;
    light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    // Set before the window opens, so that the starting appearance is known whatever the machine's
    // own palette is.
    QGuiApplication::setPalette(light);

    auto h = t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    Window& w = *h.window(t.app());
    EXPECT_EQ(w.appearance(), Appearance::Light);
    std::vector<Appearance> seen;
    auto sub = w.observe_appearance([&](Window& win, App&) { seen.push_back(win.appearance()); });

    QGuiApplication::setPalette(dark);
    QCoreApplication::processEvents();
    // Compares the whole list, so a palette change reported twice fails as surely as one not
    // reported at all.
    EXPECT_EQ(seen, (std::vector<Appearance> { Appearance::Dark }));
    QGuiApplication::setPalette(light);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<Appearance> { Appearance::Dark, Appearance::Light }));
    // The checks above are EXPECTs, which do not return from the test, so the palette is put back
    // even when one of them fails.
    QGuiApplication::setPalette(saved);
}

// What Qt sends for a double click: press, release, press, a double-click event, release. Each click handler sees
// the release carry its press's count, as the views that open on a double click test the release.
TEST(Window, QtDoubleClickReachesClickHandlersOnTheRelease)
{
    using Clicks = std::vector<std::pair<int, int>>; // (press count, release count)
    // Writes each click's counts to a vector owned by the test, so they can be read without going
    // through the view.
    struct Probe {
        Clicks* clicks;
        AnyElement render(Window&, Context<Probe>&)
        {
            return div().size_full().child(div().id("card").w(px(100)).h(px(40)).on_click(
                [out = clicks](const ClickEvent& e, Window&, App&) { out->emplace_back(e.down.click_count, e.up.click_count); }));
        }
    };
    // Declared before the app so that it is destroyed after it: the click handlers hold a pointer
    // to this vector.
    Clicks clicks;
    test::TestApp t;
    t->state().headless_windows = false;
    auto h = t.open_window<Probe>({ 300, 200 }, [&](Window&, App& app) { return app.new_entity<Probe>([&] { return Probe { &clicks }; }); });
    Window& w = *h.window(t.app());
    t.draw(w);
    QWindow* qwindow = nullptr;
    // A hidden window is taken only until a visible one turns up, and among visible ones the last
    // in the list wins. With no top-level window at all the pointer stays null and the assertion
    // stops the test.
    for (QWindow* candidate : QGuiApplication::topLevelWindows())
        if (candidate->isVisible() || !qwindow)
            qwindow = candidate;
    ASSERT_NE(qwindow, nullptr);
    // sendEvent delivers the event to the window before it returns, with no part for the window
    // system. `held` is the set of buttons down after the event, as Qt defines it: a press
    // includes its own button, a release leaves it out.
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
        QPointF at(20, 20);
        QMouseEvent e(type, at, qwindow->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(qwindow, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    // A right click between resets the left button's count.
    send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    t.run_until_parked();
    // The first press and release give {1, 1}. The second press and the double-click event share
    // one release, so they must give a single {2, 2}. The right click adds no entry, and the left
    // click after it counts from 1 again.
    EXPECT_EQ(clicks, (Clicks { { 1, 1 }, { 2, 2 }, { 1, 1 } }));
    w.remove_window();
    t.run_until_parked();
}

// What Qt sends for single presses on a view whose background press drops the keyboard focus (as the program's
// root does) and whose default focuses the element pressed: two fields, a button that keeps the focus where it
// is, and the background. A press that ends with the focus where it was tells nobody anything; a press that moves
// it tells the old field it lost it and the new one it gained it, in that order.
TEST(Window, BackgroundPressClearsTheFocusAndAFieldPressedHearsNoBlurOfItsOwn)
{
    struct Fields {
        FocusHandle a, b;
        AnyElement render(Window&, Context<Fields>&)
        {
            return div()
                .size_full()
                .on_mouse_down(MouseButton::Left,
                               [](const MouseDownEvent&, Window& w, App&) {
                                   // This relies on the pressed child's handler running before the
                                   // root's: the "keep" button has called prevent_default by then,
                                   // so the focus stays where it was.
                                   if (!w.default_prevented())
                                       w.blur();
                               })
                .child(div().id("a").track_focus(a).w(px(100)).h(px(40)))
                .child(div().id("b").track_focus(b).w(px(100)).h(px(40)).mt(px(10)))
                .child(div().id("keep").absolute().top(px(0)).left(px(200)).size(px(40)).on_mouse_down(
                    MouseButton::Left, [](const MouseDownEvent&, Window& w, App&) { w.prevent_default(); }));
        }
    };
    test::TestApp t;
    t->state().headless_windows = false;
    // The handles are made outside the view, so the test can subscribe to them and query them
    // while the view only attaches them to its elements.
    const FocusHandle a = FocusHandle::create().tab_stop(true);
    const FocusHandle b = FocusHandle::create().tab_stop(true);
    auto h = t.open_window<Fields>({ 300, 200 }, [&](Window&, App& app) { return app.new_entity<Fields>([&] { return Fields { a, b }; }); });
    Window& w = *h.window(t.app());
    t.draw(w);
    std::vector<std::string> events;
    // The four subscriptions are held to the end of the test. They all write to one vector, which
    // is what makes the order of a blur and a focus visible.
    auto fa = w.on_focus(a, [&](Window&, App&) { events.push_back("focus a"); });
    auto ba = w.on_blur(a, [&](Window&, App&) { events.push_back("blur a"); });
    auto fb = w.on_focus(b, [&](Window&, App&) { events.push_back("focus b"); });
    auto bb = w.on_blur(b, [&](Window&, App&) { events.push_back("blur b"); });
    QWindow* qwindow = nullptr;
    for (QWindow* candidate : QGuiApplication::topLevelWindows())
        if (candidate->isVisible() || !qwindow)
            qwindow = candidate;
    ASSERT_NE(qwindow, nullptr);
    // Sends a full click at a point in the window, then runs queued work and draws, so that the
    // focus change and its events are settled before the caller looks.
    auto press = [&](QPointF at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, qwindow->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(qwindow, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, qwindow->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(qwindow, &up);
        t.run_until_parked();
        t.draw(w);
    };
    struct Step {
        const char* name;
        QPointF at;
        std::vector<std::string> events;
        const char* focused; // "a", "b" or "none"
    };
    // The steps share one window and each starts from the focus the last one left, so their order
    // matters: the second press on a is silent only because a already has the focus. The points
    // follow from the layout: a covers y from 0 to 40, b from 50 to 90 after its margin of 10, and
    // the button x from 200 to 240.
    const Step steps[] = {
        { "press a", { 20, 20 }, { "focus a" }, "a" },
        { "press a again", { 60, 30 }, {}, "a" },
        { "press b", { 20, 70 }, { "blur a", "focus b" }, "b" },
        { "press the focus-keeping button", { 220, 20 }, {}, "b" },
        { "press the background", { 250, 150 }, { "blur b" }, "none" },
        { "press the background again", { 150, 150 }, {}, "none" },
        { "press b after the background", { 20, 70 }, { "focus b" }, "b" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        events.clear();
        press(step.at);
        EXPECT_EQ(events, step.events);
        // The answer "other" matches no step, so focus left on some third element fails the
        // comparison instead of passing for "none".
        std::string focused = a.is_focused(w) ? "a" : b.is_focused(w) ? "b" : w.focused() ? "other" : "none";
        EXPECT_EQ(focused, step.focused);
    }
    w.remove_window();
    t.run_until_parked();
}

// A task reaches a window through the async context: refused with WindowNotFound once the window is closed (while
// the app lives) and with AppGone once the app is gone, whatever became of the window.
TEST(Window, AsyncWindowUpdateRefusesAClosedWindowAndAGoneApp)
{
    // Both outlive the block that holds the app, so the last part of the test can use them when
    // the app no longer exists.
    AsyncApp async;
    WindowHandle<Split> kept;
    {
        test::TestApp t;
        auto h = t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
        // A second window keeps the app from quitting when the first one closes.
        t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
        kept = h;
        async = t->to_async();
        // The closure's result comes back wrapped, so the test first checks that the update ran at
        // all and then what it returned.
        auto seen = async.update_window(h, [&](Split& s, Window& w, Context<Split>&) { return s.renders > 0 && w.id() == h.id(); });
        ASSERT_TRUE(seen.has_value());
        EXPECT_TRUE(*seen);
        // A closure that returns nothing still gives a result that tells success from refusal.
        EXPECT_TRUE(async.update_window(h, [](Split& s, Window&, Context<Split>&) { s.sidebar_min = 100; }).has_value());

        // A task that waits while the window closes.
        std::optional<WindowRefusal> refusal;
        // The task refers to `h` and `refusal` by reference, so it has to finish inside this
        // block. Advancing the clock below sees to that.
        auto task = t->spawn([&](AsyncApp app) -> Task<void> {
            co_await app.timer(10ms);
            auto r = app.update_window(h, [](Split& s, Window&, Context<Split>&) { return s.sidebar_min; });
            if (!r.has_value())
                refusal = r.error();
        });
        // Runs the task up to its timer, so that it is already waiting when the window closes.
        // Advancing the clock by the same 10 ms then wakes it, and its update finds the window
        // gone.
        t.run_until_parked();
        ASSERT_TRUE(h.window(t.app())->request_close());
        t.advance_clock(10ms);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_TRUE(std::holds_alternative<WindowNotFound>(*refusal));
    }
    // Here both the window and the app are gone. The refusal must name the app, not the window.
    auto gone = async.update_window(kept, [](Split&, Window&, Context<Split>&) {});
    ASSERT_FALSE(gone.has_value());
    EXPECT_TRUE(std::holds_alternative<AppGone>(gone.error()));
}

TEST(Window, AQuitRequestAsksEachHookAndAnyCanHoldIt)
{
    test::TestApp t;
    auto h = t.open_window<Split>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<Split>([] { return Split {}; }); });
    std::vector<std::string> asked;
    // The first hook reads this by reference, so one pair of hooks serves both the held request
    // and the granted one.
    bool first_allows = false;
    auto first = t->on_quit_requested([&](App&) {
        asked.push_back("first");
        return first_allows;
    });
    auto second = t->on_quit_requested([&](App&) {
        asked.push_back("second");
        return true;
    });
    t->request_quit();
    t.run_until_parked();
    // Hooks are asked in the order they were registered, and the first refusal ends the asking:
    // the second hook is not called, and the app and its window stay.
    EXPECT_EQ(asked, std::vector<std::string> { "first" });
    EXPECT_FALSE(t->is_quitting());
    EXPECT_EQ(t->windows().size(), 1u);

    asked.clear();
    first_allows = true;
    t->request_quit();
    // With the first hook now willing, the asking goes on to the second, and the app quits because
    // both agreed.
    EXPECT_EQ(asked, (std::vector<std::string> { "first", "second" }));
    EXPECT_TRUE(t->is_quitting());
    // A quit under way is not asked about again.
    asked.clear();
    t->request_quit();
    EXPECT_TRUE(asked.empty());
    (void)h;
}

// A restart is asked like a quit; resumed after a held answer it is still a restart, and a quit asked later is not.
TEST(Window, ARestartIsAskedAndResumedAsARestart)
{
    // Runs once with the restart alone and once with a quit asked while the restart is being held.
    // In the second run the quit is refused too, as `allow` is still false, yet it replaces the
    // restart as what will be resumed.
    for (bool quit_asked_meanwhile : { false, true }) {
        SCOPED_TRACE(quit_asked_meanwhile);
        test::TestApp t;
        bool allow = false;
        auto hook = t->on_quit_requested([&](App&) { return allow; });
        t->restart();
        EXPECT_FALSE(t->is_quitting());
        if (quit_asked_meanwhile)
            t->request_quit();
        allow = true;
        t->resume_quit();
        EXPECT_TRUE(t->is_quitting());
        // The restart alone leaves the flag true. A quit asked in between leaves it false, so the
        // app ends without starting again.
        EXPECT_EQ(t->state().restart_requested, !quit_asked_meanwhile);
    }
}

TEST(Window, AQuitRequestWithoutHooksQuitsAndAGoneHookIsNotAsked)
{
    test::TestApp t;
    bool asked = false;
    {
        // The hook is registered only while this variable lives. It would refuse the quit, so if
        // it were still asked after the block, both checks below would fail.
        auto hook = t->on_quit_requested([&](App&) {
            asked = true;
            return false;
        });
    }
    t->request_quit();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(t->is_quitting());
}

// The input method's click to place the caret: Qt asks the window's focus object, with the point, which character
// lies under it; the answer counts within the text the input method is shown around the caret, with the marked
// text left out.
TEST(Window, AnInputMethodAsksWhichCharacterLiesUnderAPoint)
{
    // A fixed line of text that answers the window's text queries. Its editing methods do nothing,
    // since the test only asks for positions.
    struct Field final : InputHandler {
        // Ten pixels a character; the text is ASCII, so bytes are UTF-16 units.
        std::string text = "hello world";
        size_t caret { 3 };
        std::optional<Utf16Range> marked;
        std::optional<TextSelection> selected_text_range(Window&, App&) override { return TextSelection { { caret, caret }, false }; }
        std::optional<Utf16Range> marked_text_range(Window&, App&) override { return marked; }
        std::optional<std::string> text_for_range(Utf16Range r, Utf16Range* adjusted, Window&, App&) override
        {
            // A range may reach past the end of the text. It is cut to the text's length, and the
            // range really covered is passed back through `adjusted` when the caller wants it.
            r.end = std::min(r.end, text.size());
            if (adjusted)
                *adjusted = r;
            return text.substr(r.start, r.end - r.start);
        }
        void replace_text_in_range(std::optional<Utf16Range>, std::string_view, Window&, App&) override {}
        void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view, std::optional<Utf16Range>,
                                            Window&, App&) override {}
        void unmark_text(Window&, App&) override {}
        std::optional<Bounds> bounds_for_range(Utf16Range, Window&, App&) override { return Bounds { { 0, 0 }, { 1, 16 } }; }
        std::optional<size_t> character_index_for_point(Point p, Window&, App&) override
        {
            if (p.x < 0 || p.y < 0 || p.y > 16)
                return std::nullopt;
            return std::min(size_t(p.x / 10), text.size());
        }
    };
    struct View {
        FocusHandle focus = FocusHandle::create();
        // Shared between the view and the test, so the test can set the marked range later and
        // have the next query see it.
        std::shared_ptr<Field> field = std::make_shared<Field>();
        AnyElement render(Window&, Context<View>&)
        {
            // The second canvas callback hands the field to the window as input handler for this
            // focus handle, and does so again with each frame. Until a frame has been drawn, the
            // window has no field to ask.
            return div().id("field").size(px(200)).track_focus(focus).child(
                canvas([](Bounds, Window&, App&) { return 0; },
                       [this](Bounds, int&, Window& w, App&) { w.handle_input(focus, field); }).size_full());
        }
    };
    test::TestApp t;
    t->state().headless_windows = false;
    auto h = t.open_window<View>({ 300, 200 }, [](Window&, App& app) { return app.new_entity<View>([] { return View {}; }); });
    Window& w = *h.window(t.app());
    auto root = *h.root_entity();
    root.read(t.app()).focus.focus(w);
    t.run_until_parked();
    t.draw(w);
    QWindow* qwindow = nullptr;
    for (QWindow* candidate : QGuiApplication::topLevelWindows())
        if (candidate->isVisible() || !qwindow)
            qwindow = candidate;
    ASSERT_NE(qwindow, nullptr);
    qwindow->requestActivate();
    // Activation is granted by the window system and can take a while, so events are processed in
    // up to 50 passes of at most 20 ms. Qt puts these queries to the object that has the focus,
    // and without an active window there would be none to answer.
    for (int i = 0; i < 50 && QGuiApplication::focusWindow() != qwindow; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(QGuiApplication::focusWindow(), qwindow);
    // The queries read the field of the last frame: one drawn now that the window is shown and active (on a busy
    // machine the frame before could come before the window had its size).
    t.run_until_parked();
    t.draw(w);

    // Goes through Qt's own input method object, as a real input method would, so the whole path
    // from Qt to the field is tested.
    auto at = [](float x, float y) {
        return QGuiApplication::inputMethod()->queryFocusObject(Qt::ImCursorPosition, QPointF(x, y));
    };
    // At ten pixels a character, x = 45 gives index 4. At x = 500 the division gives 50, which is
    // cut to 11, the length of the text.
    EXPECT_EQ(at(45, 5).toLongLong(), 4);
    EXPECT_EQ(at(500, 5).toLongLong(), 11);
    // Below the text no character answers, and Qt falls back to the query without a point: the caret.
    EXPECT_EQ(at(45, 100).toLongLong(), 3);
    // Without a point it is the caret, as the query event answers it.
    EXPECT_EQ(QGuiApplication::inputMethod()->queryFocusObject(Qt::ImCursorPosition, QVariant()).toLongLong(), 3);
    // A composition in "wo" is left out of the surrounding text: after it positions move back by its length, inside
    // it they stand where it was.
    root.read(t.app()).field->marked = Utf16Range { 6, 8 };
    // The marked range from 6 to 8 is two long. x = 95 is character 9, after the range, and gives
    // 9 - 2 = 7. x = 75 is character 7, inside it, and gives its start, 6. x = 25 is character 2,
    // before it, and is unchanged.
    EXPECT_EQ(at(95, 5).toLongLong(), 7);
    EXPECT_EQ(at(75, 5).toLongLong(), 6);
    EXPECT_EQ(at(25, 5).toLongLong(), 2);
}
