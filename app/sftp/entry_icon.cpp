/*
 * Builds the elements for listed entries: a picture chosen by kind, and a wrapper that can lay a
 * spinner badge over any element.
 */
#include "app/sftp/entry_icon.h"

#include "app/components/folder_icon.h"
#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "ui/img.h"

#include <string>

namespace vh::app {

ui::AnyElement entry_icon(std::string_view kind, std::optional<std::string_view> name, ui::Window& window, ui::App& app)
{
    if (kind == "folder")
        return folder_icon(name, window, app);
    // The kind goes into the asset path unchanged, so a new kind needs a picture of that name.
    return ui::Img(ui::ImageSource::asset("icons/fig/" + std::string(kind) + ".png")).size(ui::rems(1)).flex_none();
}

ui::AnyElement with_busy_badge(ui::AnyElement element, bool busy, const Rgba& badge, ui::App& app)
{
    auto wrapper = ui::div().relative().flex().flex_none().child(std::move(element));
    if (!busy)
        return wrapper;
    // The badge is absolute within the relative wrapper, so it takes no room and the icon does not
    // shift when work starts or ends. The negative offsets push it past the corner, and the
    // oversized radius makes the square a circle.
    return std::move(wrapper).child(ui::div()
                                        .id("busy-badge")
                                        .absolute()
                                        .right(ui::px(-3))
                                        .bottom(ui::px(-3))
                                        .size(ui::px(12))
                                        .rounded(9999)
                                        .bg(to_hsla(badge))
                                        .flex()
                                        .items_center()
                                        .justify_center()
                                        .child(loading_spinner(app, SpinnerLook { ui::px(8), to_hsla(theme_colors(app).blue), std::nullopt })));
}

} // namespace vh::app
