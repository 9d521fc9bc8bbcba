// The small listeners the widgets and views attach to their elements: presses that go no further, presses that
// keep or drop the keyboard focus, Escape, and clicks guarded by a button's disabled cell.
#pragma once

#include "ui/focus.h"
#include "ui/interactivity.h"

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
// Escape (any modifiers) stops there and runs `fn`; other keys pass.
ui::Listener<ui::KeyDownEvent> on_escape(std::function<void(ui::Window&, ui::App&)> fn);
// Runs `fn` and stops the click only while the button is enabled; a disabled button's click travels on.
ui::Listener<ui::ClickEvent> guarded_click(std::shared_ptr<bool> disabled, std::function<void(ui::Window&, ui::App&)> fn);

} // namespace vh::primitives
