/*
 * Tests the key-binding service together with the code that turns its settings into a keymap and
 * menus. Overrides go into the settings, the service derives keys and labels from them, and
 * apply_keybindings_and_menus rebuilds what the app uses. The fixture installs a counting callback
 * in place of that function, so tests that need a real keymap or real menus call it themselves
 * after changing overrides. The last test covers the keymap editor's search, which needs no app.
 */
#include "app/keybindings/app_menus.h"
#include "app/keybindings/keybinding_service.h"

#include "app/actions/action_types.h"
#include "app/keybindings/tests/quiet_settings_host.h"
#include "app/terminal/terminal_component.h"
#include "app/storage/settings_state.h"
#include "app/storage/tests/test_db.h"
#include "primitives/actions/input_actions.h"
#include "primitives/actions/register_actions.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/test/test_app.h"
#include "ui/unicode.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

// At namespace scope because a plain function cannot capture state. Tests that read it reset it to
// 0 just before the operations they count.
int applies = 0;
void count_apply(ui::App&) { ++applies; }

// Each test starts with a new database, settings host and app, and so with no overrides.
class KeybindingServiceTest : public ::testing::Test {
protected:
    KeybindingServiceTest()
    {
        // The actions are registered first, then the database and the settings are put into the
        // app, and the service comes last because it works on the settings.
        register_app_actions();
        primitives::register_widget_actions();
        term_ui::register_terminal_actions();
        t->set_global(db.database());
        init_app_settings(t.app(), host);
        KeybindingService::install(t.app(), &count_apply);
    }
    void set_overrides(std::vector<KeybindingOverride> overrides)
    {
        // Replaces the whole override list and writes it to the settings directly, bypassing the
        // service. That lets a test store what set_binding would refuse, such as "hyper-w" or two
        // overrides of one command.
        AppSettings s = app_settings(t.app());
        s.keyboard.bindings = std::move(overrides);
        ASSERT_TRUE(AppSettingsState::update(t.app(), s).has_value());
    }
    std::vector<std::string> keys_bound_to(std::string_view action_name)
    {
        // Lists keys in keymap order and marks a binding limited to a context with "@ctx", so
        // "ctrl-q@ctx" differs from a "ctrl-q" that works everywhere.
        std::vector<std::string> out;
        for (const auto& b : t->keymap().bindings())
            if (b.action->name() == action_name)
                out.push_back(b.keystroke.to_string() + (b.predicate ? "@ctx" : ""));
        return out;
    }

    // Members are destroyed in reverse order, so the app goes first, while the host and the
    // database it was given still exist.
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
    // For an unknown id this lookup gives an empty list, where find_command gives an error.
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
    // No override at all means the default keys, while an override with an empty key list means
    // the command is unbound.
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
        // Replaces the previous row's overrides, so the rows do not build on each other.
        set_overrides(c.overrides);
        // The installed callback just counts, so these keys and labels have to come from the
        // overrides and defaults, not from a rebuilt keymap.
        EXPECT_EQ(KeybindingService::bindings_for_command(t.app(), c.command), c.keys);
        EXPECT_EQ(KeybindingService::shortcut_label(t.app(), c.command), std::string(c.label));
    }
}

TEST_F(KeybindingServiceTest, ApplyBindsOverridesAndSkipsTextsThatDoNotParse)
{
    // An override synchronised from another version: its bad text is skipped, the rest still bind.
    set_overrides({ { "app.tab.close", { "hyper-w", "alt-w" } }, { "app.settings.open", {} } });
    apply_keybindings_and_menus(t.app());
    // A user's key binds without a context, hence no "@ctx".
    EXPECT_EQ(keys_bound_to("app::CloseTab"), (std::vector<std::string> { "alt-w" }));
    EXPECT_TRUE(keys_bound_to("app::OpenSettings").empty());
    // A default on Control with a letter yields two bindings: the plain key for use outside
    // terminals and the shifted one for use inside them. The order here is the keymap's.
    EXPECT_EQ(keys_bound_to("app::Quit"), (std::vector<std::string> { "ctrl-q@ctx", "ctrl-shift-q@ctx" }));
    // Clear is bound both outside terminals and in them.
    EXPECT_EQ(keys_bound_to("terminal_ui_terminal::Clear"), (std::vector<std::string> { "ctrl-shift-k@ctx", "ctrl-k@ctx" }));
    EXPECT_EQ(keys_bound_to("terminal_ui_terminal::Copy"), (std::vector<std::string> { "ctrl-shift-c@ctx" }));
    // The same call also puts the widgets' own keys into the keymap, beside those of the commands.
    EXPECT_EQ(keys_bound_to("primitives_tab_focus::TabNext").size(), 1u);
    EXPECT_FALSE(keys_bound_to("primitives_input::SingleLineCopy").empty());
}

