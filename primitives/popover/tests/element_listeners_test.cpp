/*
 * Checks the listeners by putting one on a box and watching what gets past it. open() draws the
 * scene with whatever `attach` puts on the inner box, simulated input hits that box, and the outer
 * box's counters tell whether the event stopped or travelled on. Tests set `attach` before open()
 * and use `w` only after it. The key forwarder and the drag test draw scenes of their own, because
 * they need a listener on an ancestor, or a source beside a target.
 */
#include "primitives/popover/element_listeners.h"
#include "primitives/popover/router_link.h"
#include "ui/div.h"
#include "ui/test/platform_requests.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace element_listeners_test {

// An outer box that counts the presses and clicks reaching it, around an inner box carrying the listener under
// test; a focusable field beside them holds the focus at the start.
struct ListenerFixture : ::testing::Test {
    ui::test::TestApp t;
    ui::FocusHandle field = ui::FocusHandle::create().tab_stop(true);
    ui::FocusHandle inner_focus = ui::FocusHandle::create().tab_stop(true);
    int outer_presses = 0;
    int outer_clicks = 0;
    // Runs whenever the scene is built, not just once, so whatever it captures by reference must
    // live as long as the window may redraw.
    std::function<void(ui::Div&)> attach;
    // The window of the latest open(); null before the first call.
    ui::Window* w = nullptr;

    // Needs `attach` to be set, since calling an empty std::function throws. Each call opens
    // another window and ends with the focus on `field`, so a test can tell a press that moved the
    // focus from one that left it alone.
    void open()
    {
        auto h = t.open_scene(
            [this](ui::Window&) {
                // The field above is 20 high, so this box covers x 0 to 100 and y 20 to 60 of the
                // window; the tests' press at { 60, 40 } lands in it.
                ui::Div inner = ui::div().id("inner").w(ui::px(100)).h(ui::px(40));
                attach(inner);
                return ui::div()
                    .size_full()
                    .child(ui::div().id("field").track_focus(field).w(ui::px(50)).h(ui::px(20)))
                    .child(ui::div()
                               .id("outer")
                               .track_focus(ui::FocusHandle::create())
                               .w(ui::px(300))
                               .h(ui::px(100))
                               .on_mouse_down(ui::MouseButton::Left,
                                              [this](const ui::MouseDownEvent&, ui::Window&, ui::App&) { ++outer_presses; })
                               .on_click([this](const ui::ClickEvent&, ui::Window&, ui::App&) { ++outer_clicks; })
                               .child(std::move(inner)));
            },
            { 400, 300 });
        w = h.window(t.app());
        field.focus(*w);
        t.run_until_parked();
    }
};

TEST_F(ListenerFixture, PressListenersDecidePropagationAndFocus)
{
    struct Case {
        const char* name;
        std::function<ui::Listener<ui::MouseDownEvent>(ui::FocusHandle)> make;
        int outer_presses;
        const char* focus; // "field", "inner", "none" or "other"
    };
    const Case cases[] = {
        { "swallow", [](ui::FocusHandle) { return swallow_press(); }, 0, "other" },
        { "swallow, keep focus", [](ui::FocusHandle) { return swallow_press_keep_focus(); }, 0, "field" },
        { "keep focus", [](ui::FocusHandle) { return keep_focus_on_press(); }, 1, "field" },
        { "clear focus", [](ui::FocusHandle) { return clear_focus_on_press(); }, 1, "other" },
        { "focus", [](ui::FocusHandle h) { return focus_on_press(h); }, 1, "inner" },
    };
    // Every case gets a window of its own with the focus back on `field`; the press counter
    // belongs to the fixture and has to be cleared by hand.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outer_presses = 0;
        // The listener is made anew on each build of the scene. Capturing `c` by reference works
        // because the next case replaces `attach` before it opens its window.
        attach = [&](ui::Div& d) { d.interactivity().mouse_down.emplace_back(ui::MouseButton::Left, c.make(inner_focus)); };
        open();
        t.simulate_mouse_down(*w, { 60, 40 });
        t.simulate_mouse_up(*w, { 60, 40 });
        EXPECT_EQ(outer_presses, c.outer_presses);
        // The order matters: the two known handles are asked first, then whether anything has the
        // focus at all. "other" is left for an element that is neither, such as the outer box with
        // its own handle.
        std::string focus = field.is_focused(*w) ? "field" : inner_focus.is_focused(*w) ? "inner" : !w->focused() ? "none" : "other";
        // An expected "other" is a loose match: it accepts any result except "field", "none"
        // included, because the case is only about the field losing the focus.
        if (std::string(c.focus) == "other")
            EXPECT_NE(focus, "field");
        else
            EXPECT_EQ(focus, c.focus);
    }
}

