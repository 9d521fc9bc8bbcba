#include "app/vault_lists/dialog_chrome.h"

#include "app/components/theme_access.h"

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

} // namespace vh::app
