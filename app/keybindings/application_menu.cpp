/*
 * Draws the in-window menu bar from the app's menus and sends a chosen entry's action to the
 * element that had the focus before the menu opened. Each render rereads the menus, carries out a
 * waiting request to switch, then builds a trigger and dropdown for each menu shown. Presses,
 * hovers and intercepted keys arrive later in closures that share the handles, remembered focus,
 * terminal flag and mode with render. Mode is 0 after opening, 1 once a navigation key has moved
 * the focus into the dropdown, and 2 while no menu is open.
 */
#include "app/keybindings/application_menu.h"

#include "app/components/app_button.h"
#include "app/components/menu_styles.h"
#include "app/components/theme_access.h"
#include "app/keybindings/app_menus.h"
#include "app/keybindings/shortcut_text.h"
#include "primitives/popover/bounds_tracker.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/window.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace vh::app {

namespace {

// Supplies the shortcut for entries whose name holds none. The switch has no default case, so a
// compiler can warn when an action is added without a key.
std::optional<std::string> os_shortcut(std::optional<ui::OsAction> os)
{
    if (!os)
        return std::nullopt;
    switch (*os) {
    case ui::OsAction::Cut: return "secondary-x";
    case ui::OsAction::Copy: return "secondary-c";
    case ui::OsAction::Paste: return "secondary-v";
    case ui::OsAction::SelectAll: return "secondary-a";
    case ui::OsAction::Undo: return "secondary-z";
    case ui::OsAction::Redo: return "secondary-shift-z";
    }
    return std::nullopt;
}

// Puts the entries of nested submenus in the place of the submenu itself, giving one flat list,
// and leaves system menus out. The pointers refer into the caller's menu, which must outlive the
// list and stay unchanged.
void flatten(const std::vector<ui::MenuItem>& items, std::vector<const ui::MenuItem*>& out)
{
    for (const auto& item : items) {
        if (item.kind == ui::MenuItem::Kind::Submenu) {
            for (const auto& sub : item.submenu)
                flatten(sub.items, out);
        } else if (item.kind != ui::MenuItem::Kind::SystemMenu) {
            out.push_back(&item);
        }
    }
}

} // namespace

std::pair<std::string, std::optional<std::string>> split_menu_item_name(const std::string& name,
                                                                        std::optional<ui::OsAction> os_action)
{
    // Searching from the end keeps parentheses that belong to the label. For "Save (ctrl-S)" the
    // size is 13 and the match is at 4, so the label is the first 4 characters and the shortcut is
    // 13 - 4 - 3 = 6 characters from position 6.
    size_t open = name.rfind(" (");
    if (!name.empty() && name.back() == ')' && open != std::string::npos)
        return { name.substr(0, open), name.substr(open + 2, name.size() - open - 3) };
    // With no suffix, "Undo" gets its shortcut from the system action, and an entry without one
    // gets none.
    auto fixed = os_shortcut(os_action);
    return { name, fixed ? std::optional<std::string>(shortcut_display_label(*fixed)) : std::nullopt };
}

void remember_window_focus(const ui::Window& window, std::optional<ui::FocusId>& remembered)
{
    remembered = window.focused();
}

// Decides which keys an open menu may take from the element that still has the focus; others go on
// to that element. Space is accepted by key name or by the character it types.
bool is_menu_navigation_key(const ui::Keystroke& keystroke)
{
    static constexpr std::string_view keys[] = { "up",  "down", "left",  "right", "home",
                                                 "end", "tab",  "enter", "space", "escape" };
    return std::find(std::begin(keys), std::end(keys), keystroke.key) != std::end(keys) || keystroke.key_char == " ";
}

// The bars are 2 pixels high. With the trigger's two gaps of 3 pixels the stack is 12 pixels tall,
// half the trigger's height.
std::vector<ui::AnyElement> application_menu_trigger_bars(bool open, ui::Hsla on, ui::Hsla off)
{
    std::vector<ui::AnyElement> bars;
    for (int i = 0; i < 3; ++i)
        bars.push_back(ui::div().w_full().h(ui::px(2)).rounded(9999).bg(open ? on : off));
    return bars;
}

