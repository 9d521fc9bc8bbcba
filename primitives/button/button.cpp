/*
 * Turns a Button into a finished element: it settles the id and focus handle, lays the style hooks
 * over the content, adds the guarded click and then attaches focus tracking, key context and the
 * mouse press listener. Rendering uses the button up, since its content and click are moved out.
 */
#include "primitives/button/button.h"

#include "primitives/popover/element_listeners.h"
#include "ui/window.h"

namespace vh::primitives {

ui::FocusHandle button_focus_handle(const ui::ElementId& id, ui::Window& window)
{
    // The pushed id scopes the key below, so the one key "focus-handle" gives each button id its
    // own handle, kept from render to render.
    window.push_element_id(id);
    auto holder = window.use_keyed_state<ui::FocusHandle>(ui::ElementId("focus-handle"), [] { return ui::FocusHandle::create(); });
    window.pop_element_id();
    return holder.read(window.app());
}

ui::AnyElement Button::render(ui::Window& window, ui::App& app) &&
{
    ui::ElementId id;
    ui::FocusHandle handle(nullptr);
    if (auto* element_id = std::get_if<ui::ElementId>(&identity)) {
        id = *element_id;
        handle = button_focus_handle(id, window);
    } else {
        handle = std::get<ui::FocusHandle>(identity);
        id = ui::ElementId::focus_handle(handle.id());
    }
    bool off = disabled && *disabled;
    handle.tab_stop(!off);

    auto hook = [&](const ButtonStyleHook& h) { return h(ui::StyleRefinement {}, app); };
    if (base_style)
        content.style().refine(hook(base_style));
    ui::Interactivity& i = content.interactivity();
    if (off) {
        if (disabled_style)
            content.style().refine(hook(disabled_style));
        content.style().cursor = ui::Cursor::NotAllowed;
        // Also drops hover and pressed styles the caller set on the content directly, so a
        // disabled button shows neither.
        i.hover_style.reset();
        i.active_style.reset();
    } else {
        if (hover_style)
            i.hover_style = hook(hover_style);
        if (active_style)
            i.active_style = hook(active_style);
    }
    // The guard gets the shared cell and not `off`, so a change made after this render still
    // counts when the click comes. A null cell is replaced by one that says enabled.
    if (on_click)
        i.click.push_back(guarded_click(disabled ? disabled : std::make_shared<bool>(false), std::move(on_click)));
    return std::move(content)
        .id(std::move(id))
        .track_focus(handle)
        .key_context("Button")
        // A press keeps the keyboard focus where it is.
        .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.prevent_default(); });
}

} // namespace vh::primitives
