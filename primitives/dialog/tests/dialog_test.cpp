/*
 * Drives a dialog from opening to the end of its exit in a simulated window and checks focus,
 * clicks, keys, flags, ownership and panel size. Most tests share a fixture whose `build()` draws
 * the window's content from plain member flags, so a changed flag counts from the next drawn
 * frame. A request goes through the handle to the anchor, whose content builder makes the content
 * for a `DialogView`; the tests then read that view back through the handle. Time passes when a
 * test moves the clock, which lets a dialog be examined halfway through its exit. The later tests
 * bring their own app and content types for cases the shared panel can't show.
 */
#include "primitives/actions/tab_focus.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/single_line_input.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace dialog_test {

using namespace std::chrono_literals;

// Two tab stops are the least that can tell moving on from wrapping round. `first` is also what
// the dialog focuses on opening, so the Tab test knows where it starts.
struct Panel {
    ui::FocusHandle first = ui::FocusHandle::create().tab_stop(true);
    ui::FocusHandle second = ui::FocusHandle::create().tab_stop(true);
    bool typed = false; // stands for values the user typed into the content
    ui::FocusHandle focus_handle() const { return first; }
    // `DialogView` looks for this method at compile time, on a const view with a `ui::App&`. If
    // the signature no longer fitted, everything would still compile, the check would drop out and
    // a click beside the panel would dismiss despite typed input.
    bool has_typed_input(ui::App&) const { return typed; }
    ui::AnyElement render(ui::Window&, ui::Context<Panel>&)
    {
        return ui::div()
            .flex_col()
            .w(ui::px(200))
            .h(ui::px(100))
            .child(ui::div().id("first").track_focus(first).h(ui::px(20)))
            .child(ui::div().id("second").track_focus(second).h(ui::px(20)));
    }
};

// Hears the key-down events that no element stopped.
class KeyProbe final : public ui::Element {
public:
    // The vector is borrowed, not owned, and the key listener copies this pointer. The fixture's
    // `outer_keys` serves here because it lives as long as the window's frames do.
    explicit KeyProbe(std::vector<std::string>* keys) : m_keys(keys) {}
    ui::LayoutId request_layout(ui::Window& window, ui::App&) override { return window.request_layout(ui::Style {}, {}); }
    void prepaint(ui::Bounds, ui::Window&, ui::App&) override {}
    void paint(ui::Bounds, ui::Window& window, ui::App&) override
    {
        window.on_key_event<ui::KeyDownEvent>([keys = m_keys](const ui::KeyDownEvent& e, ui::DispatchPhase phase,
                                                              ui::Window&, ui::App&) {
            // Recording in another phase would note a key before the dialog had its chance to stop
            // it, and could note one key twice. Bubbling up to here is what shows that the dialog
            // let it pass.
            if (phase == ui::DispatchPhase::Bubble)
                keys->push_back(e.keystroke.key);
        });
    }

private:
    std::vector<std::string>* m_keys;
};

