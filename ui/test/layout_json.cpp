#include "ui/test/layout_json.h"

#include "ui/layout.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <map>

namespace vh::ui::test {

namespace {

using nlohmann::json;

vh::Result<Length> parse_length(const json& v)
{
    if (v.is_number())
        return px(v.get<float>());
    if (!v.is_string())
        return vh::fail("length must be a string or a number", vh::ErrorKind::Parse);
    std::string s = v.get<std::string>();
    if (s == "auto")
        return auto_length();
    if (s == "full")
        return full();
    auto number = [&](std::string_view digits) -> std::optional<float> {
        float v = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (ec != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        return v;
    };
    std::optional<float> parsed;
    Length::Kind kind = Length::Kind::Px;
    if (s.ends_with("px"))
        parsed = number(std::string_view(s).substr(0, s.size() - 2));
    else if (s.ends_with("rem")) {
        parsed = number(std::string_view(s).substr(0, s.size() - 3));
        kind = Length::Kind::Rem;
    } else if (s.ends_with("%")) {
        parsed = number(std::string_view(s).substr(0, s.size() - 1));
        kind = Length::Kind::Percent;
    } else
        parsed = number(s);
    if (!parsed)
        return vh::fail("bad length \"" + s + "\"", vh::ErrorKind::Parse);
    return Length { kind, *parsed };
}

template<typename E>
vh::Result<E> parse_enum(const json& v, const std::map<std::string, E>& names)
{
    auto it = v.is_string() ? names.find(v.get<std::string>()) : names.end();
    if (it == names.end())
        return vh::fail("unknown value " + v.dump(), vh::ErrorKind::Parse);
    return it->second;
}

const std::map<std::string, Align> align_names { { "start", Align::Start }, { "flex-start", Align::Start },
                                                 { "center", Align::Center }, { "end", Align::End },
                                                 { "flex-end", Align::End }, { "stretch", Align::Stretch } };
const std::map<std::string, Justify> justify_names {
    { "start", Justify::Start },          { "flex-start", Justify::Start },          { "center", Justify::Center },
    { "end", Justify::End },              { "flex-end", Justify::End },              { "space-between", Justify::SpaceBetween },
    { "space-around", Justify::SpaceAround }, { "space-evenly", Justify::SpaceEvenly }
};

vh::Result<void> parse_style(const json& st, LayoutStyle& s, bool& nowrap, float& font_size)
{
    for (auto& [key, v] : st.items()) {
        auto len = [&](Length& into) -> vh::Result<void> {
            auto l = parse_length(v);
            if (!l)
                return std::move(l).error();
            into = *l;
            return vh::ok();
        };
        vh::Result<void> r = vh::ok();
        if (key == "display") {
            auto e = parse_enum<Display>(v, { { "flex", Display::Flex }, { "block", Display::Block }, { "grid", Display::Grid }, { "none", Display::None } });
            if (!e) return std::move(e).error();
            s.display = *e;
        } else if (key == "position") {
            auto e = parse_enum<Position>(v, { { "relative", Position::Relative }, { "absolute", Position::Absolute } });
            if (!e) return std::move(e).error();
            s.position = *e;
        } else if (key == "flex_direction") {
            auto e = parse_enum<FlexDirection>(v, { { "row", FlexDirection::Row }, { "column", FlexDirection::Column }, { "row-reverse", FlexDirection::RowReverse }, { "column-reverse", FlexDirection::ColumnReverse } });
            if (!e) return std::move(e).error();
            s.flex_direction = *e;
        } else if (key == "flex_wrap") {
            s.flex_wrap = v == "wrap" ? FlexWrap::Wrap : FlexWrap::NoWrap;
        } else if (key == "flex") { // "1" = flex: 1 1 0%, "none" = 0 0 auto
            if (v == "none") {
                s.flex_grow = 0;
                s.flex_shrink = 0;
            } else {
                s.flex_grow = v.is_number() ? v.get<float>() : std::stof(v.get<std::string>());
                s.flex_shrink = 1;
                s.flex_basis = percent(0);
            }
        } else if (key == "flex_grow") {
            s.flex_grow = v.get<float>();
        } else if (key == "flex_shrink") {
            s.flex_shrink = v.get<float>();
        } else if (key == "flex_basis") {
            r = len(s.flex_basis);
        } else if (key == "align_items" || key == "align_self") {
            auto e = parse_enum<Align>(v, align_names);
            if (!e) return std::move(e).error();
            (key == "align_items" ? s.align_items : s.align_self) = *e;
        } else if (key == "justify_content" || key == "align_content") {
            auto e = parse_enum<Justify>(v, justify_names);
            if (!e) return std::move(e).error();
            (key == "justify_content" ? s.justify_content : s.align_content) = *e;
        } else if (key == "width") r = len(s.width);
        else if (key == "height") r = len(s.height);
        else if (key == "min_width") r = len(s.min_width);
        else if (key == "min_height") r = len(s.min_height);
        else if (key == "max_width") r = len(s.max_width);
        else if (key == "max_height") r = len(s.max_height);
        else if (key == "gap") { r = len(s.gap_x); s.gap_y = s.gap_x; }
        else if (key == "gap_x") r = len(s.gap_x);
        else if (key == "gap_y") r = len(s.gap_y);
        else if (key == "margin") { r = len(s.margin.top); s.margin = Edges<Length>::all(s.margin.top); }
        else if (key == "margin_top") r = len(s.margin.top);
        else if (key == "margin_right") r = len(s.margin.right);
        else if (key == "margin_bottom") r = len(s.margin.bottom);
        else if (key == "margin_left") r = len(s.margin.left);
        else if (key == "padding") { r = len(s.padding.top); s.padding = Edges<Length>::all(s.padding.top); }
        else if (key == "padding_top") r = len(s.padding.top);
        else if (key == "padding_right") r = len(s.padding.right);
        else if (key == "padding_bottom") r = len(s.padding.bottom);
        else if (key == "padding_left") r = len(s.padding.left);
        else if (key == "border") s.border = Edges<Pixels>::all(v.get<float>());
        else if (key == "top") r = len(s.inset.top);
        else if (key == "right") r = len(s.inset.right);
        else if (key == "bottom") r = len(s.inset.bottom);
        else if (key == "left") r = len(s.inset.left);
        else if (key == "overflow") {
            Overflow o = v == "hidden" ? Overflow::Hidden : v == "scroll" ? Overflow::Scroll : Overflow::Visible;
            s.overflow_x = s.overflow_y = o;
        } else if (key == "grid_columns") s.grid_columns = v.get<int>();
        else if (key == "white_space") nowrap = v == "nowrap";
        else if (key == "font_size") font_size = v.get<float>();
        else
            return vh::fail("unknown style property \"" + key + "\"", vh::ErrorKind::Parse);
        if (!r)
            return r;
    }
    return vh::ok();
}

// The fixed test font: 0.6 em per character, 1.25 em lines, breaks at spaces.
Size measure_text(const std::string& text, float size, bool nowrap, std::optional<Pixels> known_w, AvailableSpace aw)
{
    float advance = size * 0.6f, line = std::round(size * 1.25f);
    float full_width = text.size() * advance;
    float limit = known_w ? *known_w
                          : (aw.kind == AvailableSpace::Kind::Definite ? aw.value
                             : aw.kind == AvailableSpace::Kind::MinContent ? 0 : 1e9f);
    if (nowrap)
        return { known_w ? *known_w : full_width, line };
    // Greedy word wrap.
    std::vector<size_t> words;
    size_t start = 0;
    while (start <= text.size()) {
        size_t sp = text.find(' ', start);
        if (sp == std::string::npos)
            sp = text.size();
        words.push_back(sp - start);
        start = sp + 1;
    }
    int lines = 1;
    float cur = 0, widest = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        float w = words[i] * advance;
        if (cur == 0) {
            cur = w;
        } else if (cur + advance + w <= limit + 0.01f) {
            cur += advance + w;
        } else {
            widest = std::max(widest, cur);
            ++lines;
            cur = w;
        }
    }
    widest = std::max(widest, cur);
    return { known_w ? *known_w : widest, lines * line };
}

struct Builder {
    LayoutEngine& engine;
    std::vector<std::pair<std::string, LayoutId>> order;