TEST_F(ListenerFixture, GuardedClickRunsOnlyWhileEnabled)
{
    // Shared with the listener, so flipping it later changes what the next click does without
    // attaching anything again.
    auto disabled = std::make_shared<bool>(true);
    int runs = 0;
    attach = [&](ui::Div& d) { d.interactivity().click.push_back(guarded_click(disabled, [&](ui::Window&, ui::App&) { ++runs; })); };
    open();
    t.simulate_click(*w, { 60, 40 });
    EXPECT_EQ(runs, 0);
    // The disabled click was not consumed: it went on to the outer box.
    EXPECT_EQ(outer_clicks, 1);
    *disabled = false;
    t.simulate_click(*w, { 60, 40 });
    EXPECT_EQ(runs, 1);
    // Still 1 after the second click: the click that ran the action stopped at the inner box.
    EXPECT_EQ(outer_clicks, 1);
}

TEST_F(ListenerFixture, EscapeStopsThereOtherKeysPass)
{
    int escapes = 0;
    attach = [&](ui::Div& d) {
        // Without a focus handle of its own the box could not be focused, and keystrokes go to the
        // focused element and its ancestors.
        d.interactivity().focus_handle = inner_focus;
        d.interactivity().key_down.push_back(on_escape([&](ui::Window&, ui::App&) { ++escapes; }));
    };
    open();
    // open() leaves the focus on `field`, which is beside the inner box, so it has to be moved
    // before any key is sent.
    inner_focus.focus(*w);
    t.run_until_parked();
    t.simulate_keystrokes(*w, "escape shift-escape a");
    // Plain and shifted escape both count; "a" adds nothing.
    EXPECT_EQ(escapes, 2);
}