struct DialogFixture : ::testing::Test {
    ui::test::TestApp t;
    DialogHandle<Panel> handle;
    DialogHandle<Panel> follower; // a second dialog of the same owner
    ui::FocusHandle owner_button = ui::FocusHandle::create().tab_stop(true);
    // Takes both anchors, the follower's included, out of the next frame; the handles and what
    // they hold are not touched.
    bool render_anchor = true;
    bool builder_returns_nothing = false;
    bool anchor_escape = true;
    bool anchor_outside = true;
    // Counts calls of the content builder, including those that return nothing.
    int built = 0;
    int handler_calls = 0;
    std::vector<std::string> outer_keys;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        install_tab_focus(t.app());
        // The Tab test sends real keystrokes, so it needs the key bindings as well as the
        // installed actions.
        t->bind_keys(tab_focus_key_bindings(std::nullopt));
        // Set before any dialog opens, because a view keeps the handler it was built with.
        handle.set_handler([this](ui::App&) { ++handler_calls; });
    }
    // Kept out of `SetUp()` so that a test can change the flags before the first frame is drawn.
    void open_window()
    {
        auto h = t.open_scene([this](ui::Window&) { return build(); }, { 600, 400 });
        w = h.window(t.app());
    }
    ui::AnyElement build()
    {
        auto root = ui::div()
                        .size_full()
                        .child(KeyProbe(&outer_keys))
                        .child(ui::div().id("owner-button").track_focus(owner_button).w(ui::px(80)).h(ui::px(20)));
        // Evaluated for each frame: clearing the flag and refreshing leaves a window with the
        // probe and the button but no place for a dialog.
        if (!render_anchor)
            return root;
        // Comes before the main dialog's anchor, so the follower is drawn under the main dialog
        // when both are shown. The test of clicks during an exit depends on this order.
        auto with_follower = std::move(root).child(DialogAnchor<Panel>("follower").handle(follower).content(
            [](ui::Window&, ui::App& app) -> std::optional<ui::Entity<Panel>> { return app.new_entity<Panel>([] { return Panel {}; }); }));
        return std::move(with_follower).child(DialogAnchor<Panel>("dialog")
                                         .handle(handle)
                                         .dismiss_on_escape(anchor_escape)
                                         .dismiss_on_outside_click(anchor_outside)
                                         .content([this](ui::Window&, ui::App& app) -> std::optional<ui::Entity<Panel>> {
                                             // Incremented ahead of the early return, so a builder
                                             // that declines still leaves a trace: `built` is 1
                                             // while no dialog is open.
                                             ++built;
                                             if (builder_returns_nothing)
                                                 return std::nullopt;
                                             // A new entity for each opening, so `typed` starts
                                             // false and the focus handles are new ones.
                                             return app.new_entity<Panel>([] { return Panel {}; });
                                         }));
    }
    // With `fresh` true an open dialog is replaced by a newly built one; with false it is kept,
    // and brought back if it is already leaving.
    void open(bool fresh = true)
    {
        handle.set_open(fresh, *w, t.app());
        settle();
    }
    // Lets effects run and draws the frames the window asks for.
    void settle()
    {
        // One round is not enough: drawing queues deferred work, such as focusing the content, and
        // that work can ask for another frame. The clock does not move here, so a dialog that is
        // leaving stays until `advance()`.
        for (int i = 0; i < 4; ++i) {
            t.run_until_parked();
            t.draw_dirty();
        }
    }
    void advance(ui::Duration d)
    {
        // The clock goes first, so that timers which have now run out are handled and drawn by the
        // rounds after it.
        t.advance_clock(d);
        settle();
    }
    // Stays true during the exit, since the handle keeps its view until the end is reported. Use
    // `closing()` to tell a leaving dialog from one that stays.
    bool is_open() { return handle.view().has_value(); }
    // Also false when there is no dialog, so a false result alone doesn't prove that one is still
    // open.
    bool closing() { return handle.view() && handle.view()->read(t.app()).closing; }
    // Needs an open dialog, as the optional is dereferenced unchecked. The reference is good while
    // that content entity lives, so fetch it again after a new opening.
    const Panel& panel() { return handle.view()->read(t.app()).content.read(t.app()); }
    // Past the exit transition and the close wait.
    void finish_exit()
    {
        // The close wait is started from the view's `render()`, not by `close()`. A frame must
        // therefore be drawn before the clock moves, or the 400 ms would pass before there was a
        // wait to end.
        settle();
        advance(400ms);
    }
};

TEST_F(DialogFixture, OpensOnlyAfterTheAnchorWasLaidOutAndFocusesTheContentTwoFramesLater)
{
    render_anchor = false;
    open_window();
    handle.set_open(true, *w, t.app());
    settle();
    EXPECT_FALSE(is_open());
    // The builder wasn't even asked: a request made before the anchor has been laid out ends
    // there.
    EXPECT_EQ(built, 0);

    render_anchor = true;
    w->refresh();
    settle();
    // Puts the focus outside the dialog first, so that finding it on `first` later proves that
    // opening moved it.
    owner_button.focus(*w);
    open();
    ASSERT_TRUE(is_open());
    // One build, from `open()`. Had the early request been stored and served once the anchor
    // appeared, `open()` with `fresh` true would have replaced that dialog and the count would be
    // 2.
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(t.bounds_of(*w, "dialog-panel").has_value());
    EXPECT_TRUE(panel().first.is_focused(*w));
    EXPECT_FALSE(closing());
}

