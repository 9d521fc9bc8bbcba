#include "app/keybindings/app_menus.h"
#include "app/keybindings/keybinding_service.h"

#include "app/actions/action_types.h"
#include "app/keybindings/tests/quiet_settings_host.h"
#include "app/storage/settings_state.h"
#include "app/storage/tests/test_db.h"
#include "primitives/actions/register_actions.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

int applies = 0;
void count_apply(ui::App&) { ++applies; }

class KeybindingServiceTest : public ::testing::Test {
protected:
    KeybindingServiceTest()
    {
        register_app_actions();
        primitives::register_widget_actions();
        term_ui::register_terminal_actions();
        t->set_global(db.database());
        init_app_settings(t.app(), host);
        KeybindingService::install(t.app(), &count_apply);
    }
    void set_overrides(std::vector<KeybindingOverride> overrides)
    {
        AppSettings s = app_settings(t.app());
        s.keyboard.bindings = std::move(overrides);
        ASSERT_TRUE(AppSettingsState::update(t.app(), s).has_value());
    }
    std::vector<std::string> keys_bound_to(std::string_view action_name)
    {
        std::vector<std::string> out;
        for (const auto& b : t->keymap().bindings())
            if (b.action->name() == action_name)
                out.push_back(b.keystroke.to_string() + (b.predicate ? "@ctx" : ""));
        return out;
    }

    app::testing::TestDatabase db;
    vh::app::test::QuietSettingsHost host;
    ui::test::TestApp t;
};

} // namespace

TEST_F(KeybindingServiceTest, RegistryHasTwelveCommandsInOrder)
{
    const auto& service = t->global<KeybindingService>();
    ASSERT_EQ(service.command_ids.size(), 12u);
    EXPECT_EQ(service.command_ids.front(), "app.command_palette.toggle");
    EXPECT_EQ(service.command_ids.back(), "app.terminal.clear");
    auto unknown = KeybindingService::find_command(t.app(), "app.nope");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().message(), "Unknown command: app.nope");
    EXPECT_TRUE(KeybindingService::bindings_for_command(t.app(), "app.nope").empty());
}

TEST_F(KeybindingServiceTest, EffectiveKeysAndLabels)
{
    struct Case {
        const char* name;
        std::vector<KeybindingOverride> overrides;
        const char* command;
        std::vector<std::string> keys;
        const char* label;
    };
    std::vector<Case> cases = {
        { "default", {}, "app.settings.open", { "secondary-," }, "ctrl-," },
        { "no default", {}, "app.logs.reveal", {}, "Unbound" },
        { "empty override unbinds", { { "app.tab.close", {} } }, "app.tab.close", {}, "Unbound" },
        { "two keys", { { "app.tab.close", { "secondary-w", "alt-w" } } }, "app.tab.close",
          { "secondary-w", "alt-w" }, "ctrl-W, alt-W" },
        { "first override wins", { { "app.tab.next", { "alt-n" } }, { "app.tab.next", { "alt-m" } } }, "app.tab.next",
          { "alt-n" }, "alt-N" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_overrides(c.overrides);
        EXPECT_EQ(KeybindingService::bindings_for_command(t.app(), c.command), c.keys);
        EXPECT_EQ(KeybindingService::shortcut_label(t.app(), c.command), std::string(c.label));
    }
}

TEST_F(KeybindingServiceTest, ApplyBindsOverridesAndSkipsTextsThatDoNotParse)
{
    // An override synchronised from another version: its bad text is skipped, the rest still bind.
    set_overrides({ { "app.tab.close", { "hyper-w", "alt-w" } }, { "app.settings.open", {} } });
    apply_keybindings_and_menus(t.app());
    EXPECT_EQ(keys_bound_to("app::CloseTab"), (std::vector<std::string> { "alt-w" }));
    EXPECT_TRUE(keys_bound_to("app::OpenSettings").empty());
    EXPECT_EQ(keys_bound_to("app::Quit"), (std::vector<std::string> { "ctrl-q" }));
    // Clear is bound both globally and in the terminal.
    EXPECT_EQ(keys_bound_to("terminal_ui_terminal::Clear"), (std::vector<std::string> { "ctrl-k@ctx", "ctrl-k" }));
    EXPECT_EQ(keys_bound_to("terminal_ui_terminal::Copy"), (std::vector<std::string> { "ctrl-c@ctx" }));
    EXPECT_EQ(keys_bound_to("primitives_tab_focus::TabNext").size(), 1u);
    EXPECT_FALSE(keys_bound_to("primitives_input::SingleLineCopy").empty());
}

TEST_F(KeybindingServiceTest, MenusCarryShortcutLabelsAndRebuildWithTheBindings)
{
    apply_keybindings_and_menus(t.app());
    const auto& menus = t->menus();
    std::vector<std::string> names;
    for (const auto& m : menus)
        names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string> { "Vornhale", "File", "Edit", "Window", "Help" }));
    const auto& product = menus[0].items;
    ASSERT_EQ(product.size(), 4u);
    EXPECT_EQ(product[0].name, "Check for Updates\u2026");
    EXPECT_EQ(product[1].name, "Settings (ctrl-,)");
    EXPECT_EQ(product[2].kind, ui::MenuItem::Kind::Separator);
    EXPECT_EQ(product[3].name, "Quit Vornhale (ctrl-Q)");
    EXPECT_EQ(menus[1].items[0].name, "Save (ctrl-S)");
    EXPECT_EQ(menus[2].items[3].os_action, ui::OsAction::Cut);
    EXPECT_EQ(menus[2].items[3].action->name(), "primitives_input::SingleLineCut");

    set_overrides({ { "app.settings.open", {} } });
    apply_keybindings_and_menus(t.app());
    EXPECT_EQ(t->menus()[0].items[1].name, "Settings");
    set_overrides({ { "app.settings.open", { "alt-s" } } });
    apply_keybindings_and_menus(t.app());
    EXPECT_EQ(t->menus()[0].items[1].name, "Settings (alt-S)");
}

TEST_F(KeybindingServiceTest, KeyBindingListsKeepTextOrder)
{
    actions::CollapseEntry collapse;
    auto bindings = app_key_bindings(collapse, { "alt-1", "alt-2" });
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].keystroke.to_string(), "alt-1");
    EXPECT_EQ(bindings[1].keystroke.to_string(), "alt-2");
    EXPECT_FALSE(bindings[0].predicate);
    EXPECT_TRUE(app_key_bindings(collapse, {}).empty());
    auto terminal = terminal_key_bindings(collapse, { "secondary-k" });
    ASSERT_EQ(terminal.size(), 1u);
    EXPECT_TRUE(terminal[0].predicate);
    // The collapse action builds from any JSON and equals any other instance.
    auto built = ui::ActionRegistry::instance().build("sftp::CollapseEntry", R"({"x":1})");
    ASSERT_TRUE(built.has_value());
    EXPECT_TRUE((*built)->equals(collapse));
}
