/*
 * Replaces the key map and the menus in one pass. The bindings are cleared, each table is added in
 * turn, and the menus are then built with the current shortcuts written into some of their labels.
 * Those labels are a snapshot, so a changed key shows up only after another full pass. The
 * shortcut for a focused terminal is not part of that snapshot: it is worked out by action type
 * when a menu entry is drawn.
 */
#include "app/keybindings/app_menus.h"

#include "app/actions/action_types.h"
#include "app/keybindings/keybinding_service.h"
#include "app/keybindings/sftp_keys.h"
#include "app/keybindings/shortcut_text.h"
#include "auto_update/updater/auto_updater.h"
#include "primitives/actions/input_actions.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/editor/editor_bindings.h"
#include "primitives/text/text_bindings.h"
#include "ui/app.h"

namespace vh::app {

// The " (" and ")" added here are what split_menu_item_name looks for when the menu bar separates
// label and shortcut again, so the two must change together.
std::string menu_item_label(std::string_view label, std::string_view command_id, ui::App& app)
{
    std::string shortcut = command_id == "app.quit" ? shortcut_display_label(quit_keystroke)
                                                     : KeybindingService::shortcut_label(app, command_id);
    // The service reports a missing key as this word, not as an empty string; without the test the
    // entry would read "Settings (Unbound)".
    if (shortcut == "Unbound")
        return std::string(label);
    return std::string(label) + " (" + shortcut + ")";
}

// Decides by the type of the action, so a renamed menu entry keeps its behaviour. The shortcut
// passed in is used only when no case below matches.
std::optional<std::string> terminal_menu_shortcut(ui::App& app, const ui::Action& action,
                                                  std::optional<std::string> shortcut)
{
    // Takes the key used outside a terminal and asks which key does the same inside one. If there
    // is none the entry shows no shortcut, since the ordinary key would go to the program in the
    // terminal.
    auto built_in = [&](std::string_view key) -> std::optional<std::string> {
        auto in_terminal = KeybindingService::terminal_built_in_key(app, key);
        return in_terminal ? std::optional<std::string>(shortcut_display_label(*in_terminal)) : std::nullopt;
    };
    std::type_index type = action.type();
    if (type == typeid(actions::OpenSettings)) {
        // Settings is a registry command whose key can change, so its label comes from the service
        // and not from a fixed keystroke.
        auto label = KeybindingService::terminal_shortcut_label(app, "app.settings.open");
        return label == "Unbound" ? std::nullopt : std::optional<std::string>(label);
    }
    if (type == typeid(actions::Quit))
        return built_in(quit_keystroke);
    if (type == typeid(primitives::SingleLineCopy))
        return built_in("secondary-c");
    if (type == typeid(primitives::SingleLinePaste))
        return built_in("secondary-v");
    if (type == typeid(primitives::SingleLineSelectAll))
        return built_in("secondary-a");
    // The terminal has no undo, redo, cut or save of its own: those keys reach the program.
    if (type == typeid(primitives::SingleLineUndo) || type == typeid(primitives::SingleLineRedo) ||
        type == typeid(primitives::SingleLineCut) || type == typeid(actions::SaveFile))
        return std::nullopt;
    return shortcut;
}

// Order and names both matter to the menu bar. The first menu is the one trigger visible while all
// are closed, and a menu's name is how its open state is found again after a rebuild, so names
// must be unique.
std::vector<ui::Menu> build_app_menus(ui::App& app)
{
    using ui::MenuItem;
    using ui::OsAction;
    using namespace actions;
    std::vector<ui::Menu> menus;
    menus.push_back({ "Vornhale",
                      {
                          MenuItem::action_item<update::CheckForUpdates>("Check for Updates\u2026"),
                          MenuItem::action_item<OpenSettings>(menu_item_label("Settings", "app.settings.open", app)),
                          MenuItem::separator(),
                          MenuItem::action_item<Quit>(menu_item_label("Quit Vornhale", "app.quit", app)),
                      } });
    // Save is not a registry command, so its suffix is built from the same constant the header
    // declares.
    menus.push_back({ "File", { MenuItem::action_item<SaveFile>("Save (" + shortcut_display_label(save_keystroke) + ")") } });
    // These labels carry no suffix; the system action given with an entry supplies its shortcut
    // later.
    menus.push_back({ "Edit",
                      {
                          MenuItem::action_item<primitives::SingleLineUndo>("Undo", OsAction::Undo),
                          MenuItem::action_item<primitives::SingleLineRedo>("Redo", OsAction::Redo),
                          MenuItem::separator(),
                          MenuItem::action_item<primitives::SingleLineCut>("Cut", OsAction::Cut),
                          MenuItem::action_item<primitives::SingleLineCopy>("Copy", OsAction::Copy),
                          MenuItem::action_item<primitives::SingleLinePaste>("Paste", OsAction::Paste),
                          MenuItem::separator(),
                          MenuItem::action_item<primitives::SingleLineSelectAll>("Select All", OsAction::SelectAll),
                      } });
    // The closing separator is not shown in the window's menu bar, which drops separators at the
    // end.
    menus.push_back({ "Window",
                      {
                          MenuItem::action_item<WindowMinimize>("Minimize"),
                          MenuItem::action_item<WindowZoom>("Zoom"),
                          MenuItem::separator(),
                      } });
    menus.push_back({ "Help",
                      {
                          MenuItem::action_item<JoinDiscord>("Join Discord"),
                          MenuItem::action_item<RevealLogs>("Reveal Logs"),
                      } });
    return menus;
}

void apply_keybindings_and_menus(ui::App& app)
{
    // Without this, each pass would add a second copy of every table, and a command's old key
    // would go on working after a change.
    app.clear_key_bindings();
    // The context condition leaves Tab to the terminal, where it belongs to the running program.
    app.bind_keys(primitives::tab_focus_key_bindings("!Terminal"));
    app.bind_keys(primitives::single_line_input_key_bindings());
    app.bind_keys(primitives::text_area_key_bindings());
    app.bind_keys(primitives::editor_key_bindings());
    app.bind_keys(KeybindingService::terminal_key_bindings(app));
    app.bind_keys(KeybindingService::built_in_key_bindings(app, actions::Quit {}, { std::string(quit_keystroke) }));
    app.bind_keys(KeybindingService::registry_key_bindings(app));
    app.bind_keys(sftp::key_bindings());
    // The menus take their labels from the same service that supplied the registry keys just
    // bound, so what is shown and what works agree.
    app.set_menus(build_app_menus(app));
    // Windows already on screen read the menus while rendering and would otherwise keep the old
    // labels until something else redrew them.
    app.refresh_windows();
}

} // namespace vh::app
