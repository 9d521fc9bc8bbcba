/*
 * Gives components the active theme's colours and lightness, and converts or blends single colours
 * for drawing.
 */
#include "app/components/theme_access.h"

#include "app/theme/app_theme.h"

#include <algorithm>

namespace vh::app {

namespace {
const Theme& current_theme(ui::App& app)
{
    if (auto* installed = app.try_global<AppTheme>(); installed && installed->active)
        return *installed->active;
    // Static, so the theme outlives this call and the returned reference stays valid.
    static const std::shared_ptr<const Theme> fallback = default_theme_ref(WindowAppearance::Dark);
    return *fallback;
}
} // namespace

const ThemeColors& theme_colors(ui::App& app) { return current_theme(app).colors; }
bool theme_is_light(ui::App& app) { return current_theme(app).type == ThemeType::Light; }

ui::Hsla to_hsla(const Rgba& colour)
{
    auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return ui::Hsla::from_rgba({ clamp(colour.r), clamp(colour.g), clamp(colour.b), colour.a });
}

Rgba mix_colors(const Rgba& a, const Rgba& b, float t)
{
    // t itself is not limited: with x 0.5, y 1 and t 1.5 the sum is 1.25, which the clamp cuts to
    // 1.
    auto m = [t](float x, float y) { return std::clamp((1 - t) * x + t * y, 0.0f, 1.0f); };
    return { m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a) };
}

} // namespace vh::app
