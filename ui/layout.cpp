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

struct CacheEntry {
    float kw, kh;
    AvailableSpace aw, ah;
    Size result;
};

bool same(float a, float b) { return (!def(a) && !def(b)) || a == b; }

} // namespace

struct LayoutEngine::Impl {
    struct Node {
        LayoutStyle style;
        uint32_t first_child { 0 };
        uint32_t child_count { 0 };
        MeasureFn measure;
        float x { 0 }, y { 0 }, w { 0 }, h { 0 };
        std::array<CacheEntry, 4> cache {};
        uint8_t cache_len { 0 };
        uint8_t cache_next { 0 };
        Bounds absolute;
    };

    std::vector<Node> nodes;
    std::vector<uint32_t> children;
    float rem { 16 };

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

    Box padding_border(const LayoutStyle& s, float parent_w) const
    {
        return { or_zero(resolve(s.padding.left, parent_w)) + s.border.left,
                 or_zero(resolve(s.padding.right, parent_w)) + s.border.right,
                 or_zero(resolve(s.padding.top, parent_w)) + s.border.top,
                 or_zero(resolve(s.padding.bottom, parent_w)) + s.border.bottom };
    }

    static AvailableSpace shrink_avail(AvailableSpace a, float by)
    {
        if (a.is_definite())
            return AvailableSpace::definite(std::max(0.0f, a.value - by));
        return a;
    }

