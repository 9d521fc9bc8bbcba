/*
 * Draws the vault-list card and the preview shown while a row is dragged. Rendering a card
 * consumes it: the caller's base element is styled, the leading element, content and actions are
 * moved in, and the result is wrapped in a button that supplies the hover background. The card's
 * id also names its hover group, which is how the actions overlay learns that the pointer is over
 * the card.
 */
#include "app/components/vault_card.h"

#include "app/components/app_button.h"
#include "app/components/theme_access.h"
#include "app/storage/settings_state.h"
#include "primitives/button/button.h"
#include "ui/window.h"

namespace vh::app {

ui::AnyElement VaultCard::render(ui::Window& window, ui::App& app) &&
{
    const ThemeColors& c = theme_colors(app);
    ui::Hsla surface = to_hsla(c.surface);
    ui::Hsla hover_surface = to_hsla(c.surface_strong);
    // Styling starts from the caller's base, so anything set on it beforehand is carried along.
    // Relative positioning makes the card the frame for the absolute actions overlay.
    auto card = with_pointer_cursor(std::move(base), app)
                    .relative()
                    .group(id)
                    .p(ui::rems(0.625f))
                    .rounded(12)
                    .bg(surface)
                    .min_w(ui::px(0))
                    .flex();
    if (vertical)
        std::move(card).flex_col().gap(ui::rems(0.125f));
    else
        std::move(card).flex_row().items_center().gap(ui::rems(0.625f));
    if (leading)
        std::move(card).child(std::move(*leading));
    // In a row the content takes the remaining width and may shrink below its natural size, so
    // long text cannot widen the card. A stacked card adds it directly.
    if (content) {
        if (vertical)
            std::move(card).child(std::move(*content));
        else
            std::move(card).child(ui::div().flex_1().min_w(ui::px(0)).child(std::move(*content)));
    }
    if (!actions.empty()) {
        // Same colour with zero alpha, so the strip left of the actions fades into the hover
        // surface without a tint of another colour, and content running under it does not end
        // abruptly.
        ui::Hsla clear = hover_surface;
        clear.a = 0;
        // The overlay is part of the card even when not hovered; only its opacity changes, so
        // showing the actions does not shift the content. Its right corners repeat the card's
        // radius of 12.
        auto overlay = ui::div()
                           .id("vault-card-actions")
                           .absolute()
                           .top(ui::px(0))
                           .right(ui::px(0))
                           .h_full()
                           .flex()
                           .opacity(0)
                           .group_hover(id, [](ui::Refinement r) { return std::move(r).opacity(1); })
                           .child(ui::div()
                                      .h_full()
                                      .flex()
                                      .items_center()
                                      .overflow_hidden()
                                      .child(ui::div().w(ui::rems(1.5f)).h_full().bg(ui::linear_gradient(90, clear, 0, hover_surface, 1)))
                                      .child(ui::div()
                                                 .h_full()
                                                 .flex()
                                                 .items_center()
                                                 .bg(hover_surface)
                                                 .pt(ui::rems(0.125f))
                                                 .pr(ui::rems(0.75f))
                                                 .pb(ui::rems(0.125f))
                                                 .pl(ui::rems(0.5f))
                                                 .corner_radii({ 0, 12, 12, 0 })
                                                 .children(std::move(actions))));
        std::move(card).child(std::move(overlay));
    }
    // The card is moved away here, so every child must have been added before this point.
    primitives::Button button { std::move(card), ui::ElementId(id), std::make_shared<bool>(false), {}, {}, {}, {} };
    // Must be the same colour as the actions' background, or the overlay would stand out as a
    // patch on the hovered card.
    button.hover_style = [hover_surface](ui::StyleRefinement r, ui::App&) {
        r.background = ui::solid(hover_surface);
        return r;
    };
    return std::move(button).render(window, app);
}

// Uses the hovered card's strong surface, radius, padding and gap, so the preview resembles the
// row being dragged. Text colour and font are set on the preview itself, so it does not depend on
// inheriting them.
ui::AnyElement drag_preview_card(float width, std::optional<ui::AnyElement> leading, ui::AnyElement title,
                                 ui::AnyElement subtitle, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    ui::Hsla shadow { 0, 0, 0, 0.1f };
    std::string family = app_font_family(app);
    ui::Div row = ui::div().w_full().flex().flex_row().items_center().p(ui::rems(0.625f)).gap(ui::rems(0.625f));
    if (leading)
        std::move(row).child(std::move(*leading));
    // The zero minimum width lets the text column give way to the leading element within the fixed
    // width.
    std::move(row).child(
        ui::div().flex().flex_col().w_full().min_w(ui::px(0)).child(std::move(title)).child(std::move(subtitle)));
    return ui::div()
        .w(ui::px(width))
        .rounded(12)
        .bg(to_hsla(c.surface_strong))
        .border(1)
        .border_color(to_hsla(c.border))
        .shadow({ ui::BoxShadow { shadow, { 0, 4 }, 6, -1 }, ui::BoxShadow { shadow, { 0, 2 }, 4, -2 } })
        .text_color(to_hsla(c.foreground))
        .font_family(std::move(family))
        .child(std::move(row));
}

} // namespace vh::app
