/*
 * Lays out, paints and wires up one frame of the editor. prepaint shapes the visible rows, keeps
 * the drawable lines in the element and writes the row geometry back to the editor entity; paint
 * draws from both, so it relies on prepaint having run for the same frame. Painting also installs
 * the input method bridge, when the editor has focus, and the pointer handlers. Those handlers
 * work between frames from copies of the frame's hitbox and snapshot, combined with the entity's
 * current buffer and scroll position.
 */
#include "primitives/editor/editor_element.h"

#include "primitives/editor/editor_style.h"
#include "primitives/editor/input_ranges.h"
#include "primitives/editor/paint_context.h"
#include "primitives/editor/selection_shape.h"
#include "primitives/scroll/scroll_area.h"
#include "ui/app.h"
#include "ui/input.h"
#include "ui/input_handler.h"
#include "ui/paint.h"
#include "ui/window.h"

#include <algorithm>
#include <memory>
#include <string>

namespace vh::primitives {

namespace {

ui::Font editor_font(const Editor& e)
{
    ui::Font font;
    font.family = e.font_family();
    return font;
}

ui::Bounds rect(float x, float y, float w, float h) { return { { x, y }, { w, h } }; }

// The input method reaches the editor entity through this; positions are UTF-16 units.
class EditorInputHandler final : public ui::InputHandler {
public:
    EditorInputHandler(ui::Entity<Editor> editor, ui::Bounds bounds) : m_editor(std::move(editor)), m_bounds(bounds) {}

    std::optional<ui::TextSelection> selected_text_range(ui::Window&, ui::App& app) override
    {
        return selected_utf16_range(m_editor.read(app).buffer);
    }
    std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::App& app) override
    {
        return marked_utf16_range(m_editor.read(app).buffer);
    }
    std::optional<std::string> text_for_range(ui::Utf16Range range, ui::Utf16Range* adjusted, ui::Window&, ui::App& app) override
    {
        return text_for_utf16_range(m_editor.read(app).buffer, range, adjusted);
    }
    void replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text, ui::Window& window, ui::App& app) override
    {
        // Edits go through an entity update so that the editor's own method gets a context; the
        // queries above get by with a plain read.
        m_editor.update(app, [&](Editor& e, ui::Context<Editor>& cx) { e.replace_text_in_range(range, text, window, cx); });
    }
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                        std::optional<ui::Utf16Range> selected, ui::Window& window, ui::App& app) override
    {
        m_editor.update(app, [&](Editor& e, ui::Context<Editor>& cx) {
            e.replace_and_mark_text_in_range(range, text, selected, window, cx);
        });
    }
    void unmark_text(ui::Window&, ui::App& app) override
    {
        // Drops the mark alone: the composed text stays in the buffer as ordinary text.
        m_editor.update(app, [&](Editor& e, ui::Context<Editor>&) { e.buffer.marked_range.reset(); });
    }
    std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range, ui::Window&, ui::App& app) override
    {
        const Editor& e = m_editor.read(app);
        return bounds_for_utf16_range(e.buffer, range, geometry(e));
    }
    std::optional<size_t> character_index_for_point(ui::Point point, ui::Window&, ui::App& app) override
    {
        const Editor& e = m_editor.read(app);
        return utf16_index_for_point(e.buffer, point, geometry(e));
    }

private:
    InputGeometry geometry(const Editor& e) const
    {
        // The bounds are those of the paint that made this handler, while gutter, line height and
        // vertical scroll are read at each query, so a scroll since that paint is taken into
        // account.
        return { m_bounds, e.gutter_width, e.line_height(), e.scroll_y, e.single_line() };
    }

    ui::Entity<Editor> m_editor;
    ui::Bounds m_bounds;
};

} // namespace

ui::LayoutId EditorElement::request_layout(ui::Window& window, ui::App&)
{
    ui::Style style;
    style.width = ui::full();
    style.height = ui::full();
    style.flex_grow = 1;
    style.overflow_x = style.overflow_y = ui::Overflow::Hidden;
    // No children are passed: the rows are shaped in prepaint, once the size of the box is known.
    return window.request_layout(style, {});
}

