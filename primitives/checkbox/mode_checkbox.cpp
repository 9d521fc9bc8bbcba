/*
 * Draws a bordered box that holds the check icon only while `ticked` is true. It keeps no state of
 * its own, so the caller changes the value in `on_click` and passes the new one at the next
 * render.
 */
#include "primitives/checkbox/mode_checkbox.h"

#include "primitives/icon/icon.h"
#include "primitives/theme/widget_theme.h"
#include "ui/div.h"
#include "ui/window.h"

namespace vh::primitives {

ui::AnyElement mode_checkbox(std::string id, bool ticked, std::function<void(ui::Window&, ui::App&)> on_click, ui::App& app)
{
    const WidgetTheme& theme = widget_theme(app);
    // The theme's border is its line colour: a fifth of the text mixed into the background.
    ui::Div box = ui::div()
                      .size(ui::rems(1.25f))
                      .rounded(6) // 0.375 rem
                      .border(2)
                      .border_color(theme.border)
                      .flex()
                      .items_center()
                      .justify_center();
    if (ticked)
        std::move(box).child(icon("check-2", ui::px(10), theme.text));
    return ui::div()
        .id(std::move(id))
        .flex_shrink_0()
        .on_click([on_click = std::move(on_click)](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
            // Comes before the test for a callback, so a click on the box is kept from the
            // elements around it even when `on_click` is empty.
            w.stop_propagation();
            if (on_click)
                on_click(w, a);
        })
        .child(std::move(box));
}

} // namespace vh::primitives
