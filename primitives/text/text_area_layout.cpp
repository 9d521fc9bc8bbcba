/*
 * Text is held as hard lines, each cut into wrapped segments whose offsets count from the start of
 * their own line. An update compares the new text with the stored one, rebuilds the hard lines the
 * change touches and lets flatten turn all of them into visual lines with absolute offsets and
 * tops. Because segments are relative, lines after an edit move without being shaped again. The
 * stored text, marked range and hard lines must always describe the same state, since the next
 * comparison starts from them.
 */
#include "primitives/text/text_area_layout.h"

#include <algorithm>
#include <limits>

namespace vh::primitives {

// Walks the runs with a running offset and keeps each one's overlap with [a, b). Runs of 3 and 4
// bytes cut to [2, 5) give lengths 1 and 2; an empty range gives nothing.
std::vector<ui::TextRun> text_runs_for_range(const std::vector<ui::TextRun>& runs, size_t a, size_t b)
{
    std::vector<ui::TextRun> out;
    size_t c = 0;
    for (const auto& run : runs) {
        if (c >= b)
            break;
        size_t d = c + run.len;
        if (d > a) {
            size_t lo = std::max(a, c), hi = std::min(b, d);
            if (lo < hi) {
                ui::TextRun r = run;
                r.len = hi - lo;
                out.push_back(r);
            }
        }
        c = d;
    }
    return out;
}

// Shapes one line without its line feed. The line's position in the text serves only to place the
// marked range; the segments returned count from 0.
TextAreaLayout::HardLine TextAreaLayout::build_line(std::string_view line, size_t line_start,
                                                    const std::optional<ByteRange>& marked) const
{
    auto& ts = ui::TextSystem::instance();
    HardLine hard;
    hard.length = line.size();
    ui::TextRun base { line.size(), m_style.font, m_style.color, std::nullopt, std::nullopt, std::nullopt };
    std::vector<ui::TextRun> runs;
    size_t ms = 0, me = 0;
    if (marked) {
        // Clamping moves the marked range into this line: for a line of 5 bytes at 10, [8, 12)
        // becomes [0, 2). A range wholly outside collapses, so ms equals me and nothing is
        // underlined.
        ms = std::clamp(marked->start, line_start, line_start + line.size()) - line_start;
        me = std::clamp(marked->end, line_start, line_start + line.size()) - line_start;
    }
    if (me > ms) {
        hard.underlined = true;
        // The three pieces add up to the line's length, as the runs must cover the text being
        // shaped; empty pieces are dropped.
        auto piece = [&](size_t len, bool underline) {
            if (len == 0)
                return;
            ui::TextRun r = base;
            r.len = len;
            if (underline)
                r.underline = ui::Underline { .color = m_style.color, .thickness = 1, .wavy = false };
            runs.push_back(r);
        };
        piece(ms, false);
        piece(me - ms, true);
        piece(line.size() - me, false);
    } else {
        runs.push_back(base);
    }
    // An empty line still needs one segment, or flatten would give it no visual line and the caret
    // no place there.
    if (line.empty()) {
        ui::TextRun empty = base;
        empty.len = 0;
        hard.segments.push_back({ std::make_shared<const ui::ShapedLine>(ts.shape_line("", m_style.font_size, std::span(&empty, 1))), 0, 0 });
        return hard;
    }
    bool wrap = m_style.wrap_width > 0 && m_style.wrap_width < std::numeric_limits<float>::max();
    std::optional<std::vector<size_t>> boundaries;
    if (wrap)
        boundaries = ts.line_wrapper(m_style.font, m_style.font_size).wrap_line(line, m_style.wrap_width);
    if (!boundaries || boundaries->empty()) {
        hard.segments.push_back({ std::make_shared<const ui::ShapedLine>(ts.shape_line(line, m_style.font_size, runs)), 0, line.size() });
        return hard;
    }
    // The line is shaped once and cut into its segments, each starting at x 0.
    ui::ShapedLine whole = ts.shape_line(line, m_style.font_size, runs);
    // Takes bytes [a, b) out of the shaped line and moves them to x 0. With four one-byte glyphs
    // 10 wide, slice(2, 4) finds x0 = 20 and x1 = 40, and its glyphs land at 0 and 10 with indices
    // 0 and 1.
    auto slice = [&](size_t a, size_t b) {
        ui::ShapedLine seg;
        seg.ascent = whole.ascent;
        seg.descent = whole.descent;
        seg.font_size = whole.font_size;
        seg.len = b - a;
        // The full width stands for "not found yet", which is also the right edge for the last
        // segment. The early stop at b expects glyph indices in ascending order.
        float x0 = whole.width, x1 = whole.width;
        for (const auto& g : whole.glyphs) {
            if (g.index >= a && x0 == whole.width)
                x0 = g.x;
            if (g.index >= b) {
                x1 = g.x;
                break;
            }
        }
        for (size_t i = 0; i < whole.glyphs.size(); ++i) {
            ui::ShapedGlyph g = whole.glyphs[i];
            if (g.index < a || g.index >= b)
                continue;
            g.x -= x0;
            g.index -= a;
            seg.glyphs.push_back(g);
            // Glyph colours run parallel to the glyphs but may be fewer, so each is copied only if
            // present.
            if (i < whole.glyph_colors.size())
                seg.glyph_colors.push_back(whole.glyph_colors[i]);
        }
        seg.width = std::max(0.0f, x1 - x0);
        // Underlines and the like are clipped to the segment: 10 to 30 in a segment from 20 to 40
        // becomes 0 to 10.
        for (auto d : whole.decorations) {
            float l = std::max(d.x0, x0), r = std::min(d.x1, x1);
            if (r <= l)
                continue;
            d.x0 = l - x0;
            d.x1 = r - x0;
            seg.decorations.push_back(d);
        }
        return std::make_shared<const ui::ShapedLine>(std::move(seg));
    };
    size_t prev = 0;
    // Each boundary ends one segment and starts the next: 4 and 9 in a line of 12 bytes give [0,
    // 4), [4, 9) and, after the loop, [9, 12).
    for (size_t b : *boundaries) {
        if (prev < line.size() && b > prev)
            hard.segments.push_back({ slice(prev, b), prev, b });
        else if (b == prev) {
            ui::TextRun empty = base;
            empty.len = 0;
            hard.segments.push_back({ std::make_shared<const ui::ShapedLine>(ts.shape_line("", m_style.font_size, std::span(&empty, 1))), prev, b });
        }
        prev = b;
    }
    if (prev < line.size())
        hard.segments.push_back({ slice(prev, line.size()), prev, line.size() });
    return hard;
}

// Splits at every line feed, so "a\n" gives "a" and an empty line, and an empty text gives one
// empty line. m_hard is thus never left empty, which flatten depends on.
void TextAreaLayout::rebuild_all(std::string_view text, const std::optional<ByteRange>& marked)
{
    m_hard.clear();
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        m_hard.push_back(build_line(text.substr(start, end - start), start, marked));
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
}

VisualLines TextAreaLayout::flatten(float line_height)
{
    // A new vector is built each time, so whoever still holds the previous lines sees them
    // unchanged.
    auto lines = std::make_shared<std::vector<VisualLine>>();
    lines->reserve(m_hard.size() + 1);
    size_t off = 0;
    float top = 0;
    for (const auto& hard : m_hard) {
        for (const auto& seg : hard.segments) {
            lines->push_back({ seg.layout, off + seg.start, off + seg.end, top, line_height });
            top += line_height;
        }
        off += hard.length + 1;
    }
    // The loop counts a line feed after the last line too, which the text does not have: "ab\ncd"
    // takes off from 0 to 3 to 6, and the length is 5.
    size_t len = off - 1;
    if (len > 0) {
        std::shared_ptr<const ui::ShapedLine> empty;
        // The empty line after the text: shaped like any empty line.
        ui::TextRun run { 0, m_style.font, m_style.color, std::nullopt, std::nullopt, std::nullopt };
        empty = std::make_shared<const ui::ShapedLine>(ui::TextSystem::instance().shape_line("", m_style.font_size, std::span(&run, 1)));
        lines->push_back({ empty, len, len, top, line_height });
    }
    return lines;
}

VisualLines TextAreaLayout::update(const SharedText& text, const std::optional<ByteRange>& marked,
                                   const TextAreaLayoutStyle& style, float line_height)
{
    // With nothing changed the same vector is handed back, so repeated layouts shape nothing.
    if (m_valid && m_text.same_buffer(text) && m_marked == marked && m_style == style && m_line_height == line_height)
        return m_lines;
    std::string_view neu = text.view();
    if (!m_valid || !(m_style == style) || m_line_height != line_height) {
        m_style = style;
        m_line_height = line_height;
        rebuild_all(neu, marked);
    } else {
        std::string_view old = m_text.view();
        size_t limit = std::min(old.size(), neu.size());
        // The change is what lies between the common prefix and suffix. The suffix may not reach
        // into the prefix: from "aa" to "aaa" p is 2 and q must be 0, otherwise hi would fall
        // below lo.
        size_t p = size_t(std::mismatch(old.begin(), old.begin() + long(limit), neu.begin()).first - old.begin());
        size_t q = size_t(std::mismatch(old.rbegin(), old.rbegin() + long(limit - p), neu.rbegin()).first - old.rbegin());
        long long delta = (long long)neu.size() - (long long)old.size();
        size_t lo = p, hi = old.size() - q;
        // The composition's lines are shaped again when it changes, so the underline follows it.
        if (m_marked != marked) {
            // Brings an offset in the new text back to the old one. From "abcd" to "abXXcd" (p 2,
            // q 2, delta 2), 5 becomes 3, and 3, inside the inserted part, becomes 2.
            auto to_old = [&](size_t x) {
                if (x <= p)
                    return x;
                if (x >= neu.size() - q)
                    return size_t((long long)x - delta);
                return std::clamp(x, p, old.size() - q);
            };
            // The old composition is included as well as the new one, so lines that lose the
            // underline are also rebuilt.
            if (m_marked) {
                lo = std::min(lo, std::min(m_marked->start, old.size()));
                hi = std::max(hi, std::min(m_marked->end, old.size()));
            }
            if (marked) {
                lo = std::min(lo, std::min(to_old(marked->start), old.size()));
                hi = std::max(hi, std::min(to_old(marked->end), old.size()));
            }
        }
        // Hard lines holding lo and hi in the old text.
        size_t i0 = 0, i1 = 0, start = 0, i0_start = 0;
        // Picks the last lines starting at or before lo and hi; an offset on a line feed belongs
        // to the line it ends. Deleting the line feed of "ab\ncd" gives lo 2 and hi 3, so both
        // lines are replaced by one.
        for (size_t i = 0; i < m_hard.size(); ++i) {
            size_t end = start + m_hard[i].length;
            if (start <= lo) {
                i0 = i;
                i0_start = start;
            }
            if (start <= hi)
                i1 = i;
            else
                break;
            start = end + 1;
        }
        size_t i1_start = 0;
        for (size_t i = 0, s = 0; i <= i1; ++i) {
            i1_start = s;
            s += m_hard[i].length + 1;
        }
        size_t region_end_old = i1_start + m_hard[i1].length;
        // Everything after the change has moved by delta, so the region's end moves with it.
        size_t region_end_new = size_t((long long)region_end_old + delta);
        std::vector<HardLine> fresh;
        size_t s = i0_start;
        // An edit inside one wrapped line that stays one line: the segments that end a segment before the change
        // keep their place (greedy wrapping decides a break from the text before it and the word after it).
        std::string_view region = neu.substr(i0_start, region_end_new - i0_start);
        if (i0 == i1 && region.find('\n') == std::string_view::npos && m_hard[i0].segments.size() > 2
            && !m_hard[i0].underlined && !marked) {
            const HardLine& old_line = m_hard[i0];
            size_t change = lo - i0_start;
            size_t k = 0; // the segment holding the change
            while (k + 1 < old_line.segments.size() && old_line.segments[k + 1].start <= change)
                ++k;
            // Wrapping restarts one segment before the change, because a shortened word may now
            // fit on the line above. With segments at 0, 10, 20 and 30 and a change at 25, k is 2:
            // the first segment is kept and the rest is built from 10. A smaller k leaves nothing
            // to keep.
            if (k >= 2) {
                size_t from = old_line.segments[k - 1].start;
                HardLine line = build_line(region.substr(from), i0_start + from, marked);
                HardLine joined;
                joined.length = region.size();
                joined.segments.assign(old_line.segments.begin(), old_line.segments.begin() + long(k - 1));
                // The rebuilt segments count from `from`, so it is added back to make them
                // relative to the hard line.
                for (auto& seg : line.segments)
                    joined.segments.push_back({ std::move(seg.layout), seg.start + from, seg.end + from });
                m_hard[i0] = std::move(joined);
                m_text = text;
                m_marked = marked;
                m_lines = flatten(line_height);
                return m_lines;
            }
        }
        for (;;) {
            size_t nl = neu.find('\n', s);
            // The search for a line feed may run past the region, so the end is capped there; the
            // lines beyond are kept.
            size_t end = nl == std::string_view::npos || nl > region_end_new ? region_end_new : nl;
            fresh.push_back(build_line(neu.substr(s, end - s), s, marked));
            if (end == region_end_new)
                break;
            s = end + 1;
        }
        // At least one fresh line takes the place of i0 to i1 inclusive, so m_hard does not become
        // empty.
        m_hard.erase(m_hard.begin() + long(i0), m_hard.begin() + long(i1) + 1);
        m_hard.insert(m_hard.begin() + long(i0), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    }
    // Stored only now, because the comparison above reads the old text through a view into m_text.
    m_text = text;
    m_marked = marked;
    m_valid = true;
    m_lines = flatten(line_height);
    return m_lines;
}

} // namespace vh::primitives