// The dialog is its handle's: not drawn for a while (its owner set aside), it comes back as it was; another owner's
// handle laid out in the same place starts with no dialog and opens its own, leaving the first one's alone.
TEST_F(DialogFixture, ADialogStaysWithTheHandleThatOpenedIt)
{
    open_window();
    open();
    ASSERT_TRUE(is_open());
    // A strong copy, so the view's id can be compared later whatever happens to the handles.
    auto first_view = *handle.view();
    render_anchor = false;
    w->refresh();
    settle();
    EXPECT_FALSE(t.bounds_of(*w, "dialog-panel").has_value());

    DialogHandle<Panel> first = std::move(handle); // the first owner set aside, as a parked view is
    // The moved-from handle needs a definite state before the anchor is drawn with it again.
    handle = DialogHandle<Panel>(); // the next owner in the same place
    render_anchor = true;
    w->refresh();
    settle();
    EXPECT_FALSE(is_open()) << "the new owner's anchor took over the dialog of the handle before it";
    EXPECT_FALSE(t.bounds_of(*w, "dialog-panel").has_value());
    open();
    ASSERT_TRUE(is_open());
    EXPECT_NE(handle.view()->id(), first_view.id());
    ASSERT_TRUE(first.view().has_value());
    EXPECT_EQ(first.view()->id(), first_view.id());

    // Copies of a handle share one opening, so assigning `first` brings its dialog along without
    // building anything.
    handle = first; // the first owner drawn again
    w->refresh();
    settle();
    ASSERT_TRUE(is_open());
    EXPECT_EQ(handle.view()->id(), first_view.id());
    EXPECT_TRUE(t.bounds_of(*w, "dialog-panel").has_value());
    // Lets the view go at once, with no exit to wait for, which is why no `settle()` stands before
    // the check.
    handle.release_view();
    EXPECT_FALSE(is_open());
}

TEST_F(DialogFixture, ContentBuilderReturningNothingChangesNothing)
{
    open_window();
    owner_button.focus(*w);
    builder_returns_nothing = true;
    open();
    // Asked once and not again, although `settle()` may have drawn several frames since the
    // refusal.
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(is_open());
    EXPECT_TRUE(owner_button.is_focused(*w));
}

TEST_F(DialogFixture, CloseWaitsForTheExitThenReturnsFocusAndCallsTheHandlerOnce)
{
    open_window();
    owner_button.focus(*w);
    open();
    handle.close(t.app());
    // The second call finds the view already closing and returns before the handler, so the count
    // below stays at 1.
    handle.close(t.app());
    settle();
    EXPECT_EQ(handler_calls, 1);
    EXPECT_TRUE(closing());
    // Together with the 20 ms further down this brackets the exit: still there after 170 ms, gone
    // after 190 ms. A change to the exit's length has to move both numbers.
    advance(170ms);
    EXPECT_TRUE(is_open()) << "the exit transition still plays";
    advance(20ms);
    EXPECT_FALSE(is_open());
    EXPECT_TRUE(owner_button.is_focused(*w));
    EXPECT_FALSE(t.bounds_of(*w, "dialog-panel").has_value());
    // With no dialog left there is nothing to close, and the handler must not run a second time.
    handle.close(t.app());
    settle();
    EXPECT_EQ(handler_calls, 1);
}

// A dialog opened while the first one is still leaving took the focus from it; when it closes, the focus goes to
// where the first would have sent it, not to the first's elements, which are gone by then.
TEST_F(DialogFixture, ADialogOpenedDuringAnExitReturnsFocusToTheFirstOnesTarget)
{
    open_window();
    owner_button.focus(*w);
    open();
    handle.close(t.app());
    settle();
    ASSERT_TRUE(closing());
    follower.set_open(true, *w, t.app());
    settle();
    ASSERT_TRUE(follower.view().has_value());
    // The time passes for both dialogs, but the follower isn't closing and so has no wait to run
    // out; the first one alone ends here.
    finish_exit();
    EXPECT_FALSE(is_open());
    EXPECT_FALSE(owner_button.is_focused(*w)) << "the follower keeps the focus while it is open";
    follower.close(t.app());
    finish_exit();
    EXPECT_FALSE(follower.view().has_value());
    EXPECT_TRUE(owner_button.is_focused(*w));
}

// A dialog that is leaving takes no clicks: a press on the dialog opened during its exit (drawn under it here, at the
// same place) reaches that dialog, and a press beside both does not dismiss the new one twice over.
TEST_F(DialogFixture, ADialogLeavingTakesNoClicksFromTheOneOpenedDuringItsExit)
{
    open_window();
    open();
    handle.close(t.app());
    settle();
    ASSERT_TRUE(closing());
    follower.set_open(true, *w, t.app());
    settle();
    ASSERT_TRUE(follower.view().has_value());
    // Both panels contain an element with this id, and being the same size and centred they lie in
    // the same place. The id therefore says where to press, not which dialog gets the press.
    auto second = t.bounds_of(*w, "second");
    ASSERT_TRUE(second.has_value());
    t.simulate_click(*w, second->center());
    settle();
    // Guards the test itself: had the exit been over by now, the follower would have received the
    // click with nothing lying above it.
    ASSERT_TRUE(closing()) << "the click came within the exit transition";
    const Panel& follower_panel = follower.view()->read(t.app()).content.read(t.app());
    EXPECT_TRUE(follower_panel.second.is_focused(*w)) << "the press reached the follower's element";
    t.simulate_click(*w, { 5, 390 });
    settle();
    EXPECT_TRUE(follower.view()->read(t.app()).closing) << "a press beside the panels dismisses the follower";
}

