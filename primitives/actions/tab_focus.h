// Tab and shift-tab focus cycling: the two bindings and the walk that keeps focus inside the active focus trap.
// The trap registry itself (which trap is active) belongs to the focus-trap manager, which calls these.
#pragma once

#include "ui/focus.h"
#include "ui/keymap.h"

#include <optional>
#include <string_view>
#include <vector>

namespace vh::ui {
class App;
class Window;
} // namespace vh::ui

namespace vh::primitives {

// Steps one key press may take before it gives up on reaching the trap again.
inline constexpr int focus_cycle_max_steps = 101;

// "tab" → TabNext and "shift-tab" → TabPrev in "!ContextMenu && !Cmdk", with " && <extra>" when given.
std::vector<ui::KeyBinding> tab_focus_key_bindings(std::optional<std::string_view> extra_predicate);

// Moves focus one tab stop forward (or back). Inside `trap` it walks the window's order, skipping tab stops
// outside the trap, for at most `focus_cycle_max_steps` moves; without a trap it takes one step.
void cycle_focus(ui::Window& window, const std::optional<ui::FocusHandle>& trap, bool forward);

} // namespace vh::primitives
