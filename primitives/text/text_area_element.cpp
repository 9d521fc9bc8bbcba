/*
 * Each frame runs prepaint and then paint. Prepaint brings the shared TextArea up to date (wrapped
 * lines, placeholder lines, scroll offset, scroll metrics) and builds from it the selection shapes
 * and the caret in window coordinates, which paint then draws. Paint also installs a new input
 * handler while the field is focused and stores the bounds that pointer hit tests measure from.
 * Edits arriving through that handler change the entity and notify; their geometry is worked out
 * at the next prepaint. Line tops are kept in content coordinates, so scroll_y is subtracted
 * wherever a line is placed.
 */
#include "primitives/text/text_area_element.h"

#include "primitives/highlight/selection_highlight.h"
#include "primitives/scroll/scroll_area.h"
#include "primitives/text/field_listeners.h"
#include "primitives/text/line_geometry.h"
#include "ui/text_system.h"
#include "ui/window.h"

#include <algorithm>
#include <limits>

namespace vh::primitives {

namespace {

// The platform's text input for a focused TextArea: UTF-16 offsets at the boundary, geometry from the wrapped
// visual lines of the last layout.
class TextAreaHandler final : public ui::InputHandler {
public:
    TextAreaHandler(ui::Entity<TextArea> input, ui::Bounds bounds) : m_input(std::move(input)), m_bounds(bounds) {}

    std::optional<ui::TextSelection> selected_text_range(ui::Window&, ui::App& app) override
    {
        const auto& ta = m_input.read(app);
        return ui::TextSelection { ta.offset_to_utf16(ta.selected_range), ta.selection_reversed };
    }
    std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::App& app) override
    {
        const auto& ta = m_input.read(app);
        if (!ta.marked_range)
            return std::nullopt;
        return ta.offset_to_utf16(*ta.marked_range);
    }
    std::optional<std::string> text_for_range(ui::Utf16Range range, ui::Utf16Range* adjusted, ui::Window&, ui::App& app) override
    {
        return m_input.read(app).text_for_range(range, adjusted);
    }
    void replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text, ui::Window& window, ui::App& app) override
    {
        m_input.update(app, [&](TextArea& ta, ui::Context<TextArea>& cx) {
            // Typing means inserting at a bare caret: empty target range, no selection, no
            // composition. A "b" put at 3..3 is Insert and a lone line feed is Newline, while a
            // deletion (empty text) or text over a selection is Replace. This must be read before
            // the edit changes the selection.
            bool typing = (!range || range->start == range->end) && !text.empty() && ta.selected_range.empty() && !ta.marked_range;
            EditKind kind = !typing ? EditKind::Replace : text == "\n" ? EditKind::Newline : EditKind::Insert;
            if (!ta.replace_text_in_range(ta.snapshot(), kind, range, text))
                return;
            // Forgetting the autoscroll offset makes the next prepaint bring the caret into view
            // even when the edit left its offset unchanged, as deleting the text after it does.
            ta.after_edit();
            if (ta.on_change)
                ta.on_change(ta.text.str(), window, app);
            cx.notify();
        });
    }
    // Composed text is part of the field's text while it is still marked, so on_change also runs
    // for accepted intermediate states.
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                        std::optional<ui::Utf16Range> selection, ui::Window& window, ui::App& app) override
    {
        m_input.update(app, [&](TextArea& ta, ui::Context<TextArea>& cx) {
            if (!ta.replace_and_mark_text_in_range(range, text, selection))
                return;
            ta.after_edit();
            if (ta.on_change)
                ta.on_change(ta.text.str(), window, app);
            cx.notify();
        });
    }
    void unmark_text(ui::Window&, ui::App& app) override
    {
        // The composed text stays in place; its underline goes at the next layout, which compares
        // the old and new marked ranges.
        m_input.update(app, [](TextArea& ta, ui::Context<TextArea>&) { ta.marked_range.reset(); });
    }
    // The box reaches from the top of the range's first line to the bottom of its last. A
    // collapsed range gives a box of zero width and one line's height.
    std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range, ui::Window&, ui::App& app) override
    {
        const auto& ta = m_input.read(app);
        const auto& lines = *ta.visual_lines;
        ByteRange r = ta.range_from_utf16(range);
        auto s = ta.visual_line_at_offset(r.start);
        if (!s || s->first >= lines.size())
            return std::nullopt;
        const auto& ls = lines[s->first];
        float x1 = m_bounds.left() + x_for_column(*ls.layout, s->second);
        float top = m_bounds.top() + ls.top - ta.scroll_y;
        if (r.start == r.end)
            return ui::Bounds { { x1, top }, { 0, ls.height } };
        auto e = ta.visual_line_at_offset(r.end);
        if (!e)
            e = s;
        if (e->first >= lines.size())
            return std::nullopt;
        const auto& le = lines[e->first];
        float x2 = m_bounds.left() + x_for_column(*le.layout, e->second);
        float bottom = m_bounds.top() + le.top - ta.scroll_y + le.height;
        // On several lines the end may lie left of the start, so the sides are sorted: x1 = 120
        // and x2 = 40 give a box at 40, 80 wide.
        return ui::Bounds { { std::min(x1, x2), top }, { std::abs(x2 - x1), bottom - top } };
    }
    std::optional<size_t> character_index_for_point(ui::Point p, ui::Window&, ui::App& app) override
    {
        const auto& ta = m_input.read(app);
        // Paint sets last_bounds, so before the first paint there is no origin to measure from.
        if (!ta.last_bounds)
            return std::nullopt;
        return ta.offset_to_utf16(ta.offset_for_point(p, ta.last_bounds->origin));
    }