void EditorElement::prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app)
{
    m_hitbox = window.insert_hitbox(bounds, false);
    // The loop below appends, so whatever an earlier prepaint left must go first.
    m_lines.clear();
    m_numbers.clear();
    m_line_starts.clear();
    m_line_lengths.clear();
    m_placeholder.reset();
    m_editor.update(app, [&](Editor& e, ui::Context<Editor>& cx) {
        ui::TextSystem& shaper = ui::TextSystem::instance();
        ui::Font font = editor_font(e);
        EditorStyle style = e.style_provider();
        float lh = e.line_height();
        ui::TextRun m_run { 1, font, style.text, std::nullopt, std::nullopt, std::nullopt };
        // The width of one "m" serves as the character width for the gutter. The floor of 1 keeps
        // it positive even if shaping yields no width.
        e.char_width = std::max(shaper.shape_line("m", e.font_size(), std::span(&m_run, 1)).width, 1.0f);

        const Rope& rope = e.buffer.rope;
        uint64_t row_count = rope.row_count();
        VisibleRows rows = visible_rows(e.scroll_y, lh, bounds.size.height, row_count);
        uint64_t start = rope.row_to_byte(rows.first);
        // rows.end is exclusive and may equal the row count, a row that has no start byte. With 10
        // rows and rows 6 to 9 in view, rows.end is 10 and the range runs to the end of the text.
        uint64_t end = rows.end < row_count ? rope.row_to_byte(rows.end) : rope.len_bytes();

        // Left unset, spans falls back to the built-in highlighter below. An empty list from the
        // extension still counts as an answer and leaves the text without highlight spans.
        std::optional<std::vector<HighlightSpan>> spans;
        std::vector<Decoration> decorations;
        float extra = 0;
        e.extension_slot().with([&](EditorExtension& ext) {
            spans = ext.highlight_spans(e, rope, start, end);
            decorations = ext.decorations(e, start, end, cx);
            extra = ext.extra_gutter_width(e);
        });
        if (!spans)
            spans = e.highlight_cache.visible_spans(rope, e.highlighter(), e.highlight_prefix, start, end);

        e.line_text_cache.retain(e.buffer.revision, rows.first, rows.end);
        float gutter = gutter_width(e.show_line_numbers, row_count, e.char_width, extra);
        uint64_t head_row = e.buffer.position_for_offset(e.buffer.head).row;
        std::vector<LaidOutRow> laid_out;
        for (uint64_t row = rows.first; row < rows.end; ++row) {
            const std::string& text = e.line_text_cache.text(e.buffer, row);
            uint64_t ls = rope.row_to_byte(row);
            std::vector<ui::TextRun> runs;
            // Each segment becomes one text run. An underline without a colour of its own takes
            // the segment's text colour.
            for (const LineSegment& s : line_segments(text.size(), ls, *spans, decorations)) {
                std::optional<ui::Underline> underline;
                if (s.underline)
                    underline = ui::Underline { s.underline->colour.value_or(style.colour_of(s.kind)), s.underline->thickness,
                                                s.underline->wavy };
                runs.push_back({ size_t(s.len), font, style.colour_of(s.kind), std::nullopt, underline, std::nullopt });
            }
            ui::ShapedLine shaped = shaper.shape_line(text, e.font_size(), runs);
            // The glyph positions are copied out before shaped is moved into m_lines. Paint draws
            // the element's line, while selection, caret and hit testing read this row from the
            // entity.
            LaidOutRow r { ls, text.size(), {}, shaped.width };
            for (const auto& g : shaped.glyphs)
                r.glyphs.push_back({ g.index, g.x });
            m_line_starts.push_back(ls);
            m_line_lengths.push_back(text.size());
            laid_out.push_back(std::move(r));
            m_lines.push_back(std::move(shaped));
            // With no gutter m_numbers stays empty; otherwise it gets one entry per row, so its
            // indices match those of m_lines. Rows count from 0 and labels from 1: row 0 shows
            // "1".
            if (gutter > 0) {
                std::string number = std::to_string(row + 1);
                ui::TextRun run { number.size(), font, row == head_row ? style.current_line_number : style.line_number,
                                  std::nullopt, std::nullopt, std::nullopt };
                m_numbers.push_back(shaper.shape_line(number, e.font_size(), std::span(&run, 1)));
            }
        }
        // Depends on the text alone, not on focus, so the placeholder stays in a focused editor
        // until something is typed.
        if (rope.empty() && e.placeholder()) {
            ui::TextRun run { e.placeholder()->size(), font, style.placeholder, std::nullopt, std::nullopt, std::nullopt };
            m_placeholder = shaper.shape_line(*e.placeholder(), e.font_size(), std::span(&run, 1));
        }
        // With line numbers off the paint hooks are told of no extra gutter, whatever width the
        // extension asked for.
        m_extra_gutter = e.show_line_numbers ? extra : 0;
        // From here the frame's geometry goes back to the entity, where the pointer handlers and
        // paint find it. The clamp comes after the new bounds are stored.
        e.gutter_width = gutter;
        e.first_visible_line = rows.first;
        e.laid_out_lines = std::move(laid_out);
        e.bounds = bounds;
        e.clamp_scroll();
        m_snapshot = { bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height, rows.first, lh, gutter,
                       vertical_offset(e.single_line(), bounds.size.height, lh) };
    });
}