TEST_F(DialogFixture, CloseRunsTheHandlerTheViewWasBuiltWith)
{
    open_window();
    open();
    int new_calls = 0;
    // The open view keeps the hook it was given when built, so this handler first counts for the
    // next opening.
    handle.set_handler([&](ui::App&) { ++new_calls; });
    handle.close(t.app());
    settle();
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(new_calls, 0);
    finish_exit();
    open();
    handle.close(t.app());
    settle();
    EXPECT_EQ(new_calls, 1);
}

TEST_F(DialogFixture, ReopenDuringTheExitCancelsTheCloseWithoutRebuilding)
{
    open_window();
    open();
    auto first = *handle.view();
    handle.close(t.app());
    // Well inside the exit, which takes between 170 and 190 ms, so the view is still there to be
    // brought back.
    advance(50ms);
    open(false);
    EXPECT_FALSE(closing());
    // Moves past the moment when the cancelled wait would have ended; a dialog still open
    // afterwards shows that reopening really called the exit off.
    finish_exit();
    ASSERT_TRUE(is_open());
    EXPECT_EQ(handle.view()->id(), first.id());
    EXPECT_EQ(built, 1);
    open(false);
    EXPECT_EQ(built, 1) << "an open dialog is only refreshed";
}

TEST_F(DialogFixture, FocusStaysWhereTheUserPutItOutsideTheDialog)
{
    open_window();
    owner_button.focus(*w);
    open();
    // Takes the focus out of the dialog before it closes. Focus is handed back to the button when
    // the dialog still has it; here it doesn't, so nothing may be focused at the end.
    w->blur();
    handle.close(t.app());
    finish_exit();
    EXPECT_FALSE(is_open());
    EXPECT_FALSE(w->focused().has_value());
}

TEST_F(DialogFixture, WindowClosedDuringTheExitEndsQuietly)
{
    open_window();
    open();
    auto view = *handle.view();
    handle.close(t.app());
    settle();
    t.simulate_close_request(*w);
    // The pointer is of no use once the window has closed. The steps below move the clock and run
    // tasks directly instead of drawing, so the pending wait ends without a window.
    w = nullptr;
    t.advance_clock(400ms);
    t.run_until_parked();
    EXPECT_TRUE(handle.view().has_value()) << "the cell keeps the view until the handle goes";
}

// A replaced view kept alive by another holder reports late; that report must neither close its successor nor
// move the focus.
TEST_F(DialogFixture, LateReportOfAReplacedViewLeavesTheNewDialogAlone)
{
    open_window();
    owner_button.focus(*w);
    open();
    // This copy is the other holder: without it the replaced view could be gone before it had
    // anything to report.
    auto old_view = *handle.view();
    open(true);
    ASSERT_TRUE(is_open());
    auto fresh_view = *handle.view();
    EXPECT_NE(fresh_view.id(), old_view.id());
    EXPECT_TRUE(panel().first.is_focused(*w));

    // The old view finishes an exit of its own later.
    old_view.update(t.app(), [](DialogView<Panel>& v, ui::Context<DialogView<Panel>>& cx) { v.dismiss(cx); });
    // Emitted by hand because the wait that ends in this event is started while drawing, and the
    // replaced view is no longer the one being drawn.
    old_view.update(t.app(), [](DialogView<Panel>&, ui::Context<DialogView<Panel>>& cx) { cx.emit(DismissEvent {}); });
    settle();
    ASSERT_TRUE(is_open());
    EXPECT_EQ(handle.view()->id(), fresh_view.id());
    EXPECT_TRUE(panel().first.is_focused(*w));

    // The new one still closes normally and returns the focus saved when it opened (the old dialog's field).
    handle.close(t.app());
    finish_exit();
    EXPECT_FALSE(is_open());
}