// Each row rebuilds the keymap from its overrides and looks one keystroke up in one of two context
// stacks. A default such as ctrl-w gives way in a terminal and works there as ctrl-shift-w,
// whereas a key the user chose works exactly as recorded, even where it covers a terminal key.
TEST_F(KeybindingServiceTest, InATerminalControlLettersReachTheProgramAndTheirBindingsTakeShift)
{
    struct Case {
        const char* name;
        std::vector<KeybindingOverride> overrides;
        const char* keystroke;
        bool in_terminal;
        const char* action; // "" when nothing matches and the key goes on to the focused element
    };
    std::vector<Case> cases = {
        { "ctrl-w outside", {}, "ctrl-w", false, "app::CloseTab" },
        { "ctrl-w in a terminal", {}, "ctrl-w", true, "" },
        { "ctrl-shift-w in a terminal", {}, "ctrl-shift-w", true, "app::CloseTab" },
        { "ctrl-shift-w outside", {}, "ctrl-shift-w", false, "" },
        { "ctrl-l", {}, "ctrl-l", true, "" },
        { "ctrl-shift-l", {}, "ctrl-shift-l", true, "app::LockAccount" },
        { "ctrl-t", {}, "ctrl-t", true, "" },
        { "ctrl-shift-t", {}, "ctrl-shift-t", true, "app::OpenLocalTerminal" },
        { "ctrl-k", {}, "ctrl-k", true, "" },
        { "ctrl-shift-k", {}, "ctrl-shift-k", true, "terminal_ui_terminal::Clear" },
        { "ctrl-a", {}, "ctrl-a", true, "" },
        { "ctrl-shift-a", {}, "ctrl-shift-a", true, "terminal_ui_terminal::SelectAll" },
        { "ctrl-c", {}, "ctrl-c", true, "" },
        { "ctrl-shift-c", {}, "ctrl-shift-c", true, "terminal_ui_terminal::Copy" },
        { "ctrl-v", {}, "ctrl-v", true, "" },
        { "ctrl-shift-v", {}, "ctrl-shift-v", true, "terminal_ui_terminal::Paste" },
        { "ctrl-shift-f", {}, "ctrl-shift-f", true, "terminal_ui_terminal::OpenFind" },
        { "ctrl-q", {}, "ctrl-q", true, "" },
        { "ctrl-shift-q", {}, "ctrl-shift-q", true, "app::Quit" },
        { "already shifted keys stay", {}, "ctrl-shift-s", true, "app::OpenSnippetsCmdk" },
        { "palette stays", {}, "ctrl-shift-p", true, "app::ToggleCmdk" },
        { "a symbol stays", {}, "ctrl-,", true, "app::OpenSettings" },
        { "the user's own key binds as recorded", { { "app.account.lock", { "secondary-l" } } }, "ctrl-l", true,
          "app::LockAccount" },
        { "the user's own key beats a moved one", { { "app.command_palette.toggle", { "secondary-shift-c" } } },
          "ctrl-shift-c", true, "app::ToggleCmdk" },
        { "a user's Clear key too", { { "app.terminal.clear", { "secondary-k" } } }, "ctrl-k", true,
          "terminal_ui_terminal::Clear" },
    };
    // The two stacks differ just by the Terminal context, so a different result for the same key
    // comes from the bindings' predicates.
    std::vector<ui::KeyContext> terminal { ui::KeyContext::parse("Workspace"), ui::KeyContext::parse("Terminal") };
    std::vector<ui::KeyContext> elsewhere { ui::KeyContext::parse("Workspace") };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_overrides(c.overrides);
        apply_keybindings_and_menus(t.app());
        auto keystroke = ui::Keystroke::parse(c.keystroke);
        ASSERT_TRUE(keystroke.has_value());
        // The match points to a binding in the keymap, or is null. It is used at once, before the
        // next row rebuilds the keymap.
        const ui::KeyBinding* hit = t->keymap().match(*keystroke, c.in_terminal ? terminal : elsewhere);
        EXPECT_EQ(hit ? std::string(hit->action->name()) : std::string(), std::string(c.action));
    }
    // The labels of the keys that work there.
    set_overrides({ { "app.command_palette.toggle", { "secondary-shift-w" } } });
    // Outside a terminal Close tab keeps ctrl-W. Inside, its moved key would be ctrl-shift-W,
    // which the palette override above now holds, so it has none.
    EXPECT_EQ(KeybindingService::shortcut_label(t.app(), "app.tab.close"), "ctrl-W");
    EXPECT_EQ(KeybindingService::terminal_shortcut_label(t.app(), "app.tab.close"), "Unbound");
    EXPECT_EQ(KeybindingService::terminal_shortcut_label(t.app(), "app.terminal.clear"), "ctrl-shift-K");
    // A comma is not a letter, so this key is the same in a terminal.
    EXPECT_EQ(KeybindingService::terminal_shortcut_label(t.app(), "app.settings.open"), "ctrl-,");
    EXPECT_EQ(KeybindingService::terminal_shortcut_label(t.app(), "app.command_palette.toggle"), "ctrl-shift-W");
    // This one returns the normalised text, not a display label.
    EXPECT_EQ(KeybindingService::terminal_built_in_key(t.app(), "secondary-c"), "secondary-shift-c");
    EXPECT_EQ(terminal_menu_shortcut(t.app(), actions::Quit {}, "ctrl-Q"), "ctrl-shift-Q");
    // Undo has no key in a terminal, so its ctrl-Z is dropped from the menu rather than moved to
    // ctrl-shift-Z.
    EXPECT_EQ(terminal_menu_shortcut(t.app(), primitives::SingleLineUndo {}, "ctrl-Z"), std::nullopt);
    // An entry without a shortcut does not gain one.
    EXPECT_EQ(terminal_menu_shortcut(t.app(), actions::WindowZoom {}, std::nullopt), std::nullopt);
    // The terminal's own context menu.
    EXPECT_EQ(terminal_menu_shortcut_hint(t.app(), "Copy"), "ctrl-shift-C");
    EXPECT_EQ(terminal_menu_shortcut_hint(t.app(), "Select All"), "ctrl-shift-A");
    EXPECT_EQ(terminal_menu_shortcut_hint(t.app(), "Clear"), "ctrl-shift-K");
    set_overrides({ { "app.command_palette.toggle", { "secondary-shift-v" } } });
    EXPECT_EQ(terminal_menu_shortcut_hint(t.app(), "Paste"), std::nullopt) << "the user's key holds ctrl-shift-V";
}

