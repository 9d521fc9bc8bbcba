/*
 * Shapes, scrolls and paints the line of a SingleLineInput and, while it has focus, connects it to
 * the platform's text input. Prepaint must come before paint: it picks the shaped line, moves the
 * scroll to follow the caret and works out the caret and selection quads, which paint then draws.
 * Paint also stores the frame's geometry on the field, where pointer hits and the input handler
 * find it. Offsets pass through three forms: UTF-16 units at the platform, bytes of the real text
 * in the core, and bytes of the displayed line for x positions.
 */
#include "primitives/text/single_line_input_element.h"

#include "primitives/text/field_listeners.h"
#include "primitives/text/line_geometry.h"
#include "ui/text_system.h"
#include "ui/window.h"

#include <algorithm>
#include <cmath>

namespace vh::primitives {

namespace {

// The platform's text input for a focused SingleLineInput. Offsets at this boundary are UTF-16 units of the
// real text; geometry follows the displayed (possibly masked) line.
class SingleLineInputHandler final : public ui::InputHandler {
public:
    // A new handler is made in each paint of a focused field. Bounds and mask flag are those of
    // that frame, while text and selection are read from the field at each call.
    SingleLineInputHandler(ui::Entity<SingleLineInput> input, ui::Bounds bounds, bool masked)
        : m_input(std::move(input)), m_bounds(bounds), m_masked(masked)
    {
    }

    std::optional<ui::TextSelection> selected_text_range(ui::Window&, ui::App& app) override
    {
        const auto& in = m_input.read(app);
        return ui::TextSelection { in.offset_to_utf16(in.selected_range), in.selection_reversed };
    }
    std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::App& app) override
    {
        const auto& in = m_input.read(app);
        if (!in.marked_range)
            return std::nullopt;
        return in.offset_to_utf16(*in.marked_range);
    }
    std::optional<std::string> text_for_range(ui::Utf16Range range, ui::Utf16Range* adjusted, ui::Window&, ui::App& app) override
    {
        const auto& in = m_input.read(app);
        // A password field gives the input method none of its text.
        if (in.masked)
            return std::nullopt;
        return in.text_for_range(range, adjusted);
    }
    void replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text, ui::Window& window, ui::App& app) override
    {
        m_input.update(app, [&](SingleLineInput& in, ui::Context<SingleLineInput>& cx) {
            // Decided before the edit, which changes the selection and the composition it looks
            // at. A letter typed at a bare caret is an Insert; text that replaces a selection,
            // ends a composition or deletes is a Replace.
            bool typing = (!range || range->start == range->end) && !text.empty() && in.selected_range.empty() && !in.marked_range;
            EditSnapshot before = in.snapshot();
            // Goes straight to the core, as the range is already in UTF-16 where edit_step expects
            // bytes. A false result means no change, so there is no callback and no redraw.
            if (!in.replace_text_in_range(before, typing ? EditKind::Insert : EditKind::Replace, range, text))
                return;
            if (in.on_change)
                in.on_change(in.text.str(), window, app);
            cx.notify();
        });
    }
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                        std::optional<ui::Utf16Range> selection, ui::Window& window, ui::App& app) override
    {
        m_input.update(app, [&](SingleLineInput& in, ui::Context<SingleLineInput>& cx) {
            if (!in.replace_and_mark_text_in_range(range, text, selection))
                return;
            // Unfinished composition text is reported as well, so on_change can run several times
            // before the input method commits.
            if (in.on_change)
                in.on_change(in.text.str(), window, app);
            cx.notify();
        });
    }
    void unmark_text(ui::Window&, ui::App& app) override
    {
        // The composed text stays and just its range is dropped. The range is part of the shape
        // key, so the next prepaint shapes the line again without the underline.
        m_input.update(app, [](SingleLineInput& in, ui::Context<SingleLineInput>&) { in.marked_range.reset(); });
    }
    std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range, ui::Window&, ui::App& app) override
    {
        const auto& in = m_input.read(app);
        if (!in.last_layout)
            return std::nullopt;
        ByteRange r = in.range_from_utf16(range);
        float x0 = x_for_column(*in.last_layout, in.masked_offset(r.start));
        float x1 = x_for_column(*in.last_layout, in.masked_offset(r.end));
        float top = in.last_text_top.value_or(m_bounds.top());
        float height = in.last_line_height ? *in.last_line_height : m_bounds.bottom() - top;
        // Window coordinates, with the scroll taken off: bounds at 20, x0 at 50 and a scroll of 30
        // put the left edge at 40. An empty range gives a width of 0, at the caret's place.
        return ui::Bounds { { m_bounds.left() + x0 - in.scroll_x, top }, { x1 - x0, height } };
    }
    std::optional<size_t> character_index_for_point(ui::Point p, ui::Window&, ui::App& app) override
    {
        const auto& in = m_input.read(app);
        if (!in.last_layout || !in.last_bounds)
            return std::nullopt;
        // The height of the point is ignored here, unlike in index_for_mouse_position: a point
        // above or below the line still maps by its x. With empty text the placeholder's columns
        // are cut down to offset 0 in the next step.
        size_t i = nearest_column(*in.last_layout, p.x - in.last_bounds->left() + in.scroll_x);
        size_t offset = in.masked ? SingleLineInput::unmasked_offset(in.text.view(), in.mask_char, i) : std::min(i, in.text.size());
        return in.offset_to_utf16(offset);
    }
    bool is_masked() const override { return m_masked; }

