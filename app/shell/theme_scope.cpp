#include "app/shell/theme_scope.h"

#include "app/theme/app_theme.h"
#include "ui/window.h"

namespace vh::app {

ThemeScope::ThemeScope(ui::AnyElement child, Theme theme, ui::Pixels rem_size)
    : m_child(std::move(child)), m_theme(std::make_shared<const Theme>(std::move(theme))), m_rem(rem_size)
{
}

template<typename F>
auto ThemeScope::scoped(ui::Window& window, ui::App& app, F&& fn)
{
    return window.with_rem_size(m_rem, [&] {
        const AppTheme* current = app.try_global<AppTheme>();
        AppTheme scoped_theme { current ? current->base : m_theme, m_theme };
        // Swapped without notifying anyone: the theme is on screen only while the child's phase runs.
        return app.with_global_override<AppTheme>(std::move(scoped_theme), fn);
    });
}

ui::LayoutId ThemeScope::request_layout(ui::Window& window, ui::App& app)
{
    return scoped(window, app, [&] { return m_child.request_layout(window, app); });
}

void ThemeScope::prepaint(ui::Bounds, ui::Window& window, ui::App& app)
{
    scoped(window, app, [&] { m_child.prepaint(window, app); });
}

void ThemeScope::paint(ui::Bounds, ui::Window& window, ui::App& app)
{
    scoped(window, app, [&] { m_child.paint(window, app); });
}

} // namespace vh::app
