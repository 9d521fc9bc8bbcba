// Where each open dialog of a window sends the focus back when it finishes. A dialog opened while another one
// holds the focus (its predecessor still leaving, say) takes over the predecessor's target: by the time it
// finishes, the predecessor's own elements are gone and focusing them would leave the keyboard with nothing.
#pragma once

#include "ui/focus.h"

#include <optional>

namespace vh::ui {
class App;
class Window;
} // namespace vh::ui

namespace vh::primitives {

// The target for a dialog about to open in `window`: the target of an open dialog that holds the focus, else the
// window's focus itself.
std::optional<ui::FocusId> dialog_focus_target(ui::Window& window, ui::App& app);

// Notes the target of a dialog whose panel tracks `dialog_focus`, until it finishes or its handle is gone.
void remember_dialog_focus_target(const ui::FocusHandle& dialog_focus, std::optional<ui::FocusId> target, ui::App& app);

void forget_dialog_focus_target(ui::FocusId dialog_focus, ui::App& app);

} // namespace vh::primitives
