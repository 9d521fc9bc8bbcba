// Style: everything an element's box looks like and how it lays out, CSS-like. StyleRefinement holds optional
// fields; refining applies them in order, so the later one wins (base, then hover, then focus...).
#pragma once

#include "ui/color.h"
#include "ui/geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace vh::ui {

struct Length {
    enum class Kind : uint8_t { Auto, Px, Rem, Percent };
    Kind kind { Kind::Auto };
    float value { 0 };
    bool is_auto() const { return kind == Kind::Auto; }
    bool operator==(const Length&) const = default;
};
inline Length auto_length() { return {}; }
inline Length px(float v) { return { Length::Kind::Px, v }; }
inline Length rems(float v) { return { Length::Kind::Rem, v }; }
inline Length percent(float v) { return { Length::Kind::Percent, v }; } // 0..100
inline Length full() { return percent(100); }

enum class Display : uint8_t { Flex, Block, Grid, None };
enum class Position : uint8_t { Relative, Absolute };
enum class FlexDirection : uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : uint8_t { NoWrap, Wrap, WrapReverse };
enum class Align : uint8_t { Start, Center, End, Stretch, Baseline };
// Stretch only means something for align-content (lines share the free space); elsewhere it acts as Start.
enum class Justify : uint8_t { Start, Center, End, SpaceBetween, SpaceAround, SpaceEvenly, Stretch };
enum class Overflow : uint8_t { Visible, Hidden, Scroll };
enum class Cursor : uint8_t {
    Arrow,
    IBeam,
    PointingHand,
    NotAllowed,
    ResizeLeftRight,
    ResizeUpDown,
    ResizeDiagonalNwSe,
    ResizeDiagonalNeSw,
};
enum class WhiteSpace : uint8_t { Normal, NoWrap };
enum class TextAlign : uint8_t { Left, Center, Right };
enum class FontStyle : uint8_t { Normal, Italic };

struct LinearGradient {
    float angle_degrees { 180 }; // CSS convention: 0 = to top, 90 = to right
    Hsla from;
    float from_stop { 0 }; // 0..1
    Hsla to;
    float to_stop { 1 };
    bool operator==(const LinearGradient&) const = default;
};

struct Fill {
    Hsla solid;
    std::optional<LinearGradient> gradient;
    bool operator==(const Fill&) const = default;
};
inline Fill solid(Hsla c) { return { c, std::nullopt }; }
inline Fill linear_gradient(float angle, Hsla from, float from_stop, Hsla to, float to_stop)
{
    return { from, LinearGradient { angle, from, from_stop, to, to_stop } };
}

struct BoxShadow {
    Hsla color;
    Point offset;
    Pixels blur { 0 };
    Pixels spread { 0 };
    bool operator==(const BoxShadow&) const = default;
};

struct Underline {
    Hsla color;
    Pixels thickness { 1 };
    bool wavy { false };
    bool operator==(const Underline&) const = default;
};

struct Strikethrough {
    Hsla color;
    Pixels thickness { 1 };
    bool operator==(const Strikethrough&) const = default;
};

struct FontFeature {
    std::string tag; // "calt", "liga"
    uint32_t value { 1 };
    bool operator==(const FontFeature&) const = default;
};

struct Font {
    std::string family;
    std::vector<FontFeature> features;
    std::vector<std::string> fallbacks;
    uint16_t weight { 400 };
    FontStyle style { FontStyle::Normal };
    bool operator==(const Font&) const = default;
};

struct TextStyle {
    Font font { .family = "sans-serif", .features = {}, .fallbacks = {} };
    Length font_size { px(14) };
    // Absolute (px) or relative to the font size (Length::Kind::Percent is unused; a plain factor is `relative`).
    std::optional<Length> line_height_absolute;
    float line_height_relative { 1.25f };
    Hsla color { black() };
    std::optional<Hsla> background;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;
    WhiteSpace white_space { WhiteSpace::Normal };
    std::optional<std::string> ellipsis; // truncate with this text
    TextAlign align { TextAlign::Left };

    float font_size_px(float rem) const;
    float line_height_px(float rem) const;
};

struct TextStyleRefinement {
    std::optional<std::string> family;
    std::optional<std::vector<FontFeature>> features;
    std::optional<std::vector<std::string>> fallbacks;
    std::optional<uint16_t> weight;
    std::optional<FontStyle> style;
    std::optional<Length> font_size;
    std::optional<Length> line_height_absolute;
    std::optional<float> line_height_relative;
    std::optional<Hsla> color;
    std::optional<Hsla> background;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;
    std::optional<WhiteSpace> white_space;
    std::optional<std::string> ellipsis;
    std::optional<TextAlign> align;

