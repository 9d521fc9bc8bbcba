#include "app/shell/theme_scope.h"

#include "app/context/shell_theme.h"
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
        auto with_theme = [&] { return app.with_global_override<AppTheme>(std::move(scoped_theme), fn); };
        // The widgets' colours are the theme's too (a dialog's panel, a tooltip): the subtree's, not the app's.
        const auto* widgets = app.try_global<primitives::WidgetThemeGlobal>();
        if (!widgets)
            return with_theme();
        primitives::WidgetThemeGlobal scoped_widgets { widget_theme_for(*m_theme, widgets->theme.font_family) };
        return app.with_global_override<primitives::WidgetThemeGlobal>(std::move(scoped_widgets), with_theme);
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