TEST_F(KeybindingServiceTest, MenusCarryShortcutLabelsAndRebuildWithTheBindings)
{
    // Called directly because the installed callback would leave the menus unbuilt.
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
    // An edit entry carries both the system's action and the single-line input's action; the
    // window dispatches the latter.
    EXPECT_EQ(menus[2].items[3].os_action, ui::OsAction::Cut);
    EXPECT_EQ(menus[2].items[3].action->name(), "primitives_input::SingleLineCut");

    // The shortcut is part of the item's name, so a binding change reaches the menu just through a
    // rebuild. An unbound command shows its bare title, without empty brackets.
    set_overrides({ { "app.settings.open", {} } });
    apply_keybindings_and_menus(t.app());
    EXPECT_EQ(t->menus()[0].items[1].name, "Settings");
    set_overrides({ { "app.settings.open", { "alt-s" } } });
    apply_keybindings_and_menus(t.app());
    EXPECT_EQ(t->menus()[0].items[1].name, "Settings (alt-S)");
}

TEST_F(KeybindingServiceTest, KeyBindingListsKeepTextOrder)
{
    // Any registered action would serve here; the list functions are what is tested.
    actions::CollapseEntry collapse;
    auto bindings = app_key_bindings(collapse, { "alt-1", "alt-2" });
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].keystroke.to_string(), "alt-1");
    EXPECT_EQ(bindings[1].keystroke.to_string(), "alt-2");
    EXPECT_FALSE(bindings[0].predicate);
    EXPECT_TRUE(app_key_bindings(collapse, {}).empty());
    // The same action bound for terminals carries a predicate, where the list above had none.
    auto terminal = terminal_key_bindings(collapse, { "secondary-k" });
    ASSERT_EQ(terminal.size(), 1u);
    EXPECT_TRUE(terminal[0].predicate);
    // The collapse action builds from any JSON and equals any other instance.
    auto built = ui::ActionRegistry::instance().build("sftp::CollapseEntry", R"({"x":1})");
    ASSERT_TRUE(built.has_value());
    EXPECT_TRUE((*built)->equals(collapse));
}