    // Copies and moves are out of line (also in Style and StyleRefinement): the implicit ones are large and
    // would be compiled into every file that builds an element.
    TextStyleRefinement();
    TextStyleRefinement(const TextStyleRefinement&);
    TextStyleRefinement(TextStyleRefinement&&) noexcept;
    TextStyleRefinement& operator=(const TextStyleRefinement&);
    TextStyleRefinement& operator=(TextStyleRefinement&&) noexcept;
    ~TextStyleRefinement();

    void refine(const TextStyleRefinement& later);
    void apply_to(TextStyle& style) const;
    bool is_empty() const;
};

struct Transformation {
    float scale { 1 };
    Point origin_fraction { 0.5f, 0.5f }; // scale about this point of the bounds
    Point translate;
    float rotate_degrees { 0 };
    bool is_identity() const { return scale == 1 && translate == Point {} && rotate_degrees == 0; }
    bool operator==(const Transformation&) const = default;
};

struct Style {
    // Layout
    Display display { Display::Block };
    Position position { Position::Relative };
    Edges<Length> inset;
    Length width, height;
    Length min_width, min_height; // auto = the CSS automatic minimum for flex items
    Length max_width, max_height;
    Edges<Length> margin { px(0), px(0), px(0), px(0) };
    Edges<Length> padding { px(0), px(0), px(0), px(0) };
    Edges<Pixels> border_widths;
    Length gap_x { px(0) }, gap_y { px(0) };
    FlexDirection flex_direction { FlexDirection::Row };
    FlexWrap flex_wrap { FlexWrap::NoWrap };
    float flex_grow { 0 };
    float flex_shrink { 1 };
    Length flex_basis;
    int order { 0 }; // flex items are placed by ascending order, then document order
    std::optional<Align> align_items;
    std::optional<Align> align_self;
    std::optional<Justify> align_content;
    std::optional<Justify> justify_content;
    Overflow overflow_x { Overflow::Visible };
    Overflow overflow_y { Overflow::Visible };
    int grid_columns { 0 };

    // Paint
    std::optional<Fill> background;
    Hsla border_color;
    Corners<Pixels> corner_radii;
    std::vector<BoxShadow> box_shadow;
    std::optional<Hsla> outline_color;
    Pixels outline_width { 0 };
    float opacity { 1 };
    Transformation transform;
    std::optional<Cursor> cursor;
    bool visible { true };
    TextStyleRefinement text;

    Style();
    Style(const Style&);
    Style(Style&&) noexcept;
    Style& operator=(const Style&);
    Style& operator=(Style&&) noexcept;
    ~Style();
};

// Optional fields of Style; refine() lets later values win.
struct StyleRefinement {
    std::optional<Display> display;
    std::optional<Position> position;
    std::optional<Length> inset_top, inset_right, inset_bottom, inset_left;
    std::optional<Length> width, height, min_width, min_height, max_width, max_height;
    std::optional<Length> margin_top, margin_right, margin_bottom, margin_left;
    std::optional<Length> padding_top, padding_right, padding_bottom, padding_left;
    std::optional<Pixels> border_top, border_right, border_bottom, border_left;
    std::optional<Length> gap_x, gap_y;
    std::optional<FlexDirection> flex_direction;
    std::optional<FlexWrap> flex_wrap;
    std::optional<float> flex_grow, flex_shrink;
    std::optional<Length> flex_basis;
    std::optional<int> order;
    std::optional<Align> align_items, align_self;
    std::optional<Justify> align_content, justify_content;
    std::optional<Overflow> overflow_x, overflow_y;
    std::optional<int> grid_columns;
    std::optional<Fill> background;
    std::optional<Hsla> border_color;
    std::optional<Corners<Pixels>> corner_radii;
    std::optional<std::vector<BoxShadow>> box_shadow;
    std::optional<Hsla> outline_color;
    std::optional<Pixels> outline_width;
    std::optional<float> opacity;
    std::optional<Transformation> transform;
    std::optional<Cursor> cursor;
    std::optional<bool> visible;
    TextStyleRefinement text;

    StyleRefinement();
    StyleRefinement(const StyleRefinement&);
    StyleRefinement(StyleRefinement&&) noexcept;
    StyleRefinement& operator=(const StyleRefinement&);
    StyleRefinement& operator=(StyleRefinement&&) noexcept;
    ~StyleRefinement();

    void refine(const StyleRefinement& later);
    void apply_to(Style& style) const;
    // The default style with these refinements applied.
    Style resolve() const
    {
        Style style;
        apply_to(style);
        return style;
    }
};

