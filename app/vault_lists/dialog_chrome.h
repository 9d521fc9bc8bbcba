// Styling every dialog and scrolling surface shares: the footer bar a dialog puts its buttons into, the scrollbar
// tinted towards the theme's foreground from the surface it scrolls over, and the RGB to HSL conversion they use.
#pragma once

#include "app/theme/theme.h"
#include "primitives/scroll/scrollbar_style.h"
#include "ui/color.h"
#include "ui/div.h"

namespace vh::ui {
class App;
}

namespace vh::app {

// Channels clamped to 0..1 first; alpha passes through.
ui::Hsla rgb_to_hsla(const Rgba& colour);

// A right-aligned row (gap 0.5 rem, padding 1 rem) on the theme's footer surface with a 1 px top border and the two
// bottom corners rounded; the caller appends its buttons left to right.
ui::Div dialog_footer(ui::App& app);

// The default scrollbar with the surface as its track and thumbs mixed 18 %, 30 % and 42 % towards the theme's
// foreground (at rest, hovered, dragged).
primitives::VerticalScrollbarStyle tinted_palette(const Rgba& surface, ui::App& app);
primitives::VerticalScrollbarStyle tinted_palette(const Rgba& surface, const Rgba& foreground);

} // namespace vh::app