TEST_F(ListenerFixture, WindowPressesStartMovesAndResizesOnlyWhereTheySay)
{
    struct Case {
        const char* name;
        std::function<ui::Listener<ui::MouseDownEvent>()> make;
        ui::MouseButton button;
        ui::Point press;
        int moves, resizes;
    };
    const ui::Tiling left_tiled { .left = true };
    // The inner box starts at the window's left edge, so { 4, 30 } is 4 away from that edge and {
    // 60, 40 } is well inside. The last case repeats the second one's press with the left edge
    // tiled, and the resize must then not start.
    const Case cases[] = {
        { "title bar, left", [] { return window_move_on_press(); }, ui::MouseButton::Left, { 60, 40 }, 1, 0 },
        { "backdrop near the left edge", [] { return window_resize_on_press({}); }, ui::MouseButton::Left, { 4, 30 }, 0, 1 },
        { "backdrop interior", [] { return window_resize_on_press({}); }, ui::MouseButton::Left, { 60, 40 }, 0, 0 },
        { "backdrop on a tiled left edge", [left_tiled] { return window_resize_on_press(left_tiled); }, ui::MouseButton::Left,
          { 4, 30 }, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outer_presses = 0;
        attach = [&](ui::Div& d) { d.interactivity().mouse_down.emplace_back(c.button, c.make()); };
        open();
        (void)t.simulate_raw_press(*w, c.press);
        t.simulate_mouse_up(*w, c.press);
        // Both counts are asked of this case's own window, so a move or resize started in an
        // earlier case does not show up here.
        EXPECT_EQ(ui::test::window_moves_started(*w), c.moves);
        EXPECT_EQ(ui::test::window_resizes_started(*w), c.resizes);
    }
}

TEST_F(ListenerFixture, MiddlePressClosesTheTabOthersDoNot)
{
    int closed = 0;
    attach = [&](ui::Div& d) {
        // Registered for the middle button, so left and right presses are filtered out by the
        // button before the listener could run.
        d.interactivity().mouse_down.emplace_back(ui::MouseButton::Middle,
                                                  close_tab_on_press([&](ui::Window&, ui::App&) { ++closed; }));
    };
    open();
    for (ui::MouseButton b : { ui::MouseButton::Left, ui::MouseButton::Right, ui::MouseButton::Middle }) {
        t.simulate_mouse_down(*w, { 60, 40 }, b);
        t.simulate_mouse_up(*w, { 60, 40 }, b);
    }
    // One press of each button was sent, and just the middle one may add to the count.
    EXPECT_EQ(closed, 1);
    // A press beside the tab closes nothing.
    t.simulate_mouse_down(*w, { 250, 40 }, ui::MouseButton::Middle);
    t.simulate_mouse_up(*w, { 250, 40 }, ui::MouseButton::Middle);
    // x 250 is within the outer box, which is 300 wide, but past the inner box, which ends at 100.
    EXPECT_EQ(closed, 1);
}

TEST_F(ListenerFixture, BackdropPressStopsThereAndTellsTheDialog)
{
    int heard = 0;
    attach = [&](ui::Div& d) {
        d.interactivity().mouse_down.emplace_back(ui::MouseButton::Left,
                                                  dialog_backdrop_press([&](ui::Window&, ui::App&) { ++heard; }));
    };
    open();
    t.simulate_mouse_down(*w, { 60, 40 });
    t.simulate_mouse_up(*w, { 60, 40 });
    EXPECT_EQ(heard, 1);
    // The outer box listens for the same left button, so 0 means that the press ended at the inner
    // box.
    EXPECT_EQ(outer_presses, 0);
}

// A view with a key handler that claims "up" only, for the capture forwarder.
struct KeyedView {
    std::vector<std::string> heard;
    // Records the key before deciding, so `heard` also shows keys that the view saw but did not
    // claim. Returning true claims the key and keeps it from the elements below the forwarder.
    bool handle(const ui::KeyDownEvent& e)
    {
        heard.push_back(e.keystroke.key);
        return e.keystroke.key == "up";
    }
    ui::AnyElement render(ui::Window&, ui::Context<KeyedView>&) { return ui::div(); }
};

TEST_F(ListenerFixture, ForwardedKeysReachTheViewFirstAndClaimedOnesStop)
{
    auto view = t->new_entity<KeyedView>([] { return KeyedView {}; });
    std::vector<std::string> inner_heard;
    attach = [&](ui::Div& d) {
        d.interactivity().focus_handle = inner_focus;
        d.interactivity().key_down.push_back(
            [&](const ui::KeyDownEvent& e, ui::Window&, ui::App&) { inner_heard.push_back(e.keystroke.key); });
    };
    open();
    // The forwarder sits on an ancestor, in the capture phase.
    auto h = t.open_scene(
        [&](ui::Window&) {
            ui::Div inner = ui::div().id("inner").w(ui::px(100)).h(ui::px(40));
            // The same `attach` as in the first window, so `inner_focus` now also belongs to a box
            // in this one; the focus call below names the window it means.
            attach(inner);
            // The forwarder gets just a weak handle; the local `view` keeps the entity alive while
            // the keys are sent.
            return ui::div().size_full().capture_key_down(forward_key_down(view.downgrade(),
                [](KeyedView& v, const ui::KeyDownEvent& e, ui::Window&, ui::Context<KeyedView>&) { return v.handle(e); }))
                .child(std::move(inner));
        },
        { 200, 100 });
    ui::Window& win = *h.window(t.app());
    inner_focus.focus(win);
    t.run_until_parked();
    t.simulate_keystrokes(win, "up down");
    // Capture runs from the ancestor down, before the inner box's own listener. The view therefore
    // hears both keys, and the inner box just "down", for which handle() returned false.
    EXPECT_EQ(view.read(t.app()).heard, (std::vector<std::string> { "up", "down" }));
    EXPECT_EQ(inner_heard, std::vector<std::string> { "down" });
}

// The dragged value. Its type pairs the source with the drop targets, and its id shows that the
// same value arrives.
struct Chip {
    int id;
};

TEST_F(ListenerFixture, TypedDragRecordsAndDropStopsWithThePosition)
{
    std::vector<int> recorded;
    std::vector<std::pair<int, ui::Point>> dropped;
    int outer_drops = 0;
    // Serves only as something to draw under the pointer during the drag; its key handling plays
    // no part here.
    auto preview_view = t->new_entity<KeyedView>([] { return KeyedView {}; });
    auto h = t.open_scene(
        [&](ui::Window&) {
            return ui::div()
                .size_full()
                .flex()
                .child(ui::div().id("source").w(ui::px(50)).h(ui::px(50)).on_drag(Chip { 7 },
                    drag_start<Chip>([&](const Chip& c, ui::Window&, ui::App&) { recorded.push_back(c.id); },
                                     [&](const Chip&, ui::Point, ui::Window&, ui::App&) { return preview_view; })))
                .child(ui::div()
                           .id("target-outer")
                           .w(ui::px(100))
                           .h(ui::px(50))
                           .on_drop<Chip>([&](const Chip&, ui::Window&, ui::App&) { ++outer_drops; })
                           .child(ui::div().id("target").size_full().on_drop<Chip>(drop_on<Chip>(
                               [&](const Chip& c, ui::Point at, ui::Window&, ui::App&) { dropped.push_back({ c.id, at }); }))));
        },
        { 200, 100 });
    ui::Window& win = *h.window(t.app());
    // The source covers x 0 to 50 and the target x 50 to 150, so the drag starts in one and ends
    // in the other.
    t.simulate_drag(win, { 10, 10 }, { 80, 20 });
    EXPECT_EQ(recorded, std::vector<int> { 7 });
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].first, 7);
    // The position is in window coordinates: 80, not the 30 that would be the distance from the
    // target's left edge.
    EXPECT_EQ(dropped[0].second, (ui::Point { 80, 20 }));
    // The outer target accepts the same type, so 0 shows that the inner one stopped the drop.
    EXPECT_EQ(outer_drops, 0);
}

