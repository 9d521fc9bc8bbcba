/*
 * Collects a menu's entries, styling and placement through chained setters, then turns them into a
 * popover anchor in render. The anchor gets a builder that creates a ContextMenuView on demand,
 * and two ways to close it: one emits DismissEvent immediately, the other goes through the view's
 * own delayed close. The popover handle links both sides, since the view reads its content origin
 * through a cell taken from that handle.
 */
#include "primitives/context_menu/context_menu.h"

namespace vh::primitives {

template class PopoverHandle<ContextMenuView>;

void dismiss_context_menu(const ui::Entity<ContextMenuView>& view, ui::App& app)
{
    // Leaves the view's dismissed flag alone, so this path does not wait for the close delay.
    view.update(app, [](ContextMenuView&, ui::Context<ContextMenuView>& cx) { cx.emit(DismissEvent {}); });
}

void close_context_menu_after_delay(const ui::Entity<ContextMenuView>& view, ui::App& app)
{
    // Only marks the view and requests a redraw; the event comes later, from the task that redraw
    // starts.
    view.update(app, [](ContextMenuView& v, ui::Context<ContextMenuView>& cx) { v.dismiss(cx); });
}

// An anchor whose bottom centre is at (100, 40) puts the menu's top centre at (100, 42), before
// the window margin is applied.
ContextMenu::ContextMenu(ui::ElementId id)
    : m_id(std::move(id)),
      m_placement { .offset = ui::Point { 0, 2 },
                    .window_margin = 8,
                    .content_point = AnchorPoint::TopCenter,
                    .anchor_point = AnchorPoint::BottomCenter }
{
    // The top centre, until the menu has been measured.
    m_popover.set_content_origin({ 0.5f, 0 });
}

ContextMenu::ContextMenu(const ContextMenu&) = default;
ContextMenu::ContextMenu(ContextMenu&&) noexcept = default;
ContextMenu& ContextMenu::operator=(const ContextMenu&) = default;
ContextMenu& ContextMenu::operator=(ContextMenu&&) noexcept = default;
ContextMenu::~ContextMenu() = default;

// The setters change this object and return a reference to it, so a chain begun on a temporary
// must be consumed within the same expression.
ContextMenu&& ContextMenu::entry(ContextMenuEntry e) &&
{
    m_entries.push_back(std::move(e));
    return std::move(*this);
}
// Appends to what is already there, whereas styles() replaces.
ContextMenu&& ContextMenu::entries(std::vector<ContextMenuEntry> e) &&
{
    for (auto& x : e)
        m_entries.push_back(std::move(x));
    return std::move(*this);
}
ContextMenu&& ContextMenu::styles(ContextMenuStyles s) &&
{
    m_styles = std::move(s);
    return std::move(*this);
}
ContextMenu&& ContextMenu::panel_wrapper(ContextMenuPanelWrapper w) &&
{
    m_panel_wrapper = std::make_shared<ContextMenuPanelWrapper>(std::move(w));
    return std::move(*this);
}
ContextMenu&& ContextMenu::handle(ContextMenuHandle h) &&
{
    m_popover = std::move(h);
    return std::move(*this);
}
ContextMenu&& ContextMenu::placement(PopoverPlacement p) &&
{
    m_placement = p;
    return std::move(*this);
}
ContextMenu&& ContextMenu::style(ui::StyleRefinement s) &&
{
    m_style = std::move(s);
    return std::move(*this);
}

ui::AnyElement ContextMenu::render(ui::Window&, ui::App&) &&
{
    // Shared and const, so copies of the builder and the views it makes use one list. The move
    // empties m_entries, which is why render consumes the menu.
    auto entries = std::make_shared<const std::vector<ContextMenuEntry>>(std::move(m_entries));
    auto builder = [entries, styles = m_styles, wrapper = m_panel_wrapper, origin = m_popover.content_origin_cell()](
                       ui::Window&, ui::App& app) -> std::optional<ui::Entity<ContextMenuView>> {
        // No entries means no view at all; a list holding only labels still gets one.
        if (entries->empty())
            return std::nullopt;
        return app.new_entity<ContextMenuView>([&] {
            return ContextMenuView(entries, styles, wrapper, [origin] { return *origin; });
        });
    };
    return PopoverAnchor<ContextMenuView>(ui::ElementId::child(m_id, "popover"))
        .style(std::move(m_style))
        .handle(m_popover)
        .placement(m_placement)
        .dismiss(&dismiss_context_menu)
        .outside_press(&close_context_menu_after_delay)
        .content(std::move(builder));
}

ui::AnyElement ContextMenu::into_element() &&
{
    return ui::component(std::move(*this));
}

} // namespace vh::primitives
