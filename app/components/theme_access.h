// How components read the theme on screen: its colours as RGBA, and the conversions elements take (HSLA, a colour
// with another alpha). Without an installed theme (tests of a lone component) the default dark theme is used.
#pragma once

#include "app/theme/theme.h"
#include "ui/color.h"

namespace vh::ui {
class App;
}

namespace vh::app {

const ThemeColors& theme_colors(ui::App& app);
bool theme_is_light(ui::App& app);

// Red, green and blue clamped to 0..1 first; alpha passes through.
ui::Hsla to_hsla(const Rgba& colour);
// The colour's red, green and blue with `alpha` in place of its own.
inline Rgba with_alpha(Rgba colour, float alpha)
{
    colour.a = alpha;
    return colour;
}
// (1 - t)·a + t·b on all four channels, each clamped to 0..1.
Rgba mix_colors(const Rgba& a, const Rgba& b, float t);

} // namespace vh::app