// One row of the Escape table: the anchor's flag, the key and whether it is a held repeat, then
// the expected outcome. `passes_on` says whether the key must reach the probe outside the dialog.
struct EscapeCase {
    const char* name;
    bool anchor_flag;
    bool held;
    const char* keys;
    bool closes;
    bool passes_on;
};

TEST_F(DialogFixture, EscapeTable)
{
    const EscapeCase cases[] = {
        { "escape", true, false, "escape", true, false },
        { "shift-escape", true, false, "shift-escape", true, false },
        { "held repeat", true, true, "escape", false, true },
        { "flag off", false, false, "escape", false, true },
        { "other key", true, false, "a", false, true },
    };
    // All rows share one window, so each has to leave it without a dialog; the assertion at the
    // end of the loop stops the test otherwise.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        anchor_escape = c.anchor_flag;
        if (!w)
            open_window();
        // The view copies the Escape flag when it is built, so the anchor must be drawn with this
        // row's flag before `open()`.
        w->refresh();
        settle();
        open();
        // Cleared after opening, so that only what this row's key causes is counted.
        outer_keys.clear();
        handler_calls = 0;
        if (c.held) {
            auto ks = ui::Keystroke::parse(c.keys).value();
            // Sent as a raw event because the second field marks a repeat from a held key. Such a
            // repeat must not close the dialog: a key still down from an earlier action would
            // dismiss it at once.
            t.dispatch(*w, ui::KeyDownEvent { ks, true });
        } else {
            t.simulate_keystrokes(*w, c.keys);
        }
        settle();
        EXPECT_EQ(closing(), c.closes);
        EXPECT_EQ(handler_calls, c.closes ? 1 : 0);
        // A key is either used or passed on. For "a" the dialog stays and the probe has one entry;
        // for "escape" with the flag on the dialog closes and the probe has none.
        EXPECT_EQ(!outer_keys.empty(), c.passes_on);
        // Closes the dialog in the rows that left it open; where it is already leaving this
        // changes nothing.
        handle.close(t.app());
        finish_exit();
        ASSERT_FALSE(is_open());
    }
}

TEST_F(DialogFixture, ClicksBesideAndInsideThePanel)
{
    open_window();
    open();
    auto panel_bounds = *t.bounds_of(*w, "dialog-panel");
    t.simulate_click(*w, panel_bounds.center());
    settle();
    EXPECT_FALSE(closing()) << "a click in the panel never closes";

    t.simulate_mouse_down(*w, { 5, 390 }, ui::MouseButton::Right);
    t.simulate_mouse_up(*w, { 5, 390 }, ui::MouseButton::Right);
    settle();
    EXPECT_FALSE(closing()) << "only the left button dismisses";

    // The content is 200 by 100 in a 600 by 400 window, so centred it covers about x 200 to 400
    // and y 150 to 250. The point (5, 390) is far outside that, and clear of the owner's button at
    // the top.
    t.simulate_click(*w, { 5, 390 });
    settle();
    EXPECT_TRUE(closing());
}

// What the user typed is never lost to a click beside the panel; Escape still closes.
TEST_F(DialogFixture, AClickBesideKeepsADialogWithTypedInput)
{
    open_window();
    open();
    // The view asks the content at the moment of the click, so setting the flag is enough and no
    // frame has to be drawn first.
    handle.view()->read(t.app()).content.update(t.app(), [](Panel& p, ui::Context<Panel>&) { p.typed = true; });
    t.simulate_click(*w, { 5, 390 });
    settle();
    EXPECT_FALSE(closing());
    t.simulate_keystrokes(*w, "escape");
    settle();
    EXPECT_TRUE(closing());
}

TEST_F(DialogFixture, SetDismissableSwitchesEscapeAndOutsideClickButNotClose)
{
    open_window();
    open();
    handle.set_dismissable(false, false, t.app());
    // The Escape and outside-click callbacks are attached while drawing, according to the flags.
    // Without a frame here the keys below would still meet the old callbacks.
    settle();
    t.simulate_keystrokes(*w, "escape");
    t.simulate_click(*w, { 5, 390 });
    settle();
    EXPECT_FALSE(closing());
    handle.set_dismissable(true, true, t.app());
    settle();
    t.simulate_keystrokes(*w, "escape");
    settle();
    EXPECT_TRUE(closing());
    finish_exit();

    // The next layout writes the anchor's own flags again, so the next opening dismisses as before.
    handle.set_dismissable(false, false, t.app());
    w->refresh();
    settle();
    open();
    EXPECT_TRUE(handle.view()->read(t.app()).dismiss_on_escape);
    EXPECT_TRUE(handle.view()->read(t.app()).dismiss_on_outside_click);
}

