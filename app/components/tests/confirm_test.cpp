#include "app/components/confirm.h"
#include "app/components/tests/component_fixture.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/overlay/front_owner.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

struct ConfirmView : ::testing::Test {
    ui::test::TestApp t;
    ConfirmState state = confirm_state_new();
    primitives::DialogOwnership ownership = primitives::DialogOwnership::SetAside;
    std::string front = "a"; // the account in front
    std::vector<std::pair<int, bool>> answers;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        testing::install_theme(t.app(), WindowAppearance::Light);
        primitives::install_tab_focus(t.app());
        auto h = t.open_scene([this](ui::Window&) -> ui::AnyElement {
            return ui::div().size_full().child(ui::component(Confirm { state, ownership }));
        }, { 800, 600 });
        w = h.window(t.app());
        primitives::set_front_owner_source([this](ui::App&) { return front; }, t.app());
    }
    void bring_to_front(std::string owner)
    {
        front = std::move(owner);
        primitives::front_owner_changed(t.app());
        settle();
    }
    ConfirmCallback answer(int request)
    {
        return [this, request](bool confirmed, ui::App&) { answers.emplace_back(request, confirmed); };
    }
    void open(int request, ConfirmOptions options = {})
    {
        open_confirm(state, std::move(options), *w, t.app(), answer(request));
        settle();
    }
    void settle()
    {
        t.run_until_parked();
        for (int i = 0; i < 4; ++i) {
            t.advance_clock(std::chrono::milliseconds(300));
            t.draw(*w);
        }
    }
    void click(const char* id)
    {
        auto b = t.bounds_of(*w, id);
        ASSERT_TRUE(b) << id;
        t.simulate_click(*w, { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 });
        settle();
    }
};

TEST_F(ConfirmView, DefaultsAndEachAnswerOnce)
{
    EXPECT_FALSE(confirm_is_open(state, t.app()));
    open(1);
    EXPECT_TRUE(confirm_is_open(state, t.app()));
    EXPECT_EQ(state.content->title, "Are you sure?");
    EXPECT_EQ(state.content->message, "");
    EXPECT_EQ(state.content->confirm_label, "Confirm");
    EXPECT_EQ(state.content->cancel_label, "Cancel");
    EXPECT_NEAR(t.bounds_of(*w, "confirm-panel")->size.width, 375, 2); // the panel's border takes its pixel
    EXPECT_FALSE(t.bounds_of(*w, "dialog-description")); // an empty message draws no line
    click("confirm-accept");
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>> { { 1, true } }));
    EXPECT_FALSE(confirm_is_open(state, t.app()));

    open(2, { "Delete group?", "It goes.", "Delete", true });
    EXPECT_EQ(state.content->cancel_label, "Cancel");
    click("confirm-cancel");
    EXPECT_EQ(answers.back(), std::make_pair(2, false));
    EXPECT_EQ(answers.size(), 2u);
}

// The question opens with its Confirm button focused, so Enter answers yes; with the focus moved to Cancel, Enter
// answers no.
TEST_F(ConfirmView, EnterAnswersWithTheFocusedButton)
{
    open(1, { "Delete file?", "notes.txt will be permanently deleted.", "Delete", true });
    t.simulate_keystrokes(*w, "enter");
    settle();
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>> { { 1, true } }));
    EXPECT_FALSE(confirm_is_open(state, t.app()));

    t->bind_keys(primitives::tab_focus_key_bindings(std::nullopt));
    open(2, { "Delete file?", "notes.txt will be permanently deleted.", "Delete", true });
    t.simulate_keystrokes(*w, "shift-tab");
    settle();
    t.simulate_keystrokes(*w, "enter");
    settle();
    EXPECT_EQ(answers.back(), std::make_pair(2, false));
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(ConfirmView, DismissalAndReplacementAnswerFalseOnlyForTheLiveRequest)
{
    open(1);
    open(2); // the first request is dropped unanswered
    t.simulate_keystrokes(*w, "escape");
    settle();
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>> { { 2, false } }));
    EXPECT_FALSE(confirm_is_open(state, t.app()));

    open(3);
    state.dialog.close(t.app());
    settle();
    EXPECT_EQ(answers.back(), std::make_pair(3, false));
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(ConfirmView, ACallbackMayAskAgain)
{
    open_confirm(state, {}, *w, t.app(), [this](bool confirmed, ui::App& app) {
        answers.emplace_back(1, confirmed);
        open_confirm(state, { "Really?" }, *w, app, answer(2));
    });
    settle();
    click("confirm-accept");
    EXPECT_TRUE(confirm_is_open(state, t.app()));
    EXPECT_EQ(state.content->title, "Really?");
    click("confirm-accept");
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>> { { 1, true }, { 2, true } }));
}

