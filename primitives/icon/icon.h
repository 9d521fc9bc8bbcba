// Icon: a small picture by name or path, as a vector shape tinted with a colour (the default) or as an image in
// its own colours. A one-shot description rendered as a component.
#pragma once

#include "ui/color.h"
#include "ui/element.h"
#include "ui/style.h"

#include <functional>
#include <optional>
#include <string>

namespace vh::ui {
class Svg;
}

namespace vh::primitives {

enum class IconKind : uint8_t {
    Svg,     // an asset path, drawn in one colour
    Image,   // an asset path or URI, drawn in its own colours
};

struct Icon {
    ui::StyleRefinement style;
    IconKind kind { IconKind::Svg };
    std::string path;
    std::optional<ui::Hsla> colour;
    // Refines the style when rendered; its values win over the icon's own.
    std::function<ui::StyleRefinement(ui::StyleRefinement, ui::App&)> style_hook;

    // A vector icon under the icon root ("xmark", "os/debian").
    static Icon named(std::string_view name);
    static Icon image_named(std::string_view name);

    Icon&& size(ui::Length l) &&;
    Icon&& color(ui::Hsla c) &&;

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
};

} // namespace vh::primitives

// Compiled once, in icon.cpp.
extern template vh::ui::AnyElement vh::ui::component<vh::primitives::Icon>(vh::primitives::Icon);

namespace vh::primitives {

// 1 rem square, neither growing nor shrinking in flex layouts, then the icon's own style and colour.
ui::AnyElement icon_svg_element(ui::Svg svg, ui::StyleRefinement refinement, std::optional<ui::Hsla> colour);

inline ui::AnyElement icon(std::string_view name, ui::Length size, std::optional<ui::Hsla> colour = std::nullopt)
{
    Icon i = Icon::named(name).size(size);
    if (colour)
        i.colour = colour;
    return ui::component(std::move(i));
}

} // namespace vh::primitives
