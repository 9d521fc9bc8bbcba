/*
 * Turns a JSON description of a node tree into laid-out rectangles. layout_json parses the text
 * and hands the root to Builder, which walks the tree recursively, has a StyleReader fill each
 * node's LayoutStyle and creates the engine nodes children first. Text nodes get a callback to
 * measure_text, so their sizes come from plain arithmetic and not from a real font. A malformed
 * description comes back as a failed vh::Result, and the first error ends the run. After
 * compute_layout the bounds are read in the order in which the nodes were met.
 */
#include "ui/test/layout_json.h"

#include "ui/layout.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace vh::ui::test {

namespace {

using nlohmann::json;

std::optional<float> parse_number(std::string_view digits)
{
    float v = 0;
    if (digits.empty())
        return std::nullopt;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // from_chars stops at the first character it can't use, so the end check is what makes "12a"
    // fail instead of reading as 12. It also accepts "inf" and "nan", which the finite check
    // refuses.
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// One length token: "12px", "1.5rem", "50%", "auto", "full" or a bare number (pixels).
std::optional<Length> length_token(std::string_view s)
{
    if (s == "auto")
        return auto_length();
    if (s == "full")
        return full();
    std::optional<float> parsed;
    Length::Kind kind = Length::Kind::Px;
    // The suffix picks the kind and the rest must be a complete number: "1.5rem" gives 1.5 with
    // Kind::Rem, while a lone "px" leaves no digits and fails.
    if (s.ends_with("px"))
        parsed = parse_number(s.substr(0, s.size() - 2));
    else if (s.ends_with("rem")) {
        parsed = parse_number(s.substr(0, s.size() - 3));
        kind = Length::Kind::Rem;
    } else if (s.ends_with("%")) {
        parsed = parse_number(s.substr(0, s.size() - 1));
        kind = Length::Kind::Percent;
    } else
        parsed = parse_number(s);
    if (!parsed)
        return std::nullopt;
    return Length { kind, *parsed };
}

// The returned views point into the caller's string, which must outlive them. Runs of spaces count
// as one separator and leave no empty parts; a tab is not a separator and stays in its token.
std::vector<std::string_view> split_spaces(std::string_view s)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ')
            ++j;
        if (j > i)
            out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Quotes the offending value as JSON, so a string shows up in quotes and a number without them.
vh::Failure bad_value(const std::string& key, const json& v, std::string_view expected)
{
    return vh::fail("style \"" + key + "\": " + v.dump() + " is not " + std::string(expected), vh::ErrorKind::Parse);
}

// The parsed style plus the test font's settings, with the key being read for error messages.
struct StyleReader {
    // The three references write straight into the caller's variables, so a property read before a
    // failing one stays applied. `key` has to be set before read(), which both selects the
    // property and words its errors by it.
    LayoutStyle& s;
    bool& nowrap;
    float& font_size;
    std::string key;

    vh::Result<Length> length(const json& v)
    {
        if (v.is_number())
            return px(v.get<float>());
        if (v.is_string())
            if (auto l = length_token(v.get<std::string>()))
                return *l;
        return bad_value(key, v, "a length (\"12px\", \"1.5rem\", \"50%\", \"auto\" or a number of pixels)");
    }

    // CSS's one-to-four value edge shorthand: top, right, bottom, left with the missing ones copied.
    template<typename T, typename Parse>
    vh::Result<Edges<T>> edges(const json& v, Parse parse_one)
    {
        std::vector<json> parts;
        if (v.is_string()) {
            // Kept in a named variable because the parts are views into it during the loop.
            std::string text = v.get<std::string>();
            for (auto part : split_spaces(text))
                parts.push_back(std::string(part));
        } else {
            // Any other JSON value counts as a single part, so the number 8 sets all four edges
            // and an array is left for parse_one to judge.
            parts.push_back(v);
        }
        // A string that is empty or all spaces ends up here with no parts.
        if (parts.empty() || parts.size() > 4)
            return bad_value(key, v, "one to four lengths");
        std::vector<T> values;
        for (auto& p : parts) {
            auto one = parse_one(p);
            // The error quotes just the part that failed, not the whole shorthand.
            if (!one)
                return std::move(one).error();
            values.push_back(*one);
        }
        switch (values.size()) {
        case 1: return Edges<T>::all(values[0]);
        case 2: return Edges<T> { values[0], values[1], values[0], values[1] };
        // A missing left copies right: "1px 2px 3px" gives top 1, right 2, bottom 3, left 2.
        case 3: return Edges<T> { values[0], values[1], values[2], values[1] };
        default: return Edges<T> { values[0], values[1], values[2], values[3] };
        }
    }

    vh::Result<float> number(const json& v, bool allow_negative)
    {
        std::optional<float> n;
        if (v.is_number())
            n = v.get<float>();
        else if (v.is_string())
            n = parse_number(v.get<std::string>());
        if (!n || (!allow_negative && *n < 0))
            return bad_value(key, v, allow_negative ? "a number" : "a non-negative number");
        return *n;
    }

    vh::Result<Pixels> border_width(const json& v)
    {
        auto l = length(v);
        if (!l)
            return std::move(l).error();
        // length() accepts every unit, so this narrows the result: "2px" and 2 pass, "1rem" and
        // "10%" do not. The stored border is a plain pixel count with no unit beside it.
        if (l->kind != Length::Kind::Px || l->value < 0)
            return bad_value(key, v, "a border width in pixels");
        return l->value;
    }

    template<typename E>
    vh::Result<E> keyword(const json& v, std::initializer_list<std::pair<std::string_view, E>> names)
    {
        if (v.is_string())
            for (auto& [name, value] : names)
                if (v.get<std::string>() == name)
                    return value;
        // The message is built from the same table that is searched, so a keyword added to the
        // table appears in the error as well.
        std::string expected = "one of";
        for (auto& [name, value] : names)
            expected += " \"" + std::string(name) + "\"";
        return bad_value(key, v, expected);
    }

    // flex: none | [<grow> <shrink>?] || <basis>, as CSS reads it: a lone number means <grow> 1 0%, a lone basis
    // means 1 1 <basis>, "auto" is 1 1 auto and "initial" 0 1 auto.
    vh::Result<void> flex(const json& v)
    {
        // A JSON number goes through the same text path as a string, so 2 and "2" both give grow
        // 2, shrink 1, basis 0%. Other JSON types become an empty string and fail the part count
        // below.
        std::string text = v.is_number() ? v.dump() : v.is_string() ? v.get<std::string>() : std::string();
        if (text == "none" || text == "initial" || text == "auto") {
            s.flex_grow = text == "auto" ? 1 : 0;
            s.flex_shrink = text == "none" ? 0 : 1;
            s.flex_basis = auto_length();
            return vh::ok();
        }
        std::vector<float> factors;
        std::optional<Length> basis;
        bool factors_done = false;
        auto parts = split_spaces(text);
        if (parts.empty() || parts.size() > 3)
            return bad_value(key, v, "a flex shorthand (\"none\", \"auto\", \"initial\", or grow, shrink and basis)");
        for (auto part : parts) {
            auto n = parse_number(part);
            // The first two numbers are factors, as long as no other token has followed them. In
            // "1 1 0" the third part is therefore not a factor and falls through to be read as a
            // basis of 0 pixels.
            if (n && !factors_done && factors.size() < 2 && (factors.size() < 2 || *n != 0)) {
                if (*n < 0)
                    return bad_value(key, v, "a flex shorthand with non-negative factors");
                factors.push_back(*n);
                continue;
            }
            // Factors must stand together: in "1 10px 2" the basis closes the group, so the 2 is
            // refused. "10px 1 2" is fine, as the basis comes before any factor.
            if (!factors.empty())
                factors_done = true;
            auto l = part == "content" ? std::nullopt : length_token(part);
            // Refuses a second basis, an unreadable token and a non-zero number without a unit, so
            // "1 1 5" fails while "1 1 5px" is accepted.
            if (basis || !l || (n && *n != 0))
                return bad_value(key, v, "a flex shorthand (\"none\", \"auto\", \"initial\", or grow, shrink and basis)");
            basis = *l;
        }
        // Reached with at least one factor or a basis. A lone "10px" leaves the factors empty and
        // gets 1 1 10px; a lone "2" has no basis and gets 0%.
        s.flex_grow = factors.empty() ? 1 : factors[0];
        s.flex_shrink = factors.size() > 1 ? factors[1] : 1;
        s.flex_basis = basis ? *basis : percent(0);
        return vh::ok();
    }

    vh::Result<void> read(const json& v);
};

// Joins parsing and assignment for one property: on failure the error is passed on and `into`
// keeps its earlier value.
template<typename T>
vh::Result<void> store(vh::Result<T> r, T& into)
{
    if (!r)
        return std::move(r).error();
    into = *r;
    return vh::ok();
}

vh::Result<void> StyleReader::read(const json& v)
{
    // Several spellings share one value, and "normal" is taken as stretch. The tables are named
    // because more than one property uses them, or, for alignment, to keep the branches short.
    const std::initializer_list<std::pair<std::string_view, Align>> align_names {
        { "flex-start", Align::Start }, { "start", Align::Start },   { "center", Align::Center },
        { "flex-end", Align::End },     { "end", Align::End },       { "stretch", Align::Stretch },
        { "normal", Align::Stretch },   { "baseline", Align::Baseline }
    };
    const std::initializer_list<std::pair<std::string_view, Justify>> justify_names {
        { "flex-start", Justify::Start },      { "start", Justify::Start },
        { "center", Justify::Center },         { "flex-end", Justify::End },
        { "end", Justify::End },               { "space-between", Justify::SpaceBetween },
        { "space-around", Justify::SpaceAround }, { "space-evenly", Justify::SpaceEvenly },
        { "stretch", Justify::Stretch },       { "normal", Justify::Stretch }
    };
    const std::initializer_list<std::pair<std::string_view, Overflow>> overflow_names {
        { "visible", Overflow::Visible }, { "hidden", Overflow::Hidden }, { "clip", Overflow::Hidden },
        { "scroll", Overflow::Scroll },   { "auto", Overflow::Scroll }
    };
    // These helpers parse the current `v` into whichever field they are given, which keeps the
    // long run of per-side properties below to one line each.
    auto len = [&](Length& into) { return store(length(v), into); };
    auto border = [&](Pixels& into) { return store(border_width(v), into); };
    auto length_edges = [&](Edges<Length>& into) {
        return store(edges<Length>(v, [&](const json& one) { return length(one); }), into);
    };

    if (key == "display")
        return store(keyword<Display>(v, { { "flex", Display::Flex }, { "block", Display::Block }, { "grid", Display::Grid }, { "none", Display::None } }), s.display);
    if (key == "position")
        return store(keyword<Position>(v, { { "relative", Position::Relative }, { "absolute", Position::Absolute } }), s.position);
    if (key == "flex_direction")
        return store(keyword<FlexDirection>(v, { { "row", FlexDirection::Row }, { "column", FlexDirection::Column }, { "row-reverse", FlexDirection::RowReverse }, { "column-reverse", FlexDirection::ColumnReverse } }), s.flex_direction);
    if (key == "flex_wrap")
        return store(keyword<FlexWrap>(v, { { "nowrap", FlexWrap::NoWrap }, { "wrap", FlexWrap::Wrap }, { "wrap-reverse", FlexWrap::WrapReverse } }), s.flex_wrap);
    if (key == "flex")
        return flex(v);
    if (key == "flex_grow")
        return store(number(v, false), s.flex_grow);
    if (key == "flex_shrink")
        return store(number(v, false), s.flex_shrink);
    if (key == "flex_basis")
        return len(s.flex_basis);
    if (key == "order") {
        if (!v.is_number_integer())
            return bad_value(key, v, "an integer");
        s.order = v.get<int>();
        return vh::ok();
    }
    if (key == "align_items" || key == "align_self") {
        auto& into = key == "align_items" ? s.align_items : s.align_self;
        // "auto" clears the item's own alignment instead of storing one. It is accepted for
        // align_self alone; align_items goes on to the keyword table, which doesn't have it.
        if (key == "align_self" && v == "auto") {
            into.reset();
            return vh::ok();
        }
        auto a = keyword<Align>(v, align_names);
        if (!a)
            return std::move(a).error();
        into = *a;
        return vh::ok();
    }
    if (key == "justify_content" || key == "align_content") {
        auto j = keyword<Justify>(v, justify_names);
        if (!j)
            return std::move(j).error();
        (key == "justify_content" ? s.justify_content : s.align_content) = *j;
        return vh::ok();
    }
    if (key == "width") return len(s.width);
    if (key == "height") return len(s.height);
    if (key == "min_width") return len(s.min_width);
    if (key == "min_height") return len(s.min_height);
    if (key == "max_width") return len(s.max_width);
    if (key == "max_height") return len(s.max_height);
    if (key == "gap") { // "<row gap> <column gap>" or one gap for both
        auto e = edges<Length>(v, [&](const json& one) { return length(one); });
        if (!e)
            return std::move(e).error();
        // The edge parser allows up to four values, so the extra ones are refused here. For "8px
        // 16px" it yields top 8 and right 16, which become the row gap and the column gap; a
        // single value fills both.
        if (v.is_string() && split_spaces(std::string(v.get<std::string>())).size() > 2)
            return bad_value(key, v, "one or two lengths");
        s.gap_y = e->top;
        s.gap_x = e->right;
        return vh::ok();
    }
    if (key == "gap_x" || key == "column_gap") return len(s.gap_x);
    if (key == "gap_y" || key == "row_gap") return len(s.gap_y);
    if (key == "margin") return length_edges(s.margin);
    if (key == "margin_top") return len(s.margin.top);
    if (key == "margin_right") return len(s.margin.right);
    if (key == "margin_bottom") return len(s.margin.bottom);
    if (key == "margin_left") return len(s.margin.left);
    if (key == "padding") return length_edges(s.padding);
    if (key == "padding_top") return len(s.padding.top);
    if (key == "padding_right") return len(s.padding.right);
    if (key == "padding_bottom") return len(s.padding.bottom);
    if (key == "padding_left") return len(s.padding.left);
    if (key == "border")
        return store(edges<Pixels>(v, [&](const json& one) { return border_width(one); }), s.border);
    if (key == "border_top") return border(s.border.top);
    if (key == "border_right") return border(s.border.right);
    if (key == "border_bottom") return border(s.border.bottom);
    if (key == "border_left") return border(s.border.left);
    if (key == "inset") return length_edges(s.inset);
    if (key == "top") return len(s.inset.top);
    if (key == "right") return len(s.inset.right);
    if (key == "bottom") return len(s.inset.bottom);
    if (key == "left") return len(s.inset.left);
    if (key == "overflow") {
        auto o = keyword<Overflow>(v, overflow_names);
        if (!o)
            return std::move(o).error();
        s.overflow_x = s.overflow_y = *o;
        return vh::ok();
    }
    if (key == "overflow_x") return store(keyword<Overflow>(v, overflow_names), s.overflow_x);
    if (key == "overflow_y") return store(keyword<Overflow>(v, overflow_names), s.overflow_y);
    if (key == "grid_columns") {
        // Only JSON integers count: 3 is accepted, while 3.0 and "3" are refused.
        if (!v.is_number_integer() || v.get<int>() < 0)
            return bad_value(key, v, "a non-negative integer");
        s.grid_columns = v.get<int>();
        return vh::ok();
    }
    if (key == "white_space") {
        auto w = keyword<bool>(v, { { "normal", false }, { "nowrap", true } });
        return store(std::move(w), nowrap);
    }
    if (key == "font_size")
        return store(number(v, false), font_size);
    // An unknown name is an error, so a misspelt property fails the description instead of
    // silently changing nothing.
    return vh::fail("unknown style property \"" + key + "\"", vh::ErrorKind::Parse);
}

vh::Result<void> parse_style(const json& st, LayoutStyle& s, bool& nowrap, float& font_size)
{
    if (!st.is_object())
        return vh::fail("\"style\" must be an object", vh::ErrorKind::Parse);
    StyleReader reader { s, nowrap, font_size, {} };
    // nlohmann::json keeps object keys sorted, so properties are applied in that order and not as
    // written. "margin" is read before "margin_top", and the single side wins wherever it stands
    // in the text.
    for (auto& [key, v] : st.items()) {
        reader.key = key;
        auto r = reader.read(v);
        if (!r)
            return r;
    }
    return vh::ok();
}

// The fixed test font: 0.6 em per character, 1.25 em lines, breaks at spaces.
Size measure_text(const std::string& text, float size, bool nowrap, std::optional<Pixels> known_w, AvailableSpace aw)
{
    // At size 16 a character advances 9.6 and a line is 20 high. The height is rounded to whole
    // pixels, the advance is not.
    float advance = size * 0.6f, line = std::round(size * 1.25f);
    float full_width = text.size() * advance;
    // A width already fixed by the engine comes first, then a definite available width. For
    // min-content the limit is 0, which puts each non-empty word on its own line; otherwise the
    // limit is large enough that ordinary text stays on one line.
    float limit = known_w ? *known_w
                          : (aw.kind == AvailableSpace::Kind::Definite ? aw.value
                             : aw.kind == AvailableSpace::Kind::MinContent ? 0 : 1e9f);
    if (nowrap)
        return { known_w ? *known_w : full_width, line };
    // Greedy word wrap.
    std::vector<size_t> words;
    size_t start = 0;
    // The `<=` lets empty text and a trailing space still yield a word of length 0, so `words` is
    // never empty.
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
        // A line's first word is placed without a width check, so a word wider than the limit
        // overflows instead of being split. Leading spaces only produce empty words that leave
        // `cur` at 0, so they add no width.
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
    // The last line is not followed by a break, so its width is counted here. At size 16, "hello
    // world" needs 48 + 9.6 + 48 = 105.6; with a limit of 100 it takes two lines and measures 48
    // by 40.
    widest = std::max(widest, cur);
    return { known_w ? *known_w : widest, lines * line };
}

struct Builder {
    LayoutEngine& engine;
    // One entry per node, parents before their children and siblings as written. Ids may be empty
    // or repeated; nothing here looks them up.
    std::vector<std::pair<std::string, LayoutId>> order;

    vh::Result<LayoutId> build(const json& node, int depth)
    {
        // Deep enough for any real screen; a limit keeps hostile input from exhausting the stack.
        constexpr int max_depth = 256;
        // The root has depth 0, so a node at depth 256 is still accepted and one at 257 fails.
        if (depth > max_depth)
            return vh::fail("layout description nests deeper than 256 levels", vh::ErrorKind::Parse);
        if (!node.is_object())
            return vh::fail("a node must be an object", vh::ErrorKind::Parse);
        for (auto& [key, v] : node.items())
            if (key != "id" && key != "style" && key != "children" && key != "text")
                return vh::fail("unknown node key \"" + key + "\"", vh::ErrorKind::Parse);
        std::string id;
        if (node.contains("id")) {
            if (!node["id"].is_string())
                return vh::fail("node \"id\" must be a string", vh::ErrorKind::Parse);
            id = node["id"].get<std::string>();
        }
        // Adds the node's id to an error when it has one. An error from a child is returned as it
        // is, so the message names the node where the problem lies and not its ancestors.
        auto context = [&](vh::Error e) { return vh::fail(id.empty() ? e : vh::Error(e).with_context("node \"" + id + "\"")); };
        LayoutStyle s;
        bool nowrap = false;
        float font_size = 16;
        if (node.contains("style")) {
            auto r = parse_style(node["style"], s, nowrap, font_size);
            if (!r)
                return context(std::move(r).error());
        }
        // The entry is added before the children are built, to keep parents first, but its layout
        // id exists only afterwards. An index is kept because the children's push_back may move
        // the vector's elements.
        size_t slot = order.size();
        order.push_back({ id, {} });
        LayoutId lid;
        if (node.contains("text")) {
            if (!node["text"].is_string())
                return context(vh::Error("\"text\" must be a string", vh::ErrorKind::Parse));
            if (node.contains("children"))
                return context(vh::Error("a text node has no children", vh::ErrorKind::Parse));
            std::string text = node["text"].get<std::string>();
            // Captures by value, so the callback doesn't depend on locals that end with this
            // block. It ignores the known and available heights, as the text's height follows from
            // its width alone.
            lid = engine.request_measured_layout(s, [text, font_size, nowrap](std::optional<Pixels> kw, std::optional<Pixels>,
                                                                             AvailableSpace aw, AvailableSpace) {
                return measure_text(text, font_size, nowrap, kw, aw);
            });
            // The baseline is set one font size below the top: 16 within a 20-pixel line at the
            // default size.
            engine.set_first_baseline(lid, font_size);
        } else {
            std::vector<LayoutId> kids;
            if (node.contains("children")) {
                if (!node["children"].is_array())
                    return context(vh::Error("\"children\" must be an array", vh::ErrorKind::Parse));
                for (auto& c : node["children"]) {
                    auto k = build(c, depth + 1);
                    if (!k)
                        return k;
                    kids.push_back(*k);
                }
            }
            // The engine takes the finished child ids, so the recursion above has to come first. A
            // node without "children" passes an empty list.
            lid = engine.request_layout(s, kids);
        }
        order[slot].second = lid;
        return lid;
    }
};

} // namespace

vh::Result<std::vector<NodeBounds>> layout_json(std::string_view text, Size viewport, float rem_size)
{
    // The last argument turns exceptions off; malformed text gives a discarded value, which is
    // tested next.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded())
        return vh::fail("layout description is not valid JSON", vh::ErrorKind::Parse);
    LayoutEngine engine;
    Builder b { engine, {} };
    auto root = b.build(doc, 0);
    if (!root)
        return std::move(root).error();
    // Has to run before any bounds are read below. An earlier failure has already returned, so
    // each entry in `b.order` has its layout id by now.
    engine.compute_layout(*root, viewport, rem_size);
    std::vector<NodeBounds> out;
    for (auto& [id, lid] : b.order)
        out.push_back({ id, engine.layout_bounds(lid) });
    return out;
}

} // namespace vh::ui::test