void EditorElement::paint(ui::Bounds bounds, ui::Window& window, ui::App& app)
{
    // Lending the extension out for its hooks takes it from its slot, hence an update rather than a read.
    m_editor.update(app, [&](Editor& e, ui::Context<Editor>&) { paint_editor(e, bounds, window, app); });
    // Registered on each paint, so the handlers carry the hitbox and snapshot of this frame.
    register_pointer_handlers(window);
}

// Draws back to front: backgrounds and the current-row band, then selection, text and caret under
// a narrower mask, then edge fades, gutter and overlay. Moving a step changes what covers what.
void EditorElement::paint_editor(Editor& e, ui::Bounds bounds, ui::Window& window, ui::App& app)
{
    EditorStyle style = e.style_provider();
    float X = bounds.origin.x, Y = bounds.origin.y, W = bounds.size.width, H = bounds.size.height;
    float G = e.gutter_width, LH = e.line_height();
    uint64_t F = e.first_visible_line;
    Position cursor = e.buffer.position_for_offset(e.buffer.head);
    bool focused = e.focus_handle.is_focused(window);
    // Top of the first laid-out row; row i of m_lines is drawn LH * i below it.
    float top0 = first_line_top(Y, m_snapshot.vertical_offset, e.scroll_y, LH);
    // Both bounds matter: row numbers are unsigned, so cursor.row - F would wrap for a cursor
    // above the view. With F at 10 and 5 rows laid out, rows 10 to 14 count as shown, and a cursor
    // on row 12 gets its band at top0 + 2 * LH.
    bool cursor_row_shown = cursor.row >= F && cursor.row < F + m_lines.size();
    EditorPaintContext context { m_line_starts, m_line_lengths, m_lines, window, bounds,
                                 rect(X + G, Y, std::max(W - G, 0.0f), H), rect(X, Y, G, H), m_extra_gutter, F, LH, top0,
                                 X + G, e.scroll_x, e.scroll_y };
    // The hooks get the editor to read; they must not change it.
    auto hook = [&](void (EditorExtension::*fn)(const Editor&, const EditorPaintContext&, ui::App&)) {
        e.extension_slot().with([&](EditorExtension& ext) { (ext.*fn)(e, context, app); });
    };

    window.with_content_mask(bounds, [&] {
        window.paint_quad(ui::fill(bounds, style.background));
        if (G > 0)
            window.paint_quad(ui::fill(rect(X, Y, G, H), style.gutter_background));
        if (!e.single_line() && cursor_row_shown)
            window.paint_quad(ui::fill(rect(X, top0 + LH * float(cursor.row - F), W, LH), style.current_line_background));

        // This mask keeps text scrolled to the left from running over the gutter. Its width is
        // floored at 0 for a box narrower than the gutter.
        window.with_content_mask(rect(X + G, Y, std::max(W - G, 0.0f), H), [&] {
            // Where column 0 is drawn. Scrolled sideways, it can lie left of the text area, and
            // the mask cuts off what falls outside.
            float base = X + G + text_inset - e.scroll_x;
            // Runs before the selection and the text, so both cover what the extension paints
            // here.
            hook(&EditorExtension::paint_text_background);
            if (e.buffer.head != e.buffer.anchor) {
                ByteRange sel = e.buffer.selection();
                std::vector<SelectionSpan> spans = selection_spans(sel.start, sel.end, e.laid_out_lines, base, top0, LH,
                                                                   e.rounded_selection);
                if (!e.rounded_selection) {
                    for (const auto& s : spans)
                        window.paint_quad(ui::fill(rect(s.start_x, s.top, s.end_x - s.start_x, LH), style.selection));
                } else {
                    // Each run is a half-open range of spans drawn as one closed outline: a run
                    // from 0 to 3 joins spans 0, 1 and 2 in a single path, which lets the corners
                    // between rows be rounded.
                    for (auto [from, to] : selection_runs(spans)) {
                        ui::PathBuilder path = ui::PathBuilder::fill();
                        for (const PathStep& step : selection_outline(std::span(spans).subspan(from, to - from), LH)) {
                            if (step.kind == PathStep::Kind::MoveTo)
                                path.move_to({ step.x, step.y });
                            else if (step.kind == PathStep::Kind::LineTo)
                                path.line_to({ step.x, step.y });
                            else
                                path.quadratic_to({ step.control_x, step.control_y }, { step.x, step.y });
                        }
                        path.close();
                        // If the path cannot be built, this run is left undrawn and the next one
                        // still is.
                        if (auto built = std::move(path).build(); built.has_value())
                            window.paint_path(*built, style.selection);
                    }
                }
            }
            // Placed without scroll_x, unlike the rows, so a horizontal offset does not move it.
            if (m_placeholder)
                m_placeholder->paint({ X + G + text_inset, top0 }, LH, window);
            for (size_t i = 0; i < m_lines.size(); ++i) {
                m_lines[i].paint({ base, top0 + LH * float(i) }, LH, window);
                if (F + i == cursor.row && focused && e.cursor_visible) {
                    const LaidOutRow& r = e.laid_out_lines[i];
                    // laid_out_lines[i] describes the same row as m_lines[i], as prepaint fills
                    // both in one loop. The column is clamped to the row's length: column 12 on a
                    // row of 8 bytes puts the caret after byte 8.
                    float x = base + r.x_for_index(std::min<uint64_t>(cursor.column, r.len));
                    ui::PaintQuad caret = ui::fill(rect(x, top0 + LH * float(i), 2, LH), style.cursor);
                    caret.corner_radii = ui::Corners<ui::Pixels>::all(1);
                    window.paint_quad(caret);
                }
            }
        });

        VerticalScrollbarStyle bar = e.scrollbar_style_provider();
        if (!e.single_line() && bar.edge_fade_colour)
            paint_scroll_edge_fades(bounds, *e.scroll_metrics, bar.edge_fade_colour, bar.edge_fade_corner_radii, window);
        // The edge fades are given the full bounds, gutter included, so the gutter's background
        // and its part of the current-row band are painted again on top, before the numbers.
        if (G > 0) {
            window.paint_quad(ui::fill(rect(X, Y, G, H), style.gutter_background));
            if (!e.single_line() && cursor_row_shown)
                window.paint_quad(ui::fill(rect(X, top0 + LH * float(cursor.row - F), G, LH), style.current_line_background));
            // Right-aligned: every number ends gutter_margin short of the gutter's right edge, so
            // one 14 pixels wide starts 14 pixels left of that point.
            for (size_t i = 0; i < m_numbers.size(); ++i)
                m_numbers[i].paint({ X + G - gutter_margin - m_numbers[i].width, top0 + LH * float(i) }, LH, window);
            hook(&EditorExtension::paint_gutter);
        }
        // Outside the text mask and after everything else, so an overlay may cover the gutter too,
        // but not leave the editor's bounds.
        hook(&EditorExtension::paint_overlay);
    });
    // Without focus no handler is installed for this frame, so platform text input does not reach
    // the editor through it.
    if (focused)
        window.handle_input(e.focus_handle, std::make_shared<EditorInputHandler>(m_editor, bounds));
}

