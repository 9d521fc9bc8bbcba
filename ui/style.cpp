#include "ui/style.h"

#include <cmath>

namespace vh::ui {

namespace {
template<typename T>
void take(std::optional<T>& into, const std::optional<T>& later)
{
    if (later)
        into = later;
}
template<typename T>
void put(T& into, const std::optional<T>& value)
{
    if (value)
        into = *value;
}
float resolve_font_length(Length l, float rem)
{
    switch (l.kind) {
    case Length::Kind::Px:
        return l.value;
    case Length::Kind::Rem:
        return l.value * rem;
    case Length::Kind::Percent:
        return l.value / 100 * rem;
    case Length::Kind::Auto:
        break;
    }
    return rem;
}
} // namespace

TextStyleRefinement::TextStyleRefinement() = default;
TextStyleRefinement::TextStyleRefinement(const TextStyleRefinement&) = default;
TextStyleRefinement::TextStyleRefinement(TextStyleRefinement&&) noexcept = default;
TextStyleRefinement& TextStyleRefinement::operator=(const TextStyleRefinement&) = default;
TextStyleRefinement& TextStyleRefinement::operator=(TextStyleRefinement&&) noexcept = default;
TextStyleRefinement::~TextStyleRefinement() = default;

Style::Style() = default;
Style::Style(const Style&) = default;
Style::Style(Style&&) noexcept = default;
Style& Style::operator=(const Style&) = default;
Style& Style::operator=(Style&&) noexcept = default;
Style::~Style() = default;

StyleRefinement::StyleRefinement() = default;
StyleRefinement::StyleRefinement(const StyleRefinement&) = default;
StyleRefinement::StyleRefinement(StyleRefinement&&) noexcept = default;
StyleRefinement& StyleRefinement::operator=(const StyleRefinement&) = default;
StyleRefinement& StyleRefinement::operator=(StyleRefinement&&) noexcept = default;
StyleRefinement::~StyleRefinement() = default;

float TextStyle::font_size_px(float rem) const { return resolve_font_length(font_size, rem); }

float TextStyle::line_height_px(float rem) const
{
    if (line_height_absolute)
        return resolve_font_length(*line_height_absolute, rem);
    return std::round(font_size_px(rem) * line_height_relative);
}

void TextStyleRefinement::refine(const TextStyleRefinement& l)
{
    take(family, l.family);
    take(features, l.features);
    take(fallbacks, l.fallbacks);
    take(weight, l.weight);
    take(style, l.style);
    take(font_size, l.font_size);
    if (l.line_height_absolute) {
        line_height_absolute = l.line_height_absolute;
        line_height_relative.reset();
    }
    if (l.line_height_relative) {
        line_height_relative = l.line_height_relative;
        line_height_absolute.reset();
    }
    take(color, l.color);
    take(background, l.background);
    take(underline, l.underline);
    take(strikethrough, l.strikethrough);
    take(white_space, l.white_space);
    take(ellipsis, l.ellipsis);
    take(align, l.align);
}

void TextStyleRefinement::apply_to(TextStyle& s) const
{
    put(s.font.family, family);
    put(s.font.features, features);
    put(s.font.fallbacks, fallbacks);
    put(s.font.weight, weight);
    put(s.font.style, style);
    put(s.font_size, font_size);
    if (line_height_absolute)
        s.line_height_absolute = line_height_absolute;
    if (line_height_relative) {
        s.line_height_relative = *line_height_relative;
        s.line_height_absolute.reset();
    }
    put(s.color, color);
    if (background)
        s.background = background;
    if (underline)
        s.underline = underline;
    if (strikethrough)
        s.strikethrough = strikethrough;
    put(s.white_space, white_space);
    if (ellipsis)
        s.ellipsis = ellipsis;
    put(s.align, align);
}

bool TextStyleRefinement::is_empty() const
{
    return !family && !features && !fallbacks && !weight && !style && !font_size && !line_height_absolute
           && !line_height_relative && !color && !background && !underline && !strikethrough && !white_space
           && !ellipsis && !align;
}

void StyleRefinement::refine(const StyleRefinement& l)
{
    take(display, l.display);
    take(position, l.position);
    take(inset_top, l.inset_top);
    take(inset_right, l.inset_right);
    take(inset_bottom, l.inset_bottom);
    take(inset_left, l.inset_left);
    take(width, l.width);
    take(height, l.height);
    take(min_width, l.min_width);
    take(min_height, l.min_height);
    take(max_width, l.max_width);
    take(max_height, l.max_height);
    take(margin_top, l.margin_top);
    take(margin_right, l.margin_right);
    take(margin_bottom, l.margin_bottom);
    take(margin_left, l.margin_left);
    take(padding_top, l.padding_top);
    take(padding_right, l.padding_right);
    take(padding_bottom, l.padding_bottom);
    take(padding_left, l.padding_left);
    take(border_top, l.border_top);
    take(border_right, l.border_right);
    take(border_bottom, l.border_bottom);
    take(border_left, l.border_left);
    take(gap_x, l.gap_x);
    take(gap_y, l.gap_y);
    take(flex_direction, l.flex_direction);
    take(flex_wrap, l.flex_wrap);
    take(flex_grow, l.flex_grow);
    take(flex_shrink, l.flex_shrink);
    take(flex_basis, l.flex_basis);
    take(align_items, l.align_items);
    take(align_self, l.align_self);
    take(align_content, l.align_content);
    take(justify_content, l.justify_content);
    take(overflow_x, l.overflow_x);
    take(overflow_y, l.overflow_y);
    take(grid_columns, l.grid_columns);
    take(order, l.order);
    take(background, l.background);
    take(border_color, l.border_color);
    take(corner_radii, l.corner_radii);
    take(box_shadow, l.box_shadow);
    take(outline_color, l.outline_color);
    take(outline_width, l.outline_width);
    take(opacity, l.opacity);
    take(transform, l.transform);
    take(cursor, l.cursor);
    take(visible, l.visible);
    text.refine(l.text);
}

void StyleRefinement::apply_to(Style& s) const
{
    put(s.display, display);
    put(s.position, position);
    put(s.inset.top, inset_top);
    put(s.inset.right, inset_right);
    put(s.inset.bottom, inset_bottom);
    put(s.inset.left, inset_left);
    put(s.width, width);
    put(s.height, height);
    put(s.min_width, min_width);
    put(s.min_height, min_height);
    put(s.max_width, max_width);
    put(s.max_height, max_height);
    put(s.margin.top, margin_top);
    put(s.margin.right, margin_right);
    put(s.margin.bottom, margin_bottom);
    put(s.margin.left, margin_left);
    put(s.padding.top, padding_top);
    put(s.padding.right, padding_right);
    put(s.padding.bottom, padding_bottom);
    put(s.padding.left, padding_left);
    put(s.border_widths.top, border_top);
    put(s.border_widths.right, border_right);
    put(s.border_widths.bottom, border_bottom);
    put(s.border_widths.left, border_left);
    put(s.gap_x, gap_x);
    put(s.gap_y, gap_y);
    put(s.flex_direction, flex_direction);
    put(s.flex_wrap, flex_wrap);
    put(s.flex_grow, flex_grow);
    put(s.flex_shrink, flex_shrink);
    put(s.flex_basis, flex_basis);
    if (align_items)
        s.align_items = align_items;
    if (align_self)
        s.align_self = align_self;
    if (align_content)
        s.align_content = align_content;
    if (justify_content)
        s.justify_content = justify_content;
    put(s.overflow_x, overflow_x);
    put(s.overflow_y, overflow_y);
    put(s.grid_columns, grid_columns);
    put(s.order, order);
    if (background)
        s.background = background;
    put(s.border_color, border_color);
    put(s.corner_radii, corner_radii);
    put(s.box_shadow, box_shadow);
    if (outline_color)
        s.outline_color = outline_color;
    put(s.outline_width, outline_width);
    put(s.opacity, opacity);
    put(s.transform, transform);
    if (cursor)
        s.cursor = cursor;
    put(s.visible, visible);
    s.text.refine(text);
}

} // namespace vh::ui
