/*
 * Builds the tooltip bubble in two stages: the builder from text_tooltip keeps only the string,
 * and each call to it combines that string with theme colours in a view whose render makes the
 * padded box.
 */
#include "primitives/overlay/tooltip_view.h"

#include "primitives/theme/widget_theme.h"
#include "ui/div.h"

namespace vh::primitives {

ui::AnyElement TooltipView::render(ui::Window& window, ui::App& app) &&
{
    ui::AnyElement inner;
    if (auto* text = std::get_if<std::string>(&content))
        inner = ui::div().child(ui::AnyElement(*text));
    else
        inner = std::get<1>(content)(window, app);
    ui::Div bubble = ui::div().px(ui::rems(0.5f)).py(ui::rems(0.25f)).text_size(ui::rems(0.75f)).child(std::move(inner));
    // Comes after the padding and text size, so a value set in the caller's style replaces the one
    // chosen here.
    bubble.style().refine(style);
    return bubble;
}

ui::TooltipBuilder text_tooltip(std::string text)
{
    return [text = std::move(text)](ui::Window&, ui::App& app, ui::Bounds) -> ui::AnyElement {
        // Read on each call, not when the builder is made, so a tooltip built after a theme change
        // gets the new colours.
        const WidgetTheme& theme = widget_theme(app);
        ui::StyleRefinement style = ui::Refinement()
                                        .bg(theme.tooltip_background)
                                        .text_color(theme.tooltip_text)
                                        .font_family(theme.font_family)
                                        .rounded(6)
                                        .whitespace_nowrap()
                                        .style();
        return ui::component(TooltipView { style, text });
    };
}

} // namespace vh::primitives