private:
    ui::Entity<TextArea> m_input;
    // The bounds of the paint that made this handler; a later paint of the focused field installs
    // another with its own.
    ui::Bounds m_bounds;
};

} // namespace

// Walks the visible lines and gives at most one row for each. Lines holding selected text get a
// row over it; a selected line feed has no glyph, so it shows as extra width or as a small marker.
std::vector<SelectionRow> text_area_selection_rows(const TextArea& ta, ui::Point origin, float view_height)
{
    std::vector<SelectionRow> rows;
    const auto& lines = *ta.visual_lines;
    ByteRange sel = ta.selected_range;
    std::string_view text = ta.text.view();
    if (sel.empty())
        return rows;
    auto first_visible = std::upper_bound(lines.begin(), lines.end(), ta.scroll_y, [](float v, const VisualLine& l) { return v < l.top + l.height; });
    size_t lo = size_t(first_visible - lines.begin());
    // A lone line feed lies inside no visual line's [start, end), so the overlap test below misses
    // it and it needs a marker of its own.
    bool one_line_break = sel.end - sel.start == 1 && sel.start < text.size() && text[sel.start] == '\n';
    for (size_t i = lo; i < lines.size() && lines[i].top - ta.scroll_y < view_height; ++i) {
        const auto& l = lines[i];
        float n = 0.3f * l.height;
        std::optional<std::pair<size_t, size_t>> cols; // start, end column
        bool marker = false;
        if (l.start < l.end) {
            size_t a = std::max(sel.start, l.start), b = std::min(sel.end, l.end);
            if (a < b)
                cols = std::pair { a - l.start, b - l.start };
            else if (one_line_break) {
                // In "ab\ncd" with [2, 3) selected, a reversed selection marks the end of "ab"
                // (column 2) and a forward one the start of "cd" (column 0).
                if (ta.selection_reversed && l.end == sel.start) {
                    cols = std::pair { l.end - l.start, l.end - l.start };
                    marker = true;
                } else if (!ta.selection_reversed && l.start == sel.end) {
                    // When the selected line feed ends an empty line, that empty line already
                    // carries the marker. In "a\n\nb" with [2, 3) selected, the line at 2 is
                    // marked, so "b" must not be marked as well.
                    bool empty_at_start = false;
                    for (const auto& other : lines)
                        if (other.start == other.end && other.start == sel.start)
                            empty_at_start = true;
                    if (!empty_at_start) {
                        cols = std::pair { size_t(0), size_t(0) };
                        marker = true;
                    }
                }
            }
        } else {
            // Two empty lines can share an offset: after "a\n" both the last hard line and the
            // extra closing line sit at 2. Only the one the caret lookup picks may be marked.
            auto at = ta.visual_line_at_offset(std::min(l.start, text.size()));
            bool own = at && at->first == i;
            size_t s = l.start;
            // An empty line is marked when it lies strictly inside the selection, when the
            // selection starts at its own line feed, or when a forward selection of just the
            // preceding line feed ends on it. A longer selection that merely ends here leaves it
            // unmarked.
            if (own
                && ((sel.start < s && s < sel.end) || (sel.start == s && s < text.size() && text[s] == '\n')
                    || (sel.end == s && sel.end - sel.start == 1 && s > 0 && text[s - 1] == '\n' && !ta.selection_reversed))) {
                cols = std::pair { size_t(0), size_t(0) };
                marker = true;
            }
        }
        if (!cols)
            continue;
        float left = l.start > sel.start ? origin.x : origin.x + x_for_column(*l.layout, cols->first);
        // A selection going on past this line adds n to the line's width, which shows that the
        // break is included. With "ab\ncd" and [0, 4) selected, the first row is the width of "ab"
        // plus n and the second stops after "c".
        float right = l.end < sel.end ? origin.x + l.layout->width + n : origin.x + x_for_column(*l.layout, cols->second);
        // Rows without width would be invisible. Selected text gets a stub n wide, a marker before
        // text a 2 wide tick set in by 2, and a marker on an empty line at least 2.
        if (left == right) {
            if (!marker)
                right = left + n;
            else if (l.start < l.end) {
                left += 2;
                right = left + 2;
            } else
                right = left + std::max(n, 2.0f);
        }
        float top = origin.y + l.top - ta.scroll_y;
        rows.push_back({ left, right, top, top + l.height });
    }
    return rows;
}

