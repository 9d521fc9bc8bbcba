// The application-level handlers of actions that no focused element handled: the eleven registered with the
// key-binding service, quit, the two window actions, and the six text-editing fallbacks through which the Edit
// menu reaches a text area, a terminal or a code editor. Handlers that reach screens built later go through
// `GlobalActionTargets`, whose empty slots do nothing.
#pragma once

#include "app/keybindings/keybinding_service.h"

#include <functional>
#include <string_view>

namespace vh::ui {
class App;
}

namespace vh::app {

// Filled by the screens that own each target; a handler whose slot is empty does nothing.
struct GlobalActionTargets {
    std::function<void(ui::App&)> open_settings;       // the workspace shell's settings overlay
    std::function<void(ui::App&)> lock_all_accounts;   // locks every unlocked account; the phase returns to 0
    std::function<void(ui::App&)> open_theme_selector; // the palette's theme page
    std::function<void(ui::App&)> open_local_terminal; // a new local shell tab
    std::function<void(ui::App&)> open_hosts_picker;   // the palette's hosts page
    std::function<void(ui::App&)> open_snippets_picker;
    std::function<bool(ui::App&)> has_active_terminal; // the active tab holds a terminal
};

// The community chat's invitation, opened by "Join Discord".
inline constexpr std::string_view community_invite_url = "https://discord.gg/vornhale";

// Installs `KeybindingService` unless it exists, then registers the eleven application handlers (on every call).
void init_keybinding_service(ui::App& app, ApplyKeybindingsFn apply);
// app::Quit, window::Minimize and window::Zoom.
void register_window_actions(ui::App& app);
// The six text-editing fallbacks of the Edit menu.
void register_text_edit_fallbacks(ui::App& app);
// Until an account is unlocked and its workspace in front (the phase is "ready"), the global handlers act only on
// what concerns no account: quitting, the window's size, locking, the log folder, the community link, the update
// check and the Edit menu (whose fallbacks reach only a focused element). Every other action (the palette, the
// pickers, tabs, a new shell, the settings) is held back, in every window, wherever it comes from.
void install_locked_action_gate(ui::App& app);
bool acts_while_locked(const ui::Action& action);

// The handlers of app::RevealLogs (the log folder in the file manager; "failed to resolve logs directory: " logged
// when it cannot be found), app::OpenSettings (the workspace shell's settings overlay, when there is one) and
// app::OpenSnippetsCmdk (the snippet palette, only while the active tab holds a terminal: snippets go there).
void reveal_logs_action(ui::App& app);
void open_settings_action(ui::App& app);
void open_snippets_picker_action(ui::App& app);

// Re-dispatches `action` in the active window from its focused element at the end of this update cycle; nothing
// without an active window, and nothing if that window has closed by then.
void redispatch_to_active_window(ui::App& app, const ui::Action& action);

} // namespace vh::app
