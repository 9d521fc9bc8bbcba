/*
 * Builds the command table once and hands out a read-only view of it. A row pairs literal texts
 * with a pointer to a `make` instantiation, so it holds no action itself and a caller gets a fresh
 * one from each call. The key-binding service keeps pointers to the rows and finds a user's
 * override by the row's id.
 */
#include "app/keybindings/command_registry.h"

#include "app/actions/action_types.h"
#include "primitives/actions/misc_actions.h"
#include "terminal_ui/view/terminal_view.h"

namespace vh::app {

namespace {

template<typename A>
std::unique_ptr<ui::Action> make()
{
    return std::make_unique<A>();
}

// Row order shows elsewhere: conflict checks and the keymap search walk the rows from the top.
std::vector<CommandDefinition> build_registry()
{
    using namespace actions;
    std::vector<CommandDefinition> r;
    r.push_back({ "app.command_palette.toggle", "Command palette", "Open the command palette.", "General",
                  { "secondary-shift-p" }, &make<primitives::ToggleCmdk> });
    r.push_back({ "app.settings.open", "Open settings", "Open the account settings overlay.", "General",
                  { "secondary-," }, &make<OpenSettings> });
    r.push_back({ "app.account.lock", "Lock all accounts", "Lock every unlocked account on this device.", "Account",
                  { "secondary-l" }, &make<LockAccount> });
    r.push_back({ "app.tab.close", "Close tab", "Close the active tab.", "Tabs", { "secondary-w" }, &make<CloseTab> });
    r.push_back({ "app.tab.next", "Next tab", "Focus the next tab.", "Tabs", { "secondary-}" }, &make<NextTab> });
    r.push_back({ "app.tab.prev", "Previous tab", "Focus the previous tab.", "Tabs", { "secondary-{" }, &make<PrevTab> });
    // An empty key list is a command without a default; its label reads "Unbound" until the user
    // gives it a key.
    r.push_back({ "app.theme.open_selector", "Open theme selector", "Open the theme picker in the command palette.",
                  "Appearance", {}, &make<OpenThemeSelector> });
    r.push_back({ "app.terminal.open_local", "Open local terminal", "Open a new local terminal tab.", "General",
                  { "secondary-t" }, &make<OpenLocalTerminal> });
    r.push_back({ "app.hosts.open_cmdk", "Open host picker", "Open the hosts page in the command palette.", "Hosts",
                  { "secondary-shift-h" }, &make<OpenHostsCmdk> });
    r.push_back({ "app.snippets.open_cmdk", "Open snippet picker",
                  "Open the snippets page in the command palette to paste or run a snippet.", "Snippets",
                  { "secondary-shift-s" }, &make<OpenSnippetsCmdk> });
    r.push_back({ "app.logs.reveal", "Reveal logs in file manager", "Show the Vornhale diagnostic log file.", "General",
                  {}, &make<RevealLogs> });
    // The key-binding service compares this id by its literal text to treat Clear's terminal keys
    // apart, so both places must change together.
    r.push_back({ "app.terminal.clear", "Clear terminal", "Clear the active terminal output.", "Terminal",
                  { "secondary-k" }, &make<term_ui::view_action::Clear> });
    return r;
}

} // namespace

std::span<const CommandDefinition> command_registry()
{
    // A function-local static is built once, even when threads race for the first call, and lives
    // until the program ends, which keeps pointers to the rows valid.
    static const std::vector<CommandDefinition> registry = build_registry();
    return registry;
}

} // namespace vh::app
