/*
 * Makes the listeners that act on a press, key or click through the window. Two effects are kept
 * apart: stop_propagation ends the event's travel, while prevent_default lets it travel on but
 * cancels the focus move that a press causes by default. Callbacks, handles and settings are
 * captured in the returned listener, which uses them when the event arrives.
 */
#include "primitives/popover/element_listeners.h"

#include "ui/resize_edge.h"
#include "ui/window.h"

namespace vh::primitives {

ui::Listener<ui::MouseDownEvent> swallow_press()
{
    return [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); };
}

ui::Listener<ui::MouseDownEvent> swallow_press_keep_focus()
{
    return [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) {
        w.stop_propagation();
        w.prevent_default();
    };
}

ui::Listener<ui::MouseDownEvent> keep_focus_on_press()
{
    return [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.prevent_default(); };
}

ui::Listener<ui::MouseDownEvent> clear_focus_on_press()
{
    return [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) {
        // A listener that ran earlier and called prevent_default, as keep_focus_on_press and
        // focus_on_press do, has settled the focus, so the blur is skipped.
        if (w.default_prevented())
            return;
        w.blur();
        w.refresh();
    };
}

ui::Listener<ui::MouseDownEvent> focus_on_press(ui::FocusHandle handle)
{
    // The default of the press (focusing the element under the pointer) would undo the choice.
    return [handle](const ui::MouseDownEvent&, ui::Window& w, ui::App&) {
        handle.focus(w);
        w.prevent_default();
    };
}

ui::Listener<ui::MouseDownEvent> close_tab_on_press(std::function<void(ui::Window&, ui::App&)> close_tab)
{
    // The listener itself does not stop the press, so it travels on unless close_tab stops it.
    return [close_tab = std::move(close_tab)](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) { close_tab(w, a); };
}

ui::Listener<ui::MouseDownEvent> window_move_on_press()
{
    return [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.start_window_move(); };
}

ui::Listener<ui::MouseDownEvent> window_resize_on_press(ui::Tiling tiling)
{
    // The tiling is fixed when the listener is made, while the viewport size is read at the press;
    // a change of tiling therefore needs a new listener.
    return [tiling](const ui::MouseDownEvent& e, ui::Window& w, ui::App&) {
        if (std::optional<ui::ResizeEdge> edge = ui::resize_edge(e.position, window_resize_edge_size, w.viewport_size(), tiling))
            w.start_window_resize(*edge);
    };
}

ui::Listener<ui::MouseDownEvent> dialog_backdrop_press(std::function<void(ui::Window&, ui::App&)> on_press)
{
    return [on_press = std::move(on_press)](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        on_press(w, a);
    };
}

ui::Listener<ui::KeyDownEvent> on_escape(std::function<void(ui::Window&, ui::App&)> fn)
{
    return [fn = std::move(fn)](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
        if (e.keystroke.key != "escape")
            return;
        w.stop_propagation();
        fn(w, a);
    };
}

ui::Listener<ui::ClickEvent> guarded_click(std::shared_ptr<bool> disabled, std::function<void(ui::Window&, ui::App&)> fn)
{
    return [disabled = std::move(disabled), fn = std::move(fn)](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
        // The cell is shared and read at click time, so disabling the button after the listener
        // was made still takes effect. It must not be null.
        if (*disabled)
            return;
        fn(w, a);
        w.stop_propagation();
    };
}

} // namespace vh::primitives
