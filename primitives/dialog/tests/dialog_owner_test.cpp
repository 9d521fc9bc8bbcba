#include "primitives/actions/tab_focus.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/overlay/front_owner.h"
#include "primitives/text/single_line_input.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <functional>

namespace vh::primitives {
namespace dialog_owner_test {

using namespace std::chrono_literals;

// A dialog with one text field inside its own focus, as the app's forms are: the dialog focuses the panel, the user
// puts the caret in the field.
struct FieldPanel {
    ui::Entity<SingleLineInput> input;
    DialogHandle<FieldPanel> dialog; // the content's copy, as the app's contents keep theirs for their own work
    ui::FocusHandle focus = ui::FocusHandle::create();
    ui::FocusHandle focus_handle() const { return focus; }
    ui::AnyElement render(ui::Window&, ui::Context<FieldPanel>&)
    {
        return ui::div().track_focus(focus).w(ui::px(200)).h(ui::px(24)).child(ui::view_element(ui::AnyView(input)));
    }
};

// One view made once per window whose handle opens dialogs for whichever owner is in front.
struct OwnerFixture : ::testing::Test {
    ui::test::TestApp t;
    DialogHandle<FieldPanel> handle;
    DialogOwnership ownership = DialogOwnership::SetAside;
    bool outside_click = true;
    bool anchor_drawn = true; // false: its owner's screen is not drawn now
    ui::FocusHandle screen_focus = ui::FocusHandle::create(); // what the owner's screen focuses when it comes in
    int behind_clicks = 0; // clicks that reached the element under the dialog
    std::string front = "a";
    std::vector<std::string> cancelled; // the owner in front when each cancel ran
    ui::Window* w = nullptr;