enum class AuthRoute { SignIn, SignUp };

// Draws nothing of interest: the test reads the router's current route, not the screen.
struct AuthScreen {
    ui::AnyElement render(ui::Window&, ui::Context<AuthScreen>&) { return ui::div(); }
};

TEST_F(ListenerFixture, RouterLinkNavigatesOnlyWhileEnabled)
{
    auto router = t->new_entity<Router<AuthRoute>>([] { return Router<AuthRoute>(AuthRoute::SignIn); });
    // Both routes get a screen builder, so the push to SignUp has a view to show.
    router.update(t.app(), [](Router<AuthRoute>& r, ui::Context<Router<AuthRoute>>&) {
        for (AuthRoute route : { AuthRoute::SignIn, AuthRoute::SignUp })
            r.route(route, [](ui::App& app) { return ui::AnyView(app.new_entity<AuthScreen>([] { return AuthScreen {}; })); });
    });
    // The link captures no router but looks it up through the app when clicked, so this has to
    // come before the first enabled click.
    install_global_router(t.app(), router);
    auto disabled = std::make_shared<bool>(true);
    attach = [&](ui::Div& d) {
        d.interactivity().focus_handle = inner_focus;
        d.interactivity().click.push_back(router_link(disabled, AuthRoute::SignUp, TransitionChoice::instant()));
    };
    open();
    t.simulate_click(*w, { 60, 40 });
    EXPECT_EQ(router.read(t.app()).current_route, AuthRoute::SignIn);
    // The disabled link left the route alone and let the click travel on to the outer box.
    EXPECT_EQ(outer_clicks, 1);
    *disabled = false;
    t.simulate_click(*w, { 60, 40 });
    EXPECT_EQ(router.read(t.app()).current_route, AuthRoute::SignUp);
}

} // namespace element_listeners_test
} // namespace vh::primitives
