#include "ui/layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vh::ui {

LayoutStyle LayoutStyle::from(const Style& s)
{
    LayoutStyle l;
    l.display = s.display;
    l.position = s.position;
    l.inset = s.inset;
    l.width = s.width;
    l.height = s.height;
    l.min_width = s.min_width;
    l.min_height = s.min_height;
    l.max_width = s.max_width;
    l.max_height = s.max_height;
    l.margin = s.margin;
    l.padding = s.padding;
    l.border = s.border_widths;
    l.gap_x = s.gap_x;
    l.gap_y = s.gap_y;
    l.flex_direction = s.flex_direction;
    l.flex_wrap = s.flex_wrap;
    l.flex_grow = s.flex_grow;
    l.flex_shrink = s.flex_shrink;
    l.flex_basis = s.flex_basis;
    l.order = s.order;
    l.align_items = s.align_items;
    l.align_self = s.align_self;
    l.align_content = s.align_content;
    l.justify_content = s.justify_content;
    l.overflow_x = s.overflow_x;
    l.overflow_y = s.overflow_y;
    l.grid_columns = s.grid_columns;
    return l;
}

namespace {

// Undefined sizes are NaN throughout this file.
constexpr float undef = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
bool def(float v) { return !std::isnan(v); }
float or_zero(float v) { return def(v) ? v : 0; }

// CSS clamps with min winning over max.
float clamp_size(float v, float mn, float mx)
{
    if (!def(v))
        return v;
    if (def(mx))
        v = std::min(v, mx);
    if (def(mn))
        v = std::max(v, mn);
    return v;
}

bool same(float a, float b) { return (!def(a) && !def(b)) || a == b; }

struct CacheEntry {
    float kw, kh, pw, ph;
    AvailableSpace aw, ah;
    bool content_height;
    Size result;
};

bool is_scroll_container(const LayoutStyle& s)
{
    return s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible;
}

} // namespace

struct LayoutEngine::Impl {
    struct Node {
        LayoutStyle style;
        uint32_t first_child { 0 };
        uint32_t child_count { 0 };
        MeasureFn measure;
        float x { 0 }, y { 0 }, w { 0 }, h { 0 };
        // Sizes measured during one compute_layout call (`pass`); stale entries from earlier passes are ignored.
        std::array<CacheEntry, 4> cache {};
        uint8_t cache_len { 0 };
        uint8_t cache_next { 0 };
        uint32_t cache_pass { 0 };
        // Min-content [0] and max-content [1] border-box widths from content, with the percentage basis they used.
        std::array<float, 2> content_w { 0, 0 };
        std::array<float, 2> content_w_basis { 0, 0 };
        std::array<uint32_t, 2> content_w_pass { 0, 0 };
        Bounds absolute;
        bool indefinite_pct_height { false }; // set by a flex parent around laying this node out
        bool in_block_flow { false };         // an in-flow child of a block container: its margins can collapse
        float baseline { undef };             // a measured leaf's first baseline from its content box's top
        float content_top { 0 };              // padding and border above the content, as last laid out
    };

    std::vector<Node> nodes;
    std::vector<uint32_t> children;
    float rem { 16 };
    uint32_t pass { 0 };

    std::span<const uint32_t> kids(const Node& n) const { return { children.data() + n.first_child, n.child_count }; }

    float resolve(Length l, float basis) const
    {
        switch (l.kind) {
        case Length::Kind::Px:
            return l.value;
        case Length::Kind::Rem:
            return l.value * rem;
        case Length::Kind::Percent:
            return def(basis) ? l.value / 100 * basis : undef;
        case Length::Kind::Auto:
            return undef;
        }
        return undef;
    }

    struct Box {
        float pl, pr, pt, pb; // padding + border per side
        float horizontal() const { return pl + pr; }
        float vertical() const { return pt + pb; }
    };

    // Padding percentages resolve against the containing block's width, on every side.
    Box padding_border(const LayoutStyle& s, float parent_w) const
    {
        return { std::max(0.0f, or_zero(resolve(s.padding.left, parent_w))) + s.border.left,
                 std::max(0.0f, or_zero(resolve(s.padding.right, parent_w))) + s.border.right,
                 std::max(0.0f, or_zero(resolve(s.padding.top, parent_w))) + s.border.top,
                 std::max(0.0f, or_zero(resolve(s.padding.bottom, parent_w))) + s.border.bottom };
    }

    static AvailableSpace shrink_avail(AvailableSpace a, float by)
    {
        if (a.is_definite())
            return AvailableSpace::definite(std::max(0.0f, a.value - by));
        return a;
    }

    // ---- intrinsic widths ----------------------------------------------------------------------------------

    // The node's min-content (or max-content) border-box width from its content alone, ignoring its own width,
    // min-width and max-width. Percentages inside an intrinsic size have nothing to resolve against and count as auto.
    float content_width(uint32_t id, bool min_content, float parent_w)
    {
        Node& n = nodes[id];
        int k = min_content ? 0 : 1;
        if (n.content_w_pass[k] == pass && same(n.content_w_basis[k], parent_w))
            return n.content_w[k];
        const LayoutStyle& s = n.style;
        Box pb = padding_border(s, parent_w);
        float inner = 0;
        AvailableSpace mode = min_content ? AvailableSpace::min_content() : AvailableSpace::max_content();
        if (n.measure) {
            inner = n.measure(std::nullopt, std::nullopt, mode, AvailableSpace::max_content()).width;
        } else if (s.display == Display::Flex) {
            bool row = s.flex_direction == FlexDirection::Row || s.flex_direction == FlexDirection::RowReverse;
            // A column is as wide as its widest item, at least; at its max-content width a wrapping one adds up
            // its columns.
            if (row) {
                inner = row_intrinsic_width(id, min_content);
            } else if (s.flex_wrap != FlexWrap::NoWrap && !min_content) {
                inner = column_wrap_intrinsic_width(id, min_content, pb);
            } else {
                for (uint32_t c : kids(n)) {
                    const LayoutStyle& cs = nodes[c].style;
                    if (cs.display == Display::None || cs.position == Position::Absolute)
                        continue;
                    inner = std::max(inner, width_contribution(c, min_content));
                }
            }
        } else if (s.display == Display::Grid && s.grid_columns > 0) {
            float widest = 0;
            for (uint32_t c : kids(n)) {
                const LayoutStyle& cs = nodes[c].style;
                if (cs.display == Display::None || cs.position == Position::Absolute)
                    continue;
                widest = std::max(widest, width_contribution(c, min_content));
            }
            float gap = std::max(0.0f, or_zero(resolve(s.gap_x, undef)));
            inner = widest * s.grid_columns + gap * (s.grid_columns - 1);
        } else {
            for (uint32_t c : kids(n)) {
                const LayoutStyle& cs = nodes[c].style;
                if (cs.display == Display::None || cs.position == Position::Absolute)
                    continue;
                inner = std::max(inner, width_contribution(c, min_content));
            }
        }
        Node& me = nodes[id];
        me.content_w[k] = inner + pb.horizontal();
        me.content_w_basis[k] = parent_w;
        me.content_w_pass[k] = pass;
        return me.content_w[k];
    }

