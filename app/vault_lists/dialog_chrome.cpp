#include "app/vault_lists/dialog_chrome.h"

#include "app/components/app_button.h"
#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "ui/text.h"
#include "ui/window.h"

#include <algorithm>

namespace vh::app {

ui::Div dialog_footer(ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    ui::Corners<ui::Pixels> corners;
    corners.bottom_left = corners.bottom_right = 16;
    return ui::div()
        .flex()
        .flex_row()
        .items_center()
        .justify_end()
        .gap(ui::rems(0.5f))
        .p(ui::rems(1))
        .border_t(1)
        .border_color(to_hsla(c.border))
        .corner_radii(corners)
        .bg(to_hsla(c.surface_subtle));
}

ui::AnyElement dialog_footer_button(ui::ElementId id, std::vector<ui::AnyElement> content, ButtonVariant variant,
                                    bool disabled, std::function<void(ui::Window&, ui::App&)> on_click,
                                    ui::Window& window, ui::App& app)
{
    ui::Div look = small_button_look().gap(ui::rems(0.375f)).children(std::move(content));
    primitives::Button button = app_button(with_pointer_cursor(std::move(look), app), std::move(id), variant, app);
    *button.disabled = disabled;
    button.on_click = std::move(on_click);
    return std::move(button).render(window, app);
}

namespace {

ui::AnyElement footer_button(ui::ElementId id, std::string label, ButtonVariant variant, bool disabled, bool spinner,
                             std::function<void(ui::Window&, ui::App&)> on_click, ui::Window& window, ui::App& app)
{
    std::vector<ui::AnyElement> content;
    if (spinner)
        content.push_back(loading_spinner(app));
    content.push_back(ui::text(std::move(label)));
    return dialog_footer_button(std::move(id), std::move(content), variant, disabled, std::move(on_click), window, app);
}

} // namespace

ui::Div dialog_footer_with_buttons(DialogFooterButtons buttons, ui::Window& window, ui::App& app)
{
    return dialog_footer(app)
        .child(footer_button(std::move(buttons.cancel_id), std::move(buttons.cancel_label), ButtonVariant::Outline,
                             buttons.cancel_disabled, false, std::move(buttons.on_cancel), window, app))
        .child(footer_button(std::move(buttons.primary_id), std::move(buttons.primary_label), ButtonVariant::Primary,
                             buttons.primary_disabled, buttons.primary_spinner, std::move(buttons.on_primary), window,
                             app));
}

} // namespace vh::app
