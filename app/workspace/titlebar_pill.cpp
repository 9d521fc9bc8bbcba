/*
 * Builds a new, childless flex row on each call, 26px high, coloured from the theme at that moment
 * and refusing to shrink in a crowded parent.
 */
#include "app/workspace/titlebar_pill.h"

#include "app/components/theme_access.h"

namespace vh::app {

ui::Div titlebar_pill(ui::App& app)
{
    const ThemeColors& colours = theme_colors(app);
    return ui::div()
        .flex()
        .items_center()
        .flex_shrink_0()
        .gap(ui::px(6))
        .h(ui::px(26))
        .px(ui::px(10))
        .rounded_full()
        .bg(to_hsla(colours.surface))
        .text_color(to_hsla(colours.foreground));
}

} // namespace vh::app
