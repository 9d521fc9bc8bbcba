// Rendering a subtree under another theme and rem size: the scope puts its theme on screen (`AppTheme`'s active
// theme, and the widget theme made from it when one is installed) and pushes its rem size while its child lays out, prepaints and paints, and puts the previous ones back
// afterwards, so nothing outside the subtree sees them.
#pragma once

#include "app/theme/theme.h"
#include "ui/element.h"
#include "ui/geometry.h"

#include <optional>
#include <string_view>

namespace vh::app {

class ThemeScope final : public ui::Element {
public:
    ThemeScope(ui::AnyElement child, Theme theme, ui::Pixels rem_size);

    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override;
    void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;
    void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;

private:
    template<typename F>
    auto scoped(ui::Window& window, ui::App& app, F&& fn);

    ui::AnyElement m_child;
    std::shared_ptr<const Theme> m_theme;
    ui::Pixels m_rem;
};

} // namespace vh::app
