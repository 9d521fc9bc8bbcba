// A context menu as an owner builds it on every render: its entries, optional style hooks and panel wrapper, and
// the popover handle through which the owner opens it (at the pointer on a right click, or from a dropdown's
// trigger). It renders as a popover anchor whose content is a ContextMenuView.
#pragma once

#include "primitives/context_menu/context_menu_view.h"
#include "primitives/popover/popover_anchor.h"

#include <vector>

namespace vh::primitives {

// Compiled once, in context_menu.cpp.
extern template class PopoverHandle<ContextMenuView>;
using ContextMenuHandle = PopoverHandle<ContextMenuView>;

// The menu's default dismiss (a second press on its trigger, a toggle, a menu replaced by another, a request by
// code): the menu reports its dismissal at once.
void dismiss_context_menu(const ui::Entity<ContextMenuView>& view, ui::App& app);
// A press outside the menu takes the focus from it: like focus leaving, it closes the menu after its close delay.
void close_context_menu_after_delay(const ui::Entity<ContextMenuView>& view, ui::App& app);

class ContextMenu {
public:
    // Below its anchor, left edges flush, 2 px apart, kept 8 px inside the window.
    explicit ContextMenu(ui::ElementId id);
    // Out of line: the implicit ones would be compiled into every file that shows a menu.
    ContextMenu(const ContextMenu&);
    ContextMenu(ContextMenu&&) noexcept;
    ContextMenu& operator=(const ContextMenu&);
    ContextMenu& operator=(ContextMenu&&) noexcept;
    ~ContextMenu();

    ContextMenu&& entry(ContextMenuEntry e) &&;
    ContextMenu&& entries(std::vector<ContextMenuEntry> e) &&;
    ContextMenu&& styles(ContextMenuStyles s) &&;
    ContextMenu&& panel_wrapper(ContextMenuPanelWrapper w) &&;
    ContextMenu&& handle(ContextMenuHandle h) &&;
    ContextMenu&& placement(PopoverPlacement p) &&;
    ContextMenu&& style(ui::StyleRefinement s) &&;

    const ContextMenuHandle& popover() const { return m_popover; }
    const ui::ElementId& id() const { return m_id; }
    PopoverPlacement& placement_mut() { return m_placement; }
    void set_handle(ContextMenuHandle h) { m_popover = std::move(h); }

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
    ui::AnyElement into_element() &&;

private:
    ui::StyleRefinement m_style;
    std::vector<ContextMenuEntry> m_entries;
    std::optional<ContextMenuStyles> m_styles;
    ui::ElementId m_id;
    ContextMenuHandle m_popover;
    std::shared_ptr<ContextMenuPanelWrapper> m_panel_wrapper;
    PopoverPlacement m_placement;
};

} // namespace vh::primitives