// The fluent style setters shared by div() and the other styled elements. `Self` is the element type.
template<typename Self>
class Styled {
public:
    StyleRefinement& style() { return m_style; }
    const StyleRefinement& style() const { return m_style; }

    Self&& flex() && { m_style.display = Display::Flex; return self(); }
    Self&& block() && { m_style.display = Display::Block; return self(); }
    Self&& grid(int columns) && { m_style.display = Display::Grid; m_style.grid_columns = columns; return self(); }
    Self&& hidden() && { m_style.display = Display::None; return self(); }
    Self&& flex_row() && { m_style.display = Display::Flex; m_style.flex_direction = FlexDirection::Row; return self(); }
    Self&& flex_col() && { m_style.display = Display::Flex; m_style.flex_direction = FlexDirection::Column; return self(); }
    Self&& flex_wrap() && { m_style.flex_wrap = FlexWrap::Wrap; return self(); }
    Self&& flex_wrap_reverse() && { m_style.flex_wrap = FlexWrap::WrapReverse; return self(); }
    Self&& order(int o) && { m_style.order = o; return self(); }
    Self&& flex_1() && { m_style.flex_grow = 1; m_style.flex_shrink = 1; m_style.flex_basis = percent(0); return self(); }
    Self&& flex_none() && { m_style.flex_grow = 0; m_style.flex_shrink = 0; return self(); }
    Self&& flex_grow(float g = 1) && { m_style.flex_grow = g; return self(); }
    Self&& flex_shrink(float s = 1) && { m_style.flex_shrink = s; return self(); }
    Self&& flex_shrink_0() && { m_style.flex_shrink = 0; return self(); }
    Self&& flex_basis(Length l) && { m_style.flex_basis = l; return self(); }
    Self&& items_start() && { m_style.align_items = Align::Start; return self(); }
    Self&& items_center() && { m_style.align_items = Align::Center; return self(); }
    Self&& items_end() && { m_style.align_items = Align::End; return self(); }
    Self&& items_stretch() && { m_style.align_items = Align::Stretch; return self(); }
    Self&& self_start() && { m_style.align_self = Align::Start; return self(); }
    Self&& self_center() && { m_style.align_self = Align::Center; return self(); }
    Self&& self_end() && { m_style.align_self = Align::End; return self(); }
    Self&& justify_start() && { m_style.justify_content = Justify::Start; return self(); }
    Self&& justify_center() && { m_style.justify_content = Justify::Center; return self(); }
    Self&& justify_end() && { m_style.justify_content = Justify::End; return self(); }
    Self&& justify_between() && { m_style.justify_content = Justify::SpaceBetween; return self(); }
    Self&& content_center() && { m_style.align_content = Justify::Center; return self(); }
    Self&& gap(Length l) && { m_style.gap_x = l; m_style.gap_y = l; return self(); }
    Self&& gap_x(Length l) && { m_style.gap_x = l; return self(); }
    Self&& gap_y(Length l) && { m_style.gap_y = l; return self(); }
    Self&& w(Length l) && { m_style.width = l; return self(); }
    Self&& h(Length l) && { m_style.height = l; return self(); }
    Self&& size(Length l) && { m_style.width = l; m_style.height = l; return self(); }
    Self&& size_full() && { m_style.width = full(); m_style.height = full(); return self(); }
    Self&& w_full() && { m_style.width = full(); return self(); }
    Self&& h_full() && { m_style.height = full(); return self(); }
    Self&& min_w(Length l) && { m_style.min_width = l; return self(); }
    Self&& min_h(Length l) && { m_style.min_height = l; return self(); }
    Self&& max_w(Length l) && { m_style.max_width = l; return self(); }
    Self&& max_h(Length l) && { m_style.max_height = l; return self(); }
    Self&& p(Length l) && { m_style.padding_top = m_style.padding_right = m_style.padding_bottom = m_style.padding_left = l; return self(); }
    Self&& px(Length l) && { m_style.padding_left = m_style.padding_right = l; return self(); }
    Self&& py(Length l) && { m_style.padding_top = m_style.padding_bottom = l; return self(); }
    Self&& pt(Length l) && { m_style.padding_top = l; return self(); }
    Self&& pr(Length l) && { m_style.padding_right = l; return self(); }
    Self&& pb(Length l) && { m_style.padding_bottom = l; return self(); }
    Self&& pl(Length l) && { m_style.padding_left = l; return self(); }
    Self&& m(Length l) && { m_style.margin_top = m_style.margin_right = m_style.margin_bottom = m_style.margin_left = l; return self(); }
    Self&& mx(Length l) && { m_style.margin_left = m_style.margin_right = l; return self(); }
    Self&& my(Length l) && { m_style.margin_top = m_style.margin_bottom = l; return self(); }
    Self&& mt(Length l) && { m_style.margin_top = l; return self(); }
    Self&& mr(Length l) && { m_style.margin_right = l; return self(); }
    Self&& mb(Length l) && { m_style.margin_bottom = l; return self(); }
    Self&& ml(Length l) && { m_style.margin_left = l; return self(); }
    Self&& relative() && { m_style.position = Position::Relative; return self(); }
    Self&& absolute() && { m_style.position = Position::Absolute; return self(); }
    Self&& top(Length l) && { m_style.inset_top = l; return self(); }
    Self&& right(Length l) && { m_style.inset_right = l; return self(); }
    Self&& bottom(Length l) && { m_style.inset_bottom = l; return self(); }
    Self&& left(Length l) && { m_style.inset_left = l; return self(); }
    Self&& inset(Length l) && { m_style.inset_top = m_style.inset_right = m_style.inset_bottom = m_style.inset_left = l; return self(); }
    Self&& overflow_hidden() && { m_style.overflow_x = m_style.overflow_y = Overflow::Hidden; return self(); }
    Self&& overflow_x_scroll() && { m_style.overflow_x = Overflow::Scroll; return self(); }
    Self&& overflow_y_scroll() && { m_style.overflow_y = Overflow::Scroll; return self(); }
    Self&& bg(Hsla c) && { m_style.background = solid(c); return self(); }
    Self&& bg(Fill f) && { m_style.background = f; return self(); }
    Self&& border(Pixels w) && { m_style.border_top = m_style.border_right = m_style.border_bottom = m_style.border_left = w; return self(); }
    Self&& border_t(Pixels w) && { m_style.border_top = w; return self(); }
    Self&& border_r(Pixels w) && { m_style.border_right = w; return self(); }
    Self&& border_b(Pixels w) && { m_style.border_bottom = w; return self(); }
    Self&& border_l(Pixels w) && { m_style.border_left = w; return self(); }
    Self&& border_color(Hsla c) && { m_style.border_color = c; return self(); }
    Self&& rounded(Pixels r) && { m_style.corner_radii = Corners<Pixels>::all(r); return self(); }
    Self&& rounded_full() && { m_style.corner_radii = Corners<Pixels>::all(9999); return self(); }
    Self&& corner_radii(Corners<Pixels> c) && { m_style.corner_radii = c; return self(); }
    Self&& shadow(std::vector<BoxShadow> s) && { m_style.box_shadow = std::move(s); return self(); }
    Self&& outline(Hsla c, Pixels w) && { m_style.outline_color = c; m_style.outline_width = w; return self(); }
    Self&& opacity(float o) && { m_style.opacity = o; return self(); }
    Self&& transform(Transformation t) && { m_style.transform = t; return self(); }
    Self&& cursor(Cursor c) && { m_style.cursor = c; return self(); }
    Self&& cursor_pointer() && { m_style.cursor = Cursor::PointingHand; return self(); }
    Self&& invisible() && { m_style.visible = false; return self(); }
    Self&& text_color(Hsla c) && { m_style.text.color = c; return self(); }
    Self&& text_size(Length l) && { m_style.text.font_size = l; return self(); }
    Self&& font_family(std::string f) && { m_style.text.family = std::move(f); return self(); }
    Self&& font_weight(uint16_t w) && { m_style.text.weight = w; return self(); }
    Self&& italic() && { m_style.text.style = FontStyle::Italic; return self(); }
    Self&& line_height(float relative) && { m_style.text.line_height_relative = relative; return self(); }
    Self&& line_height_px(Length l) && { m_style.text.line_height_absolute = l; return self(); }
    Self&& whitespace_nowrap() && { m_style.text.white_space = WhiteSpace::NoWrap; return self(); }
    Self&& truncate(std::string ellipsis = "\xE2\x80\xA6") && { m_style.text.white_space = WhiteSpace::NoWrap; m_style.text.ellipsis = std::move(ellipsis); return self(); }
    Self&& text_center() && { m_style.text.align = TextAlign::Center; return self(); }
    Self&& text_right() && { m_style.text.align = TextAlign::Right; return self(); }
    Self&& underline(Underline u) && { m_style.text.underline = u; return self(); }

protected:
    Self&& self() { return static_cast<Self&&>(*this); }
    StyleRefinement m_style;
};

} // namespace vh::ui