private:
    ui::Entity<SingleLineInput> m_input;
    ui::Bounds m_bounds;
    bool m_masked;
};

} // namespace

ui::LayoutId SingleLineInputElement::request_layout(ui::Window& window, ui::App&)
{
    ui::Style style;
    // The element fills its parent and takes no size from its text, so a long value scrolls
    // instead of widening the field.
    style.width = ui::full();
    style.height = ui::full();
    return window.request_layout(style, {});
}

void SingleLineInputElement::prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app)
{
    const ui::TextStyle& ts = window.text_style();
    float font_size = ts.font_size_px(window.rem_size());
    const auto& in = m_input.read(app);

    // Display text, colour and runs (the composition underlined).
    ui::Hsla color = ts.color;
    if (in.text.empty()) {
        if (in.placeholder_color)
            color = in.placeholder_color(app);
        else
            color.a *= 0.35f;
    }
    // Holds what the shaped line depends on, colour included because the runs carry it. Text is
    // compared by buffer, which is quick; an equal text in a new buffer is shaped again.
    SingleLineInput::ShapeKey key { in.text, in.marked_range, in.masked, in.placeholder, ts.font, font_size, color };
    if (in.shaped_key && in.shaped_line && in.shaped_key->matches(key)) {
        m_line = in.shaped_line;
    } else {
        std::string display = in.display_text();
        ui::TextRun base { 0, ts.font, color, std::nullopt, std::nullopt, std::nullopt };
        std::vector<ui::TextRun> runs;
        auto push = [&](size_t len, bool underline) {
            // Empty runs are dropped, as when a composition starts at 0 or reaches the end. The
            // remaining lengths add up to the display string.
            if (len == 0)
                return;
            ui::TextRun r = base;
            r.len = len;
            if (underline)
                r.underline = ui::Underline { .color = color, .thickness = 1, .wavy = false };
            runs.push_back(r);
        };
        if (in.marked_range && !in.text.empty()) {
            // Marked bytes 2 to 4 of "abcdef" give runs of 2, 2 and 2, or 6, 6 and 6 when masked
            // with 3-byte bullets. The two limits keep ms <= me <= display.size(), without which
            // the unsigned differences below could wrap.
            size_t ms = in.masked_offset(in.marked_range->start), me = std::min(in.masked_offset(in.marked_range->end), display.size());
            ms = std::min(ms, me);
            push(ms, false);
            push(me - ms, true);
            push(display.size() - me, false);
        } else {
            push(display.size(), false);
        }
        m_line = std::make_shared<const ui::ShapedLine>(ui::TextSystem::instance().shape_line(display, font_size, runs));
        // Kept on the field because each render makes a new element. No notify is needed, as this
        // frame already uses the new line.
        m_input.update(app, [&](SingleLineInput& v, ui::Context<SingleLineInput>&) {
            v.shaped_key = std::move(key);
            v.shaped_line = m_line;
        });
    }
    const ui::ShapedLine& line = *m_line;

    // Horizontal scroll that keeps the caret (or a selection that fits) in view: 1 px free on the left, 3 on the right.
    bool text_shown = !in.text.empty();
    // With the placeholder showing, every offset maps to 0, so the caret stands at the start of
    // the line.
    auto x_of = [&](size_t offset) { return text_shown ? x_for_column(line, in.masked_offset(offset)) : 0.0f; };
    float s = in.scroll_x;
    float w = bounds.size.width;
    if (w > 0) {
        float s2 = s;
        float a = x_of(in.selected_range.start), b = x_of(in.selected_range.end);
        float lo = std::min(a, b), hi = std::max(a, b);
        // No selection, or one too wide to fit, so the caret is followed. With w = 100, s = 0 and
        // c = 120 the scroll becomes 23 and the caret lands at 97; with s = 40 and c = 10 it
        // becomes 9, leaving the caret at 1.
        if (in.selected_range.empty() || hi - lo > w) {
            float c = x_of(in.caret());
            if (c - s > w - 3)
                s2 = c - (w - 3);
            else if (c - s < 1)
                s2 = c - 1;
        } else {
            // The left edge is tried first and the right edge has the last word, so it wins when
            // the margins leave no room for both. With w = 100, s = 0 and a selection from 150 to
            // 200, t stays 0 and the scroll becomes 103.
            float t = lo - s < 1 ? lo - 1 : s;
            s2 = hi - t > w - 3 ? hi - (w - 3) : t;
        }
        // Stops the scroll 3 px past the line's end: a 150 px line in a 100 px box scrolls to 53
        // at most, an 80 px line not at all. It also pulls the text back after a deletion and
        // turns the -1 of a caret at 0 into 0.
        s2 = std::clamp(s2, 0.0f, std::max(0.0f, line.width - w + 3));
        // Notifying without a change would make each frame ask for another.
        if (s2 != s) {
            s = s2;
            m_input.update(app, [&](SingleLineInput& v, ui::Context<SingleLineInput>& cx) {
                v.scroll_x = s;
                cx.notify();
            });
        }
    }

    const auto& now = m_input.read(app);
    m_line_height = std::max(bounds.size.height, line.ascent + line.descent);
    // A line taller than the box is centred on it: a 20 px line in a 16 px box starts 2 px above
    // the top. Otherwise the line height equals the box's and the shift is 0.
    m_text_top = bounds.top() + (bounds.size.height - m_line_height) * 0.5f;
    bool focused = now.focus_handle.is_focused(window);
    m_cursor.reset();
    m_selection.reset();
    // The blink is ignored while there is a selection, so the caret stays solid beside it.
    if (focused && (now.blink.visible || !now.selected_range.empty())) {
        float x = bounds.left() + x_of(now.caret()) - s;
        ui::Hsla cc = now.cursor_color ? now.cursor_color(app) : ts.color;
        ui::PaintQuad q = ui::fill(ui::Bounds { { x, m_text_top }, { 2, m_line_height } }, cc);
        q.corner_radii = ui::Corners<ui::Pixels>::all(1);
        m_cursor = q;
    }
    if (focused && !now.selected_range.empty()) {
        float x0 = bounds.left() + x_of(now.selected_range.start) - s;
        float x1 = bounds.left() + x_of(now.selected_range.end) - s;
        ui::Hsla sc = now.selection_color ? now.selection_color(app) : ui::Hsla { ts.color.h, ts.color.s, ts.color.l, ts.color.a * 0.18f };
        ui::PaintQuad q = ui::fill(ui::Bounds { { x0, m_text_top }, { x1 - x0, m_line_height } }, sc);
        if (now.selection_corner_radius) {
            float r = now.selection_corner_radius(app);
            if (r > 0) {
                float width = std::abs(x1 - x0);
                float q_half = width > 1 ? width / 2 : 0.5f;
                // The radius is held to half the height and half the width, so a narrow selection
                // keeps a valid shape: r = 6 on a 5 by 20 px selection becomes 2.5. Widths up to 1
                // px use 0.5.
                q.corner_radii = ui::Corners<ui::Pixels>::all(std::min({ r, m_line_height / 2, q_half }));
            }
        }
        m_selection = q;
    }
}

