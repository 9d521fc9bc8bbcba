/*
 * Lays out the top row of a dialog: a leading element on the left, and the title with an optional
 * description stacked beside it. The badge form builds its tinted square and hands it to the
 * general form, so padding, gaps and text styles are set in one place.
 */
#include "app/components/dialog_header.h"

#include "app/components/theme_access.h"
#include "primitives/icon/icon.h"
#include "ui/text.h"

namespace vh::app {

// Takes the leading element as it is and adds no size or background to it.
ui::Div dialog_header_with(ui::AnyElement leading, std::string title, std::string description, ui::App& app)
{
    // A flex item does not shrink below its content's width by default; the zero minimum lets a
    // long title give way instead of pushing the row wider.
    auto column = ui::div()
                      .flex()
                      .flex_col()
                      .min_w(ui::px(0))
                      .child(ui::div().id("dialog-title").font_weight(500).line_height(1.25f).child(ui::text(std::move(title))));
    // An empty description adds no child, so no blank line is left under the title.
    if (!description.empty())
        std::move(column).child(ui::div()
                                             .id("dialog-description")
                                             .text_size(ui::rems(0.875f))
                                             .text_color(to_hsla(theme_colors(app).muted_foreground))
                                             .line_height(1.25f)
                                             .child(ui::text(std::move(description))));
    return ui::div()
        .flex()
        .flex_row()
        .gap(ui::rems(0.75f))
        .pt(ui::rems(1))
        .pl(ui::rems(1))
        .pr(ui::rems(1))
        .pb(ui::px(0))
        .child(ui::div().mt(ui::rems(0.125f)).flex_shrink_0().child(std::move(leading)))
        .child(std::move(column));
}

ui::Div dialog_header(std::string_view icon, const Rgba& badge, const Rgba& icon_colour, std::string title,
                      std::string description, ui::App& app)
{
    return dialog_header_with(ui::div()
                                  .id("dialog-badge")
                                  .flex()
                                  .size(ui::rems(2.25f))
                                  .justify_center()
                                  .items_center()
                                  .rounded(8)
                                  .bg(to_hsla(badge))
                                  .child(primitives::icon(icon, ui::rems(1.5f), to_hsla(icon_colour))),
                              std::move(title), std::move(description), app);
}

} // namespace vh::app