TEST_F(DialogFixture, SetDismissableBeforeTheFirstLayoutIsKeptNowhere)
{
    anchor_escape = true;
    render_anchor = false;
    open_window();
    // No anchor has been laid out for this handle yet, so there is neither a view nor a
    // registration to take the flags. The anchor's own values must win later.
    handle.set_dismissable(false, false, t.app());
    render_anchor = true;
    w->refresh();
    settle();
    open();
    EXPECT_TRUE(handle.view()->read(t.app()).dismiss_on_escape);
}

TEST_F(DialogFixture, TabStaysInsideAndNeverLandsOnTheDialogRoot)
{
    open_window();
    owner_button.focus(*w);
    open();
    auto view = *handle.view();
    const auto& p = panel();
    std::vector<bool> on_first;
    // Starting on `first`, the focus goes to `second`, wraps to `first`, wraps back to `second`
    // and returns to `first`. That is the false, true, false, true expected below, with a wrap in
    // each direction.
    for (const char* key : { "tab", "tab", "shift-tab", "shift-tab" }) {
        t.simulate_keystrokes(*w, key);
        settle();
        // The root's own focus handle is created with its tab stop off, so Tab must pass over it.
        EXPECT_FALSE(view.read(t.app()).focus_handle.is_focused(*w));
        EXPECT_FALSE(owner_button.is_focused(*w));
        on_first.push_back(p.first.is_focused(*w));
    }
    EXPECT_EQ(on_first, (std::vector<bool> { false, true, false, true }));
}

TEST_F(DialogFixture, OverlayCoversTheResizedViewport)
{
    open_window();
    open();
    t.simulate_resize(*w, { 900, 700 });
    settle();
    // This point lies outside the former 600 by 400 area, so a backdrop still sized as at the
    // opening would miss the click.
    t.simulate_click(*w, { 890, 690 });
    settle();
    EXPECT_TRUE(closing()) << "the backdrop reaches the new corner";
}

struct FieldPanel {
    ui::Entity<SingleLineInput> input;
    // A copy of the input's own handle, so focusing the content puts the caret straight into the
    // field.
    ui::FocusHandle focus_handle_value;
    ui::FocusHandle focus_handle() const { return focus_handle_value; }
    ui::AnyElement render(ui::Window&, ui::Context<FieldPanel>&)
    {
        return ui::div().w(ui::px(200)).h(ui::px(24)).child(ui::view_element(ui::AnyView(input)));
    }
};

// The dialog hears Escape without swallowing the keys that type text into its fields.
// A field that takes the focus when first shown keeps it: the dialog's own focusing comes two frames later.
struct AutofocusPanel {
    // The content's own handle lies around the field and is what the dialog asks for, so the two
    // candidates for the focus can be told apart.
    ui::FocusHandle own = ui::FocusHandle::create();
    ui::FocusHandle field = ui::FocusHandle::create().tab_stop(true);
    bool focused_once = false;
    ui::FocusHandle focus_handle() const { return own; }
    ui::AnyElement render(ui::Window& window, ui::Context<AutofocusPanel>&)
    {
        if (!focused_once) {
            focused_once = true;
            // Deferred until after the drawing that first places the field, and asked for once, so
            // later frames don't pull the focus back.
            window.defer([f = field](ui::Window& w, ui::App&) { f.focus(w); });
        }
        return ui::div().track_focus(own).w(ui::px(200)).h(ui::px(100)).child(
            ui::div().id("field").track_focus(field).h(ui::px(20)));
    }
};

TEST(DialogFocus, AFieldThatFocusedItselfKeepsTheFocusAndAnEmptyContentTakesIt)
{
    for (bool autofocus : { true, false }) {
        SCOPED_TRACE(autofocus);
        ui::test::TestApp t;
        install_tab_focus(t.app());
        DialogHandle<AutofocusPanel> handle;
        std::optional<ui::Entity<AutofocusPanel>> content;
        auto h = t.open_scene(
            [&](ui::Window&) {
                return ui::div().size_full().child(DialogAnchor<AutofocusPanel>("dialog").handle(handle).content(
                    [&](ui::Window&, ui::App& app) -> std::optional<ui::Entity<AutofocusPanel>> {
                        content = app.new_entity<AutofocusPanel>([&] {
                            AutofocusPanel panel;
                            // Starting with the flag set makes `render()` skip its own focusing.
                            // With `autofocus` false the field thus stays passive and the focus
                            // must end on `own`.
                            panel.focused_once = !autofocus;
                            return panel;
                        });
                        return content;
                    }));
            },
            { 400, 300 });
        ui::Window* w = h.window(t.app());
        handle.set_open(true, *w, t.app());
        for (int i = 0; i < 6; ++i) {
            t.run_until_parked();
            t.draw_dirty();
        }
        ASSERT_TRUE(content.has_value());
        EXPECT_EQ(content->read(t.app()).field.is_focused(*w), autofocus);
        EXPECT_EQ(content->read(t.app()).own.is_focused(*w), !autofocus);
    }
}