    // Sizes node `id` (border box). kw/kh are sizes the parent fixed; aw/ah the space available to the border box.
    Size compute(uint32_t id, float kw, float kh, AvailableSpace aw, AvailableSpace ah, float parent_w,
                 float parent_h, bool perform)
    {
        Node& n = nodes[id];
        const LayoutStyle& s = n.style;
        if (s.display == Display::None) {
            if (perform)
                hide(id);
            return {};
        }
        Box pb = padding_border(s, parent_w);
        if (!def(kw))
            kw = resolve(s.width, parent_w);
        if (!def(kh))
            kh = resolve(s.height, parent_h);
        float min_w = resolve(s.min_width, parent_w), max_w = resolve(s.max_width, parent_w);
        float min_h = resolve(s.min_height, parent_h), max_h = resolve(s.max_height, parent_h);
        kw = clamp_size(kw, min_w, max_w);
        kh = clamp_size(kh, min_h, max_h);
        if (def(kw))
            kw = std::max(kw, pb.horizontal());
        if (def(kh))
            kh = std::max(kh, pb.vertical());

        if (!perform) {
            if (def(kw) && def(kh))
                return { kw, kh };
            for (uint8_t i = 0; i < n.cache_len; ++i) {
                auto& c = n.cache[i];
                if (same(c.kw, kw) && same(c.kh, kh) && c.aw == aw && c.ah == ah)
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
        } else if (s.display == Display::Flex) {
            result = flex(id, kw, kh, aw, ah, pb, min_w, max_w, min_h, max_h, perform);
        } else if (s.display == Display::Grid && s.grid_columns > 0) {
            result = grid(id, kw, kh, aw, pb, min_w, max_w, min_h, max_h, perform);
        } else {
            result = block(id, kw, kh, aw, pb, min_w, max_w, min_h, max_h, perform);
        }
        result.width = std::max(result.width, pb.horizontal());
        result.height = std::max(result.height, pb.vertical());

        if (perform) {
            Node& me = nodes[id];
            me.w = result.width;
            me.h = result.height;
            absolutes(id, pb);
        } else {
            Node& me = nodes[id];
            auto& slot = me.cache[me.cache_next];
            slot = { kw, kh, aw, ah, result };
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

    struct Item {
        uint32_t id;
        float basis, hyp, target, min_main, max_main;
        float margin_main_start, margin_main_end, margin_cross_start, margin_cross_end;
        bool auto_main_start, auto_main_end, auto_cross_start, auto_cross_end;
        bool auto_min;
        bool frozen;
        float violation;
        float cross, cross_min, cross_max;
        Align align;
        float main_pos, cross_pos;
        float outer_main() const { return target + margin_main_start + margin_main_end; }
        float outer_cross() const { return cross + margin_cross_start + margin_cross_end; }
    };

    struct Line {
        size_t begin, end;
        float cross;
        float cross_pos;
    };

    Size flex(uint32_t id, float kw, float kh, AvailableSpace aw, AvailableSpace ah, Box pb, float min_w, float max_w,
              float min_h, float max_h, bool perform)
    {
        const LayoutStyle s = nodes[id].style;
        bool row = s.flex_direction == FlexDirection::Row || s.flex_direction == FlexDirection::RowReverse;
        bool reverse = s.flex_direction == FlexDirection::RowReverse || s.flex_direction == FlexDirection::ColumnReverse;
        float inner_w = def(kw) ? kw - pb.horizontal() : undef;
        float inner_h = def(kh) ? kh - pb.vertical() : undef;
        AvailableSpace iaw = def(inner_w) ? AvailableSpace::definite(inner_w) : shrink_avail(aw, pb.horizontal());
        AvailableSpace iah = def(inner_h) ? AvailableSpace::definite(inner_h) : shrink_avail(ah, pb.vertical());
        float inner_main = row ? inner_w : inner_h;
        float inner_cross = row ? inner_h : inner_w;
        AvailableSpace avail_main = row ? iaw : iah;
        AvailableSpace avail_cross = row ? iah : iaw;
        float gap_main = or_zero(resolve(row ? s.gap_x : s.gap_y, row ? inner_w : inner_h));
        float gap_cross = or_zero(resolve(row ? s.gap_y : s.gap_x, row ? inner_h : inner_w));
        Align align_items = s.align_items.value_or(Align::Stretch);

        auto child_size = [&](uint32_t c, float main, float cross, AvailableSpace am, AvailableSpace ac, bool perf) {
            Size sz = row ? compute(c, main, cross, am, ac, inner_w, inner_h, perf)
                          : compute(c, cross, main, ac, am, inner_w, inner_h, perf);
            return row ? std::pair { sz.width, sz.height } : std::pair { sz.height, sz.width };
        };

        std::vector<Item> items;
        items.reserve(nodes[id].child_count);
        for (uint32_t c : kids(nodes[id])) {
            const LayoutStyle& cs = nodes[c].style;
            if (skip_hidden(c, perform) || cs.position == Position::Absolute)
                continue;
            Item it {};
            it.id = c;
            const Length& ms = row ? cs.margin.left : cs.margin.top;
            const Length& me = row ? cs.margin.right : cs.margin.bottom;
            const Length& mcs = row ? cs.margin.top : cs.margin.left;
            const Length& mce = row ? cs.margin.bottom : cs.margin.right;
            it.auto_main_start = ms.is_auto();
            it.auto_main_end = me.is_auto();
            it.auto_cross_start = mcs.is_auto();
            it.auto_cross_end = mce.is_auto();
            // Margin percentages resolve against the container's inline size.
            it.margin_main_start = or_zero(resolve(ms, inner_w));
            it.margin_main_end = or_zero(resolve(me, inner_w));
            it.margin_cross_start = or_zero(resolve(mcs, inner_w));
            it.margin_cross_end = or_zero(resolve(mce, inner_w));
            it.align = cs.align_self.value_or(align_items);

            float cross_style = resolve(row ? cs.height : cs.width, inner_cross);
            float cross_known = cross_style;
            if (!def(cross_known) && it.align == Align::Stretch && !it.auto_cross_start && !it.auto_cross_end
                && def(inner_cross) && (s.flex_wrap == FlexWrap::NoWrap))
                cross_known = inner_cross - it.margin_cross_start - it.margin_cross_end;
            it.cross_min = resolve(row ? cs.min_height : cs.min_width, inner_cross);
            it.cross_max = resolve(row ? cs.max_height : cs.max_width, inner_cross);
            cross_known = clamp_size(cross_known, it.cross_min, it.cross_max);
            it.cross = cross_known; // provisional

            float basis = resolve(cs.flex_basis, inner_main);
            if (!def(basis))
                basis = resolve(row ? cs.width : cs.height, inner_main);
            if (!def(basis)) {
                AvailableSpace am = avail_main.kind == AvailableSpace::Kind::MinContent ? AvailableSpace::min_content()
                                                                                         : AvailableSpace::max_content();
                basis = child_size(c, undef, cross_known, am,
                                   shrink_avail(avail_cross, it.margin_cross_start + it.margin_cross_end), false)
                            .first;
            }
            it.basis = basis;
            Length min_len = row ? cs.min_width : cs.min_height;
            Overflow ov = row ? cs.overflow_x : cs.overflow_y;
            it.auto_min = min_len.is_auto() && ov == Overflow::Visible;
            it.min_main = it.auto_min ? 0 : or_zero(resolve(min_len, inner_main));
            it.max_main = resolve(row ? cs.max_width : cs.max_height, inner_main);
            if (!def(it.max_main))
                it.max_main = inf;
            it.hyp = std::max(it.min_main, std::min(it.basis, it.max_main));
            it.target = it.hyp;
            items.push_back(it);
        }

        // The automatic minimum: an item never shrinks below its min-content size (or its specified size).
        auto resolve_auto_min = [&](Item& it) {
            if (!it.auto_min)
                return;
            it.auto_min = false;
            float cross_known = def(it.cross) ? it.cross : undef;
            float content_min = child_size(it.id, undef, cross_known, AvailableSpace::min_content(),
                                           shrink_avail(avail_cross, it.margin_cross_start + it.margin_cross_end), false)
                                    .first;
            const LayoutStyle& cs = nodes[it.id].style;
            float specified = resolve(row ? cs.width : cs.height, inner_main);
            if (def(specified))
                content_min = std::min(content_min, specified);
            it.min_main = std::min(content_min, it.max_main);
            it.hyp = std::max(it.min_main, std::min(it.basis, it.max_main));
        };

        // Lines.
        std::vector<Line> lines;
        float line_limit = def(inner_main) ? inner_main : (avail_main.is_definite() ? avail_main.value : inf);
        if (avail_main.kind == AvailableSpace::Kind::MinContent && !def(inner_main))
            line_limit = s.flex_wrap == FlexWrap::Wrap ? 0 : inf;
        if (s.flex_wrap == FlexWrap::Wrap) {
            size_t begin = 0;
            float used = 0;
            for (size_t i = 0; i < items.size(); ++i) {
                float outer = items[i].hyp + items[i].margin_main_start + items[i].margin_main_end;
                float add = (i > begin ? gap_main : 0) + outer;
                if (i > begin && used + add > line_limit + 0.001f) {
                    lines.push_back({ begin, i, 0, 0 });
                    begin = i;
                    used = outer;
                } else {
                    used += add;
                }
            }
            lines.push_back({ begin, items.size(), 0, 0 });
        } else {
            lines.push_back({ 0, items.size(), 0, 0 });
        }

        // The container's inner main size.
        float container_main = inner_main;
        if (!def(container_main)) {
            float longest = 0;
            for (auto& l : lines) {
                float sum = 0;
                for (size_t i = l.begin; i < l.end; ++i)
                    sum += items[i].hyp + items[i].margin_main_start + items[i].margin_main_end + (i > l.begin ? gap_main : 0);
                longest = std::max(longest, sum);
            }
            container_main = longest;
            if (avail_main.is_definite() && container_main > avail_main.value)
                container_main = avail_main.value;
            float mn = row ? min_w : min_h, mx = row ? max_w : max_h;
            float pbm = row ? pb.horizontal() : pb.vertical();
            container_main = clamp_size(container_main + pbm, mn, mx) - pbm;
        }

        for (auto& l : lines)
            resolve_flexible(items, l, container_main, gap_main, resolve_auto_min);

        // Cross sizes.
        for (auto& it : items) {
            const LayoutStyle& cs = nodes[it.id].style;
            float cross_style = resolve(row ? cs.height : cs.width, inner_cross);
            if (def(cross_style)) {
                it.cross = clamp_size(cross_style, it.cross_min, it.cross_max);
            } else {
                bool stretched = def(it.cross) && it.align == Align::Stretch;
                if (!stretched)
                    it.cross = child_size(it.id, it.target, undef, AvailableSpace::definite(it.target),
                                          shrink_avail(avail_cross, it.margin_cross_start + it.margin_cross_end), false)
                                   .second;
            }
        }
        for (auto& l : lines) {
            float c = 0;
            for (size_t i = l.begin; i < l.end; ++i)
                c = std::max(c, items[i].outer_cross());
            l.cross = c;
        }
        if (lines.size() == 1 && def(inner_cross))
            lines[0].cross = inner_cross;

        float container_cross = inner_cross;
        float lines_cross = 0;
        for (size_t i = 0; i < lines.size(); ++i)
            lines_cross += lines[i].cross + (i ? gap_cross : 0);
        if (!def(container_cross)) {
            float mn = row ? min_h : min_w, mx = row ? max_h : max_w;
            float pbc = row ? pb.vertical() : pb.horizontal();
            container_cross = clamp_size(lines_cross + pbc, mn, mx) - pbc;
            if (lines.size() == 1)
                lines[0].cross = container_cross;
        }

        // Lines along the cross axis (align-content; stretch by default).
        {
            float free = container_cross - lines_cross;
            Justify ac = s.align_content.value_or(Justify::Start);
            bool stretch_lines = !s.align_content.has_value() && lines.size() > 1 && free > 0 && def(inner_cross);
            float pos = 0, between = 0;
            if (stretch_lines) {
                for (auto& l : lines)
                    l.cross += free / lines.size();
            } else if (free > 0) {
                switch (ac) {
                case Justify::Center: pos = free / 2; break;
                case Justify::End: pos = free; break;
                case Justify::SpaceBetween: between = lines.size() > 1 ? free / (lines.size() - 1) : 0; break;
                case Justify::SpaceAround: between = free / lines.size(); pos = between / 2; break;
                case Justify::SpaceEvenly: between = free / (lines.size() + 1); pos = between; break;
                case Justify::Start: break;
                }
            }
            for (auto& l : lines) {
                l.cross_pos = pos;
                pos += l.cross + gap_cross + between;
            }
        }

        // Stretch, then cross positions.
        for (auto& l : lines) {
            for (size_t i = l.begin; i < l.end; ++i) {
                Item& it = items[i];
                const LayoutStyle& cs = nodes[it.id].style;
                bool cross_auto = (row ? cs.height : cs.width).is_auto();
                if (it.align == Align::Stretch && cross_auto && !it.auto_cross_start && !it.auto_cross_end)
                    it.cross = clamp_size(std::max(0.0f, l.cross - it.margin_cross_start - it.margin_cross_end),
                                          it.cross_min, it.cross_max);
                float free = l.cross - it.outer_cross();
                float off = 0;
                if (it.auto_cross_start && it.auto_cross_end)
                    off = std::max(0.0f, free) / 2;
                else if (it.auto_cross_start)
                    off = std::max(0.0f, free);
                else if (!it.auto_cross_end) {
                    switch (it.align) {
                    case Align::Center: off = free / 2; break;
                    case Align::End: off = free; break;
                    default: break;
                    }
                }
                it.cross_pos = l.cross_pos + off + it.margin_cross_start;
            }
        }

        // Main positions: auto margins take the free space first, else justify-content.
        for (auto& l : lines) {
            float used = 0;
            int auto_margins = 0;
            for (size_t i = l.begin; i < l.end; ++i) {
                used += items[i].outer_main() + (i > l.begin ? gap_main : 0);
                auto_margins += items[i].auto_main_start + items[i].auto_main_end;
            }
            float free = container_main - used;
            float pos = 0, between = 0, per_auto = 0;
            size_t count = l.end - l.begin;
            if (auto_margins > 0 && free > 0) {
                per_auto = free / auto_margins;
            } else if (free > 0 || s.justify_content) {
                switch (s.justify_content.value_or(Justify::Start)) {
                case Justify::Center: pos = free / 2; break;
                case Justify::End: pos = free; break;
                case Justify::SpaceBetween: between = count > 1 && free > 0 ? free / (count - 1) : 0; break;
                case Justify::SpaceAround: between = free > 0 ? free / count : 0; pos = between / 2; break;
                case Justify::SpaceEvenly: between = free > 0 ? free / (count + 1) : 0; pos = between; break;
                case Justify::Start: break;
                }
            }
            for (size_t i = l.begin; i < l.end; ++i) {
                Item& it = items[i];
                if (it.auto_main_start)
                    pos += per_auto;
                pos += it.margin_main_start;
                it.main_pos = pos;
                pos += it.target + it.margin_main_end + gap_main + between;
                if (it.auto_main_end)
                    pos += per_auto;
            }
        }

        float outer_w = row ? container_main + pb.horizontal() : container_cross + pb.horizontal();
        float outer_h = row ? container_cross + pb.vertical() : container_main + pb.vertical();
        if (def(kw))
            outer_w = kw;
        if (def(kh))
            outer_h = kh;

        if (perform) {
            for (auto& it : items) {
                float main_pos = reverse ? container_main - it.main_pos - it.target : it.main_pos;
                child_size(it.id, it.target, it.cross, AvailableSpace::definite(it.target),
                           AvailableSpace::definite(it.cross), true);
                Node& cn = nodes[it.id];
                float x = row ? main_pos : it.cross_pos;
                float y = row ? it.cross_pos : main_pos;
                cn.x = pb.pl + x + relative_offset_x(cn.style, inner_w);
                cn.y = pb.pt + y + relative_offset_y(cn.style, inner_h);
            }
        }
        return { outer_w, outer_h };
    }

    template<typename AutoMin>
    void resolve_flexible(std::vector<Item>& items, const Line& l, float container_main, float gap_main,
                          AutoMin& resolve_auto_min)
    {
        float hyp_sum = 0;
        for (size_t i = l.begin; i < l.end; ++i)
            hyp_sum += items[i].hyp + items[i].margin_main_start + items[i].margin_main_end;
        float gaps = l.end > l.begin ? gap_main * (l.end - l.begin - 1) : 0;
        bool growing = hyp_sum + gaps < container_main;
        if (!growing)
            for (size_t i = l.begin; i < l.end; ++i)
                if (nodes[items[i].id].style.flex_shrink > 0)
                    resolve_auto_min(items[i]);
        for (size_t i = l.begin; i < l.end; ++i) {
            Item& it = items[i];
            float factor = growing ? nodes[it.id].style.flex_grow : nodes[it.id].style.flex_shrink;
            it.frozen = factor == 0 || (growing && it.basis > it.hyp) || (!growing && it.basis < it.hyp);
            it.target = it.hyp;
        }
        float initial_free = 0;
        {
            float used = gaps;
            for (size_t i = l.begin; i < l.end; ++i) {
                Item& it = items[i];
                used += (it.frozen ? it.target : it.basis) + it.margin_main_start + it.margin_main_end;
            }
            initial_free = container_main - used;
        }
        for (int round = 0; round < 64; ++round) {
            bool any = false;
            float used = gaps, sum_factor = 0, sum_scaled = 0;
            for (size_t i = l.begin; i < l.end; ++i) {
                Item& it = items[i];
                used += (it.frozen ? it.target : it.basis) + it.margin_main_start + it.margin_main_end;
                if (!it.frozen) {
                    any = true;
                    sum_factor += growing ? nodes[it.id].style.flex_grow : nodes[it.id].style.flex_shrink;
                    sum_scaled += nodes[it.id].style.flex_shrink * it.basis;
                }
            }
            if (!any)
                break;
            float free = container_main - used;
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
                float unclamped = it.basis;
                if (growing && sum_factor > 0)
                    unclamped = it.basis + free * cs.flex_grow / sum_factor;
                else if (!growing && sum_scaled > 0)
                    unclamped = it.basis + free * (cs.flex_shrink * it.basis) / sum_scaled;
                float clamped = std::max(it.min_main, std::min(unclamped, it.max_main));
                clamped = std::max(0.0f, clamped);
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

    Size block(uint32_t id, float kw, float kh, AvailableSpace aw, Box pb, float min_w, float max_w, float min_h,
               float max_h, bool perform)
    {
        float inner_w = def(kw) ? kw - pb.horizontal() : undef;
        float inner_h = def(kh) ? kh - pb.vertical() : undef;
        AvailableSpace iaw = def(inner_w) ? AvailableSpace::definite(inner_w) : shrink_avail(aw, pb.horizontal());
        // Without a fixed width a block fills the space it is given, or shrinks to its widest child.
        if (!def(inner_w) && iaw.is_definite())
            inner_w = clamp_size(iaw.value + pb.horizontal(), min_w, max_w) - pb.horizontal();
        if (!def(inner_w)) {
            float widest = 0;
            for (uint32_t c : kids(nodes[id])) {
                const LayoutStyle& cs = nodes[c].style;
                if (cs.position == Position::Absolute || cs.display == Display::None)
                    continue;
                float ml = or_zero(resolve(cs.margin.left, undef)), mr = or_zero(resolve(cs.margin.right, undef));
                Size sz = compute(c, undef, undef, iaw, AvailableSpace::max_content(), undef, inner_h, false);
                widest = std::max(widest, sz.width + ml + mr);
            }
            inner_w = clamp_size(widest + pb.horizontal(), min_w, max_w) - pb.horizontal();
        }
        float y = 0;
        for (uint32_t c : kids(nodes[id])) {
            const LayoutStyle& cs = nodes[c].style;
            if (skip_hidden(c, perform) || cs.position == Position::Absolute)
                continue;
            float ml = or_zero(resolve(cs.margin.left, inner_w)), mr = or_zero(resolve(cs.margin.right, inner_w));
            float mt = or_zero(resolve(cs.margin.top, inner_w)), mb = or_zero(resolve(cs.margin.bottom, inner_w));
            float cw = resolve(cs.width, inner_w);
            if (!def(cw))
                cw = std::max(0.0f, inner_w - ml - mr);
            Size sz = compute(c, cw, undef, AvailableSpace::definite(cw), AvailableSpace::max_content(), inner_w, inner_h,
                              perform);
            if (perform) {
                float x = ml;
                float free = inner_w - sz.width - ml - mr;
                if (cs.margin.left.is_auto() && cs.margin.right.is_auto())
                    x = std::max(0.0f, free / 2);
                else if (cs.margin.left.is_auto())
                    x = std::max(0.0f, free + ml);
                Node& cn = nodes[c];
                cn.x = pb.pl + x + relative_offset_x(cs, inner_w);
                cn.y = pb.pt + y + mt + relative_offset_y(cs, inner_h);
            }
            y += mt + sz.height + mb;
        }
        float h = def(kh) ? kh : clamp_size(y + pb.vertical(), min_h, max_h);
        return { inner_w + pb.horizontal(), h };
    }

    // ---- grid of equal columns -----------------------------------------------------------------------------

    Size grid(uint32_t id, float kw, float kh, AvailableSpace aw, Box pb, float min_w, float max_w, float min_h,
              float max_h, bool perform)
    {
        const LayoutStyle s = nodes[id].style;
        int cols = s.grid_columns;
        float inner_w = def(kw) ? kw - pb.horizontal() : undef;
        AvailableSpace iaw = def(inner_w) ? AvailableSpace::definite(inner_w) : shrink_avail(aw, pb.horizontal());
        if (!def(inner_w) && iaw.is_definite())
            inner_w = clamp_size(iaw.value + pb.horizontal(), min_w, max_w) - pb.horizontal();
        float gx = or_zero(resolve(s.gap_x, inner_w)), gy = or_zero(resolve(s.gap_y, undef));
        std::vector<uint32_t> in_flow;
        for (uint32_t c : kids(nodes[id])) {
            const LayoutStyle& cs = nodes[c].style;
            if (skip_hidden(c, perform))
                continue;
            if (cs.position != Position::Absolute)
                in_flow.push_back(c);
        }
        float col_w;
        if (def(inner_w)) {
            col_w = std::max(0.0f, (inner_w - gx * (cols - 1)) / cols);
        } else {
            col_w = 0;
            for (uint32_t c : in_flow)
                col_w = std::max(col_w, compute(c, undef, undef, AvailableSpace::max_content(),
                                                AvailableSpace::max_content(), undef, undef, false)
                                            .width);
            inner_w = col_w * cols + gx * (cols - 1);
        }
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
        float h = def(kh) ? kh : clamp_size(y + pb.vertical(), min_h, max_h);
        return { inner_w + pb.horizontal(), h };
    }

    // ---- absolute children ---------------------------------------------------------------------------------

    void absolutes(uint32_t id, Box pb)
    {
        const Node& n = nodes[id];
        const LayoutStyle& ps = n.style;
        // The containing block is the padding box.
        float cb_w = n.w - ps.border.left - ps.border.right;
        float cb_h = n.h - ps.border.top - ps.border.bottom;
        for (uint32_t c : kids(nodes[id])) {
            const LayoutStyle cs = nodes[c].style;
            if (cs.position != Position::Absolute || cs.display == Display::None)
                continue;
            float l = resolve(cs.inset.left, cb_w), r = resolve(cs.inset.right, cb_w);
            float t = resolve(cs.inset.top, cb_h), b = resolve(cs.inset.bottom, cb_h);
            float ml = or_zero(resolve(cs.margin.left, cb_w)), mr = or_zero(resolve(cs.margin.right, cb_w));
            float mt = or_zero(resolve(cs.margin.top, cb_w)), mb = or_zero(resolve(cs.margin.bottom, cb_w));
            float w = resolve(cs.width, cb_w), h = resolve(cs.height, cb_h);
            if (!def(w) && def(l) && def(r))
                w = std::max(0.0f, cb_w - l - r - ml - mr);
            if (!def(h) && def(t) && def(b))
                h = std::max(0.0f, cb_h - t - b - mt - mb);
            AvailableSpace aw = AvailableSpace::definite(std::max(0.0f, cb_w - or_zero(l) - or_zero(r)));
            AvailableSpace ah = AvailableSpace::definite(std::max(0.0f, cb_h - or_zero(t) - or_zero(b)));
            Size sz = compute(c, w, h, aw, ah, cb_w, cb_h, true);
            Node& cn = nodes[c];
            cn.x = def(l) ? ps.border.left + l + ml
                          : (def(r) ? n.w - ps.border.right - r - mr - sz.width : pb.pl + ml);
            cn.y = def(t) ? ps.border.top + t + mt
                          : (def(b) ? n.h - ps.border.bottom - b - mb - sz.height : pb.pt + mt);
        }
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
    for (LayoutId c : children)
        m_impl->children.push_back(c.value);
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

void LayoutEngine::compute_layout(LayoutId root, Size available, Pixels rem_size)
{
    auto& impl = *m_impl;
    impl.rem = rem_size;
    for (auto& n : impl.nodes)
        n.cache_len = n.cache_next = 0;
    auto& r = impl.nodes[root.value];
    float kw = r.style.width.is_auto() ? available.width : undef;
    float kh = undef; // auto height is the content's height, as in a document
    impl.compute(root.value, kw, kh, AvailableSpace::definite(available.width),
                 AvailableSpace::definite(available.height), available.width, available.height, true);
    auto& root_node = impl.nodes[root.value];
    float x = impl.relative_offset_x(root_node.style, available.width);
    float y = impl.relative_offset_y(root_node.style, available.height);
    if (root_node.style.position == Position::Absolute) {
        // A detached root (an overlay) lays out at its insets in the window.
        x = or_zero(impl.resolve(root_node.style.inset.left, available.width));
        y = or_zero(impl.resolve(root_node.style.inset.top, available.height));
    }
    root_node.x = x;
    root_node.y = y;
    impl.place(root.value, 0, 0);
}

Bounds LayoutEngine::layout_bounds(LayoutId id) const { return m_impl->nodes.at(id.value).absolute; }

size_t LayoutEngine::node_count() const { return m_impl->nodes.size(); }

} // namespace vh::ui
