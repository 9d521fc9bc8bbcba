/*
 * Fills the menu's style hooks with closures that look up the theme when they run, so one set of
 * styles follows later theme changes.
 */
#include "app/components/menu_styles.h"

#include "app/components/theme_access.h"

namespace vh::app {

primitives::ContextMenuStyles app_menu_styles()
{
    primitives::ContextMenuStyles styles;
    // Each hook edits the refinement it is given and returns it, so fields it does not set keep
    // their values.
    styles.panel_style = std::make_shared<primitives::StyleHook>([](ui::StyleRefinement s, ui::App& app) {
        const ThemeColors& c = theme_colors(app);
        s.background = ui::solid(to_hsla(mix_colors(c.background, c.foreground, 0.06f)));
        s.border_color = to_hsla(c.border);
        s.text.color = to_hsla(c.foreground);
        return s;
    });
    // Shared by the highlighted and the hovered item, so both look the same.
    auto highlight = std::make_shared<primitives::StyleHook>([](ui::StyleRefinement s, ui::App& app) {
        s.background = ui::solid(to_hsla(with_alpha(theme_colors(app).foreground, 0.10f)));
        return s;
    });
    styles.highlighted_style = highlight;
    styles.item_hover_style = highlight;
    styles.separator_style = std::make_shared<primitives::StyleHook>([](ui::StyleRefinement s, ui::App& app) {
        s.background = ui::solid(to_hsla(theme_colors(app).border));
        return s;
    });
    return styles;
}

} // namespace vh::app