// Fills the space it is given and measures no text, since the wrap width is known only once
// prepaint receives the bounds.
ui::LayoutId TextAreaElement::request_layout(ui::Window& window, ui::App&)
{
    ui::Style style;
    style.width = ui::full();
    style.height = ui::full();
    return window.request_layout(style, {});
}

void TextAreaElement::prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app)
{
    const ui::TextStyle& ts = window.text_style();
    float style_size = ts.font_size_px(window.rem_size());
    float font_size = style_size > 0 ? style_size : 16;
    // One height serves every visual line; a 16 px font gives 19.2.
    float lh = font_size * 1.2f;
    ui::Hsla text_color = ts.color;
    bool overflow_changed = false;

    m_input.update(app, [&](TextArea& ta, ui::Context<TextArea>&) {
        ta.line_height = lh;
        // The largest float is the value build_line takes as "do not wrap".
        float wrap = std::numeric_limits<float>::max();
        if (ta.soft_wrap) {
            // The gutter is taken off even when nothing overflows, so the wrap width does not
            // depend on the content height that it decides.
            wrap = bounds.size.width - (ta.show_scrollbar ? ta.scrollbar_style.gutter_width() : 0);
            // A width of zero or less would switch wrapping off in build_line, so a field narrower
            // than its gutter (10 - 12 = -2) wraps at 1 instead.
            if (wrap <= 1)
                wrap = 1;
        }
        TextAreaLayoutStyle ls { ts.font, font_size, text_color, wrap };
        ta.visual_lines = ta.layout_cache.update(ta.text, ta.marked_range, ls, lh);
        // The placeholder lines: laid out apart, never wrapped, never seen by the caret geometry.
        if (ta.text.empty() && !ta.placeholder.empty()) {
            ui::Hsla pc = ta.placeholder_color ? ta.placeholder_color(app) : text_color.opacity(0.35f);
            auto lines = std::make_shared<std::vector<VisualLine>>();
            std::string_view ph = ta.placeholder;
            size_t start = 0;
            float top = 0;
            for (;;) {
                size_t nl = ph.find('\n', start);
                size_t end = nl == std::string_view::npos ? ph.size() : nl;
                ui::TextRun run { end - start, ts.font, pc, std::nullopt, std::nullopt, std::nullopt };
                auto shaped = ui::TextSystem::instance().shape_line(ph.substr(start, end - start), font_size, std::span(&run, 1));
                // Start and end are counted within each placeholder line, not through the whole
                // placeholder, so they serve painting and not offset lookups.
                lines->push_back({ std::make_shared<const ui::ShapedLine>(std::move(shaped)), 0, end - start, top, lh });
                top += lh;
                if (nl == std::string_view::npos)
                    break;
                start = nl + 1;
            }
            ta.placeholder_lines = std::move(lines);
        } else if (!ta.placeholder_lines->empty()) {
            ta.placeholder_lines = std::make_shared<const std::vector<VisualLine>>();
        }

        const auto& lines = *ta.visual_lines;
        float viewport = bounds.size.height;
        float content = lines.empty() ? 0 : std::max(0.0f, lines.back().top + lines.back().height);
        size_t caret = ta.caret();
        // Scrolls only when the caret has moved since the last time, so wheel scrolling away from
        // a resting caret is not undone at the next frame. An unset offset differs from any caret.
        if (ta.autoscroll_offset != caret) {
            ta.autoscroll_offset = caret;
            if (viewport > 0) {
                auto at = ta.visual_line_at_offset(caret);
                size_t i = at ? at->first : 0;
                if (i < lines.size()) {
                    float max = std::max(0.0f, content - viewport);
                    float top = lines[i].top, bottom = top + lines[i].height;
                    float target = ta.scroll_y;
                    // Keeps a margin of 2 above and below the caret's line. With a viewport of
                    // 100, scroll 0 and a line from 110 to 130, the target is 130 - 98 = 32, which
                    // puts the line's bottom at 98. The first line's target of -2 is clamped to 0.
                    if (top - ta.scroll_y < 2)
                        target = top - 2;
                    else if (bottom - ta.scroll_y > viewport - 2)
                        target = bottom - (viewport - 2);
                    ta.scroll_y = std::clamp(target, 0.0f, max);
                }
            }
        }
        // Keep the scroll inside the content (a deletion may have shortened it).
        ta.scroll_y = std::clamp(ta.scroll_y, 0.0f, std::max(0.0f, content - viewport));
        ScrollMetrics before = *ta.scroll_metrics;
        ScrollMetrics now { content, std::max(0.0f, viewport), std::max(0.0f, ta.scroll_y) };
        *ta.scroll_metrics = now;
        // Compared across the write to the shared metrics, so a further frame is requested only
        // when the content starts or stops overflowing; asking each time would keep the window
        // refreshing.
        overflow_changed = before.overflows() != now.overflows();
    });
    if (overflow_changed)
        window.refresh();

    const auto& ta = m_input.read(app);
    const auto& lines = *ta.visual_lines;
    bool focused = ta.focus_handle.is_focused(window);
    // The element's shapes are rebuilt from nothing, so a field that lost focus keeps neither
    // highlight nor caret.
    m_selection.clear();
    m_selection_paths.clear();
    m_cursor.reset();
    ui::Point origin = bounds.origin;
    ByteRange sel = ta.selected_range;
    // Only the lines in view give rows.
    if (focused && !sel.empty()) {
        ui::Hsla color = ta.selection_color ? ta.selection_color(app) : text_color.opacity(0.18f);
        auto rows = text_area_selection_rows(ta, origin, bounds.size.height);
        m_selection_color = color;
        float wanted = ta.selection_corner_radius ? ta.selection_corner_radius(app) : 0;
        if (wanted > 0) {
            // Rounded: one outline over the rows; a radius that comes out as 0 draws nothing.
            float widest = 0;
            for (const auto& r : rows)
                widest = std::max(widest, r.right - r.left);
            // The radius may not exceed half a row's height or half the widest row: wanted 8, line
            // height 19.2 and widest row 10 give 5.
            float radius = std::min({ wanted, lh / 2, widest / 2 });
            if (radius > 0 && !rows.empty()) {
                std::vector<LineSpan> spans;
                for (const auto& r : rows)
                    spans.push_back({ r.left, r.right });
                // Only the first top and one row height are passed on, so the rows must follow
                // each other without gaps.
                m_selection_paths = selection_highlight_paths(spans, true, rows.front().top, lh, radius);
            }
        } else {
            for (const auto& r : rows)
                m_selection.push_back(ui::fill(ui::Bounds::from_corners({ r.left, r.top }, { r.right, r.bottom }), color));
        }
    }
    // With a selection the caret stays on through the blink's off phase.
    if (focused && (ta.blink.visible || !sel.empty())) {
        auto at = ta.visual_line_at_offset(ta.caret());
        if (at && at->first < lines.size()) {
            const auto& l = lines[at->first];
            float x = origin.x + x_for_column(*l.layout, at->second) - 0.5f;
            ui::PaintQuad q = ui::fill(ui::Bounds { { x, origin.y + l.top - ta.scroll_y }, { 2, l.height } },
                                       ta.cursor_color ? ta.cursor_color(app) : text_color);
            q.corner_radii = ui::Corners<ui::Pixels>::all(1);
            m_cursor = q;
        }
    }
}