    void SetUp() override
    {
        install_tab_focus(t.app());
        single_line_input_bindings(t.app());
        set_front_owner_source([this](ui::App&) { return front; }, t.app());
        auto scene = t.open_scene([this](ui::Window&) { return build(); }, { 600, 400 });
        w = scene.window(t.app());
        settle();
    }
    ui::AnyElement build()
    {
        auto root = ui::div().size_full().track_focus(screen_focus);
        if (!anchor_drawn)
            return root;
        return std::move(root).child(
            ui::div().id("behind").w(ui::px(100)).h(ui::px(30)).on_click([this](const ui::ClickEvent&, ui::Window&, ui::App&) {
                ++behind_clicks;
            })).child(
            DialogAnchor<FieldPanel>("dialog")
                .handle(handle)
                .ownership(ownership)
                .dismiss_on_outside_click(outside_click)
                .content([this](ui::Window&, ui::App& app) -> std::optional<ui::Entity<FieldPanel>> {
                    auto input = app.new_entity<SingleLineInput>([](ui::Context<SingleLineInput>& cx) { return SingleLineInput(cx.app()); });
                    return app.new_entity<FieldPanel>([&] { return FieldPanel { input, handle }; });
                }));
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            t.run_until_parked();
            t.draw_dirty();
        }
    }
    // Opens a dialog for the owner in front whose Cancel notes who was in front when it ran.
    ui::Entity<DialogView<FieldPanel>> open()
    {
        handle.set_handler([this](ui::App& app) { cancelled.push_back(front_owner(app)); });
        handle.set_open(true, *w, t.app());
        settle();
        EXPECT_TRUE(handle.view().has_value());
        return *handle.view();
    }
    void bring_to_front(std::string owner)
    {
        front = std::move(owner);
        front_owner_changed(t.app());
        settle();
    }
    bool drawn() { return t.bounds_of(*w, "dialog-panel").has_value(); }
    const SingleLineInput& field(const ui::Entity<DialogView<FieldPanel>>& view)
    {
        return view.read(t.app()).content.read(t.app()).input.read(t.app());
    }
};

// Set aside with its owner: not drawn, out of the handle's reach and of the keyboard's, its text kept; the next
// owner opens its own through the same handle; back in front, the first comes back as it was, focus included.
TEST_F(OwnerFixture, ADialogIsSetAsideWithItsOwnerAndComesBackAsItWas)
{
    auto a_view = open();
    field(a_view).focus_handle.focus(*w);
    settle();
    t.simulate_input(*w, "a-secret");
    ASSERT_EQ(field(a_view).text.str(), "a-secret");

    bring_to_front("b");
    EXPECT_FALSE(drawn()) << "a's dialog is drawn for b";
    EXPECT_FALSE(handle.view().has_value()) << "the handle reaches a's dialog while b is in front";
    EXPECT_FALSE(field(a_view).focus_handle.contains_focused(*w)) << "a's field kept the keyboard";
    t.simulate_input(*w, "typed-by-b");
    t.simulate_keystrokes(*w, "escape");
    EXPECT_EQ(field(a_view).text.str(), "a-secret") << "b's keys reached a's dialog";
    EXPECT_FALSE(a_view.read(t.app()).closing);
    handle.close(t.app()); // b's close, with nothing of b's open
    EXPECT_FALSE(a_view.read(t.app()).closing) << "closing for b closed a's dialog";
    EXPECT_TRUE(cancelled.empty());

    auto b_view = open();
    EXPECT_NE(b_view.id(), a_view.id());
    EXPECT_TRUE(drawn());
    EXPECT_TRUE(field(b_view).text.str().empty()) << "b's dialog opened with a's text";

    bring_to_front("a");
    ASSERT_TRUE(handle.view().has_value());
    EXPECT_EQ(handle.view()->id(), a_view.id());
    EXPECT_TRUE(drawn());
    EXPECT_EQ(field(a_view).text.str(), "a-secret");
    EXPECT_TRUE(field(a_view).focus_handle.is_focused(*w)) << "the caret did not come back to a's field";
    EXPECT_FALSE(b_view.read(t.app()).closing) << "b's dialog was not kept for b";

    bring_to_front(""); // the lock screen: nobody's
    EXPECT_FALSE(drawn());
    bring_to_front("b");
    ASSERT_TRUE(handle.view().has_value());
    EXPECT_EQ(handle.view()->id(), b_view.id());
    EXPECT_TRUE(cancelled.empty()) << "setting aside ran a handler";
}

// Drawn again only when the screen that holds it is drawn again (settings reopening, focusing themselves as they
// come in), by every road: its owner back before the screen is drawn, the screen closed and reopened with its owner
// in front all along, or the screen drawn for a moment as its owner came back and closed before it is reopened. Once
// drawn, the dialog gives the caret back to its field.
TEST_F(OwnerFixture, ADialogDrawnAgainWithItsScreenGetsItsCaretBack)
{
    auto hide_screen = [&] {
        anchor_drawn = false;
        w->refresh();
        settle();
    };
    auto show_screen = [&] {
        anchor_drawn = true;
        w->refresh();
        screen_focus.focus(*w);
        settle();
    };
    auto frames = [&] {
        for (int i = 0; i < focus_back_frames + 5; ++i) {
            w->refresh();
            settle();
        }
    };
    struct Route {
        const char* name;
        std::function<void()> away; // between the typing and the screen drawn again
    };
    const Route routes[] = {
        { "its owner back before its screen is drawn",
          [&] {
              bring_to_front("b");
              hide_screen();
              bring_to_front("a");
              frames();
          } },
        { "its screen closed and reopened", [&] { hide_screen(); } },
        { "its screen drawn for a moment at its owner's return",
          [&] {
              bring_to_front("b");
              hide_screen();
              anchor_drawn = true;
              bring_to_front("a");
              frames();
              hide_screen();
          } },
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        bring_to_front("a");
        auto a_view = open();
        field(a_view).focus_handle.focus(*w);
        settle();
        t.simulate_input(*w, "a-secret");
        route.away();
        show_screen();
        EXPECT_TRUE(drawn());
        EXPECT_TRUE(field(a_view).focus_handle.is_focused(*w)) << "the caret did not come back to a's field";
        t.simulate_input(*w, "-more");
        EXPECT_EQ(field(a_view).text.str(), "a-secret-more");
        handle.release_view();
        w->refresh();
        settle();
    }
}

// Back in front, a dialog is as modal as one never set aside: a click beside its panel reaches nothing under it,
// whether or not such a click dismisses it.
TEST_F(OwnerFixture, ADialogBackInFrontStillHoldsThePointer)
{
    for (bool dismissing : { false, true }) {
        SCOPED_TRACE(dismissing ? "a click beside dismisses" : "a click beside does nothing");
        outside_click = dismissing;
        w->refresh();
        settle();
        open();
        for (const char* when : { "never set aside", "back in front" }) {
            SCOPED_TRACE(when);
            behind_clicks = 0;
            t.simulate_click(*w, { 10, 10 });
            settle();
            EXPECT_EQ(behind_clicks, 0) << "the click reached the element behind the dialog";
            if (dismissing) {
                handle.release_view();
                open();
            }
            bring_to_front("b");
            bring_to_front("a");
            ASSERT_TRUE(drawn());
        }
        handle.release_view();
        w->refresh();
        settle();
        behind_clicks = 0;
        t.simulate_click(*w, { 10, 10 });
        settle();
        EXPECT_EQ(behind_clicks, 1) << "with no dialog, the element behind hears nothing";
    }
}

// Opened by the very update that brought another owner in front (before the cells heard of it), the new owner's
// dialog does not replace the leaving owner's: that one is set aside as it would have been.
TEST_F(OwnerFixture, AnOpeningInTheUpdateOfTheChangeLeavesTheLeavingOwnersDialogAside)
{
    auto a_view = open();
    t->update([&](ui::App& app) {
        front = "b";
        front_owner_changed(app);
        handle.set_open(true, *w, app);
    });
    settle();
    ASSERT_TRUE(handle.view().has_value());
    EXPECT_NE(handle.view()->id(), a_view.id());
    bring_to_front("a");
    ASSERT_TRUE(handle.view().has_value()) << "a's dialog was replaced by b's";
    EXPECT_EQ(handle.view()->id(), a_view.id());
    EXPECT_TRUE(cancelled.empty());
}

// A dialog whose anchor chose Cancel is closed as its Cancel would when its owner leaves the front, by any road
// (another owner, nobody); its handler runs once, it is gone at once and does not come back.
TEST_F(OwnerFixture, ACancelledDialogAnswersAsCancelAndIsGone)
{
    ownership = DialogOwnership::Cancel;
    w->refresh();
    settle();
    for (std::string next : { "b", "" }) {
        SCOPED_TRACE(next);
        front = "a";
        front_owner_changed(t.app());
        cancelled.clear();
        ui::WeakEntity<DialogView<FieldPanel>> a_view = open().downgrade();
        t.simulate_input(*w, "x");
        bring_to_front(next);
        EXPECT_EQ(cancelled, std::vector<std::string> { next }) << "the handler did not run once as a cancel";
        EXPECT_FALSE(handle.view().has_value());
        EXPECT_FALSE(drawn());
        EXPECT_FALSE(a_view.upgrade().has_value()) << "the cancelled view is still held";
        bring_to_front("a");
        EXPECT_FALSE(handle.view().has_value()) << "a cancelled dialog came back";
        EXPECT_EQ(cancelled.size(), 1u);
    }
}

// What a content does to its dialog when its work ends (the install finished while its owner was away) reaches its
// own opening, set aside or drawn, and never the dialog another owner has drawn through the same handle; one whose
// screen keeps a handle per owner (nothing drawn in its place) is reached all the same.
TEST_F(OwnerFixture, AContentsOwnCallsReachItsOwnOpeningWhereverItIs)
{
    for (bool other_drawn : { true, false }) {
        SCOPED_TRACE(other_drawn ? "b's dialog drawn through the same handle" : "nothing drawn for b");
        bring_to_front("a");
        cancelled.clear();
        auto a_view = open();
        const DialogHandle<FieldPanel> own = a_view.read(t.app()).content.read(t.app()).dialog;
        own.set_dismissable(false, false, t.app()); // its work starts
        EXPECT_FALSE(a_view.read(t.app()).dismiss_on_escape);

        bring_to_front("b");
        std::optional<ui::Entity<DialogView<FieldPanel>>> b_view;
        if (other_drawn) {
            b_view = open();
            handle.set_dismissable(false, false, t.app()); // the owner's call: b's drawn dialog
        }
        ASSERT_TRUE(own.view().has_value()) << "the content's handle lost its own dialog while it was set aside";
        EXPECT_EQ(own.view()->id(), a_view.id());
        own.set_dismissable(true, true, t.app()); // its work ends
        EXPECT_TRUE(a_view.read(t.app()).dismiss_on_escape);
        own.close(t.app());
        settle();
        EXPECT_EQ(cancelled, std::vector<std::string> { "b" }) << "a's handler did not run once";
        EXPECT_FALSE(own.view().has_value());
        if (b_view) {
            ASSERT_TRUE(handle.view().has_value());
            EXPECT_EQ(handle.view()->id(), b_view->id());
            EXPECT_FALSE(b_view->read(t.app()).closing) << "a's close reached b's dialog";
            EXPECT_FALSE(b_view->read(t.app()).dismiss_on_escape) << "a's flags reached b's dialog";
            EXPECT_TRUE(drawn());
        }

        bring_to_front("a");
        EXPECT_FALSE(handle.view().has_value()) << "a's dialog, closed by its content, came back";
        EXPECT_FALSE(drawn());
        EXPECT_EQ(cancelled.size(), 1u);
        handle.release_view();
    }
}

// Drawn, the content's close is the ordinary exit of its own dialog; the owner's close still reaches the one drawn.
TEST_F(OwnerFixture, AContentsCloseOfItsDrawnDialogIsTheOrdinaryExit)
{
    auto a_view = open();
    const DialogHandle<FieldPanel> own = a_view.read(t.app()).content.read(t.app()).dialog;
    own.close(t.app());
    EXPECT_TRUE(a_view.read(t.app()).closing);
    settle();
    t.advance_clock(1s); // its exit
    settle();
    EXPECT_FALSE(handle.view().has_value());
    EXPECT_EQ(cancelled.size(), 1u);
    auto next = open();
    own.close(t.app()); // an opening that has ended addresses nothing
    EXPECT_FALSE(next.read(t.app()).closing) << "the ended opening's close reached the next dialog";
    handle.close(t.app());
    EXPECT_TRUE(next.read(t.app()).closing);
}

// A dialog already leaving when its owner leaves has given its answer: it is dropped, not kept to come back.
TEST_F(OwnerFixture, ADialogLeavingWhenItsOwnerLeavesIsNotKept)
{
    auto a_view = open();
    handle.close(t.app());
    ASSERT_EQ(cancelled.size(), 1u);
    bring_to_front("b");
    bring_to_front("a");
    EXPECT_FALSE(handle.view().has_value());
    EXPECT_EQ(cancelled.size(), 1u) << "the handler ran twice";
}

// What is opened with nobody in front, or marked the device's, has no owner: it stays whoever comes.
TEST_F(OwnerFixture, ADeviceDialogStaysWhoeverIsInFront)
{
    struct Case {
        const char* name;
        std::string front_at_opening;
        DialogOwnership ownership;
    };
    for (const Case& c : { Case { "opened on the lock screen", "", DialogOwnership::SetAside },
                           Case { "the device's", "a", DialogOwnership::Device } }) {
        SCOPED_TRACE(c.name);
        ownership = c.ownership;
        bring_to_front(c.front_at_opening);
        auto view = open();
        bring_to_front("b");
        ASSERT_TRUE(handle.view().has_value());
        EXPECT_EQ(handle.view()->id(), view.id());
        EXPECT_TRUE(drawn());
        EXPECT_TRUE(cancelled.empty());
        handle.release_view();
    }
}

// An owner that leaves the device for good takes every dialog of its along, drawn or set aside, each cancelled;
// the others' stay.
TEST_F(OwnerFixture, AnOwnerGoneForGoodHasAllItsDialogsCancelled)
{
    auto a_view = open();
    bring_to_front("b");
    auto b_view = open();
    bring_to_front("c");
    auto c_view = open();

    end_dialogs_of([](const std::string& owner) { return owner == "a" || owner == "c"; }, t.app());
    settle();
    EXPECT_EQ(cancelled.size(), 2u);
    EXPECT_FALSE(handle.view().has_value()) << "c's drawn dialog stayed";
    EXPECT_FALSE(drawn());
    bring_to_front("a");
    EXPECT_FALSE(handle.view().has_value()) << "a's set-aside dialog came back";
    bring_to_front("b");
    ASSERT_TRUE(handle.view().has_value());
    EXPECT_EQ(handle.view()->id(), b_view.id());
    EXPECT_EQ(cancelled.size(), 2u);
}

// A view that is not drawn at all when its owner leaves (another section shown) still hears of it.
TEST(DialogOwnerUndrawn, AnAnchorNotLaidOutNowStillHasItsDialogCancelled)
{
    ui::test::TestApp t;
    install_tab_focus(t.app());
    std::string front = "a";
    set_front_owner_source([&](ui::App&) { return front; }, t.app());
    DialogHandle<FieldPanel> handle;
    bool shown = true;
    int cancels = 0;
    auto scene = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            if (!shown)
                return ui::div().size_full();
            return ui::div().size_full().child(DialogAnchor<FieldPanel>("dialog")
                                                   .handle(handle)
                                                   .ownership(DialogOwnership::Cancel)
                                                   .content([&handle](ui::Window&, ui::App& app) -> std::optional<ui::Entity<FieldPanel>> {
                                                       auto input = app.new_entity<SingleLineInput>(
                                                           [](ui::Context<SingleLineInput>& cx) { return SingleLineInput(cx.app()); });
                                                       return app.new_entity<FieldPanel>([&] { return FieldPanel { input, handle }; });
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
    handle.set_handler([&](ui::App&) { ++cancels; });
    handle.set_open(true, *w, t.app());
    settle();
    ASSERT_TRUE(handle.view().has_value());
    shown = false;
    w->refresh();
    settle();
    front = "b";
    front_owner_changed(t.app());
    t.run_until_parked();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(handle.view().has_value());
}

} // namespace dialog_owner_test
} // namespace vh::primitives