// A question is the account's that was in front when it was asked. Set aside with that account it answers nobody;
// the next account's question through the same state answers only its asker; back in front, the first shows its
// own text, holds the keyboard and gives its own answer.
TEST_F(ConfirmView, AQuestionAnswersOnlyTheAccountItWasAskedFor)
{
    open(1, { "Forget a?" });
    bring_to_front("b");
    EXPECT_FALSE(confirm_is_open(state, t.app()));
    EXPECT_FALSE(t.bounds_of(*w, "confirm-panel").has_value()) << "a's question is drawn for b";
    open(2, { "Forget b?" });
    click("confirm-accept");
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>> { { 2, true } }));

    bring_to_front("a");
    ASSERT_TRUE(confirm_is_open(state, t.app()));
    EXPECT_TRUE(t.find_text(*w, "Forget a?").has_value()) << "a's question came back with another's text";
    t.simulate_keystrokes(*w, "escape"); // back with the keyboard
    settle();
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>> { { 2, true }, { 1, false } }));
}

// The question of a view whose questions end with their account answers false the moment the account leaves the
// front, and is not asked again when it comes back.
TEST_F(ConfirmView, AQuestionCancelledWithItsAccountAnswersFalse)
{
    ownership = primitives::DialogOwnership::Cancel;
    w->refresh();
    settle();
    open(1);
    bring_to_front("b");
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>> { { 1, false } }));
    bring_to_front("a");
    EXPECT_FALSE(confirm_is_open(state, t.app()));
    EXPECT_EQ(answers.size(), 1u);
}

// The panel sits in the middle of the window, over its backdrop, wherever the view renders the anchor.
TEST(ConfirmPlacement, ThePanelIsCentredOverTheWindowWhereverTheAnchorSits)
{
    ui::test::TestApp t;
    testing::install_theme(t.app(), WindowAppearance::Dark);
    primitives::install_tab_focus(t.app());
    ConfirmState state = confirm_state_new();
    auto h = t.open_scene([&](ui::Window&) -> ui::AnyElement {
        return ui::div().size_full().flex().flex_col().child(ui::div().h(ui::px(200))).child(
            ui::div().flex().flex_row().pl(ui::px(300)).child(ui::component(Confirm { state })));
    }, { 800, 600 });
    ui::Window* w = h.window(t.app());
    open_confirm(state, { "Delete group?", "It goes.", "Delete", true }, *w, t.app(), [](bool, ui::App&) {});
    t.run_until_parked();
    for (int i = 0; i < 4; ++i) {
        t.advance_clock(std::chrono::milliseconds(300));
        t.draw(*w);
    }
    auto panel = t.bounds_of(*w, "dialog-panel");
    ASSERT_TRUE(panel.has_value());
    EXPECT_NEAR(panel->origin.x + panel->size.width / 2, 400, 1);
    EXPECT_NEAR(panel->origin.y + panel->size.height / 2, 300, 1);
}

TEST(ConfirmHook, RunsThePendingReplyOnceWithFalse)
{
    ui::test::TestApp t;
    auto content = std::make_shared<ConfirmContent>();
    int calls = 0;
    confirm_dismiss_hook(content, t.app()); // nothing pending: nothing happens
    content->callback = [&](bool confirmed, ui::App&) {
        EXPECT_FALSE(confirmed);
        ++calls;
    };
    confirm_dismiss_hook(content, t.app());
    confirm_dismiss_hook(content, t.app());
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace vh::app
