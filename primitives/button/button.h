// Button: the library's unstyled button. It wraps a container the caller builds (children, colours, click
// listeners) and adds a focus handle that takes part in tab navigation, the "Button" key context, a disabled state
// shared with the caller, an optional click guarded by that state, and optional style hooks for the base, hover,
// pressed and disabled looks.
#pragma once

#include "ui/div.h"

#include <functional>
#include <memory>
#include <variant>

namespace vh::primitives {

// Receives an empty refinement and returns the style to apply (hooks read the theme through the app).
using ButtonStyleHook = std::function<ui::StyleRefinement(ui::StyleRefinement, ui::App&)>;
using ButtonClick = std::function<void(ui::Window&, ui::App&)>;

struct Button {
    ui::Div content;
    // An element id (the focus handle is then kept under it) or a handle the caller keeps.
    std::variant<ui::ElementId, ui::FocusHandle> identity;
    // Shared with the caller, so a change shows at the next render.
    std::shared_ptr<bool> disabled { std::make_shared<bool>(false) };
    ButtonStyleHook base_style;
    ButtonStyleHook hover_style;
    ButtonStyleHook active_style;
    ButtonStyleHook disabled_style;
    // Guarded by `disabled`: while enabled a click (pointer, or Enter or Space with the focus) runs it and goes no
    // further; while disabled it is ignored and travels on, as if the button were not there.
    ButtonClick on_click {};

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
};

// The focus handle a button with this id keeps in the window's element state.
ui::FocusHandle button_focus_handle(const ui::ElementId& id, ui::Window& window);

} // namespace vh::primitives
