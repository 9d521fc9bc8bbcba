// The application's key map and menus, rebuilt whole by `apply_keybindings_and_menus` at set-up and after every
// key-binding change: focus traversal, the text fields' and the editor's tables, the terminal's, quit, every
// registry command's effective keys, then the five menus the in-window menu bar reads back.
#pragma once

#include "ui/keymap.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::ui {
class App;
}

namespace vh::app {

// Menu key bindings that are not part of the registry: quit and the File menu's save.
inline constexpr std::string_view quit_keystroke = "secondary-q";
inline constexpr std::string_view save_keystroke = "secondary-s";

// The label followed by " (" the command's shortcut label ")", or the label alone when the command is unbound.
// "app.quit" is not in the registry: its shortcut is always ctrl-Q.
std::string menu_item_label(std::string_view label, std::string_view command_id, ui::App& app);

// The shortcut a menu entry shows while a terminal has the focus: the keys that work there (Copy on ctrl-shift-C,
// Quit on ctrl-shift-Q), none for the entries the terminal leaves to the program (undo, cut, save), the given one
// for the rest.
std::optional<std::string> terminal_menu_shortcut(ui::App& app, const ui::Action& action,
                                                  std::optional<std::string> shortcut);

// "Vornhale", "File", "Edit", "Window", "Help". The desktop's "Services" menu has no Linux counterpart and is left
// out, with the separator that followed it.
std::vector<ui::Menu> build_app_menus(ui::App& app);

// Replaces the whole key map and the menus; the `KeybindingService` global must be installed.
void apply_keybindings_and_menus(ui::App& app);

} // namespace vh::app
