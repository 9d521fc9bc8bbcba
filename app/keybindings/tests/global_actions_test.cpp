/*
 * Exercises the application-wide action handlers through a test app with a fake platform. The
 * fixture registers the actions and installs the handlers, then each test dispatches actions and
 * looks at what they reached: callbacks stored as a global, a tab manager, the platform's record
 * of opened things, or a focused element. Targets are installed per test, so the first test can
 * run the same handlers with none present.
 */
#include "app/keybindings/global_actions.h"

#include "app/actions/action_types.h"
#include "app/keybindings/app_menus.h"
#include "app/tabs/tab_manager.h"
#include "platform/paths/paths.h"
#include "primitives/actions/editor_actions.h"
#include "primitives/actions/input_actions.h"
#include "primitives/actions/register_actions.h"
#include "primitives/actions/textarea_actions.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/div.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

// Minimal tab content: the tab tests look at indices and counts, not at what a tab draws.
struct Blank {
    ui::AnyElement render(ui::Window&, ui::Context<Blank>&) { return ui::AnyElement("x"); }
};

// A focused element that records the actions that reach it and handles them.
struct Target {
    ui::FocusHandle focus = ui::FocusHandle::create();
    // Points at a vector owned by the test, which has to outlive the window since the handlers
    // write through it.
    std::vector<std::string>* seen;
    std::string context;
    ui::AnyElement render(ui::Window&, ui::Context<Target>&)
    {
        // The handlers capture this copy of the pointer rather than the view, so they do not
        // depend on the view object's address.
        auto* log = seen;
        return ui::div()
            .id("target")
            .size_full()
            .key_context(context)
            .track_focus(focus)
            .on_action<term_ui::view_action::Copy>([log](const auto& a, ui::Window&, ui::App&) { log->emplace_back(a.name()); })
            .on_action<primitives::editor::Copy>([log](const auto& a, ui::Window&, ui::App&) { log->emplace_back(a.name()); })
            .on_action<primitives::TextAreaUndo>([log](const auto& a, ui::Window&, ui::App&) { log->emplace_back(a.name()); });
    }
};

// The app member is built before the constructor body runs, so the registrations can use it. Each
// test gets a new fixture and with it a new app, so globals set by one test are not seen by the
// next.
class GlobalActionsTest : public ::testing::Test {
protected:
    GlobalActionsTest()
    {
        primitives::register_widget_actions();
        term_ui::register_terminal_actions();
        init_keybinding_service(t.app(), &apply_keybindings_and_menus);
        register_window_actions(t.app());
        register_text_edit_fallbacks(t.app());
    }
    ui::test::TestApp t;
};

} // namespace

TEST_F(GlobalActionsTest, HandlersWithoutTheirTargetsDoNothing)
{
    // No workspace, no tab manager, no screens: every action is accepted and nothing happens.
    for (auto* name : { "app::OpenSettings", "app::LockAccount", "app::CloseTab", "app::NextTab", "app::PrevTab",
                        "app::OpenThemeSelector", "app::OpenLocalTerminal", "app::OpenHostsCmdk",
                        "app::OpenSnippetsCmdk", "window::Minimize", "window::Zoom" }) {
        SCOPED_TRACE(name);
        auto action = ui::ActionRegistry::instance().build(name);
        ASSERT_TRUE(action.has_value());
        // True means a handler took the action, even though it found nothing to act on.
        EXPECT_TRUE(t->dispatch_global_action(**action));
    }
    // Runs the work the handlers may have queued, so a failure there shows up inside this test.
    t.run_until_parked();
}

