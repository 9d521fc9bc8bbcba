#include "app/auth_screens/auth_widgets.h"
#include "app/components/app_button.h"

#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "primitives/icon/icon.h"
#include "primitives/popover/router_link.h"
#include "ui/app.h"

#include <memory>

namespace vh::app::auth_ui {

ui::Div screen_column(ui::App&)
{
    return ui::div().flex().flex_col().w_full().max_w(ui::rems(20)).gap(ui::rems(0.5f));
}

ui::Div screen_frame(ui::Div column)
{
    // At least the area's height, so a short screen is centred; a taller one grows it and the area scrolls to every
    // part of it instead of cutting its top and bottom.
    return ui::div().flex().flex_col().w_full().min_h(ui::full()).items_center().justify_center().child(std::move(column));
}

ui::AnyElement icon_tile(std::string_view icon, ui::Window& window, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    return ui::div().flex().child(ui::div()
                                      .p(ui::rems(0.5f))
                                      .rounded(8)
                                      .bg(to_hsla(c.surface_strong))
                                      .child(primitives::Icon::named(icon)
                                                 .size(ui::rems(1.25f))
                                                 .color(to_hsla(c.foreground))
                                                 .render(window, app)));
}

ui::AnyElement heading(std::string_view text)
{
    return ui::div().text_size(ui::rems(1.25f)).font_weight(600).line_height(1.25f).child(ui::AnyElement(std::string(text)));
}

ui::AnyElement muted_text(std::string_view text, ui::App& app)
{
    return ui::div()
        .text_size(ui::rems(0.875f))
        .text_color(to_hsla(theme_colors(app).muted_foreground))
        .child(ui::AnyElement(std::string(text)));
}

ui::AnyElement button(const char* id, std::string label, ButtonVariant variant, bool busy, bool disabled,
                      ClickFn click, ui::Window& window, ui::App& app, std::string_view icon)
{
    std::vector<ui::AnyElement> items;
    if (busy)
        items.push_back(loading_spinner(app, SpinnerLook { ui::rems(0.875f), std::nullopt, std::nullopt }));
    else if (!icon.empty())
        items.push_back(primitives::Icon::named(icon).size(ui::rems(0.875f)).render(window, app));
    if (!label.empty())
        items.push_back(ui::AnyElement(std::move(label)));
    auto look = small_button_look()
                    .flex()
                    .flex_row()
                    .items_center()
                    .justify_center()
                    .w_full()
                    .gap(ui::rems(0.5f))
                    .children(std::move(items));
    primitives::Button b = app_button(with_pointer_cursor(std::move(look), app), id, variant, app);
    *b.disabled = disabled;
    b.on_click = std::move(click);
    return std::move(b).render(window, app);
}

ui::AnyElement link_line(std::string_view prefix, const char* id, std::string_view link, AuthRoute route,
                         bool disabled, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    ui::Hsla hover = to_hsla(c.accent);
    primitives::RouteTransition fade { std::chrono::seconds(1), primitives::RouteTransitionKind::LayerFade };
    ui::Div anchor = ui::div().id(id).font_weight(500).text_color(to_hsla(c.foreground));
    if (!disabled)
        std::move(anchor).hover([hover](ui::Refinement r) { return std::move(r).text_color(hover); });
    anchor.interactivity().click.push_back(
        primitives::router_link(std::make_shared<bool>(disabled), route, primitives::TransitionChoice::with(fade)));
    return ui::div()
        .flex()
        .flex_row()
        .flex_wrap()
        .mb(ui::rems(0.5f))
        .text_size(ui::rems(0.875f))
        .child(ui::div().text_color(to_hsla(c.muted_foreground)).child(ui::AnyElement(std::string(prefix))))
        .child(with_pointer_cursor(std::move(anchor).child(ui::AnyElement(std::string(link))), app));
}

} // namespace vh::app::auth_ui