TEST(DialogFields, TypedTextReachesAFieldInsideAndEscapeStillCloses)
{
    ui::test::TestApp t;
    install_tab_focus(t.app());
    single_line_input_bindings(t.app());
    DialogHandle<FieldPanel> handle;
    std::optional<ui::Entity<SingleLineInput>> input;
    auto h = t.open_scene(
        [&](ui::Window&) {
            return ui::div().size_full().child(DialogAnchor<FieldPanel>("dialog").handle(handle).content(
                [&](ui::Window&, ui::App& app) -> std::optional<ui::Entity<FieldPanel>> {
                    input = app.new_entity<SingleLineInput>([](ui::Context<SingleLineInput>& cx) { return SingleLineInput(cx.app()); });
                    // Read before the content is built, while `app` is free for reading the input;
                    // the content then just stores the copy.
                    ui::FocusHandle fh = input->read(app).focus_handle;
                    return app.new_entity<FieldPanel>([&] { return FieldPanel { *input, fh }; });
                }));
        },
        { 400, 300 });
    ui::Window* w = h.window(t.app());
    handle.set_open(true, *w, t.app());
    for (int i = 0; i < 4; ++i) {
        t.run_until_parked();
        t.draw_dirty();
    }
    ASSERT_TRUE(input.has_value());
    ASSERT_TRUE(input->read(t.app()).focus_handle.is_focused(*w));
    t.simulate_input(*w, "web-1");
    EXPECT_EQ(input->read(t.app()).text.str(), "web-1");
    t.simulate_keystrokes(*w, "escape");
    // No `settle()` is needed: dismissing sets `closing` at once, and only the exit takes time.
    EXPECT_TRUE(handle.view()->read(t.app()).closing);
}

// Content that keeps its own copy of the handle (to close itself), as every app dialog does.
struct SelfClosingPanel {
    // Closes a possible ring: the handle leads to the view, the view holds the content, and the
    // content holds this copy. The release test passes only if the copy doesn't keep the opening
    // alive.
    DialogHandle<SelfClosingPanel> dialog;
    ui::FocusHandle focus = ui::FocusHandle::create().tab_stop(true);
    ui::FocusHandle focus_handle() const { return focus; }
    bool has_typed_input(ui::App&) const { return true; }
    ui::AnyElement render(ui::Window&, ui::Context<SelfClosingPanel>&)
    {
        return ui::div().id("self-closing").track_focus(focus).w(ui::px(100)).h(ui::px(40));
    }
};

// An owner dropped with its dialog open (a parked section of a forgotten account) takes the dialog and what was
// typed into it along; the content's own copy of the handle must not keep them alive until exit.
TEST(DialogOwnership, DroppingTheOwnerReleasesItsOpenDialogAndContent)
{
    ui::test::TestApp t;
    install_tab_focus(t.app());
    // On the heap so that the test can end the owner's life in mid-test. The scene callback
    // captures it by reference and tests it before each use.
    auto owner = std::make_unique<DialogHandle<SelfClosingPanel>>();
    auto scene = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            if (!owner)
                return ui::div().size_full();
            return ui::div().size_full().child(DialogAnchor<SelfClosingPanel>("anchor").handle(*owner).content(
                [h = *owner](ui::Window&, ui::App& app) -> std::optional<ui::Entity<SelfClosingPanel>> {
                    return app.new_entity<SelfClosingPanel>([&] { return SelfClosingPanel { h }; });
                }));
        },
        { 400, 300 });
    ui::Window* w = scene.window(t.app());
    auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            t.run_until_parked();
            t.draw_dirty();
        }
    };
    settle();
    owner->set_open(true, *w, t.app());
    settle();
    ASSERT_TRUE(owner->view().has_value());
    // Weak references, since a strong one held by the test would itself keep the view or the
    // content alive and spoil the check.
    ui::WeakEntity<DialogView<SelfClosingPanel>> view = owner->view()->downgrade();
    ui::WeakEntity<SelfClosingPanel> content = owner->view()->read(t.app()).content.downgrade();

    owner.reset();
    // The scene now draws a plain element with no anchor, replacing the frame that was built with
    // the dropped handle.
    w->refresh();
    settle();
    EXPECT_FALSE(view.upgrade().has_value()) << "the dropped owner's dialog view is still alive";
    EXPECT_FALSE(content.upgrade().has_value()) << "the dropped owner's dialog content is still alive";
}