void SingleLineInputElement::paint(ui::Bounds bounds, ui::Window& window, ui::App& app)
{
    const auto& in = m_input.read(app);
    // The press sets is_selecting and notifies, and the frame that follows registers these
    // window-wide listeners, so a drag goes on extending the selection outside the field.
    if (in.is_selecting)
        detail::register_drag_listeners(window, m_input.downgrade());
    if (in.focus_handle.is_focused(window))
        window.handle_input(in.focus_handle, std::make_shared<SingleLineInputHandler>(m_input, bounds, in.masked));
    float scroll = in.scroll_x;
    // Cuts off the parts of the line scrolled out of the bounds. The selection is painted under
    // the text and the caret over it.
    window.with_content_mask(bounds, [&] {
        if (m_selection)
            window.paint_quad(*m_selection);
        if (m_line)
            m_line->paint({ bounds.left() - scroll, m_text_top }, m_line_height, window);
        if (m_cursor)
            window.paint_quad(*m_cursor);
    });
    // Stored together so that later hit tests and input method queries use the line, position and
    // bounds of one frame. There is no notify, since this only records what was just drawn.
    m_input.update(app, [&](SingleLineInput& v, ui::Context<SingleLineInput>&) {
        v.last_layout = m_line;
        v.last_text_top = m_text_top;
        v.last_line_height = m_line_height;
        v.last_bounds = bounds;
    });
}

} // namespace vh::primitives
