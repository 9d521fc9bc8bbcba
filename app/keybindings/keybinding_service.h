// The key-binding service: the command registry by id, the effective shortcuts of each command (the user's
// override in the settings when there is one, else the defaults), their labels, and the binding lists the
// application's apply function installs, and the changes the keymap editor makes (set, clear, restore default),
// each stored in the settings and followed by `apply`. A typed global of the UI application, installed once at
// set-up.
#pragma once

#include "app/keybindings/command_registry.h"
#include "app/keybindings/shortcut_text.h"
#include "base/result.h"
#include "ui/keymap.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vh::ui {
class App;
class Window;
}

namespace vh::app {

using ApplyKeybindingsFn = void (*)(ui::App&);

struct KeybindingService {
    std::vector<std::string_view> command_ids; // registry order
    std::unordered_map<std::string_view, const CommandDefinition*> commands;
    ApplyKeybindingsFn apply { nullptr };      // rebuilds every key binding and menu

    // Installs the global from the registry unless one exists.
    static void install(ui::App& app, ApplyKeybindingsFn apply);

    static KeybindingResult<const CommandDefinition*> find_command(ui::App& app, std::string_view id);
    // The keys of the first override of the id in the settings (possibly none: the user unbound it), else the
    // defaults normalised; an unknown id has none.
    static std::vector<std::string> bindings_for_command(ui::App& app, std::string_view id);
    // The labels of the effective keys joined with ", ", or "Unbound".
    static std::string shortcut_label(ui::App& app, std::string_view id);
    // The keys that work while a terminal has the focus: the user's own keys as they are; the defaults with
    // Control+letter moved to Control+Shift+letter (`terminal_shortcut`), one the user's keys hold left out.
    static std::vector<std::string> terminal_bindings_for_command(ui::App& app, std::string_view id);
    static std::string terminal_shortcut_label(ui::App& app, std::string_view id);
    // The label of the keys that work over the tab in front: over a terminal, the terminal's (ctrl-shift-T for
    // ctrl-T), else the plain ones.
    static std::string shortcut_label_in_front(ui::App& app, std::string_view id);
    // A built-in key (the terminal's copy, the menus' quit) as it works in a terminal; none when the user's own
    // binding holds its moved form.
    static std::optional<std::string> terminal_built_in_key(ui::App& app, std::string_view key);
    // The first conflict of the proposed keys with another command's effective keys, or with the terminal's
    // built-in copy, paste and select all when the command is "app.terminal.clear".
    static KeybindingResult<void> check_conflicts(ui::App& app, std::string_view id, const std::vector<std::string>& keys);
    // Normalises the keys, checks them and stores them as the command's override, then applies. Any failure
    // changes nothing.
    static KeybindingResult<void> set_binding(ui::App& app, std::string_view id, std::vector<std::string> keys);
    // Stores an empty override (the command is unbound), then applies; no conflict check.
    static KeybindingResult<void> clear_binding(ui::App& app, std::string_view id);
    // Removes every override of the command once its defaults are free, then applies.
    static KeybindingResult<void> restore_default_binding(ui::App& app, std::string_view id);

    // In the "Terminal" context: select all, copy, paste and find on their fixed keys moved to Control+Shift, then
    // every key of "app.terminal.clear" that works in a terminal.
    static std::vector<ui::KeyBinding> terminal_key_bindings(ui::App& app);
    // Every effective key of every command, in registry order: the user's own without a context, the defaults
    // through `built_in_key_bindings`.
    static std::vector<ui::KeyBinding> registry_key_bindings(ui::App& app);
    // Built-in keys: each as given outside terminals ("!Terminal" when it moves), and its terminal form in the
    // "Terminal" context.
    static std::vector<ui::KeyBinding> built_in_key_bindings(ui::App& app, const ui::Action& action,
                                                             const std::vector<std::string>& texts,
                                                             std::string_view command_id = {});
};

// Shows "Keybinding update failed" with the error's message in the window's toasts (dropped without a toast layer).
void report_keybinding_update_error(ui::App& app, ui::Window* window, const KeybindingError& error);

// Reloads the synchronised settings from the open vault (its items loaded, a pull, a conflict's remote side) and,
// when the key-binding overrides changed, applies them: the key map built at start-up knows only the defaults.
Result<void> reload_settings_and_keybindings(ui::App& app);

// The registry's categories (each once, in order of first match) whose commands' title, description or category
// contain the query, lower-cased; each hit is (category, category). The settings search's hook of the keymap page.
std::vector<std::pair<std::string, std::string>> keymap_search_categories(std::string_view query);

// Keeps, in order, the commands whose lower-cased title, description or category contain the query (already trimmed
// and lower-cased; empty keeps all). Returns how many are left.
size_t filter_keymap_commands(std::vector<CommandDefinition>& commands, std::string_view query);

// One binding per text, in order, each with its own copy of the action and no context. A text the framework's
// parser refuses (an override synchronised from another device or written elsewhere) is left out with a warning
// naming the command; the others still bind.
std::vector<ui::KeyBinding> app_key_bindings(const ui::Action& action, const std::vector<std::string>& texts,
                                             std::string_view command_id = {});
// The same in the "Terminal" context.
std::vector<ui::KeyBinding> terminal_key_bindings(const ui::Action& action, const std::vector<std::string>& texts);

} // namespace vh::app