void EditorElement::register_pointer_handlers(ui::Window& window)
{
    // The handlers hold a weak handle and so do not keep the editor alive. Once it is gone the
    // update does not run, and its result is dropped on purpose.
    ui::WeakEntity<Editor> weak = m_editor.downgrade();
    ui::Hitbox hitbox = m_hitbox;
    // Captured by value, like the hitbox: the handlers run after paint has returned and must not
    // refer to this element.
    LayoutSnapshot snapshot = m_snapshot;
    // Turns a window point into a byte offset. The row is an index into the laid-out rows, 0 being
    // the first visible one, and the line is null when the point matches none of them. The final
    // clamp covers a buffer that has become shorter since the frame was laid out.
    auto offset_at = [snapshot](const Editor& e, ui::Point p) {
        uint64_t row = laid_out_row_at(snapshot, e.scroll_y, p.y);
        const LaidOutRow* line = row < e.laid_out_lines.size() ? &e.laid_out_lines[row] : nullptr;
        return std::min(offset_for_point(e.buffer, snapshot, line, e.scroll_x, e.scroll_y, p.x, p.y), e.buffer.len());
    };

    window.on_mouse_event<ui::MouseDownEvent>([weak, hitbox, offset_at](const ui::MouseDownEvent& ev, ui::DispatchPhase phase,
                                                                         ui::Window& w, ui::App& app) {
        // During an application drag the press belongs to the drag.
        if (phase != ui::DispatchPhase::Capture || !w.is_hovered(hitbox.id) || w.has_active_drag())
            return;
        // Other buttons return before the event is stopped, so they stay available to other
        // handlers.
        if (ev.button != ui::MouseButton::Left && ev.button != ui::MouseButton::Right)
            return;
        (void)weak.update(app, [&](Editor& e, ui::Context<Editor>& cx) {
            // While the right-click menu is shown a press belongs to it: on an item it chooses, elsewhere it closes.
            if (e.context_menu_open())
                return;
            // A press on the scrollbar strip of a scrollable text is the scrollbar's.
            if (!e.single_line()
                && press_on_scrollbar_strip(ev.position.x, e.bounds.origin.x, e.bounds.size.width,
                                            e.scrollbar_style_provider().gutter_width(), e.scroll_metrics->content_height,
                                            e.scroll_metrics->viewport_height))
                return;
            // The press is the editor's alone: nothing beneath sees it, and the window's default focusing stays out.
            w.prevent_default();
            w.stop_propagation();
            w.focus(e.focus_handle);
            // The extension sees the press before the cursor moves, but after the event is stopped
            // and focus taken. A press it consumes therefore still focuses the editor, and leaves
            // the selection as it was unless the extension changes it.
            bool consumed = false;
            e.extension_slot().with([&](EditorExtension& ext) { consumed = ext.on_mouse_down(e, ev, hitbox.bounds, w, cx); });
            if (consumed)
                return;
            uint64_t offset = offset_at(e, ev.position);
            EditorBuffer& b = e.buffer;
            if (ev.button == ui::MouseButton::Right) {
                ByteRange sel = b.selection();
                // A right click inside the selection keeps it, so the menu's commands can act on
                // it. The end is exclusive: with 5 to 9 selected, offsets 5 to 8 keep it and 9
                // moves the cursor. An empty selection contains no offset, so the cursor then
                // always moves.
                if (offset < sel.start || offset >= sel.end) {
                    b.set_cursor(offset);
                    e.restart_cursor_blink(cx);
                    e.notify_selection_changed(cx);
                }
                e.open_context_menu(ev.position, w, cx.app());
                cx.notify();
                return;
            }
            // Click count is tested before Shift, so a double click with Shift held selects the
            // word instead of extending. A plain Shift press moves the head alone: with the anchor
            // at 4, pressing at 10 selects 4 to 10.
            if (ev.click_count == 2) {
                ByteRange word = b.ascii_word_at(offset);
                b.anchor = word.start;
                b.head = word.end;
            } else if (ev.click_count >= 3) {
                ByteRange line = b.line_range_at(offset);
                b.anchor = line.start;
                b.head = line.end;
            } else if (ev.modifiers.shift) {
                b.head = offset;
            } else {
                b.head = b.anchor = offset;
            }
            // The branches above write head and anchor directly, so the input method's mark and
            // the pending merge are cleared here for all of them.
            b.marked_range.reset();
            b.merge_pending = false;
            // From now until a button is released, mouse moves extend the selection from this
            // anchor.
            e.selecting = true;
            e.restart_cursor_blink(cx);
            e.notify_selection_changed(cx);
            cx.notify();
        });
    });

    // There is no hover test, so a drag goes on when the pointer leaves the editor. Without a drag
    // the move is passed to the extension and nothing else happens here.
    window.on_mouse_event<ui::MouseMoveEvent>([weak, hitbox, offset_at](const ui::MouseMoveEvent& ev, ui::DispatchPhase phase,
                                                                         ui::Window&, ui::App& app) {
        if (phase != ui::DispatchPhase::Capture)
            return;
        (void)weak.update(app, [&](Editor& e, ui::Context<Editor>& cx) {
            if (!e.selecting) {
                e.extension_slot().with([&](EditorExtension& ext) { ext.on_mouse_move(e, ev, hitbox.bounds, cx); });
                return;
            }
            // Dragging past an edge scrolls one step per move.
            e.buffer.head = offset_at(e, ev.position);
            // An edit during the drag may have shortened the text. The head has just been clamped
            // by offset_at; the anchor needs its own clamp.
            e.buffer.anchor = std::min(e.buffer.anchor, e.buffer.len());
            e.buffer.marked_range.reset();
            e.buffer.merge_pending = false;
            e.scroll_cursor_into_view(cx);
            cx.notify();
        });
    });

    // Also without a hover test: a release outside the editor must end the drag, or later moves
    // would keep selecting. The button is not checked.
    window.on_mouse_event<ui::MouseUpEvent>([weak](const ui::MouseUpEvent&, ui::DispatchPhase phase, ui::Window&, ui::App& app) {
        if (phase != ui::DispatchPhase::Bubble)
            return;
        (void)weak.update(app, [&](Editor& e, ui::Context<Editor>& cx) {
            if (!e.selecting)
                return;
            e.selecting = false;
            // The finished selection is reported on release; the move handler makes no such call
            // itself for each step.
            e.notify_selection_changed(cx);
            cx.notify();
        });
    });

    // Handled in the bubble phase, unlike presses and moves, and only while the pointer is over
    // this editor.
    window.on_mouse_event<ui::ScrollWheelEvent>([weak, hitbox](const ui::ScrollWheelEvent& ev, ui::DispatchPhase phase,
                                                               ui::Window& w, ui::App& app) {
        if (phase != ui::DispatchPhase::Bubble || !w.is_hovered(hitbox.id))
            return;
        (void)weak.update(app, [&](Editor& e, ui::Context<Editor>& cx) {
            ui::Point d;
            // Line steps are scaled by the row height. Pixel deltas go through the axis lock
            // instead, which is given the current time along with both components.
            if (ev.delta.kind == ui::ScrollDelta::Kind::Lines) {
                d = ev.delta.pixel_delta(e.line_height());
            } else {
                WheelAxisLock::Delta locked = e.wheel_lock.apply(ev.delta.delta.x, ev.delta.delta.y, cx.now());
                d = { locked.x, locked.y };
            }
            // A positive delta moves towards the start: from 30, a delta of 50 stops at 0 and one
            // of -40 gives 70. The upper limit is left to clamp_scroll.
            e.scroll_y = std::max(e.scroll_y - d.y, 0.0f);
            e.scroll_x = std::max(e.scroll_x - d.x, 0.0f);
            e.clamp_scroll();
            // Told after the clamp, so the extension reads the offsets the next frame starts from.
            e.extension_slot().with([&](EditorExtension& ext) { ext.on_scrolled(e, cx); });
            cx.notify();
        });
    });
}

} // namespace vh::primitives
