/*
 * Builds the tab and shift-tab bindings through the checked constructor, and steps the window's
 * focus until the trap holds it, a full circle is done or the step limit is reached.
 */
#include "primitives/actions/tab_focus.h"

#include "primitives/actions/key_bindings.h"
#include "primitives/actions/misc_actions.h"
#include "ui/window.h"

#include <string>

namespace vh::primitives {

std::vector<ui::KeyBinding> tab_focus_key_bindings(std::optional<std::string_view> extra_predicate)
{
    std::string predicate = "!ContextMenu && !Cmdk";
    if (extra_predicate) {
        predicate += " && ";
        predicate += *extra_predicate;
    }
    std::vector<ui::KeyBinding> bindings;
    bindings.push_back(checked_binding("tab", std::make_unique<TabNext>(), predicate));
    bindings.push_back(checked_binding("shift-tab", std::make_unique<TabPrev>(), predicate));
    return bindings;
}

void cycle_focus(ui::Window& window, const std::optional<ui::FocusHandle>& trap, bool forward)
{
    auto step = [&] { forward ? window.focus_next() : window.focus_prev(); };
    if (!trap) {
        step();
        return;
    }
    std::optional<ui::FocusId> remembered = window.focused();
    step();
    if (trap->contains_focused(window))
        return;
    // Counting starts at 1 because the step above was the first, so a limit of 101 leaves 100
    // more; running out leaves the focus on the last stop reached.
    for (int i = 1; i < focus_cycle_max_steps; ++i) {
        step();
        if (trap->contains_focused(window))
            return;
        auto now = window.focused();
        // Back at the starting stop without having met the trap means a full circle, so more steps
        // would only repeat it.
        if (now && now == remembered)
            return;
        if (!now && !remembered)
            return;
    }
}

} // namespace vh::primitives
