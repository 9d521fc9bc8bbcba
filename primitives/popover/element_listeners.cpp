#include "primitives/popover/element_listeners.h"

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
        if (*disabled)
            return;
        fn(w, a);
        w.stop_propagation();
    };
}

} // namespace vh::primitives
