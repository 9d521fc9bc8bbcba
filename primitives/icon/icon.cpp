/*
 * Builds icon descriptions and turns them into elements. The named constructors settle the asset
 * path at once from the current icon root, so a later change of root does not reach an existing
 * `Icon`. Rendering consumes the icon and layers its style: the defaults, then the icon's own
 * values, then those of the hook.
 */
#include "primitives/icon/icon.h"

#include "primitives/icon/icon_root.h"
#include "ui/img.h"
#include "ui/svg.h"

namespace vh::primitives {

Icon Icon::named(std::string_view name) { return Icon { {}, IconKind::Svg, icon_path(icon_root(), name), {}, {} }; }

Icon Icon::image_named(std::string_view name)
{
    return Icon { {}, IconKind::Image, icon_path(icon_root(), name), {}, {} };
}

Icon&& Icon::size(ui::Length l) &&
{
    style.width = l;
    style.height = l;
    return std::move(*this);
}

Icon&& Icon::color(ui::Hsla c) &&
{
    colour = c;
    return std::move(*this);
}

ui::AnyElement icon_svg_element(ui::Svg svg, ui::StyleRefinement refinement, std::optional<ui::Hsla> colour)
{
    ui::StyleRefinement& s = svg.style();
    s.width = ui::rems(1);
    s.height = ui::rems(1);
    s.flex_grow = 0;
    s.flex_shrink = 0;
    s.refine(refinement);
    // Set after the refinement, so an explicit colour wins over a text colour in the style.
    if (colour)
        s.text.color = colour;
    return svg;
}

ui::AnyElement Icon::render(ui::Window&, ui::App& app) &&
{
    // The hook starts from an empty refinement, not from the icon's style, so it cannot read the
    // values it overrides.
    if (style_hook)
        style.refine(style_hook(ui::StyleRefinement {}, app));
    switch (kind) {
    case IconKind::Svg:
        return icon_svg_element(ui::svg().path(path), std::move(style), colour);
    case IconKind::Image: {
        ui::Img image = ui::img(ui::ImageSource::asset(path));
        ui::StyleRefinement& s = image.style();
        s.width = ui::rems(1);
        s.height = ui::rems(1);
        s.flex_grow = 0;
        s.flex_shrink = 0;
        s.refine(style);
        return image;
    }
    }
    return ui::AnyElement();
}

} // namespace vh::primitives

// The header declares this instantiation extern, so without this line its users would not link.
template vh::ui::AnyElement vh::ui::component<vh::primitives::Icon>(vh::primitives::Icon);