    // The min- or max-content width of a row flex container's content: its items' contributions side by side
    // (or, for the min-content width of a wrapping row, the largest). An item's contribution is its width, or its
    // content's if auto, clamped by its min and max width; it is first floored at its flex base size if it cannot
    // shrink (for the min-content width only when that basis is definite), and capped there if it cannot grow
    // (CSS Flexbox 9.9.3, as browsers do it; not for the min-content width of a wrapping row).
    float row_intrinsic_width(uint32_t id, bool min_content)
    {
        const LayoutStyle& s = nodes[id].style;
        bool wrap = s.flex_wrap != FlexWrap::NoWrap;
        float gap = std::max(0.0f, or_zero(resolve(s.gap_x, undef)));
        float sum = 0, widest = 0;
        int count = 0;
        for (uint32_t c : kids(nodes[id])) {
            const LayoutStyle& cs = nodes[c].style;
            if (cs.display == Display::None || cs.position == Position::Absolute)
                continue;
            Box cpb = padding_border(cs, undef);
            float preferred = resolve(cs.width, undef);
            float size = def(preferred) ? preferred : content_width(c, min_content, undef);
            if ((!wrap || !min_content) && (cs.flex_grow == 0 || cs.flex_shrink == 0)) {
                // A percentage basis has nothing to resolve against here and acts as auto.
                float basis = resolve(cs.flex_basis, undef);
                if (!def(basis) && (cs.flex_basis.is_auto() || cs.flex_basis.kind == Length::Kind::Percent))
                    basis = preferred;
                bool content_basis = !def(basis);
                if (content_basis)
                    basis = content_width(c, false, undef);
                basis = std::max(basis, cpb.horizontal());
                if (cs.flex_shrink == 0 && (!min_content || !content_basis))
                    size = std::max(size, basis);
                if (cs.flex_grow == 0 && basis < size) {
                    size = basis;
                    // The min width clamping it afterwards includes the automatic minimum; in a wrapping row
                    // browsers floor an item that cannot shrink there too, whatever its min width.
                    if ((cs.min_width.is_auto() && !is_scroll_container(cs)) || (wrap && cs.flex_shrink == 0)) {
                        float automatic = content_width(c, true, undef);
                        if (def(preferred))
                            automatic = std::min(automatic, preferred);
                        size = std::max(size, automatic);
                    }
                }
            }
            size = std::max(clamp_size(size, resolve(cs.min_width, undef), resolve(cs.max_width, undef)),
                            cpb.horizontal());
            size += or_zero(resolve(cs.margin.left, undef)) + or_zero(resolve(cs.margin.right, undef));
            sum += size + (count ? gap : 0);
            widest = std::max(widest, size);
            ++count;
        }
        return min_content && wrap ? widest : sum;
    }

    bool is_column_wrap(uint32_t id) const
    {
        const LayoutStyle& s = nodes[id].style;
        return s.display == Display::Flex && s.flex_wrap != FlexWrap::NoWrap && !nodes[id].measure
            && (s.flex_direction == FlexDirection::Column || s.flex_direction == FlexDirection::ColumnReverse);
    }

    // The width of a wrapping column's content: its items broken into columns at its height (or max height) by
    // their hypothetical heights, each column as wide as its widest item, side by side. `height` is a border-box
    // height the parent fixed (a stretched row item's), which breaks the columns instead.
    float column_wrap_intrinsic_width(uint32_t id, bool min_content, Box pb, float height = undef)
    {
        const LayoutStyle& s = nodes[id].style;
        float limit = def(height) ? height : resolve(s.height, undef);
        if (!def(limit))
            limit = resolve(s.max_height, undef);
        limit = def(limit) ? std::max(0.0f, limit - pb.vertical()) : inf;
        float gap_x = std::max(0.0f, or_zero(resolve(s.gap_x, undef)));
        float gap_y = std::max(0.0f, or_zero(resolve(s.gap_y, undef)));
        float total = 0, line_cross = 0, used = 0;
        bool line_open = false;
        // Lines are collected in `order`.
        std::vector<uint32_t> in_order(kids(nodes[id]).begin(), kids(nodes[id]).end());
        std::stable_sort(in_order.begin(), in_order.end(),
                         [&](uint32_t a, uint32_t b) { return nodes[a].style.order < nodes[b].style.order; });
        for (uint32_t c : in_order) {
            const LayoutStyle& cs = nodes[c].style;
            if (cs.display == Display::None || cs.position == Position::Absolute)
                continue;
            Box cpb = padding_border(cs, undef);
            float basis = resolve(cs.flex_basis, undef);
            if (!def(basis) && cs.flex_basis.is_auto())
                basis = resolve(cs.height, undef);
            auto content_height = [&] {
                return compute(c, undef, undef, AvailableSpace::max_content(), AvailableSpace::max_content(), undef,
                               undef, false, true)
                    .height;
            };
            bool content_basis = !def(basis);
            if (content_basis)
                basis = content_height();
            float mn = resolve(cs.min_height, undef), mx = resolve(cs.max_height, undef);
            // The automatic minimum keeps a definite basis from going below the content height.
            if (!content_basis && cs.min_height.is_auto() && !is_scroll_container(cs)) {
                mn = content_height();
                float specified = resolve(cs.height, undef);
                if (def(specified))
                    mn = std::min(mn, specified);
                if (def(mx))
                    mn = std::min(mn, mx);
            }
            float hyp = std::max(clamp_size(basis, mn, mx), cpb.vertical()) + or_zero(resolve(cs.margin.top, undef))
                + or_zero(resolve(cs.margin.bottom, undef));
            float cross = width_contribution(c, min_content);
            if (line_open && used + gap_y + hyp > limit + 0.001f) {
                total += line_cross + gap_x;
                line_cross = 0;
                used = hyp;
            } else {
                used += (line_open ? gap_y : 0) + hyp;
            }
            line_open = true;
            line_cross = std::max(line_cross, cross);
        }
        return total + line_cross;
    }

    // The node's own border-box width when sized under a min- or max-content constraint: its width if fixed, else
    // its content's, clamped by min-width and max-width.
    // A wrapping column whose border-box `height` is known breaks its columns at that height.
    float intrinsic_width(uint32_t id, bool min_content, float parent_w, float height = undef)
    {
        const LayoutStyle& s = nodes[id].style;
        Box pb = padding_border(s, parent_w);
        float w = resolve(s.width, parent_w);
        if (!def(w) && def(height) && !min_content && is_column_wrap(id))
            w = column_wrap_intrinsic_width(id, false, pb, height) + pb.horizontal();
        if (!def(w))
            w = content_width(id, min_content, parent_w);
        w = clamp_size(w, resolve(s.min_width, parent_w), resolve(s.max_width, parent_w));
        return std::max(w, pb.horizontal());
    }

    // What a child adds to its parent's intrinsic width: its intrinsic width plus its margins.
    float width_contribution(uint32_t c, bool min_content)
    {
        const LayoutStyle& cs = nodes[c].style;
        return intrinsic_width(c, min_content, undef) + or_zero(resolve(cs.margin.left, undef))
            + or_zero(resolve(cs.margin.right, undef));
    }

    // ---- sizing --------------------------------------------------------------------------------------------