    vh::Result<LayoutId> build(const json& node)
    {
        LayoutStyle s;
        bool nowrap = false;
        float font_size = 16;
        if (node.contains("style")) {
            auto r = parse_style(node["style"], s, nowrap, font_size);
            if (!r)
                return std::move(r).error();
        }
        std::string id = node.value("id", "");
        size_t slot = order.size();
        order.push_back({ id, {} });
        LayoutId lid;
        if (node.contains("text")) {
            std::string text = node["text"].get<std::string>();
            lid = engine.request_measured_layout(s, [text, font_size, nowrap](std::optional<Pixels> kw, std::optional<Pixels>,
                                                                             AvailableSpace aw, AvailableSpace) {
                return measure_text(text, font_size, nowrap, kw, aw);
            });
        } else {
            std::vector<LayoutId> kids;
            if (node.contains("children"))
                for (auto& c : node["children"]) {
                    auto k = build(c);
                    if (!k)
                        return k;
                    kids.push_back(*k);
                }
            lid = engine.request_layout(s, kids);
        }
        order[slot].second = lid;
        return lid;
    }
};

} // namespace

vh::Result<std::vector<NodeBounds>> layout_json(std::string_view text, Size viewport, float rem_size)
{
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded())
        return vh::fail("layout description is not valid JSON", vh::ErrorKind::Parse);
    LayoutEngine engine;
    Builder b { engine, {} };
    auto root = b.build(doc);
    if (!root)
        return std::move(root).error();
    engine.compute_layout(*root, viewport, rem_size);
    std::vector<NodeBounds> out;
    for (auto& [id, lid] : b.order)
        out.push_back({ id, engine.layout_bounds(lid) });
    return out;
}

} // namespace vh::ui::test