namespace dialog_room_test {

// A content that may shrink: a column whose body gives up height; its footer keeps its own.
struct ShrinkingPanel {
    ui::FocusHandle focus = ui::FocusHandle::create().tab_stop(true);
    ui::FocusHandle focus_handle() const { return focus; }
    ui::AnyElement render(ui::Window&, ui::Context<ShrinkingPanel>&)
    {
        // Both the column and its body need a minimum height of 0, or the 600 px child would hold
        // them open. In a panel 318 px high the 40 px footer keeps its size and the body gets at
        // most 278 px, clipping the rest.
        return ui::div()
            .flex_col()
            .min_h(ui::px(0))
            .track_focus(focus)
            .child(ui::div().id("room-body").flex_1().min_h(ui::px(0)).overflow_hidden().child(ui::div().h(ui::px(600))))
            .child(ui::div().id("room-footer").flex_shrink_0().h(ui::px(40)));
    }
};

} // namespace dialog_room_test

// A panel's own width and height give way to the room the dialog layer leaves (16 px each side), whatever its style
// hook asks; a content that may shrink fits in it with its footer whole. Where the window has room they stay.
TEST(DialogRoom, AFixedPanelSizeGivesWayToTheWindow)
{
    struct Case {
        ui::Size window;
        ui::Size panel;
    };
    // A 550 by 350 window leaves 550 - 32 = 518 by 350 - 32 = 318, less than the 640 by 500 asked
    // for, so the room decides. A 1000 by 800 window leaves 968 by 768, so the style hook's size
    // stands.
    for (const Case& c : { Case { { 550, 350 }, { 518, 318 } }, Case { { 1000, 800 }, { 640, 500 } } }) {
        SCOPED_TRACE(std::to_string(int(c.window.width)) + "x" + std::to_string(int(c.window.height)));
        ui::test::TestApp t;
        install_tab_focus(t.app());
        DialogHandle<dialog_room_test::ShrinkingPanel> handle;
        auto h = t.open_scene([&](ui::Window&) {
            return ui::AnyElement(ui::div().size_full().child(
                DialogAnchor<dialog_room_test::ShrinkingPanel>("room-dialog")
                    .handle(handle)
                    .panel_style([](ui::StyleRefinement s, ui::App&) {
                        s.width = ui::px(640);
                        s.height = ui::px(500);
                        return s;
                    })
                    .content([](ui::Window&, ui::App& app) -> std::optional<ui::Entity<dialog_room_test::ShrinkingPanel>> {
                        return app.new_entity<dialog_room_test::ShrinkingPanel>([] { return dialog_room_test::ShrinkingPanel {}; });
                    })));
        }, c.window);
        ui::Window* w = h.window(t.app());
        handle.set_open(true, *w, t.app());
        // Ten rounds of 60 ms move the clock 600 ms in all, so the bounds are measured on a
        // settled dialog and not just after its opening.
        for (int i = 0; i < 10; ++i) {
            t.run_until_parked();
            t.advance_clock(60ms);
            t.draw(*w);
        }
        auto panel = t.bounds_of(*w, "dialog-panel");
        auto footer = t.bounds_of(*w, "room-footer");
        ASSERT_TRUE(panel && footer);
        EXPECT_NEAR(panel->size.width, c.panel.width, 0.5f);
        EXPECT_NEAR(panel->size.height, c.panel.height, 0.5f);
        // The panel stays centred in both cases: (550 - 518) / 2 = 16 px from the left in the
        // small window, (1000 - 640) / 2 = 180 px in the large one.
        EXPECT_NEAR(panel->left(), (c.window.width - c.panel.width) / 2, 0.5f);
        EXPECT_NEAR(panel->top(), (c.window.height - c.panel.height) / 2, 0.5f);
        EXPECT_LE(footer->bottom(), panel->bottom() + 0.5f) << "the footer lies inside the panel";
        EXPECT_NEAR(footer->size.height, 40, 0.5f);
    }
}

} // namespace dialog_test
} // namespace vh::primitives