    // Sizes node `id` (border box). kw/kh are sizes the parent fixed; aw/ah the space available to the border box;
    // parent_w/parent_h the containing block's content size that percentages resolve against. A width neither fixed
    // nor set in the style fits the content to the available space (CSS's fit-content), as for an absolutely
    // positioned box or a flex item that is not stretched; parents that stretch a child pass its width.
    // With `content_height` the height is the content's, whatever the style's height says (automatic minimums).
    Size compute(uint32_t id, float kw, float kh, AvailableSpace aw, AvailableSpace ah, float parent_w,
                 float parent_h, bool perform, bool content_height = false)
    {
        Node& n = nodes[id];
        const LayoutStyle& s = n.style;
        if (s.display == Display::None) {
            if (perform)
                hide(id);
            return {};
        }
        Box pb = padding_border(s, parent_w);
        float min_w = resolve(s.min_width, parent_w), max_w = resolve(s.max_width, parent_w);
        float min_h = resolve(s.min_height, parent_h), max_h = resolve(s.max_height, parent_h);
        if (content_height)
            min_h = max_h = kh = undef;
        if (!def(kw))
            kw = resolve(s.width, parent_w);
        if (!def(kh) && !content_height)
            kh = resolve(s.height, parent_h);
        if (def(kw))
            kw = std::max(clamp_size(kw, min_w, max_w), pb.horizontal());
        if (def(kh))
            kh = std::max(clamp_size(kh, min_h, max_h), pb.vertical());

        if (!perform) {
            if (def(kw) && def(kh))
                return { kw, kh };
            if (n.cache_pass != pass) {
                n.cache_pass = pass;
                n.cache_len = n.cache_next = 0;
            }
            for (uint8_t i = 0; i < n.cache_len; ++i) {
                auto& c = n.cache[i];
                if (same(c.kw, kw) && same(c.kh, kh) && c.aw == aw && c.ah == ah && same(c.pw, parent_w)
                    && same(c.ph, parent_h) && c.content_height == content_height)
                    return c.result;
            }
        }

        Size result;
        if (n.measure) {
            AvailableSpace iaw = shrink_avail(aw, pb.horizontal()), iah = shrink_avail(ah, pb.vertical());
            std::optional<Pixels> ikw, ikh;
            if (def(kw))
                ikw = kw - pb.horizontal();
            if (def(kh))
                ikh = kh - pb.vertical();
            Size content = n.measure(ikw, ikh, iaw, iah);
            result.width = def(kw) ? kw : clamp_size(content.width + pb.horizontal(), min_w, max_w);
            result.height = def(kh) ? kh : clamp_size(content.height + pb.vertical(), min_h, max_h);
        } else {
            if (!def(kw)) {
                if (aw.kind == AvailableSpace::Kind::MinContent)
                    kw = intrinsic_width(id, true, parent_w);
                else if (aw.kind == AvailableSpace::Kind::MaxContent)
                    kw = intrinsic_width(id, false, parent_w, kh);
                else {
                    kw = intrinsic_width(id, false, parent_w, kh);
                    if (kw > aw.value)
                        kw = std::max(intrinsic_width(id, true, parent_w), aw.value);
                    kw = std::max(clamp_size(kw, min_w, max_w), pb.horizontal());
                }
            }
            float h;
            if (s.display == Display::Flex)
                h = flex(id, kw, kh, ah, pb, min_h, max_h, perform);
            else if (s.display == Display::Grid && s.grid_columns > 0)
                h = grid(id, kw, kh, pb, min_h, max_h, perform);
            else
                h = block(id, kw, kh, pb, min_h, max_h, perform);
            result = { kw, h };
        }
        result.width = std::max(result.width, pb.horizontal());
        result.height = std::max(result.height, pb.vertical());

        if (perform) {
            Node& me = nodes[id];
            me.w = result.width;
            me.h = result.height;
            me.content_top = pb.pt;
            absolutes(id, pb);
        } else {
            Node& me = nodes[id];
            auto& slot = me.cache[me.cache_next];
            slot = { kw, kh, parent_w, parent_h, aw, ah, content_height, result };
            me.cache_next = uint8_t((me.cache_next + 1) % me.cache.size());
            me.cache_len = uint8_t(std::min<size_t>(me.cache_len + 1, me.cache.size()));
        }
        return result;
    }

    void hide(uint32_t id)
    {
        Node& n = nodes[id];
        n.x = n.y = n.w = n.h = 0;
        for (uint32_t c : kids(n))
            hide(c);
    }
    // A display:none child takes no part in its parent's layout and, when positions are being set, collapses with
    // its subtree. True for such a child.
    bool skip_hidden(uint32_t c, bool perform)
    {
        if (nodes[c].style.display != Display::None)
            return false;
        if (perform)
            hide(c);
        return true;
    }

    // ---- flexbox -------------------------------------------------------------------------------------------
    // Main sizes of items are content-box (as the flex algorithm's flex base size is), cross sizes border-box.
    // Margins and positions are logical: "start" is main-start / cross-start, which reverse directions and
    // wrap-reverse put on the right or bottom.

    struct Item {
        uint32_t id;
        float pb_main, pb_cross;
        float base, hyp, target, min_main, max_main;
        float m_main_start, m_main_end, m_cross_start, m_cross_end;
        bool auto_main_start, auto_main_end, auto_cross_start, auto_cross_end;
        bool auto_min_pending; // automatic minimum not yet measured (it cannot exceed the flex base size)
        bool frozen;
        bool definite_basis;
        float violation;
        float cross, cross_min, cross_max;
        bool cross_fixed; // definite cross size from the style
        bool cross_auto;  // the style's cross size is `auto` (only such an item stretches)
        Align align;
        float baseline; // from the item's top border edge, for baseline-aligned items
        float main_pos, cross_pos;
        float outer_hyp() const { return hyp + pb_main + m_main_start + m_main_end; }
        float outer_target() const { return target + pb_main + m_main_start + m_main_end; }
        float outer_cross() const { return cross + m_cross_start + m_cross_end; }
    };

    struct Line {
        size_t begin, end;
        float cross;
        float cross_pos;
    };