TEST_F(GlobalActionsTest, TargetsAndTabsAreReached)
{
    std::vector<std::string> reached;
    GlobalActionTargets targets;
    targets.open_settings = [&](ui::App&) { reached.push_back("settings"); };
    targets.open_hosts_picker = [&](ui::App&) { reached.push_back("hosts"); };
    t->set_global(std::move(targets));
    EXPECT_TRUE(t->dispatch_global_action(actions::OpenSettings {}));
    EXPECT_TRUE(t->dispatch_global_action(actions::OpenHostsCmdk {}));
    EXPECT_EQ(reached, (std::vector<std::string> { "settings", "hosts" }));

    auto view = [&] { return ui::AnyView(t->new_entity<Blank>([] { return Blank {}; })); };
    auto manager = t->new_entity<TabManager>([&] { return TabManager("Vault", TabIcon::named("vault"), view()); });
    // Gives three tabs: Vault at 0, the fixed SFTP at 1 and Terminal at 2. The opened Terminal tab
    // is the active one, which is why the next-tab action below lands on 0.
    manager.update(t.app(), [&](TabManager& m, auto& cx) {
        m.add_tab("SFTP", TabIcon::named("folder-transfer"), view(), cx);
        m.open_tab("Terminal", TabIcon::named("square-terminal"), view(), std::nullopt, cx);
    });
    t->set_global(TabManagerGlobal { manager });
    t->dispatch_global_action(actions::NextTab {});
    EXPECT_EQ(manager.read(t.app()).active_index(), 0u); // wraps from the last to the first
    t->dispatch_global_action(actions::PrevTab {});
    // And backwards from the first to the last, which makes Terminal active again for the close
    // that follows.
    EXPECT_EQ(manager.read(t.app()).active_index(), 2u);
    t->dispatch_global_action(actions::CloseTab {});
    EXPECT_EQ(manager.read(t.app()).tabs().size(), 2u);
    t->dispatch_global_action(actions::CloseTab {}); // SFTP is active now: a fixed tab stays
    EXPECT_EQ(manager.read(t.app()).tabs().size(), 2u);
}

TEST_F(GlobalActionsTest, TheSnippetPickerOpensOnlyOverATerminalTab)
{
    int opened = 0;
    bool terminal_in_front = false;
    GlobalActionTargets targets;
    targets.open_snippets_picker = [&](ui::App&) { ++opened; };
    // Captures the flag by reference, so flipping it below changes the answer without installing
    // the targets again.
    targets.has_active_terminal = [&](ui::App&) { return terminal_in_front; };
    t->set_global(std::move(targets));
    // The action counts as handled although no picker opens; the count shows the difference.
    EXPECT_TRUE(t->dispatch_global_action(actions::OpenSnippetsCmdk {}));
    EXPECT_EQ(opened, 0) << "the hosts view in front";
    terminal_in_front = true;
    EXPECT_TRUE(t->dispatch_global_action(actions::OpenSnippetsCmdk {}));
    EXPECT_EQ(opened, 1);
}

TEST_F(GlobalActionsTest, HelpMenuActionsReachThePlatform)
{
    t->dispatch_global_action(actions::JoinDiscord {});
    t->dispatch_global_action(actions::RevealLogs {});
    // Comparing the whole list also shows that revealing the logs opened no URL.
    EXPECT_EQ(t.platform().opened_urls, (std::vector<std::string> { std::string(community_invite_url) }));
    // The logs folder itself is opened, not its parent with the folder selected.
    auto logs = vh::platform::logs_dir();
    ASSERT_TRUE(logs.has_value());
    EXPECT_EQ(t.platform().opened_folders, (std::vector<std::string> { logs->string() }));
    EXPECT_TRUE(t.platform().revealed_paths.empty());
}

TEST_F(GlobalActionsTest, EditFallbacksReachTheFocusedTerminalEditorOrTextArea)
{
    std::vector<std::string> seen;
    auto window = t.open_window<Target>({ 400, 300 }, [&](ui::Window&, ui::App& app) {
        return app.new_entity<Target>([&] { return Target { ui::FocusHandle::create(), &seen, "Terminal" }; });
    });
    ui::Window& w = *window.window(t.app());
    w.set_active(true);
    // The element has to hold the focus when the actions are dispatched, because the fallbacks are
    // judged by what arrives there.
    ASSERT_TRUE(window.update(t.app(), [&](Target& target, ui::Window& win, auto&) { target.focus.focus(win); }).has_value());
    t.draw(w);
    struct Case {
        const char* name;
        // Held by pointer because the rows carry different action types behind one base class.
        std::unique_ptr<ui::Action> action;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    // Copy is handed on as two actions and the log keeps their order, terminal first. For undo,
    // the target records just the text area's action.
    cases.push_back({ "copy", std::make_unique<primitives::SingleLineCopy>(),
                      { "terminal_ui_terminal::Copy", "editor::Copy" } });
    cases.push_back({ "undo", std::make_unique<primitives::SingleLineUndo>(), { "primitives_textarea::TextAreaUndo" } });
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rows share one log, so the copy names must not be left in it for the undo
        // comparison.
        seen.clear();
        // The Edit menu dispatches the single-line input's action in the window; nothing focused handles it, so it
        // reaches the application's fallback, which hands on each target action in order.
        w.dispatch_action(*c.action);
        // Lets queued dispatches finish before the log is compared.
        t.run_until_parked();
        EXPECT_EQ(seen, c.expected);
    }
}
