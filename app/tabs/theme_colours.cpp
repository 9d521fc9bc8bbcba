/*
 * Looks up the current theme's colours and derives the shades and menu styles that the bars need.
 * The menu hooks call colours() when they run instead of storing its result, so a theme change
 * reaches styles that were built earlier.
 */
#include "app/tabs/theme_colours.h"

#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "ui/app.h"

#include <algorithm>

namespace vh::app::bar_colours {

const ThemeColors& colours(ui::App& app)
{
    if (auto* theme = app.try_global<AppTheme>(); theme && theme->active)
        return theme->active->colors;
    // Built once, on first use, and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::shared_ptr<const Theme> fallback = choose_theme(ThemeChoice {}, WindowAppearance::Dark);
    return fallback->colors;
}

ui::Hsla hsla(const Rgba& c) { return ui::Hsla::from_rgba(ui::Rgba { c.r, c.g, c.b, c.a }); }

Rgba alpha(Rgba colour, float a)
{
    colour.a = a;
    return colour;
}

Rgba mix(const Rgba& a, const Rgba& b, float t)
{
    auto m = [t](float x, float y) { return std::clamp((1 - t) * x + t * y, 0.0f, 1.0f); };
    return { m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a) };
}

bool pointer_cursor(ui::App& app)
{
    // The presence check comes first: without settings the answer is false and they are not read.
    return app.has_global<AppSettingsState>() && app_settings(app).appearance.use_pointer_cursor;
}

primitives::ContextMenuStyles menu_styles()
{
    primitives::ContextMenuStyles styles;
    styles.panel_style = std::make_shared<primitives::StyleHook>([](ui::StyleRefinement s, ui::App& app) {
        const ThemeColors& c = colours(app);
        // Six percent of the way to the foreground: channels 0.10 and 0.90 give 0.94 × 0.10 + 0.06
        // × 0.90 = 0.148.
        s.background = ui::solid(hsla(mix(c.background, c.foreground, 0.06f)));
        s.border_color = hsla(c.border);
        s.text.color = hsla(c.foreground);
        return s;
    });
    auto highlight = std::make_shared<primitives::StyleHook>([](ui::StyleRefinement s, ui::App& app) {
        s.background = ui::solid(hsla(alpha(colours(app).foreground, 0.10f)));
        return s;
    });
    styles.highlighted_style = highlight;
    styles.item_hover_style = highlight;
    styles.separator_style = std::make_shared<primitives::StyleHook>([](ui::StyleRefinement s, ui::App& app) {
        s.background = ui::solid(hsla(colours(app).border));
        return s;
    });
    return styles;
}

} // namespace vh::app::bar_colours