    // Lays out a flex container whose border-box width is `kw`; returns its border-box height.
    float flex(uint32_t id, float kw, float kh, AvailableSpace ah, Box pb, float min_h, float max_h, bool perform)
    {
        const LayoutStyle& s = nodes[id].style;
        bool row = s.flex_direction == FlexDirection::Row || s.flex_direction == FlexDirection::RowReverse;
        bool reverse = s.flex_direction == FlexDirection::RowReverse || s.flex_direction == FlexDirection::ColumnReverse;
        bool wrap = s.flex_wrap != FlexWrap::NoWrap;
        bool wrap_reverse = s.flex_wrap == FlexWrap::WrapReverse;
        float inner_w = kw - pb.horizontal();
        float inner_h = def(kh) ? kh - pb.vertical() : undef;
        float inner_main = row ? inner_w : inner_h;
        float inner_cross = row ? inner_h : inner_w;
        // A height the parent fixed is not always definite for the children's percentages (see where the flag
        // is set); then they resolve as against an auto height.
        float pct_h = nodes[id].indefinite_pct_height ? undef : inner_h;
        float pct_main = row ? inner_w : pct_h;
        float pct_cross = row ? pct_h : inner_w;
        float gap_main = std::max(0.0f, or_zero(resolve(row ? s.gap_x : s.gap_y, inner_main)));
        float gap_cross = std::max(0.0f, or_zero(resolve(row ? s.gap_y : s.gap_x, inner_cross)));
        Align align_items = s.align_items.value_or(Align::Stretch);
        AvailableSpace item_avail_h = def(inner_h) ? AvailableSpace::definite(inner_h) : shrink_avail(ah, pb.vertical());
        if (!row)
            item_avail_h = AvailableSpace::max_content();

        std::vector<Item> items;
        items.reserve(nodes[id].child_count);
        bool any_order = false;
        for (uint32_t c : kids(nodes[id])) {
            const LayoutStyle& cs = nodes[c].style;
            if (skip_hidden(c, perform) || cs.position == Position::Absolute)
                continue;
            any_order |= cs.order != 0;
            Item it {};
            it.id = c;
            // Physical sides in main-start, main-end, cross-start, cross-end order.
            const Length* ms = row ? (reverse ? &cs.margin.right : &cs.margin.left) : (reverse ? &cs.margin.bottom : &cs.margin.top);
            const Length* me = row ? (reverse ? &cs.margin.left : &cs.margin.right) : (reverse ? &cs.margin.top : &cs.margin.bottom);
            const Length* mcs = row ? (wrap_reverse ? &cs.margin.bottom : &cs.margin.top) : (wrap_reverse ? &cs.margin.right : &cs.margin.left);
            const Length* mce = row ? (wrap_reverse ? &cs.margin.top : &cs.margin.bottom) : (wrap_reverse ? &cs.margin.left : &cs.margin.right);
            it.auto_main_start = ms->is_auto();
            it.auto_main_end = me->is_auto();
            it.auto_cross_start = mcs->is_auto();
            it.auto_cross_end = mce->is_auto();
            // Margin percentages resolve against the container's width, on every side.
            it.m_main_start = or_zero(resolve(*ms, inner_w));
            it.m_main_end = or_zero(resolve(*me, inner_w));
            it.m_cross_start = or_zero(resolve(*mcs, inner_w));
            it.m_cross_end = or_zero(resolve(*mce, inner_w));
            Box cpb = padding_border(cs, inner_w);
            it.pb_main = row ? cpb.horizontal() : cpb.vertical();
            it.pb_cross = row ? cpb.vertical() : cpb.horizontal();
            it.align = cs.align_self.value_or(align_items);
            if (it.align == Align::Baseline && !row)
                it.align = Align::Start; // a column has no shared baseline; CSS falls back to flex-start

            it.cross_min = resolve(row ? cs.min_height : cs.min_width, pct_cross);
            it.cross_max = resolve(row ? cs.max_height : cs.max_width, pct_cross);
            float cross_style = resolve(row ? cs.height : cs.width, pct_cross);
            it.cross_fixed = def(cross_style);
            // A percentage of an indefinite container resolves to nothing yet is not `auto`: CSS gives such an
            // item its content size rather than stretching it.
            it.cross_auto = (row ? cs.height : cs.width).is_auto();
            it.cross = undef;
            if (it.cross_fixed)
                it.cross = std::max(clamp_size(cross_style, it.cross_min, it.cross_max), it.pb_cross);
            else if (stretches(it) && !wrap && def(inner_cross))
                // A single-line container with a definite cross size gives stretched items a definite size.
                it.cross = std::max(clamp_size(inner_cross - it.m_cross_start - it.m_cross_end, it.cross_min, it.cross_max),
                                    it.pb_cross);

            // Flex base size.
            float main_style = resolve(row ? cs.width : cs.height, pct_main);
            float basis = resolve(cs.flex_basis, pct_main);
            if (!def(basis) && cs.flex_basis.is_auto())
                basis = main_style;
            bool content_basis = !def(basis);
            it.definite_basis = !content_basis;
            if (content_basis)
                basis = content_main_size(it, row, inner_w, pct_h, false);
            it.base = std::max(0.0f, basis - it.pb_main);

            // Min and max main sizes, content-box.
            float min_style = resolve(row ? cs.min_width : cs.min_height, pct_main);
            float max_style = resolve(row ? cs.max_width : cs.max_height, pct_main);
            it.max_main = def(max_style) ? std::max(0.0f, max_style - it.pb_main) : inf;
            bool auto_min = (row ? cs.min_width : cs.min_height).is_auto() && !is_scroll_container(cs);
            it.min_main = def(min_style) ? std::max(0.0f, min_style - it.pb_main) : 0;
            if (auto_min) {
                // The automatic minimum is at most the min-content size, which a content-based flex base size
                // cannot be below: measure it only if the item has to shrink.
                if (content_basis && !def(main_style))
                    it.auto_min_pending = true;
                else
                    it.min_main = automatic_minimum(it, row, inner_w, pct_h);
            }
            it.hyp = std::max(it.min_main, std::min(it.base, it.max_main));
            it.target = it.hyp;
            items.push_back(it);
        }
        if (any_order)
            std::stable_sort(items.begin(), items.end(),
                             [&](const Item& a, const Item& b) { return nodes[a.id].style.order < nodes[b.id].style.order; });

        // Lines. A container whose main size is not known yet (a column with an auto height) breaks lines at its
        // max main size, if any.
        float line_limit = inner_main;
        if (!def(line_limit)) {
            float mx = row ? undef : max_h;
            // A column measured for its content height (a content-based flex basis) still breaks its lines at
            // the height it sets, as browsers do.
            float own = row ? undef : resolve(s.height, undef);
            if (def(own))
                mx = def(mx) ? std::min(mx, own) : own;
            line_limit = def(mx) ? std::max(0.0f, mx - pb.vertical()) : inf;
        }
        std::vector<Line> lines;
        if (wrap) {
            size_t begin = 0;
            float used = 0;
            for (size_t i = 0; i < items.size(); ++i) {
                float outer = items[i].outer_hyp();
                if (i > begin && used + gap_main + outer > line_limit + 0.001f) {
                    lines.push_back({ begin, i, 0, 0 });
                    begin = i;
                    used = outer;
                } else {
                    used += (i > begin ? gap_main : 0) + outer;
                }
            }
            if (begin < items.size() || lines.empty())
                lines.push_back({ begin, items.size(), 0, 0 });
        } else {
            lines.push_back({ 0, items.size(), 0, 0 });
        }

        // A column with an auto height is as tall as its longest line.
        if (!def(inner_main)) {
            float longest = 0;
            for (auto& l : lines) {
                float sum = 0;
                for (size_t i = l.begin; i < l.end; ++i)
                    sum += items[i].outer_hyp() + (i > l.begin ? gap_main : 0);
                longest = std::max(longest, sum);
            }
            inner_main = clamp_size(longest + pb.vertical(), min_h, max_h) - pb.vertical();
            inner_main = std::max(0.0f, inner_main);
        }

        for (auto& l : lines)
            resolve_flexible(items, l, inner_main, gap_main, row, inner_w, pct_h);

        // Hypothetical cross sizes: lay each item out at its main size.
        for (auto& it : items) {
            if (def(it.cross))
                continue;
            float main_bb = it.target + it.pb_main;
            if (row) {
                it.cross = compute(it.id, main_bb, undef, AvailableSpace::definite(main_bb), item_avail_h, inner_w,
                                   pct_h, false)
                               .height;
            } else {
                float space = std::max(0.0f, inner_w - it.m_cross_start - it.m_cross_end);
                it.cross = compute(it.id, undef, main_bb, AvailableSpace::definite(space),
                                   AvailableSpace::definite(main_bb), inner_w, pct_h, false)
                               .width;
            }
        }

        for (auto& it : items)
            if (is_baseline_aligned(it))
                it.baseline = item_baseline(it.id, it.target + it.pb_main, it.cross, inner_w, pct_h);

        // Line cross sizes (baseline-aligned items add the space above and below their shared baseline).
        for (auto& l : lines) {
            float c = 0, above = 0, below = 0;
            for (size_t i = l.begin; i < l.end; ++i) {
                Item& it = items[i];
                if (is_baseline_aligned(it)) {
                    above = std::max(above, it.m_cross_start + it.baseline);
                    below = std::max(below, it.cross - it.baseline + it.m_cross_end);
                } else {
                    c = std::max(c, it.outer_cross());
                }
            }
            l.cross = std::max(c, above + below);
        }
        if (!wrap) {
            if (def(inner_cross))
                lines[0].cross = inner_cross;
            else {
                float mn = row ? min_h : undef, mx = row ? max_h : undef;
                float pbc = row ? pb.vertical() : pb.horizontal();
                lines[0].cross = std::max(0.0f, clamp_size(lines[0].cross + pbc, mn, mx) - pbc);
            }
        }
        float lines_cross = 0;
        for (size_t i = 0; i < lines.size(); ++i)
            lines_cross += lines[i].cross + (i ? gap_cross : 0);
        if (!def(inner_cross)) // only a row's height can be unknown here
            inner_cross = std::max(0.0f, clamp_size(lines_cross + pb.vertical(), min_h, max_h) - pb.vertical());

        // Lines along the cross axis (align-content). Normal behaves as stretch.
        {
            float free = inner_cross - lines_cross;
            size_t count = lines.size();
            Justify ac = s.align_content.value_or(Justify::Stretch);
            float pos = 0, between = 0;
            if (!wrap) {
                // A single line fills the container; align-content does not apply.
            } else if (ac == Justify::Stretch) {
                if (free > 0)
                    for (auto& l : lines)
                        l.cross += free / count;
            } else {
                distribute(ac, free, count, wrap_reverse, pos, between);
            }
            for (auto& l : lines) {
                l.cross_pos = pos;
                pos += l.cross + gap_cross + between;
            }
        }

        // Stretch, then cross positions within each line.
        for (auto& l : lines) {
            float baseline = 0;
            for (size_t i = l.begin; i < l.end; ++i)
                if (is_baseline_aligned(items[i]))
                    baseline = std::max(baseline, items[i].m_cross_start + items[i].baseline);
            for (size_t i = l.begin; i < l.end; ++i) {
                Item& it = items[i];
                if (stretches(it))
                    it.cross = std::max(clamp_size(l.cross - it.m_cross_start - it.m_cross_end, it.cross_min, it.cross_max),
                                        it.pb_cross);
                float free = l.cross - it.outer_cross();
                float off = 0;
                if (it.auto_cross_start || it.auto_cross_end) {
                    // Auto margins take positive free space; otherwise the item overflows past the end.
                    if (it.auto_cross_start && it.auto_cross_end)
                        off = std::max(0.0f, free) / 2;
                    else if (it.auto_cross_start)
                        off = std::max(0.0f, free);
                } else if (is_baseline_aligned(it)) {
                    off = baseline - (it.m_cross_start + it.baseline);
                } else {
                    switch (it.align) {
                    case Align::Center: off = free / 2; break;
                    case Align::End: off = free; break;
                    case Align::Start:
                    case Align::Stretch:
                    case Align::Baseline: break;
                    }
                }
                it.cross_pos = l.cross_pos + off + it.m_cross_start;
            }
        }

        // Main positions: auto margins take positive free space first, else justify-content places the items.
        Justify jc = s.justify_content.value_or(Justify::Start);
        for (auto& l : lines) {
            float used = 0;
            int auto_margins = 0;
            for (size_t i = l.begin; i < l.end; ++i) {
                used += items[i].outer_target() + (i > l.begin ? gap_main : 0);
                auto_margins += items[i].auto_main_start + items[i].auto_main_end;
            }
            float free = inner_main - used;
            float pos = 0, between = 0, per_auto = 0;
            if (auto_margins > 0 && free > 0)
                per_auto = free / auto_margins;
            else
                distribute(jc == Justify::Stretch ? Justify::Start : jc, free, l.end - l.begin, reverse, pos, between);
            for (size_t i = l.begin; i < l.end; ++i) {
                Item& it = items[i];
                if (it.auto_main_start)
                    pos += per_auto;
                pos += it.m_main_start;
                it.main_pos = pos;
                pos += it.target + it.pb_main + it.m_main_end + gap_main + between;
                if (it.auto_main_end)
                    pos += per_auto;
            }
        }

        if (perform) {
            // Percentages inside the items resolve against the container's content box where it is definite.
            float basis_h = pct_h;
            for (auto& it : items) {
                float main_bb = it.target + it.pb_main;
                float item_w = row ? main_bb : it.cross, item_h = row ? it.cross : main_bb;
                // An item's height is definite for its children where the style sets it, the line stretches it,
                // or (in a column) a definite flex basis is flexed within a definite height.
                nodes[it.id].indefinite_pct_height
                    = row ? !it.cross_fixed && !stretches(it) : !def(pct_h) && !it.definite_basis;
                compute(it.id, item_w, item_h, AvailableSpace::definite(item_w), AvailableSpace::definite(item_h),
                        inner_w, basis_h, true);
                nodes[it.id].indefinite_pct_height = false;
                float main_pos = reverse ? inner_main - it.main_pos - main_bb : it.main_pos;
                float cross_pos = wrap_reverse ? inner_cross - it.cross_pos - it.cross : it.cross_pos;
                Node& cn = nodes[it.id];
                float x = row ? main_pos : cross_pos;
                float y = row ? cross_pos : main_pos;
                cn.x = pb.pl + x + relative_offset_x(cn.style, inner_w);
                cn.y = pb.pt + y + relative_offset_y(cn.style, basis_h);
            }
        }
        if (def(kh))
            return kh;
        return (row ? inner_cross : inner_main) + pb.vertical();
    }

