#include "ui/svg.h"

#include "ui/window.h"

namespace vh::ui {

LayoutId Svg::request_layout(Window& window, App&)
{
    m_color = window.text_style().color;
    if (m_style.text.color)
        m_color = *m_style.text.color;
    return window.request_layout(m_style.resolve(), {});
}

void Svg::paint(Bounds bounds, Window& window, App& app)
{
    std::optional<Hsla> tint = m_full_color ? std::nullopt : std::optional<Hsla>(m_color);
    // An asset is named by its path, so painting an icon neither loads nor hashes its text once it is decoded.
    if (m_source)
        window.paint_svg(bounds, "svg:" + *m_source, [&] { return m_source; }, m_transformation, tint);
    else if (!m_path.empty())
        window.paint_svg(bounds, "svg-asset:" + m_path, [&]() -> std::optional<std::string> {
            auto bytes = app.load_asset(m_path);
            return bytes ? std::optional(std::string(bytes->view())) : std::nullopt;
        }, m_transformation, tint);
}

} // namespace vh::ui
