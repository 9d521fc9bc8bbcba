#include "primitives/dropdown_menu/dropdown_menu.h"

#include "base/check.h"
#include "primitives/popover/bounds_tracker.h"
#include "ui/div.h"

namespace vh::primitives {

DropdownMenu::DropdownMenu(std::source_location where)
    : m_id(ui::ElementId::from_location(where)), m_menu(ContextMenu(m_id).handle(m_popover))
{
    m_popover.set_content_origin({ 0.5f, 0 });
    m_menu.placement_mut().content_point = AnchorPoint::TopCenter;
    m_menu.placement_mut().anchor_point = AnchorPoint::BottomCenter;
}

DropdownMenu&& DropdownMenu::entries(std::vector<ContextMenuEntry> e) &&
{
    (void)std::move(m_menu).entries(std::move(e));
    return std::move(*this);
}
DropdownMenu&& DropdownMenu::menu_styles(ContextMenuStyles s) &&
{
    (void)std::move(m_menu).styles(std::move(s));
    return std::move(*this);
}
DropdownMenu&& DropdownMenu::trigger(TriggerBuilder fn) &&
{
    m_trigger = std::move(fn);
    return std::move(*this);
}
DropdownMenu&& DropdownMenu::toggle_on_click(bool on) &&
{
    m_toggle_on_click = on;
    return std::move(*this);
}
DropdownMenu&& DropdownMenu::style(ui::StyleRefinement s) &&
{
    m_style = std::move(s);
    return std::move(*this);
}
DropdownMenu&& DropdownMenu::trigger_style(ui::StyleRefinement s) &&
{
    m_trigger_style = std::move(s);
    return std::move(*this);
}

ui::AnyElement DropdownMenu::render(ui::Window& window, ui::App& app) &&
{
    vh::check(bool(m_trigger), "DropdownMenu requires a trigger");
    // Owners build a dropdown every frame; the handle of the first frame is kept with the window under the
    // dropdown's id, so the trigger sees whether the menu is open and the menu keeps the tracked trigger bounds.
    m_popover = window.with_element_state<ContextMenuHandle>(
        window.child_global_id(m_id), [fresh = m_popover](std::optional<ContextMenuHandle> kept) {
            ContextMenuHandle h = kept ? *kept : fresh;
            return std::pair { h, h };
        });
    m_menu.set_handle(m_popover);
    bool open = m_popover.is_open();
    ui::AnyElement trigger = m_trigger(app, open, m_popover);
    ui::Div wrapper = ui::div().id(ui::ElementId::child(m_id, "trigger")).child(std::move(trigger));
    wrapper.style().refine(m_trigger_style);
    if (m_toggle_on_click) {
        // On the press rather than the release: the press outside the open menu has then only asked it to close,
        // so the trigger still sees it open and closes it instead of opening it again.
        wrapper.interactivity().mouse_down.emplace_back(
            ui::MouseButton::Left, [popover = m_popover](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                if (popover.is_open())
                    popover.notify_content(a);
                else
                    popover.show(w, a, false, false);
            });
    }
    ui::Div outer = ui::div().id(m_id);
    outer.style().refine(m_style);
    return std::move(outer)
        .child(BoundsTracker(std::move(wrapper), m_popover.anchor_override_cell()))
        .child(std::move(m_menu).into_element());
}

ui::AnyElement DropdownMenu::into_element() &&
{
    return ui::component(std::move(*this));
}

} // namespace vh::primitives