    // A row item's first baseline at the given border-box size. Measured leaves given one (text), and flex and
    // block containers holding such boxes have one of their own; any other box's is synthesized from its bottom
    // border edge.
    float item_baseline(uint32_t id, float w, float h, float inner_w, float inner_h)
    {
        const Node& n = nodes[id];
        const LayoutStyle& cs = n.style;
        if (n.measure)
            return def(n.baseline) ? padding_border(cs, inner_w).pt + n.baseline : h;
        if (n.child_count == 0 || cs.display == Display::Grid)
            return h;
        compute(id, w, h, AvailableSpace::definite(w), AvailableSpace::definite(h), inner_w, inner_h, true);
        float b = first_baseline(id);
        return def(b) ? b : h;
    }

    // The first baseline of a laid-out box from its top border edge, or undefined: a flex container's is its first
    // item's (synthesized from that item's bottom edge if it has none); a block's, its first child's that has one.
    float first_baseline(uint32_t id)
    {
        const Node& n = nodes[id];
        const LayoutStyle& s = n.style;
        if (n.measure)
            return def(n.baseline) ? n.content_top + n.baseline : undef;
        bool flex = s.display == Display::Flex;
        const Node* first = nullptr;
        for (uint32_t c : kids(n)) {
            const Node& cn = nodes[c];
            if (cn.style.display == Display::None || cn.style.position == Position::Absolute)
                continue;
            if (!flex) {
                float b = first_baseline(c);
                if (def(b))
                    return cn.y + b;
                continue;
            }
            if (!first || cn.style.order < first->style.order)
                first = &cn;
        }
        if (!first)
            return undef;
        float b = first_baseline(uint32_t(first - nodes.data()));
        return first->y + (def(b) ? b : first->h);
    }

    static bool stretches(const Item& it)
    {
        return it.align == Align::Stretch && it.cross_auto && !it.auto_cross_start && !it.auto_cross_end;
    }
    static bool is_baseline_aligned(const Item& it)
    {
        return it.align == Align::Baseline && !it.auto_cross_start && !it.auto_cross_end;
    }

    // Where justify-content or align-content put the first item and how much goes between items. Without free
    // space, space-between falls back to flex-start and space-around and space-evenly to a safe centre, which an
    // overflow turns into the physical start: the logical end when the axis is `reversed`.
    static void distribute(Justify j, float free, size_t count, bool reversed, float& pos, float& between)
    {
        switch (j) {
        case Justify::Center: pos = free / 2; break;
        case Justify::End: pos = free; break;
        case Justify::SpaceBetween:
            if (free > 0 && count > 1)
                between = free / (count - 1);
            break;
        case Justify::SpaceAround:
            if (free > 0 && count > 0) {
                between = free / count;
                pos = between / 2;
            } else if (reversed)
                pos = free;
            break;
        case Justify::SpaceEvenly:
            if (free > 0 && count > 0) {
                between = free / (count + 1);
                pos = between;
            } else if (reversed)
                pos = free;
            break;
        case Justify::Start:
        case Justify::Stretch: break;
        }
    }

    // The item's max-content (or, with `min_content`, min-content) border-box main size from its content, ignoring
    // its own main size, min and max. A row item's is its intrinsic width; a column item's is its content height at
    // its cross size: the stretched size when that is already known, else its width fitted into the container.
    float content_main_size(const Item& it, bool row, float inner_w, float inner_h, bool min_content)
    {
        if (row) {
            const LayoutStyle& cs = nodes[it.id].style;
            // A wrapping column the line stretches to a definite height breaks its columns there.
            if (!min_content && def(it.cross) && !it.cross_fixed && is_column_wrap(it.id)) {
                Box pb = padding_border(cs, inner_w);
                return column_wrap_intrinsic_width(it.id, false, pb, it.cross) + pb.horizontal();
            }
            return content_width(it.id, min_content, inner_w);
        }
        float space = std::max(0.0f, inner_w - it.m_cross_start - it.m_cross_end);
        return compute(it.id, it.cross, undef, AvailableSpace::definite(space), AvailableSpace::max_content(), inner_w,
                       inner_h, false, true)
            .height;
    }

