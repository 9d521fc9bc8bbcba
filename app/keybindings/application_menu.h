// The in-window menu bar: reads the application's menus back from the framework on every render and shows them as
// triggers with dropdown menus. While no menu is open only the first (product) menu's trigger shows; opening one
// shows them all, and moving onto another trigger while a menu is open opens that one instead. Entries come from
// the menus' items (submenus flattened in place, system menus and hidden actions left out, separators never
// doubled, leading or trailing); choosing one dispatches its action in the window.
#pragma once

#include "primitives/context_menu/context_menu.h"
#include "ui/input.h"
#include "ui/keymap.h"
#include "ui/window.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

namespace vh::app {

// An entry of a dropdown as the bar builds it; a separator when `action` is null.
struct MenuBarEntry {
    std::string label;
    std::optional<std::string> shortcut;
    std::shared_ptr<const ui::Action> action;
    bool is_separator() const { return !action; }
};

// "Save (ctrl-S)" is the label Save with the shortcut ctrl-S, shown as written; a name without that suffix takes
// the standard keystroke of its operating-system action, if any, as its display label (ctrl-C).
std::pair<std::string, std::optional<std::string>> split_menu_item_name(const std::string& name,
                                                                        std::optional<ui::OsAction> os_action);
std::vector<MenuBarEntry> menu_bar_entries(const ui::Menu& menu, const std::set<std::type_index>& hidden_actions);

// Keeps the element that has the focus now in the menu's cell, so the entries act on it and the focus can go back
// there when the menu closes.
void remember_window_focus(const ui::Window& window, std::optional<ui::FocusId>& remembered);
// The keys the bar hands to its open dropdown while in menu mode: the dropdown's navigation and its Escape.
bool is_menu_navigation_key(const ui::Keystroke& keystroke);
// The three 2 px bars the product menu's trigger draws, in `on` while its menu is open and in `off` otherwise.
std::vector<ui::AnyElement> application_menu_trigger_bars(bool open, ui::Hsla on, ui::Hsla off);
// Whether the focused element sits in a terminal (the "Terminal" key context).
bool focus_in_terminal(const ui::Window& window);
// Gives the remembered element the focus back and sends the action along its path; false, and nothing done, when
// the window no longer draws that element.
bool dispatch_menu_action(ui::Window& window, ui::FocusId remembered, const ui::Action& action);

class ApplicationMenu {
public:
    struct MenuRecord {
        ui::Menu menu;
        primitives::ContextMenuHandle handle;
    };

    explicit ApplicationMenu(ui::App& app);

    // Owners may hide actions right after construction (the file editor's window hides the update check and the
    // settings).
    std::set<std::type_index> hidden_actions;

    // Opens the menu with this index at the next render (a trigger hovered while another menu is open).
    void request_open(size_t index, ui::Context<ApplicationMenu>& cx);
    const std::vector<MenuRecord>& menus() const { return m_menus; }
    // 2 idle, 0 a dropdown was opened from the bar, 1 menu mode ended by a key or a close.
    uint8_t mode() const { return *m_mode; }
    std::optional<size_t> open_index() const;

    ui::AnyElement render(ui::Window& window, ui::Context<ApplicationMenu>& cx);

private:
    void refresh_menus(ui::App& app);

    std::vector<MenuRecord> m_menus;
    // The records' dropdown handles, for the key watch, which outlives a render.
    std::shared_ptr<std::vector<primitives::ContextMenuHandle>> m_handles =
        std::make_shared<std::vector<primitives::ContextMenuHandle>>();
    // While a dropdown opened from the bar keeps the focus where it was: passes the first navigation key to it.
    std::optional<ui::Subscription> m_focus_watch;
    bool m_open_request { false };
    size_t m_open_request_index { 0 };
    std::shared_ptr<std::optional<ui::FocusId>> m_remembered_focus = std::make_shared<std::optional<ui::FocusId>>();
    // Whether a terminal had the focus when it was remembered: the entries then show the keys that work there.
    std::shared_ptr<bool> m_remembered_terminal = std::make_shared<bool>(false);
    std::shared_ptr<uint8_t> m_mode = std::make_shared<uint8_t>(2);
};

} // namespace vh::app
