// Pieces the three authentication screens draw alike: the column, the icon tile, the heading, the buttons with
// their busy spinner, the inline link and the field rows.
#pragma once

#include "app/components/app_button.h"
#include "app/components/shared_helpers.h"
#include "ui/div.h"
#include "ui/window.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app::auth_ui {

using ClickFn = std::function<void(ui::Window&, ui::App&)>;

// The children of a column gathered before the column is built.
struct Items {
    std::vector<ui::AnyElement> v;
    Items& child(ui::AnyElement e)
    {
        v.push_back(std::move(e));
        return *this;
    }
};

// Fills the area and centres a full-width column of at most 20 rem, 0.5 rem between children.
ui::Div screen_column(ui::App& app);
ui::Div screen_frame(ui::Div column);
ui::AnyElement icon_tile(std::string_view icon, ui::Window& window, ui::App& app);
ui::AnyElement heading(std::string_view text);
ui::AnyElement muted_text(std::string_view text, ui::App& app);
ui::AnyElement button(const char* id, std::string label, ButtonVariant variant, bool busy, bool disabled,
                      ClickFn click, ui::Window& window, ui::App& app, std::string_view icon = {});
// "prefix" in the secondary colour followed by a link to another screen: while not `disabled` a click pushes
// `route` on the authentication router with a one-second fade.
ui::AnyElement link_line(std::string_view prefix, const char* id, std::string_view link, AuthRoute route,
                         bool disabled, ui::App& app);

} // namespace vh::app::auth_ui