// Looks through the whole context stack, so the focus also counts as in a terminal when a context
// nested inside the terminal is the innermost one.
bool focus_in_terminal(const ui::Window& window)
{
    auto contexts = window.context_stack();
    return std::any_of(contexts.begin(), contexts.end(), [](const ui::KeyContext& c) { return c.contains("Terminal"); });
}

bool dispatch_menu_action(ui::Window& window, ui::FocusId remembered, const ui::Action& action)
{
    // An element that is gone cannot receive the action. The focus is left as it is, and the false
    // result lets the caller dispatch from there.
    if (!window.is_rendered(remembered))
        return false;
    // Comes before the dispatch, which would otherwise start from the menu that holds the focus
    // now.
    window.focus_id(remembered);
    window.dispatch_action(action);
    return true;
}

std::vector<MenuBarEntry> menu_bar_entries(const ui::Menu& menu, const std::set<std::type_index>& hidden_actions)
{
    std::vector<const ui::MenuItem*> items;
    flatten(menu.items, items);
    std::vector<MenuBarEntry> out;
    for (const auto* item : items) {
        if (item->kind == ui::MenuItem::Kind::Separator) {
            // A separator is kept only after a real entry, so none leads the list and no two meet.
            // With both entries above the first separator of the product menu hidden, that
            // separator disappears and Quit comes first.
            if (!out.empty() && !out.back().is_separator())
                out.push_back({});
            continue;
        }
        if (!item->action || hidden_actions.contains(item->action->type()))
            continue;
        auto [label, shortcut] = split_menu_item_name(item->name, item->os_action);
        out.push_back({ std::move(label), std::move(shortcut), item->action });
    }
    // An entry that would have followed may have been hidden or never existed. If nothing visible
    // is left the result is empty.
    while (!out.empty() && out.back().is_separator())
        out.pop_back();
    return out;
}

ApplicationMenu::ApplicationMenu(ui::App& app)
{
    refresh_menus(app);
}

void ApplicationMenu::refresh_menus(ui::App& app)
{
    std::vector<MenuRecord> next;
    for (const auto& menu : app.menus()) {
        primitives::ContextMenuHandle handle;
        // A menu keeps its handle as long as its name stays the same. The menus are read again on
        // every render, and new handles each time would make an open dropdown count as closed.
        for (const auto& old : m_menus)
            if (old.menu.name == menu.name)
                handle = old.handle;
        next.push_back({ menu, handle });
    }
    m_menus = std::move(next);
    // The shared list is refilled in place, not replaced, because the keystroke watcher holds the
    // same pointer and must see the current handles.
    m_handles->clear();
    for (const auto& record : m_menus)
        m_handles->push_back(record.handle);
}

// Only records the wish and asks for a redraw; render does the switching. A second request before
// that replaces the first.
void ApplicationMenu::request_open(size_t index, ui::Context<ApplicationMenu>& cx)
{
    m_open_request = true;
    m_open_request_index = index;
    cx.notify();
}

// The handles alone know what is open, so there is no separate index here that could disagree with
// them.
std::optional<size_t> ApplicationMenu::open_index() const
{
    for (size_t i = 0; i < m_menus.size(); ++i)
        if (m_menus[i].handle.is_open())
            return i;
    return std::nullopt;
}