// Each row starts from given overrides, runs one operation and compares the stored list. A success
// applies the bindings once; a refusal stores nothing and applies nothing.
TEST_F(KeybindingServiceTest, SetClearAndRestoreEditTheOverridesAndApply)
{
    struct Case {
        const char* name;
        std::vector<KeybindingOverride> before;
        enum Op { Set, Clear, Restore } op;
        const char* command;
        std::vector<std::string> keys; // Set only
        const char* error;             // nullptr: success
        // Read for rows that succeed; a refused row is compared with its starting list instead.
        std::vector<KeybindingOverride> after;
    };
    // Keys are stored normalised, so "ctrl-alt-w" is saved as "secondary-alt-w". Conflicts are
    // judged by the effective keys: a default counts as taken until an override frees it. Where a
    // command has two overrides, set changes the first, the one in effect, while restore removes
    // both.
    std::vector<Case> cases = {
        { "set appends", {}, Case::Set, "app.tab.close", { "ctrl-alt-w" }, nullptr,
          { { "app.tab.close", { "secondary-alt-w" } } } },
        { "set replaces the first of two in place",
          { { "app.tab.next", { "alt-n" } }, { "app.tab.close", {} }, { "app.tab.next", { "alt-m" } } }, Case::Set,
          "app.tab.next", { "alt-j" }, nullptr,
          { { "app.tab.next", { "alt-j" } }, { "app.tab.close", {} }, { "app.tab.next", { "alt-m" } } } },
        { "taken by clear terminal", {}, Case::Set, "app.tab.close", { "secondary-k" },
          "ctrl-K is already assigned to Clear terminal.", {} },
        { "a command never conflicts with itself", {}, Case::Set, "app.terminal.clear", { "secondary-k" }, nullptr,
          { { "app.terminal.clear", { "secondary-k" } } } },
        { "terminal copy guards clear", {}, Case::Set, "app.terminal.clear", { "secondary-c" },
          "ctrl-C is already assigned to Terminal copy.", {} },
        { "terminal paste guards clear", {}, Case::Set, "app.terminal.clear", { "ctrl-v" },
          "ctrl-V is already assigned to Terminal paste.", {} },
        { "find is not guarded", {}, Case::Set, "app.terminal.clear", { "secondary-f" }, nullptr,
          { { "app.terminal.clear", { "secondary-f" } } } },
        { "copy is free for other commands", {}, Case::Set, "app.tab.close", { "secondary-c" }, nullptr,
          { { "app.tab.close", { "secondary-c" } } } },
        { "a key freed by an empty override is free", { { "app.terminal.clear", {} } }, Case::Set, "app.tab.close",
          { "secondary-k" }, nullptr, { { "app.terminal.clear", {} }, { "app.tab.close", { "secondary-k" } } } },
        { "unknown id", {}, Case::Set, "app.nope", { "alt-x" }, "Unknown command: app.nope", {} },
        { "sequence", {}, Case::Set, "app.tab.close", { "alt-x alt-y" },
          "Shortcut sequences are not supported yet: alt-x alt-y", {} },
        { "invalid", {}, Case::Set, "app.tab.close", { "hyper-x" }, "Invalid shortcut: hyper-x", {} },
        { "clear stores an empty override", {}, Case::Clear, "app.tab.close", {}, nullptr, { { "app.tab.close", {} } } },
        { "clear of an unknown id", {}, Case::Clear, "app.nope", {}, "Unknown command: app.nope", {} },
        { "restore removes every override of the command",
          { { "app.tab.next", { "alt-n" } }, { "app.tab.close", {} }, { "app.tab.next", { "alt-m" } } }, Case::Restore,
          "app.tab.next", {}, nullptr, { { "app.tab.close", {} } } },
        { "restore refused while the default is taken", { { "app.tab.close", { "secondary-}" } }, { "app.tab.next", {} } },
          Case::Restore, "app.tab.next", {}, "ctrl-} is already assigned to Close tab.",
          { { "app.tab.close", { "secondary-}" } }, { "app.tab.next", {} } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_overrides(c.before);
        // Reset after the overrides are stored, so the count covers the operation alone.
        applies = 0;
        KeybindingResult<void> r = c.op == Case::Set     ? KeybindingService::set_binding(t.app(), c.command, c.keys)
                                   : c.op == Case::Clear ? KeybindingService::clear_binding(t.app(), c.command)
                                                         : KeybindingService::restore_default_binding(t.app(), c.command);
        if (c.error) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), c.error);
            // A refusal has to come before both the store and the apply, or the keymap and the
            // settings would disagree.
            EXPECT_EQ(applies, 0);
            EXPECT_EQ(app_settings(t.app()).keyboard.bindings, c.before);
        } else {
            ASSERT_TRUE(r.has_value()) << r.error().message();
            EXPECT_EQ(applies, 1);
            EXPECT_EQ(app_settings(t.app()).keyboard.bindings, c.after);
        }
    }
}