    // The automatic minimum main size (content-box): the min-content size, capped by the item's own main size when
    // that is definite, and by its max main size.
    float automatic_minimum(const Item& it, bool row, float inner_w, float inner_h)
    {
        const LayoutStyle& cs = nodes[it.id].style;
        float content = content_main_size(it, row, inner_w, inner_h, true) - it.pb_main;
        float specified = resolve(row ? cs.width : cs.height, row ? inner_w : inner_h);
        if (def(specified))
            content = std::min(content, specified - it.pb_main);
        return std::max(0.0f, std::min(content, it.max_main));
    }

    // Resolving flexible lengths: grow or shrink the line's items towards the container's main size, freezing items
    // at their min or max until the free space is shared without violations.
    void resolve_flexible(std::vector<Item>& items, const Line& l, float inner_main, float gap_main, bool row,
                          float inner_w, float inner_h)
    {
        float hyp_sum = l.end > l.begin ? gap_main * (l.end - l.begin - 1) : 0;
        for (size_t i = l.begin; i < l.end; ++i)
            hyp_sum += items[i].outer_hyp();
        bool growing = hyp_sum < inner_main;
        for (size_t i = l.begin; i < l.end; ++i) {
            Item& it = items[i];
            const LayoutStyle& cs = nodes[it.id].style;
            if (!growing && it.auto_min_pending && cs.flex_shrink > 0) {
                it.auto_min_pending = false;
                it.min_main = automatic_minimum(it, row, inner_w, inner_h);
                it.hyp = std::max(it.min_main, std::min(it.base, it.max_main));
            }
            float factor = growing ? cs.flex_grow : cs.flex_shrink;
            it.frozen = factor == 0 || (growing && it.base > it.hyp) || (!growing && it.base < it.hyp);
            it.target = it.hyp;
        }
        auto free_space = [&] {
            float used = l.end > l.begin ? gap_main * (l.end - l.begin - 1) : 0;
            for (size_t i = l.begin; i < l.end; ++i) {
                const Item& it = items[i];
                used += (it.frozen ? it.target : it.base) + it.pb_main + it.m_main_start + it.m_main_end;
            }
            return inner_main - used;
        };
        float initial_free = free_space();
        for (size_t round = 0; round <= l.end - l.begin; ++round) {
            float sum_factor = 0, sum_scaled = 0;
            bool any = false;
            for (size_t i = l.begin; i < l.end; ++i) {
                const Item& it = items[i];
                if (it.frozen)
                    continue;
                any = true;
                const LayoutStyle& cs = nodes[it.id].style;
                sum_factor += growing ? cs.flex_grow : cs.flex_shrink;
                sum_scaled += cs.flex_shrink * it.base;
            }
            if (!any)
                break;
            float free = free_space();
            if (sum_factor < 1) {
                float scaled = initial_free * sum_factor;
                if (std::abs(scaled) < std::abs(free))
                    free = scaled;
            }
            float total_violation = 0;
            for (size_t i = l.begin; i < l.end; ++i) {
                Item& it = items[i];
                if (it.frozen)
                    continue;
                const LayoutStyle& cs = nodes[it.id].style;
                float unclamped = it.base;
                if (growing && sum_factor > 0)
                    unclamped = it.base + free * cs.flex_grow / sum_factor;
                else if (!growing && sum_scaled > 0)
                    unclamped = it.base + free * (cs.flex_shrink * it.base) / sum_scaled;
                float clamped = std::max(0.0f, std::max(it.min_main, std::min(unclamped, it.max_main)));
                it.violation = clamped - unclamped;
                it.target = clamped;
                total_violation += it.violation;
            }
            for (size_t i = l.begin; i < l.end; ++i) {
                Item& it = items[i];
                if (it.frozen)
                    continue;
                if (std::abs(total_violation) < 0.0001f || (total_violation > 0 && it.violation > 0)
                    || (total_violation < 0 && it.violation < 0))
                    it.frozen = true;
            }
        }
    }

    float relative_offset_x(const LayoutStyle& s, float basis) const
    {
        if (s.position != Position::Relative)
            return 0;
        float l = resolve(s.inset.left, basis), r = resolve(s.inset.right, basis);
        return def(l) ? l : (def(r) ? -r : 0);
    }
    float relative_offset_y(const LayoutStyle& s, float basis) const
    {
        if (s.position != Position::Relative)
            return 0;
        float t = resolve(s.inset.top, basis), b = resolve(s.inset.bottom, basis);
        return def(t) ? t : (def(b) ? -b : 0);
    }

    // ---- block ---------------------------------------------------------------------------------------------

    // ---- margin collapsing (CSS 2.1 8.3.1) -----------------------------------------------------------------
    // Vertical margins of boxes in the same block formatting context collapse: adjoining margins become one, the
    // largest positive plus the most negative. Flex items, the root, scroll containers and flex and grid
    // containers (for their content) start their own context.

    struct Margins {
        float pos { 0 }, neg { 0 };
        void add(float m)
        {
            pos = std::max(pos, m);
            neg = std::min(neg, m);
        }
        void add(const Margins& m)
        {
            pos = std::max(pos, m.pos);
            neg = std::min(neg, m.neg);
        }
        float value() const { return pos + neg; }
    };

    bool is_block_container(uint32_t id) const
    {
        const Node& n = nodes[id];
        const LayoutStyle& s = n.style;
        return !n.measure && s.display != Display::Flex && s.display != Display::None
            && !(s.display == Display::Grid && s.grid_columns > 0);
    }
    // Whether the box's children share its formatting context, so that margins collapse through its edges.
    bool shares_context(uint32_t id) const
    {
        return nodes[id].in_block_flow && is_block_container(id) && !is_scroll_container(nodes[id].style);
    }
    bool top_adjoins_first_child(uint32_t id, float cb_w) const
    {
        const LayoutStyle& s = nodes[id].style;
        return shares_context(id) && s.border.top == 0 && or_zero(resolve(s.padding.top, cb_w)) == 0;
    }
    bool bottom_adjoins_last_child(uint32_t id, float cb_w) const
    {
        const LayoutStyle& s = nodes[id].style;
        return shares_context(id) && s.border.bottom == 0 && or_zero(resolve(s.padding.bottom, cb_w)) == 0
            && s.height.is_auto() && or_zero(resolve(s.min_height, undef)) == 0;
    }
    // A box whose top and bottom margins adjoin: no height, padding, border or content in flow.
    bool collapses_through(uint32_t id, float cb_w) const
    {
        const Node& n = nodes[id];
        const LayoutStyle& s = n.style;
        if (!n.in_block_flow || !is_block_container(id) || is_scroll_container(s) || s.position == Position::Absolute)
            return false;
        float h = resolve(s.height, undef);
        if ((def(h) && h != 0) || (!def(h) && !s.height.is_auto()) || or_zero(resolve(s.min_height, undef)) != 0)
            return false;
        if (s.border.top != 0 || s.border.bottom != 0 || or_zero(resolve(s.padding.top, cb_w)) != 0
            || or_zero(resolve(s.padding.bottom, cb_w)) != 0)
            return false;
        for (uint32_t c : kids(n)) {
            const LayoutStyle& cs = nodes[c].style;
            if (cs.display == Display::None || cs.position == Position::Absolute)
                continue;
            if (!collapses_through(c, cb_w))
                return false;
        }
        return true;
    }
    // The box's top margin with those of its first children that collapse through its top edge.
    Margins top_margins(uint32_t id, float cb_w) const
    {
        Margins m;
        m.add(or_zero(resolve(nodes[id].style.margin.top, cb_w)));
        if (!top_adjoins_first_child(id, cb_w))
            return m;
        for (uint32_t c : kids(nodes[id])) {
            const LayoutStyle& cs = nodes[c].style;
            if (cs.display == Display::None || cs.position == Position::Absolute)
                continue;
            m.add(top_margins(c, cb_w));
            if (!collapses_through(c, cb_w))
                break;
            m.add(bottom_margins(c, cb_w));
        }
        return m;
    }
    // The box's bottom margin with those of its last children that collapse through its bottom edge.
    Margins bottom_margins(uint32_t id, float cb_w) const
    {
        Margins m;
        m.add(or_zero(resolve(nodes[id].style.margin.bottom, cb_w)));
        if (!bottom_adjoins_last_child(id, cb_w) || collapses_through(id, cb_w))
            return m;
        auto ks = kids(nodes[id]);
        for (auto it = ks.rbegin(); it != ks.rend(); ++it) {
            const LayoutStyle& cs = nodes[*it].style;
            if (cs.display == Display::None || cs.position == Position::Absolute)
                continue;
            m.add(bottom_margins(*it, cb_w));
            if (!collapses_through(*it, cb_w))
                break;
            m.add(top_margins(*it, cb_w));
        }
        return m;
    }