ui::AnyElement ApplicationMenu::render(ui::Window& window, ui::Context<ApplicationMenu>& cx)
{
    ui::App& app = cx.app();
    // Must precede the search for the open menu, so that the index found belongs to the list used
    // below.
    refresh_menus(app);
    std::optional<size_t> open = open_index();
    // Read before the request is cleared, so the requested menu's trigger is already part of this
    // render when the deferred opening runs.
    bool show_all = open.has_value() || m_open_request;
    if (m_open_request) {
        m_open_request = false;
        // A request is dropped if its menu no longer exists or is open already. With nothing open,
        // the comparison with the empty value counts as different and the request goes ahead.
        if (m_open_request_index < m_menus.size() && open != m_open_request_index) {
            auto target = m_menus[m_open_request_index].handle;
            std::optional<primitives::ContextMenuHandle> current;
            if (open)
                current = m_menus[*open].handle;
            auto focus = m_remembered_focus;
            auto terminal = m_remembered_terminal;
            auto mode = m_mode;
            // Waits until this render is over, as showing a menu changes state the render is still
            // using. The closure holds handles and shared state, not this object.
            window.defer([target, current, focus, terminal, mode](ui::Window& w, ui::App& a) {
                if (current)
                    current->notify_content(a);
                // In a switch between menus the first remembered element is kept, because by now
                // the focus may be inside the menu being left.
                if (!*focus) {
                    remember_window_focus(w, *focus);
                    *terminal = focus_in_terminal(w);
                }
                *mode = 0;
                target.show(w, a, true, true);
            });
        }
    }
    // Forgets the old target only when nothing is open or about to open, so a switch keeps it and
    // the next opening starts afresh.
    if (!show_all) {
        m_remembered_focus->reset();
        *m_remembered_terminal = false;
        *m_mode = 2;
    }
    // The dropdown opens without the focus; in menu mode the first navigation key is handed to it, which then takes
    // the focus and the keys after it.
    if (open && *m_mode == 0) {
        // One watcher serves the whole time in this mode; later renders find it in place and do
        // not register another.
        if (!m_focus_watch) {
            m_focus_watch = app.intercept_keystrokes(
                [handles = m_handles, mode = m_mode, window_id = window.id()](const ui::KeyDownEvent& event,
                                                                              ui::Window& w, ui::App& a) {
                    // The watcher hears keys for the whole application, so it checks the window
                    // first. Returning true lets a key travel on, and the false further down ends
                    // it here.
                    if (w.id() != window_id || *mode != 0 || !is_menu_navigation_key(event.keystroke))
                        return true;
                    // Looked up at the moment of the key press, since a hover may have moved to
                    // another menu after the watcher was registered.
                    auto open_handle = std::find_if(handles->begin(), handles->end(),
                                                    [](const primitives::ContextMenuHandle& h) { return h.is_open(); });
                    if (open_handle == handles->end())
                        return true;
                    *mode = 1;
                    // The key was on its way to the old focus, so moving the focus is not enough:
                    // the key is also handed to the menu directly, or the first press of Down
                    // would select nothing.
                    open_handle->focus_content(w, a);
                    (void)open_handle->update_content(
                        a, [&](primitives::ContextMenuView& menu, ui::Context<primitives::ContextMenuView>& cx) {
                            (void)menu.handle_key(event, w, cx);
                        });
                    w.refresh();
                    return false;
                });
        }
    } else {
        // Once the menu has the focus it gets its keys itself, and a watcher left behind would go
        // on intercepting after the menu has closed.
        m_focus_watch.reset();
    }

    const ThemeColors& c = theme_colors(app);
    ui::Hsla text = to_hsla(c.foreground);
    ui::Hsla muted = to_hsla(c.muted_foreground);
    ui::Hsla open_bg = to_hsla(with_alpha(c.foreground, 0.12f));
    ui::Hsla hover_bg = to_hsla(c.hover_overlay);
    bool pointer = pointer_cursor_enabled(app);
    auto bar = ui::div().id("application-menu-bar").flex().items_center().gap(ui::px(2));
    // With five menus this gives 5 while one is open or requested and 1 otherwise; with no menus
    // it stays 0.
    size_t shown = show_all ? m_menus.size() : std::min<size_t>(m_menus.size(), 1);
    // The hover closures get a weak reference, so they do not keep this view alive and do nothing
    // once it is gone.
    auto weak = cx.weak_entity();
    for (size_t i = 0; i < shown; ++i) {
        const auto& record = m_menus[i];
        primitives::ContextMenuHandle handle = record.handle;
        bool is_open = handle.is_open();
        std::vector<primitives::ContextMenuEntry> entries;
        for (auto& e : menu_bar_entries(record.menu, hidden_actions)) {
            if (e.is_separator()) {
                entries.push_back(primitives::MenuSeparator {});
                continue;
            }
            primitives::MenuItem item = primitives::menu_item_new();
            item.label = e.label;
            // Uses the flag taken at opening, because the focus may since have moved from the
            // terminal to the menu.
            item.shortcut = *m_remembered_terminal ? terminal_menu_shortcut(app, *e.action, e.shortcut) : e.shortcut;
            // The action goes to the element that had the focus when the menu opened (the menu has it now), so
            // "Copy" copies from the terminal or field the user was in; once that element is gone, it goes to the
            // window from wherever the focus is.
            item.on_click = [action = e.action, focus = m_remembered_focus](ui::Window& w, ui::App&) {
                if (!*focus || !dispatch_menu_action(w, **focus, *action))
                    w.dispatch_action(*action);
            };
            entries.push_back(std::move(item));
        }
        auto trigger = ui::div()
                           .id("application-menu-trigger-" + std::to_string(i))
                           .flex()
                           .items_center()
                           .h(ui::px(24))
                           .px(ui::px(8))
                           .rounded(6)
                           .text_size(ui::rems(0.8125f))
                           .text_color(is_open ? text : muted)
                           .hover([hover_bg, text](ui::Refinement s) { return std::move(s).bg(hover_bg).text_color(text); });
        // The product menu, the bar's only trigger while no menu is open, is three bars; the others their names.
        if (i == 0)
            (void)std::move(trigger).child(ui::div()
                                               .flex()
                                               .flex_col()
                                               .justify_center()
                                               .gap(ui::px(3))
                                               .w(ui::px(14))
                                               .children(application_menu_trigger_bars(is_open, text, muted)));
        else
            (void)std::move(trigger).child(ui::AnyElement(record.menu.name));
        if (is_open)
            (void)std::move(trigger).bg(open_bg);
        if (pointer)
            (void)std::move(trigger).cursor_pointer();
        auto focus = m_remembered_focus;
        auto terminal = m_remembered_terminal;
        auto mode = m_mode;
        (void)std::move(trigger).on_mouse_down(
            ui::MouseButton::Left, [handle, focus, terminal, mode](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                // Keeps the press from reaching other elements around the bar, which could act on
                // it as well.
                w.stop_propagation();
                // A press on the trigger of an open menu leaves the remembered element alone,
                // since the focus may be in the menu by then.
                if (handle.is_open()) {
                    handle.notify_content(a);
                    *mode = *mode == 0 ? 0 : 1;
                    return;
                }
                // Has to happen before the menu is shown; afterwards the window could report the
                // menu as the place to send the action.
                remember_window_focus(w, *focus);
                *terminal = focus_in_terminal(w);
                *mode = 0;
                handle.show(w, a, false, true);
            });
        primitives::ContextMenu menu(ui::ElementId("application-menu-dropdown"));
        // The dropdown's top left corner meets the trigger's bottom left corner, so it hangs below
        // with both left edges in line.
        menu.placement_mut().content_point = primitives::AnchorPoint::TopLeft;
        menu.placement_mut().anchor_point = primitives::AnchorPoint::BottomLeft;
        menu.set_handle(handle);
        (void)std::move(menu).styles(app_menu_styles());
        // The wrapper holds trigger and dropdown together. The trigger's bounds go into the
        // handle's anchor cell, which gives the menu a place even when a hover opened it and no
        // press did.
        auto wrap = ui::div()
                        .id("application-menu-trigger-wrap-" + std::to_string(i))
                        .on_hover([weak, i](bool hovered, ui::Window&, ui::App& a) {
                            // Leaving is ignored, so the menu stays open while the pointer moves
                            // away from its trigger.
                            if (!hovered)
                                return;
                            (void)weak.update(a, [&](ApplicationMenu& m, ui::Context<ApplicationMenu>& c) {
                                // Asked at the time of the hover, as the state may have changed
                                // since the render. Hovering only switches between menus: with
                                // none open it does nothing, and over the open one it does not
                                // open it again.
                                auto open_now = m.open_index();
                                if (open_now && *open_now != i)
                                    m.request_open(i, c);
                            });
                        })
                        .child(primitives::BoundsTracker(std::move(trigger), handle.anchor_override_cell()))
                        .child(std::move(menu).entries(std::move(entries)).into_element());
        (void)std::move(bar).child(std::move(wrap));
    }
    return bar;
}

} // namespace vh::app