TEST_F(KeybindingServiceTest, AFailedStoreChangesNothingAndCarriesItsText)
{
    // Stored while writes still succeed; once the host fails them, this helper would fail as well.
    set_overrides({ { "app.tab.close", { "alt-w" } } });
    host.fail_writes = true;
    applies = 0;
    // The braced list evaluates all three calls, in this order, before the loop body first runs.
    // The zero count and the unchanged settings checked after the loop therefore cover set, clear
    // and restore together.
    for (auto r : { KeybindingService::set_binding(t.app(), "app.tab.close", { "alt-q" }),
                    KeybindingService::clear_binding(t.app(), "app.tab.close"),
                    KeybindingService::restore_default_binding(t.app(), "app.tab.close") }) {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, KeybindingError::Kind::Failed);
        // Looks for the host's text inside the message, so any words added around it do not
        // matter.
        EXPECT_NE(r.error().message().find("vault is read-only"), std::string::npos) << r.error().message();
    }
    EXPECT_EQ(applies, 0);
    // The settings held by the app still show the old key, so a failed write is not visible as a
    // change.
    EXPECT_EQ(app_settings(t.app()).keyboard.bindings, (std::vector<KeybindingOverride> { { "app.tab.close", { "alt-w" } } }));
}

// Runs on the static command registry without the fixture. The "app." row finds nothing although
// command ids begin that way, which shows that ids are not searched; the empty query keeps all
// twelve commands.
TEST(KeymapSearch, CategoriesAndFilter)
{
    struct Case {
        const char* query;
        std::vector<std::string> categories;
        size_t kept;
    };
    std::vector<Case> cases = {
        { "tab", { "Tabs", "General" }, 4 },
        { "TERMINAL", { "General", "Terminal" }, 2 },
        { "app.", {}, 0 },
        { "", { "General", "Account", "Tabs", "Appearance", "Hosts", "Snippets", "Terminal" }, 12 },
        { "account", { "General", "Account" }, 2 },
        // The theme selector only by its description ("Open the theme picker ...").
        { "picker", { "Appearance", "Hosts", "Snippets" }, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string> got;
        // Each category comes as a label and a name, which are equal here; the order of the result
        // is checked too.
        for (const auto& [label, name] : keymap_search_categories(c.query)) {
            EXPECT_EQ(label, name);
            got.push_back(name);
        }
        EXPECT_EQ(got, c.categories);
        // A fresh copy for each row, because the filter removes commands from the vector it is
        // given.
        std::vector<CommandDefinition> commands(command_registry().begin(), command_registry().end());
        // The filter is given the query in lower case, while the category search above takes it as
        // typed, "TERMINAL" included. The returned count has to agree with what is left in the
        // vector.
        EXPECT_EQ(filter_keymap_commands(commands, ui::unicode::to_lower(c.query)), c.kept);
        EXPECT_EQ(commands.size(), c.kept);
    }
}
