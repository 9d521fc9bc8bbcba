#include "app/components/empty_state.h"

#include "app/components/theme_access.h"
#include "primitives/icon/icon.h"
#include "ui/div.h"
#include "ui/text.h"

namespace vh::app {

ui::AnyElement Empty::render(ui::Window&, ui::App& app) &&
{
    const ThemeColors& c = theme_colors(app);
    auto column = ui::div().id("empty-state").flex().flex_col().items_center().text_center().w_full().max_w(ui::rems(20));
    if (icon)
        std::move(column).child(ui::div()
                                             .id("empty-state-badge")
                                             .size(ui::rems(3))
                                             .rounded(12)
                                             .bg(to_hsla(c.surface))
                                             .flex()
                                             .items_center()
                                             .justify_center()
                                             .mb(ui::rems(1))
                                             .child(primitives::icon(*icon, ui::rems(2), to_hsla(c.muted_foreground))));
    if (title)
        std::move(column).child(
            ui::div().id("empty-state-title").text_size(ui::rems(1.125f)).font_weight(500).child(ui::text(*title)));
    if (description)
        std::move(column).child(
            ui::div().id("empty-state-description").text_color(to_hsla(c.muted_foreground)).child(ui::text(*description)));
    return ui::div().flex().flex_1().items_center().justify_center().child(std::move(column));
}

} // namespace vh::app
