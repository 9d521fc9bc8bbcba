// The small listeners the widgets and views attach to their elements: presses that go no further, presses that
// keep or drop the keyboard focus, presses that close a tab, move or resize the window or dismiss a dialog,
// Escape, keys forwarded to a view before its elements see them, typed drags and drops, and clicks guarded by a
// button's disabled cell. Press listeners are registered for one button; the element's listener runs only for a
// press on it in the bubble phase.
#pragma once

#include "ui/focus.h"
#include "ui/app.h"
#include "ui/interactivity.h"
#include "ui/window.h"

#include <functional>
#include <memory>

namespace vh::primitives {

// The press reaches no listener further out.
ui::Listener<ui::MouseDownEvent> swallow_press();
// As swallow_press, and the press moves no keyboard focus either (a menu panel).
ui::Listener<ui::MouseDownEvent> swallow_press_keep_focus();
// The press moves no keyboard focus (a select's trigger, buttons).
ui::Listener<ui::MouseDownEvent> keep_focus_on_press();
// A press nothing else claimed removes the keyboard focus from the window (the root's background).
ui::Listener<ui::MouseDownEvent> clear_focus_on_press();
// The press moves the keyboard focus to `handle`.
ui::Listener<ui::MouseDownEvent> focus_on_press(ui::FocusHandle handle);
// Middle button: the press closes the tab it belongs to (`close_tab` captures which).
ui::Listener<ui::MouseDownEvent> close_tab_on_press(std::function<void(ui::Window&, ui::App&)> close_tab);
// Left button on a title bar: the desktop moves the window with the pointer.
ui::Listener<ui::MouseDownEvent> window_move_on_press();
// Left button on the window's backdrop: a press within 10 px of an edge that is not tiled starts resizing from
// that edge (or corner); a press elsewhere starts nothing and travels on.
inline constexpr float window_resize_edge_size = 10;
ui::Listener<ui::MouseDownEvent> window_resize_on_press(ui::Tiling tiling);
// Left button on a dialog's backdrop: the press goes no further and the dialog hears it (it may close).
ui::Listener<ui::MouseDownEvent> dialog_backdrop_press(std::function<void(ui::Window&, ui::App&)> on_press);
// Escape (any modifiers) stops there and runs `fn`; other keys pass.
ui::Listener<ui::KeyDownEvent> on_escape(std::function<void(ui::Window&, ui::App&)> fn);
// Runs `fn` and stops the click only while the button is enabled; a disabled button's click travels on.
ui::Listener<ui::ClickEvent> guarded_click(std::shared_ptr<bool> disabled, std::function<void(ui::Window&, ui::App&)> fn);

// For the capture phase: every key-down goes to the view's key handler before any element of the view sees it;
// `handler(view, event, window, cx)` returns whether the key was its own, which then goes no further. Nothing
// happens once the view is gone.
template<typename V, typename F>
ui::Listener<ui::KeyDownEvent> forward_key_down(ui::WeakEntity<V> view, F handler)
{
    return [view = std::move(view), handler = std::move(handler)](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) mutable {
        (void)view.update(a, [&](V& v, ui::Context<V>& cx) {
            if (handler(v, e, w, cx))
                w.stop_propagation();
        });
    };
}

// A drag of T starting on an element: the view records it (`record(value, window, app)`), and `preview(value,
// offset, window, app)` makes the view drawn under the pointer. For `on_drag<T>(value, drag_start<T>(...))`; the
// framework hands over only values of type T.
template<typename T, typename Record, typename Preview>
auto drag_start(Record record, Preview preview)
{
    return [record = std::move(record), preview = std::move(preview)](const T& value, ui::Point offset, ui::Window& w,
                                                                      ui::App& a) mutable {
        record(value, w, a);
        return preview(value, offset, w, a);
    };
}

// A dragged T dropped on an element: the drop goes no further and `on_drop(value, position, window, app)` gets
// where the pointer was. For `on_drop<T>(drop_on<T>(...))`.
template<typename T, typename F>
auto drop_on(F on_drop)
{
    return [on_drop = std::move(on_drop)](const T& value, ui::Window& w, ui::App& a) mutable {
        w.stop_propagation();
        on_drop(value, w.mouse_position(), w, a);
    };
}

} // namespace vh::primitives
