// svg(): an icon from the app's assets, tinted with the text colour (monochrome) or in its own colours, with an
// optional transformation (a spinner rotates its icon).
#pragma once

#include "ui/element.h"
#include "ui/style.h"

#include <optional>
#include <string>

namespace vh::ui {

class Svg final : public Element, public Styled<Svg> {
public:
    Svg&& path(std::string asset) &&
    {
        m_path = std::move(asset);
        return std::move(*this);
    }
    // Raw SVG text instead of an asset path.
    Svg&& source(std::string svg) &&
    {
        m_source = std::move(svg);
        return std::move(*this);
    }
    Svg&& full_color() &&
    {
        m_full_color = true;
        return std::move(*this);
    }
    Svg&& with_transformation(Transformation t) &&
    {
        m_transformation = t;
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds, Window&, App&) override {}
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    std::string m_path;
    std::optional<std::string> m_source;
    bool m_full_color { false };
    Transformation m_transformation;
    Hsla m_color;
};

inline Svg svg() { return Svg(); }

} // namespace vh::ui