    // Lays out a block container whose border-box width is `kw`; returns its border-box height. Children stack
    // vertically with their margins collapsed; an auto width fills the container less the margins; auto margins
    // centre a narrower child. Margins that collapse through the container's own edges are left to its parent.
    float block(uint32_t id, float kw, float kh, Box pb, float min_h, float max_h, bool perform)
    {
        float inner_w = kw - pb.horizontal();
        float inner_h = def(kh) && !nodes[id].indefinite_pct_height ? kh - pb.vertical() : undef;
        bool through_top = top_adjoins_first_child(id, inner_w);
        bool through_bottom = bottom_adjoins_last_child(id, inner_w) && !def(kh);
        float y = 0;
        Margins pending;
        bool at_top = true; // nothing in flow placed yet
        for (uint32_t c : kids(nodes[id])) {
            const LayoutStyle& cs = nodes[c].style;
            if (skip_hidden(c, perform) || cs.position == Position::Absolute)
                continue;
            float ml = or_zero(resolve(cs.margin.left, inner_w)), mr = or_zero(resolve(cs.margin.right, inner_w));
            float cw = resolve(cs.width, inner_w);
            if (!def(cw))
                cw = std::max(0.0f, inner_w - ml - mr);
            Size sz = compute(c, cw, undef, AvailableSpace::definite(cw), AvailableSpace::max_content(), inner_w,
                              inner_h, perform);
            Margins before = pending;
            before.add(top_margins(c, inner_w));
            // Margins above the first box escape through a top edge without padding or border.
            float gap = at_top && through_top ? 0 : before.value();
            bool empty = collapses_through(c, inner_w);
            if (perform) {
                float free = inner_w - sz.width - ml - mr;
                float x = ml;
                if (cs.margin.left.is_auto() && cs.margin.right.is_auto())
                    x = std::max(0.0f, free) / 2;
                else if (cs.margin.left.is_auto())
                    x = std::max(0.0f, free);
                Node& cn = nodes[c];
                cn.x = pb.pl + x + relative_offset_x(cs, inner_w);
                cn.y = pb.pt + y + gap + relative_offset_y(cs, inner_h);
            }
            if (empty) {
                pending = before;
                pending.add(bottom_margins(c, inner_w));
                continue;
            }
            y += gap + sz.height;
            pending = bottom_margins(c, inner_w);
            at_top = false;
        }
        if (!through_bottom && !(at_top && through_top))
            y += pending.value();
        if (def(kh))
            return kh;
        return clamp_size(y + pb.vertical(), min_h, max_h);
    }

    // ---- grid of equal columns -----------------------------------------------------------------------------

    float grid(uint32_t id, float kw, float kh, Box pb, float min_h, float max_h, bool perform)
    {
        const LayoutStyle& s = nodes[id].style;
        int cols = s.grid_columns;
        float inner_w = kw - pb.horizontal();
        float gx = or_zero(resolve(s.gap_x, inner_w)), gy = or_zero(resolve(s.gap_y, undef));
        std::vector<uint32_t> in_flow;
        for (uint32_t c : kids(nodes[id])) {
            const LayoutStyle& cs = nodes[c].style;
            if (skip_hidden(c, perform))
                continue;
            if (cs.position != Position::Absolute)
                in_flow.push_back(c);
        }
        float col_w = std::max(0.0f, (inner_w - gx * (cols - 1)) / cols);
        float y = 0;
        for (size_t row_start = 0; row_start < in_flow.size(); row_start += cols) {
            size_t row_end = std::min(in_flow.size(), row_start + cols);
            float row_h = 0;
            for (size_t i = row_start; i < row_end; ++i)
                row_h = std::max(row_h, compute(in_flow[i], col_w, undef, AvailableSpace::definite(col_w),
                                                AvailableSpace::max_content(), inner_w, undef, false)
                                            .height);
            if (perform) {
                for (size_t i = row_start; i < row_end; ++i) {
                    uint32_t c = in_flow[i];
                    float ch = nodes[c].style.height.is_auto() ? row_h : undef;
                    compute(c, col_w, ch, AvailableSpace::definite(col_w), AvailableSpace::definite(row_h), inner_w,
                            row_h, true);
                    nodes[c].x = pb.pl + (i - row_start) * (col_w + gx);
                    nodes[c].y = pb.pt + y;
                }
            }
            y += row_h + (row_end < in_flow.size() ? gy : 0);
        }
        if (def(kh))
            return kh;
        return clamp_size(y + pb.vertical(), min_h, max_h);
    }

    // ---- absolute children ---------------------------------------------------------------------------------