void TextAreaElement::paint(ui::Bounds bounds, ui::Window& window, ui::App& app)
{
    const auto& ta = m_input.read(app);
    // Listeners are registered again at each paint during a drag, through a weak handle that does
    // not keep the text area alive.
    if (ta.is_selecting)
        detail::register_drag_listeners(window, m_input.downgrade());
    if (ta.focus_handle.is_focused(window))
        window.handle_input(ta.focus_handle, std::make_shared<TextAreaHandler>(m_input, bounds));
    float lh = ta.line_height.value_or(16);
    // Paint order is stacking order: selection, text, caret, then edge fades. The mask cuts lines
    // that are partly scrolled out, as well as a caret outside the view.
    window.with_content_mask(bounds, [&] {
        for (const auto& q : m_selection)
            window.paint_quad(q);
        for (const auto& p : m_selection_paths)
            window.paint_path(p, m_selection_color);
        // An empty text still has an empty visual line of its own, so the placeholder has to be
        // chosen explicitly.
        const auto& lines = ta.text.empty() && !ta.placeholder_lines->empty() ? *ta.placeholder_lines : *ta.visual_lines;
        auto it = std::upper_bound(lines.begin(), lines.end(), ta.scroll_y, [](float v, const VisualLine& l) { return v < l.top + l.height; });
        for (; it != lines.end(); ++it) {
            float top = bounds.top() + it->top - ta.scroll_y;
            if (top > bounds.bottom())
                break;
            it->layout->paint({ bounds.left(), top }, lh, window);
        }
        if (m_cursor)
            window.paint_quad(*m_cursor);
        if (ta.show_scrollbar && ta.scrollbar_style.edge_fade_colour)
            paint_scroll_edge_fades(bounds, *ta.scroll_metrics, ta.scrollbar_style.edge_fade_colour,
                                    ta.scrollbar_style.edge_fade_corner_radii, window);
    });
    // Pointer hit tests and character_index_for_point take their origin from here until the next
    // paint.
    m_input.update(app, [&](TextArea& v, ui::Context<TextArea>&) { v.last_bounds = bounds; });
}

} // namespace vh::primitives
