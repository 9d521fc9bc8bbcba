// The key-binding service: the command registry by id, the effective shortcuts of each command (the user's
// override in the settings when there is one, else the defaults), their labels, and the binding lists the
// application's apply function installs. A typed global of the UI application, installed once at set-up; the
// settings screens add the editing operations and call `apply` after each change.
#pragma once

#include "app/keybindings/command_registry.h"
#include "app/keybindings/shortcut_text.h"
#include "ui/keymap.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vh::ui {
class App;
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
    // In the "Terminal" context: select all, copy, paste and find on their fixed keys, then every effective key of
    // "app.terminal.clear".
    static std::vector<ui::KeyBinding> terminal_key_bindings(ui::App& app);
    // Every effective key of every command, in registry order, without a context.
    static std::vector<ui::KeyBinding> registry_key_bindings(ui::App& app);
};

// One binding per text, in order, each with its own copy of the action and no context. A text the framework's
// parser refuses (an override synchronised from another version) is left out and logged.
std::vector<ui::KeyBinding> app_key_bindings(const ui::Action& action, const std::vector<std::string>& texts);
// The same in the "Terminal" context.
std::vector<ui::KeyBinding> terminal_key_bindings(const ui::Action& action, const std::vector<std::string>& texts);

} // namespace vh::app
