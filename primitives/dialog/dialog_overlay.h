// The parts of a dialog's overlay that do not depend on the content type: the element tree (focus trap, root with
// the Escape listener, backdrop, centring container, panel), the standard presentation hooks and the close wait.
#pragma once

#include "ui/element.h"
#include "ui/focus.h"
#include "ui/style.h"
#include "ui/task.h"
#include "ui/time.h"

#include <functional>
#include <memory>

namespace vh::ui {
class App;
class AsyncApp;
class Window;
class Div;
}

namespace vh::primitives {

// A dialog view emits this when its exit has finished, and when a fresh opening replaces it.
struct DismissEvent {};

// What the element hooks receive: `id` is stable per dialog (for keyed transitions), `exit_duration` is raised by
// hooks that animate the exit, `open` is false while the dialog closes.
struct OverlayInfo {
    ui::ElementId id;
    std::shared_ptr<ui::Duration> exit_duration;
    std::shared_ptr<ui::Point> origin; // popovers only
    bool open { true };
};

using StyleHook = std::function<ui::StyleRefinement(ui::StyleRefinement, ui::App&)>;
using ElementHook = std::function<ui::AnyElement(ui::AnyElement, OverlayInfo, ui::Window&, ui::App&)>;
using DismissCallback = std::function<void(ui::App&)>;

inline constexpr ui::Duration dialog_transition_duration = std::chrono::milliseconds(180);

// The dialog layer keeps this much of the window free on each side of the panel.
inline constexpr float dialog_layer_margin = 16;
// What the dialog layer leaves the panel of a window this size: a panel's own width and height give way to it, so a
// dialog stays whole in the smallest window.
ui::Size dialog_room(ui::Size viewport);

// Keeps the longer of the two.
void raise_exit_duration(ui::Duration& cell, ui::Duration at_least);

// The standard hooks: the themed panel, its fade and scale from 95 % over 180 ms, and the backdrop fade.
std::shared_ptr<StyleHook> themed_panel_style();
std::shared_ptr<ElementHook> panel_transition();
std::shared_ptr<ElementHook> backdrop_fade();

struct OverlayParts {
    OverlayInfo info;
    ui::FocusHandle focus_handle { nullptr };
    ui::AnyElement content;
    std::shared_ptr<StyleHook> backdrop_style, panel_style, container_style;
    std::shared_ptr<ElementHook> panel_decorator, backdrop_decorator;
    DismissCallback on_outside_click; // empty: clicks beside the panel pass
    DismissCallback on_escape;        // empty: Escape passes
    // Runs once the decorators have declared the exit duration.
    std::function<void()> after_decorators;

    // Out of line, as DialogHooks'.
    OverlayParts();
    OverlayParts(OverlayParts&&) noexcept;
    OverlayParts& operator=(OverlayParts&&) noexcept;
    ~OverlayParts();
};

ui::AnyElement build_dialog_overlay(OverlayParts parts, ui::Window& window, ui::App& app);

ui::Task<void> dialog_close_wait(ui::Duration wait, std::function<void(ui::App&)> finish, ui::AsyncApp async);

} // namespace vh::primitives
