// A trigger (a button, an avatar, a header) with a context menu centred 2 px under it. The dropdown shares one
// popover handle with its menu; the trigger's bounds, tracked each frame, are what the menu is attached to.
#pragma once

#include "primitives/context_menu/context_menu.h"

#include <functional>
#include <source_location>

namespace vh::primitives {

class DropdownMenu {
public:
    using TriggerBuilder = std::function<ui::AnyElement(ui::App&, bool open, ContextMenuHandle handle)>;

    // The id comes from the call site, so each call site keeps its own stable popover.
    explicit DropdownMenu(std::source_location where = std::source_location::current());

    DropdownMenu&& entries(std::vector<ContextMenuEntry> e) &&;
    DropdownMenu&& menu_styles(ContextMenuStyles s) &&;
    DropdownMenu&& trigger(TriggerBuilder fn) &&;
    DropdownMenu&& toggle_on_click(bool on) &&;
    DropdownMenu&& style(ui::StyleRefinement s) &&;
    DropdownMenu&& trigger_style(ui::StyleRefinement s) &&;

    // The handle this dropdown was built with; the window keeps the first frame's one (see render).
    const ContextMenuHandle& popover() const { return m_popover; }
    const ui::ElementId& id() const { return m_id; }

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
    ui::AnyElement into_element() &&;

private:
    ui::ElementId m_id;
    ContextMenuHandle m_popover;
    ContextMenu m_menu;
    ui::StyleRefinement m_style;
    ui::StyleRefinement m_trigger_style;
    TriggerBuilder m_trigger;
    bool m_toggle_on_click { true };
};

} // namespace vh::primitives
