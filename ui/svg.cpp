#include "ui/svg.h"

#include "ui/window.h"

namespace vh::ui {

LayoutId Svg::request_layout(Window& window, App&)
{
    Style s;
    m_style.apply_to(s);
    m_color = window.text_style().color;
    if (m_style.text.color)
        m_color = *m_style.text.color;
    return window.request_layout(s, {});
}

void Svg::paint(Bounds bounds, Window& window, App& app)
{
    std::optional<std::string> bytes = m_source;
    if (!bytes && !m_path.empty())
        bytes = app.load_asset(m_path);
    if (!bytes)
        return;
    window.paint_svg(bounds, *bytes, m_transformation, m_full_color ? std::nullopt : std::optional<Hsla>(m_color));
}

} // namespace vh::ui
