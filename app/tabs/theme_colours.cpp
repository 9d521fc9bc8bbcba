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
    return app.has_global<AppSettingsState>() && app_settings(app).appearance.use_pointer_cursor;
}

} // namespace vh::app::bar_colours
