// Styling every dialog shares: the footer bar a dialog puts its buttons into, and the Cancel and primary buttons
// most dialogs put there.
// The scrollbar tinted from the surface it scrolls over is `tinted_palette` of the application's scroll lists.
#pragma once

#include "app/components/app_button.h"
#include "app/components/theme_access.h"
#include "app/theme/theme.h"
#include "primitives/scroll/scrollbar_style.h"
#include "ui/color.h"
#include "ui/div.h"

#include <functional>
#include <string>
#include <vector>

namespace vh::ui {
class App;
class Window;
}

namespace vh::app {

// A right-aligned row (gap 0.5 rem, padding 1 rem) on the theme's footer surface with a 1 px top border and the two
// bottom corners rounded; the caller appends its buttons left to right.
ui::Div dialog_footer(ui::App& app);

// A small button of a dialog's footer holding `content` left to right. A disabled button shows as such, and its
// click is ignored and travels on.
ui::AnyElement dialog_footer_button(ui::ElementId id, std::vector<ui::AnyElement> content, ButtonVariant variant,
                                    bool disabled, std::function<void(ui::Window&, ui::App&)> on_click,
                                    ui::Window& window, ui::App& app);

// The two buttons of a dialog's footer, left to right: Cancel (outline) and the primary action. A disabled button
// shows as such and ignores clicks.
struct DialogFooterButtons {
    ui::ElementId cancel_id;
    std::string cancel_label { "Cancel" };
    // Set while a task runs that the dialog has to see to its end.
    bool cancel_disabled { false };
    std::function<void(ui::Window&, ui::App&)> on_cancel;
    ui::ElementId primary_id;
    std::string primary_label;
    bool primary_disabled { false };
    // The loading spinner before the label, while the primary action runs.
    bool primary_spinner { false };
    std::function<void(ui::Window&, ui::App&)> on_primary;
};
// `dialog_footer` holding those two buttons.
ui::Div dialog_footer_with_buttons(DialogFooterButtons buttons, ui::Window& window, ui::App& app);

} // namespace vh::app
