/*
 * Dresses the widget library's button by splitting its look in two. Fixed layout and focus styling
 * are written into the button's content once, while variant colours sit in hooks that look up the
 * theme from the app they are handed. The base and hover hooks rebuild their refinement on each
 * call and lay it over the incoming style. The cursor helpers are separate from this and apply to
 * elements and refinements alike.
 */
#include "app/components/app_button.h"

#include "app/components/theme_access.h"
#include "app/storage/settings_state.h"
#include "ui/app.h"
#include "ui/div.h"

namespace vh::app {

// Bytes 0 to 2 map straight to their enumerators; 3 and above collapse to Destructive. So 200
// yields Destructive and not a value that the switch in button_base_refinement has no case for.
ButtonVariant button_variant_from_byte(uint8_t value)
{
    return value >= 3 ? ButtonVariant::Destructive : ButtonVariant(value);
}

ui::StyleRefinement button_base_refinement(ButtonVariant variant, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    ui::StyleRefinement r;
    switch (variant) {
    case ButtonVariant::Primary:
        // Primary swaps the theme's pair: the foreground colour becomes the fill and the
        // background colour the text.
        r.background = ui::solid(to_hsla(c.foreground));
        r.text.color = to_hsla(c.background);
        break;
    case ButtonVariant::Ghost:
        r.text.color = to_hsla(c.muted_foreground);
        break;
    case ButtonVariant::Outline:
        r.text.color = to_hsla(c.foreground);
        r.border_top = r.border_right = r.border_bottom = r.border_left = 1;
        r.border_color = to_hsla(c.border);
        break;
    case ButtonVariant::Destructive:
        r.background = ui::solid(to_hsla(c.red));
        r.text.color = ui::white();
        break;
    }
    return r;
}

ui::StyleRefinement button_hover_refinement(ButtonVariant variant, ui::App& app)
{
    ui::StyleRefinement r;
    // Filled variants fade on hover, which keeps their fill colour. Ghost and Outline set no
    // background of their own, so they get the overlay as one.
    if (variant == ButtonVariant::Primary || variant == ButtonVariant::Destructive)
        r.opacity = 0.8f;
    else
        r.background = ui::solid(to_hsla(theme_colors(app).hover_overlay));
    return r;
}

void apply_button_variant(primitives::Button& button, ButtonVariant variant, ui::App& app)
{
    // Keyboard focus only: a click does not leave a ring behind.
    ui::Hsla accent = to_hsla(theme_colors(app).accent);
    ui::StyleRefinement focus;
    focus.border_top = focus.border_right = focus.border_bottom = focus.border_left = 1;
    focus.border_color = accent;
    focus.outline_color = ui::Hsla { accent.h, accent.s, accent.l, 0.2f };
    focus.outline_width = 2;
    button.content.interactivity().focus_visible_style = focus;
    ui::StyleRefinement& s = button.content.style();
    s.text.weight = 500;
    // The invisible border reserves its pixel in advance, so colouring it for Outline or for focus
    // does not change the button's size.
    s.border_top = s.border_right = s.border_bottom = s.border_left = 1;
    s.border_color = ui::hsla(0, 0, 1, 0);
    s.display = ui::Display::Flex;
    s.align_items = ui::Align::Center;
    s.justify_content = ui::Justify::Center;
    // The hooks capture the variant by value and use the app passed to them, so they hold no
    // reference to this call's arguments.
    button.base_style = [variant](ui::StyleRefinement r, ui::App& app) {
        r.refine(button_base_refinement(variant, app));
        return r;
    };
    button.hover_style = [variant](ui::StyleRefinement r, ui::App& app) {
        r.refine(button_hover_refinement(variant, app));
        return r;
    };
    button.disabled_style = [](ui::StyleRefinement r, ui::App&) {
        r.opacity = 0.8f;
        return r;
    };
}

primitives::Button app_button(ui::Div content, ui::ElementId id, ButtonVariant variant, ui::App& app)
{
    primitives::Button button { std::move(content), std::move(id), std::make_shared<bool>(false), {}, {}, {}, {} };
    // Runs after the content has moved in, so the shared look replaces what the caller set for the
    // same fields, such as text weight or alignment.
    apply_button_variant(button, variant, app);
    return button;
}

bool pointer_cursor_enabled(ui::App& app)
{
    // Without a settings global the answer is false, and elements keep the cursor they had.
    auto* settings = app.try_global<AppSettingsState>();
    return settings && settings->settings().appearance.use_pointer_cursor;
}

ui::StyleRefinement pointer_cursor_style(ui::StyleRefinement refinement, ui::App& app)
{
    if (pointer_cursor_enabled(app))
        refinement.cursor = ui::Cursor::PointingHand;
    return refinement;
}

ui::Div with_pointer_cursor(ui::Div element, ui::App& app)
{
    // The setting is consulted while the element is being built, so a change shows once the
    // element is built again.
    if (pointer_cursor_enabled(app))
        element.style().cursor = ui::Cursor::PointingHand;
    return element;
}

ui::Div small_button_look()
{
    return ui::div().text_size(ui::rems(0.875f)).h(ui::rems(1.75f)).px(ui::rems(0.625f)).rounded(8);
}

} // namespace vh::app