    // Places the absolutely positioned children of a laid-out node (CSS 2.1 10.3.7 and 10.6.4). The containing
    // block is the node's padding box. An auto width with an auto inset shrinks to fit; an auto height with an
    // auto inset is the content's; auto insets on both sides keep the box where it would have been in flow.
    void absolutes(uint32_t id, Box pb)
    {
        const Node& n = nodes[id];
        const LayoutStyle& ps = n.style;
        float cb_w = n.w - ps.border.left - ps.border.right;
        float cb_h = n.h - ps.border.top - ps.border.bottom;
        float static_x = pb.pl - ps.border.left, static_y = pb.pt - ps.border.top;
        for (uint32_t c : kids(nodes[id])) {
            const LayoutStyle& cs = nodes[c].style;
            if (cs.position != Position::Absolute || cs.display == Display::None)
                continue;
            float l = resolve(cs.inset.left, cb_w), r = resolve(cs.inset.right, cb_w);
            float t = resolve(cs.inset.top, cb_h), b = resolve(cs.inset.bottom, cb_h);
            bool auto_ml = cs.margin.left.is_auto(), auto_mr = cs.margin.right.is_auto();
            bool auto_mt = cs.margin.top.is_auto(), auto_mb = cs.margin.bottom.is_auto();
            float ml = or_zero(resolve(cs.margin.left, cb_w)), mr = or_zero(resolve(cs.margin.right, cb_w));
            float mt = or_zero(resolve(cs.margin.top, cb_w)), mb = or_zero(resolve(cs.margin.bottom, cb_w));
            bool static_h = !def(l) && !def(r), static_v = !def(t) && !def(b);
            if (static_h)
                l = static_x;
            if (static_v)
                t = static_y;
            float w = resolve(cs.width, cb_w), h = resolve(cs.height, cb_h);
            if (!def(w) && def(l) && def(r))
                w = std::max(0.0f, cb_w - l - r - ml - mr);
            if (!def(h) && def(t) && def(b))
                h = std::max(0.0f, cb_h - t - b - mt - mb);
            AvailableSpace aw = AvailableSpace::definite(std::max(0.0f, cb_w - or_zero(l) - or_zero(r) - ml - mr));
            AvailableSpace ah = AvailableSpace::definite(std::max(0.0f, cb_h - or_zero(t) - or_zero(b) - mt - mb));
            Size sz = compute(c, w, h, aw, ah, cb_w, cb_h, true);
            float x, y;
            if (def(l) && def(r)) {
                float free = cb_w - l - r - sz.width - ml - mr;
                if (auto_ml && auto_mr)
                    ml += free > 0 ? free / 2 : 0;
                else if (auto_ml)
                    ml += free;
                x = l + ml;
            } else if (def(l)) {
                x = l + ml;
            } else {
                x = cb_w - r - mr - sz.width;
            }
            if (def(t) && def(b)) {
                float free = cb_h - t - b - sz.height - mt - mb;
                if (auto_mt && auto_mb)
                    mt += free / 2;
                else if (auto_mt)
                    mt += free;
                y = t + mt;
            } else if (def(t)) {
                y = t + mt;
            } else {
                y = cb_h - b - mb - sz.height;
            }
            if (ps.display == Display::Flex && (static_h || static_v)) {
                // In a flex container the static position is where the box would sit as its only item: placed
                // in the content box by justify-content and align-self.
                float free_w = n.w - pb.horizontal() - sz.width - ml - mr;
                float free_h = n.h - pb.vertical() - sz.height - mt - mb;
                bool row = ps.flex_direction == FlexDirection::Row || ps.flex_direction == FlexDirection::RowReverse;
                bool reverse = ps.flex_direction == FlexDirection::RowReverse
                    || ps.flex_direction == FlexDirection::ColumnReverse;
                float main_off = static_main_offset(ps.justify_content.value_or(Justify::Start), row ? free_w : free_h,
                                                    reverse);
                float cross_off = static_cross_offset(cs.align_self.value_or(ps.align_items.value_or(Align::Stretch)),
                                                      row ? free_h : free_w, ps.flex_wrap == FlexWrap::WrapReverse);
                if (static_h)
                    x = static_x + ml + (row ? main_off : cross_off);
                if (static_v)
                    y = static_y + mt + (row ? cross_off : main_off);
            }
            Node& cn = nodes[c];
            cn.x = ps.border.left + x;
            cn.y = ps.border.top + y;
        }
    }

    // Where the static position puts an absolutely positioned box's margin box along a flex container's main
    // axis, given the free space there: space-between acts as flex-start, space-around and space-evenly as
    // centre; a reversed axis starts at the far side.
    static float static_main_offset(Justify j, float free, bool reversed)
    {
        switch (j) {
        case Justify::Center:
        case Justify::SpaceAround:
        case Justify::SpaceEvenly: return free / 2;
        case Justify::End: return reversed ? 0 : free;
        case Justify::Start:
        case Justify::SpaceBetween:
        case Justify::Stretch: break;
        }
        return reversed ? free : 0;
    }
    // The same along the cross axis: stretch and baseline act as flex-start; wrap-reverse starts at the far side.
    static float static_cross_offset(Align a, float free, bool reversed)
    {
        switch (a) {
        case Align::Center: return free / 2;
        case Align::End: return reversed ? 0 : free;
        case Align::Start:
        case Align::Stretch:
        case Align::Baseline: break;
        }
        return reversed ? free : 0;
    }

    void place(uint32_t id, float parent_x, float parent_y)
    {
        Node& n = nodes[id];
        float ax = parent_x + n.x, ay = parent_y + n.y;
        float l = std::round(ax), t = std::round(ay);
        float r = std::round(ax + n.w), b = std::round(ay + n.h);
        n.absolute = { { l, t }, { r - l, b - t } };
        for (uint32_t c : kids(n))
            place(c, ax, ay);
    }
};

LayoutEngine::LayoutEngine() : m_impl(std::make_unique<Impl>()) {}
LayoutEngine::~LayoutEngine() = default;

void LayoutEngine::clear()
{
    m_impl->nodes.clear();
    m_impl->children.clear();
}

LayoutId LayoutEngine::request_layout(const LayoutStyle& style, std::span<const LayoutId> children)
{
    Impl::Node n;
    n.style = style;
    n.first_child = uint32_t(m_impl->children.size());
    n.child_count = uint32_t(children.size());
    bool block_parent = style.display != Display::Flex && style.display != Display::None
        && !(style.display == Display::Grid && style.grid_columns > 0);
    for (LayoutId c : children) {
        m_impl->children.push_back(c.value);
        m_impl->nodes[c.value].in_block_flow = block_parent && m_impl->nodes[c.value].style.position != Position::Absolute;
    }
    m_impl->nodes.push_back(std::move(n));
    return { uint32_t(m_impl->nodes.size() - 1) };
}

LayoutId LayoutEngine::request_measured_layout(const LayoutStyle& style, MeasureFn measure)
{
    Impl::Node n;
    n.style = style;
    n.first_child = uint32_t(m_impl->children.size());
    n.measure = std::move(measure);
    m_impl->nodes.push_back(std::move(n));
    return { uint32_t(m_impl->nodes.size() - 1) };
}

void LayoutEngine::compute_layout(LayoutId root, Size available, Pixels rem_size, RootWidth width)
{
    auto& impl = *m_impl;
    impl.rem = rem_size;
    // A new pass: every size measured before is stale.
    ++impl.pass;
    auto& r = impl.nodes[root.value];
    // The root sits in a block the size of `available`: an auto width fills it less the margins, an auto height
    // is the content's, as in a document (or, for an overlay, the width fits the content within `available`). Like a
    // document's root it starts a formatting context: its children's margins stay inside it.
    float ml = or_zero(impl.resolve(r.style.margin.left, available.width));
    float mr = or_zero(impl.resolve(r.style.margin.right, available.width));
    float mt = or_zero(impl.resolve(r.style.margin.top, available.width));
    float kw = r.style.width.is_auto() && width == RootWidth::Fill ? std::max(0.0f, available.width - ml - mr) : undef;
    Size size = impl.compute(root.value, kw, undef, AvailableSpace::definite(available.width),
                             AvailableSpace::definite(available.height), available.width, available.height, true);
    auto& root_node = impl.nodes[root.value];
    // Auto side margins centre a root narrower than the window, as they centre a block.
    float free = available.width - size.width - ml - mr;
    if (r.style.margin.left.is_auto() && r.style.margin.right.is_auto())
        ml += std::max(0.0f, free) / 2;
    else if (r.style.margin.left.is_auto())
        ml += std::max(0.0f, free);
    float x = ml + impl.relative_offset_x(root_node.style, available.width);
    float y = mt + impl.relative_offset_y(root_node.style, available.height);
    if (root_node.style.position == Position::Absolute) {
        // A detached root (an overlay) lays out at its insets in the window.
        x = or_zero(impl.resolve(root_node.style.inset.left, available.width));
        y = or_zero(impl.resolve(root_node.style.inset.top, available.height));
    }
    root_node.x = x;
    root_node.y = y;
    impl.place(root.value, 0, 0);
}

void LayoutEngine::set_first_baseline(LayoutId id, Pixels from_content_top)
{
    m_impl->nodes.at(id.value).baseline = from_content_top;
}

Bounds LayoutEngine::layout_bounds(LayoutId id) const { return m_impl->nodes.at(id.value).absolute; }

size_t LayoutEngine::node_count() const { return m_impl->nodes.size(); }

} // namespace vh::ui
