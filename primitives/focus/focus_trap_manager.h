// Focus traps confine Tab and Shift+Tab to a region such as an open dialog. Trap elements register in the
// `FocusTrapManager` global each time they are laid out; the tab handlers ask it which trap holds the focus and
// keep the focus inside it. Nested traps: the innermost one that holds the focus wins.
#pragma once

#include "ui/element.h"
#include "ui/focus.h"
#include "ui/subscription.h"

#include <functional>
#include <optional>
#include <vector>

namespace vh::ui {
class App;
class Window;
}

namespace vh::primitives {

class FocusTrapManager {
public:
    // Inserts or replaces the trap under `key` (the trap element's global id), then drops traps whose focus handle
    // is gone.
    static void register_trap(const ui::GlobalElementId& key, ui::WeakFocusHandle handle, ui::App& app);
    // The innermost live trap that contains the window's focused element.
    static std::optional<ui::FocusHandle> active_trap(ui::Window& window, ui::App& app);

    size_t size() const { return m_traps.size(); }

private:
    struct Trap {
        ui::GlobalElementId key;
        ui::WeakFocusHandle handle;
    };
    std::vector<Trap> m_traps;
};

// Installs the manager global (once, at set-up) and the global handlers of TabNext and TabPrev, which step the
// focus inside the active trap, or along the window's tab order when no trap holds the focus.
void install_tab_focus(ui::App& app);

// An element that confines tab focus to `child` while the focus is inside it. `child` tracks `handle`.
ui::AnyElement focus_trap(ui::ElementId id, ui::FocusHandle handle, ui::AnyElement child);

// The set-up step registers the command palette's toggle listener through this hook, once; the palette module
// supplies the listener. The subscription lives as long as the app.
void register_toggle_cmdk_listener(ui::App& app, std::function<void(ui::App&)> listener);

} // namespace vh::primitives
