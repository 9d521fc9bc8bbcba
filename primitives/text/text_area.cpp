/*
 * Turns key actions, the wheel and the scrollbar into edits, caret moves and scrolling for a
 * multi-line text field, and builds its element tree. Edits go through the shared detail helpers
 * with a snapshot from before the change, while caret moves alter the selection directly and ask
 * for a redraw. Vertical movement and hit testing rest on visual_lines, the laid-out rows, which
 * are read here but not set; offsets derived from them are therefore limited to the current text.
 * goal_x carries the wanted column across successive vertical moves, and horizontal moves and
 * scrolling drop it.
 */
#include "primitives/text/text_area.h"

#include "primitives/actions/textarea_actions.h"
#include "primitives/scroll/vertical_scrollbar.h"
#include "primitives/text/field_listeners.h"
#include "primitives/text/line_geometry.h"
#include "primitives/text/text_area_element.h"
#include "ui/div.h"
#include "ui/platform.h"
#include "ui/window.h"

#include <algorithm>
#include <cmath>

namespace vh::primitives {

// Named after the file: the library compiles its files in batches, and its neighbours have helpers of these names.
namespace text_area_detail {
namespace {

using Weak = ui::WeakEntity<TextArea>;
using Cx = ui::Context<TextArea>;
using W = ui::Window;

// Ties one action type to a handler that receives the field itself. The listener holds only a weak
// handle, so the element tree does not keep the field alive.
template<typename A, typename F>
void on(ui::Div& root, const Weak& weak, F fn)
{
    detail::on_field_action<A>(root, weak, std::move(fn));
}

// For moves to a known offset. Dropping goal_x makes the next Up or Down measure from the new
// caret; with select the other end of the selection stays where it is.
void move_and_notify(TextArea& ta, size_t p, bool select, Cx& cx)
{
    ta.goal_x.reset();
    if (select)
        ta.select_to(p);
    else
        ta.move_to(p);
    ta.restart_blink();
    cx.notify();
}

// Remembers the caret's x at the first vertical move and leaves it alone after that. Going from x
// = 80 through a short line to a long one thus returns to 80 instead of keeping the short line's
// end. Without a layout it stays unset.
void secure_goal_x(TextArea& ta)
{
    if (!ta.goal_x)
        ta.goal_x = ta.caret_x();
}

void vertical_move(TextArea& ta, bool down, bool select, Cx& cx)
{
    secure_goal_x(ta);
    // A plain arrow over a selection only collapses it: 2..6 becomes 6..6 on Down and 2..2 on Up.
    // The caret changes line on the next press.
    if (!select && !ta.selected_range.empty()) {
        if (down)
            ta.selected_range.start = ta.selected_range.end;
        else
            ta.selected_range.end = ta.selected_range.start;
        ta.restart_blink();
        cx.notify();
        return;
    }
    // No answer means no move: that is the case on the last line going down, or when there is no
    // line for the caret. Going up from the first line gives 0 instead, so Up there jumps to the
    // start of the text.
    auto p = down ? ta.offset_below(ta.caret()) : ta.offset_above(ta.caret());
    if (!p)
        return;
    if (select)
        ta.select_to(*p);
    else
        ta.move_to(*p);
    ta.restart_blink();
    cx.notify();
}

// The offset on line i nearest x, within the text.
size_t offset_on_line(const TextArea& ta, size_t i, float x)
{
    const auto& line = (*ta.visual_lines)[i];
    // The layout may be older than the text, so the offset is first cut to the text length and
    // then moved back to a character start. The caller must pass an index that exists in
    // visual_lines.
    size_t o = line.start + nearest_column(*line.layout, x);
    return floor_char_boundary(ta.text.view(), std::min(o, ta.text.size()));
}

// Moves the caret by the height of the field, measured between line centres, and keeps goal_x so
// that repeated pages hold their column. It never extends the selection.
void page_move(TextArea& ta, bool down, Cx& cx)
{
    secure_goal_x(ta);
    const auto& lines = *ta.visual_lines;
    float page = ta.last_bounds ? ta.last_bounds->size.height : 0;
    size_t p;
    // Without laid-out lines there is nothing to measure, so the caret goes straight to the end or
    // the start of the text.
    if (lines.empty()) {
        p = down ? ta.text.size() : 0;
    } else {
        auto at = ta.visual_line_at_offset(ta.caret());
        float ref = at ? lines[at->first].top + lines[at->first].height * 0.5f : 0;
        float target = down ? ref + page : ref - page;
        auto centre = [](const VisualLine& l) { return l.top + l.height * 0.5f; };
        auto it = std::lower_bound(lines.begin(), lines.end(), target, [&](const VisualLine& l, float t) { return centre(l) < t; });
        // A target below the last centre gives the end iterator, which must become the last line
        // before it is used as an index.
        size_t best = it == lines.end() ? lines.size() - 1 : size_t(it - lines.begin());
        if (best > 0 && std::abs(centre(lines[best - 1]) - target) <= std::abs(centre(lines[best]) - target))
            best -= 1;
        p = offset_on_line(ta, best, ta.goal_x.value_or(0));
        // The caret would not move, typically because it is on the first or last line already, so
        // the page key finishes at the edge of the text.
        if (p == ta.caret())
            p = down ? ta.text.size() : 0;
    }
    ta.move_to(p);
    ta.restart_blink();
    cx.notify();
}

// Goes to the edge of the visual row, so in wrapped text Home and End stop at the wrap and not at
// the line break.
void line_move(TextArea& ta, bool to_end, bool select, Cx& cx)
{
    auto at = ta.visual_line_at_offset(ta.caret());
    size_t i = at ? at->first : 0;
    // Only true when nothing has been laid out, since a missing caret line falls back to index 0.
    // The caret stays, so no redraw is requested.
    if (i >= ta.visual_lines->size()) {
        ta.goal_x.reset();
        return;
    }
    const auto& line = (*ta.visual_lines)[i];
    size_t p = std::min(to_end ? line.end : line.start, ta.text.size());
    move_and_notify(ta, p, select, cx);
}

// Deletes from the caret to one edge of its visual row, or just the selection if there is one. In
// "ab\ncd" with the caret at 4, backward removes 3..4 and forward removes 4..5. At the edge itself
// it does nothing, so it does not join lines.
void line_delete(TextArea& ta, bool forward, W& w, Cx& cx)
{
    EditSnapshot before = ta.snapshot();
    EditKind kind = forward ? EditKind::Delete : EditKind::Backspace;
    if (!ta.selected_range.empty()) {
        // Cmd-Delete passes the selection; Cmd-Backspace lets a composition decide.
        detail::edit_step(ta, before, kind, forward ? std::optional<ByteRange>(ta.selected_range) : std::nullopt, "", w, cx);
        return;
    }
    size_t caret = ta.caret();
    auto at = ta.visual_line_at_offset(caret);
    size_t i = at ? at->first : 0;
    bool has_line = i < ta.visual_lines->size();
    if (forward) {
        // A row's end lies before its line break, so the break survives. Without a layout the
        // deletion reaches the end of the text.
        size_t e = has_line ? std::min((*ta.visual_lines)[i].end, ta.text.size()) : ta.text.size();
        if (caret >= e)
            return;
        detail::edit_step(ta, before, kind, ByteRange { caret, e }, "", w, cx);
    } else {
        if (caret == 0)
            return;
        // Limited to the caret so that a row start from an older layout cannot produce a range
        // that runs backwards.
        size_t s = has_line ? std::min((*ta.visual_lines)[i].start, caret) : 0;
        if (caret == s)
            return;
        detail::edit_step(ta, before, kind, ByteRange { s, caret }, "", w, cx);
    }
}

void add_action_listeners(ui::Div& root, const Weak& weak)
{
    on<TextAreaBackspace>(root, weak, [](TextArea& ta, W& w, Cx& cx) { detail::delete_grapheme(ta, false, w, cx); });
    on<TextAreaBackspaceLineStart>(root, weak, [](TextArea& ta, W& w, Cx& cx) { line_delete(ta, false, w, cx); });
    on<TextAreaBackspaceWord>(root, weak, [](TextArea& ta, W& w, Cx& cx) { detail::delete_word(ta, false, w, cx); });
    on<TextAreaDelete>(root, weak, [](TextArea& ta, W& w, Cx& cx) { detail::delete_grapheme(ta, true, w, cx); });
    on<TextAreaDeleteToLineEnd>(root, weak, [](TextArea& ta, W& w, Cx& cx) { line_delete(ta, true, w, cx); });
    on<TextAreaDeleteWord>(root, weak, [](TextArea& ta, W& w, Cx& cx) { detail::delete_word(ta, true, w, cx); });
    // goal_x is dropped along with each horizontal step, so a later Up or Down starts from the
    // column reached here.
    on<TextAreaLeft>(root, weak, [](TextArea& ta, W&, Cx& cx) {
        ta.goal_x.reset();
        ta.move_left();
        cx.notify();
    });
    on<TextAreaRight>(root, weak, [](TextArea& ta, W&, Cx& cx) {
        ta.goal_x.reset();
        ta.move_right();
        cx.notify();
    });
    on<TextAreaSelectLeft>(root, weak, [](TextArea& ta, W&, Cx& cx) { move_and_notify(ta, ta.previous_grapheme_boundary(ta.caret()), true, cx); });
    on<TextAreaSelectRight>(root, weak, [](TextArea& ta, W&, Cx& cx) { move_and_notify(ta, ta.next_grapheme_boundary(ta.caret()), true, cx); });
    on<TextAreaSelectAll>(root, weak, [](TextArea& ta, W&, Cx& cx) {
        ta.select_all();
        cx.notify();
    });
    // The two flags are to_end and select, in that order; vertical_move further down takes down
    // and select.
    on<TextAreaHome>(root, weak, [](TextArea& ta, W&, Cx& cx) { line_move(ta, false, false, cx); });
    on<TextAreaEnd>(root, weak, [](TextArea& ta, W&, Cx& cx) { line_move(ta, true, false, cx); });
    on<TextAreaSelectLineStart>(root, weak, [](TextArea& ta, W&, Cx& cx) { line_move(ta, false, true, cx); });
    on<TextAreaSelectLineEnd>(root, weak, [](TextArea& ta, W&, Cx& cx) { line_move(ta, true, true, cx); });
    on<TextAreaWordLeft>(root, weak, [](TextArea& ta, W&, Cx& cx) {
        ta.goal_x.reset();
        ta.move_word_left();
        cx.notify();
    });
    on<TextAreaWordRight>(root, weak, [](TextArea& ta, W&, Cx& cx) {
        ta.goal_x.reset();
        ta.move_word_right();
        cx.notify();
    });
    on<TextAreaSelectWordLeft>(root, weak, [](TextArea& ta, W&, Cx& cx) {
        ta.goal_x.reset();
        ta.select_word_left();
        cx.notify();
    });
    on<TextAreaSelectWordRight>(root, weak, [](TextArea& ta, W&, Cx& cx) {
        ta.goal_x.reset();
        ta.select_word_right();
        cx.notify();
    });
    on<TextAreaShowCharacterPalette>(root, weak, [](TextArea&, W&, Cx& cx) { cx.app().platform().show_character_palette(); });
    // An empty answer from the clipboard returns before any edit, so the paste leaves no undo
    // step. Otherwise the text replaces the composition or the selection, as no range is given.
    on<TextAreaPaste>(root, weak, [](TextArea& ta, W& w, Cx& cx) {
        auto clip = cx.app().platform().read_clipboard();
        if (!clip)
            return;
        detail::edit_step(ta, ta.snapshot(), EditKind::Paste, std::nullopt, *clip, w, cx);
    });
    on<TextAreaCut>(root, weak, [](TextArea& ta, W& w, Cx& cx) { detail::cut_selection(ta, w, cx); });
    on<TextAreaCopy>(root, weak, [](TextArea& ta, W&, Cx& cx) { ta.copy(cx.app().platform()); });
    on<TextAreaUndo>(root, weak, [](TextArea& ta, W& w, Cx& cx) { detail::undo_or_redo(ta, false, w, cx); });
    on<TextAreaRedo>(root, weak, [](TextArea& ta, W& w, Cx& cx) { detail::undo_or_redo(ta, true, w, cx); });
    on<TextAreaNewline>(root, weak, [](TextArea& ta, W& w, Cx& cx) {
        detail::edit_step(ta, ta.snapshot(), EditKind::Newline, std::nullopt, "\n", w, cx);
    });
    // Passes the text on without clearing it or recording an edit; what happens to the field
    // afterwards is up to the callback.
    on<TextAreaSubmit>(root, weak, [](TextArea& ta, W& w, Cx& cx) {
        if (ta.on_submit)
            ta.on_submit(ta.text.str(), w, cx.app());
    });
    on<TextAreaUp>(root, weak, [](TextArea& ta, W&, Cx& cx) { vertical_move(ta, false, false, cx); });
    on<TextAreaDown>(root, weak, [](TextArea& ta, W&, Cx& cx) { vertical_move(ta, true, false, cx); });
    on<TextAreaSelectUp>(root, weak, [](TextArea& ta, W&, Cx& cx) { vertical_move(ta, false, true, cx); });
    on<TextAreaSelectDown>(root, weak, [](TextArea& ta, W&, Cx& cx) { vertical_move(ta, true, true, cx); });
    on<TextAreaPageUp>(root, weak, [](TextArea& ta, W&, Cx& cx) { page_move(ta, false, cx); });
    on<TextAreaPageDown>(root, weak, [](TextArea& ta, W&, Cx& cx) { page_move(ta, true, cx); });
    on<TextAreaDocumentStart>(root, weak, [](TextArea& ta, W&, Cx& cx) { move_and_notify(ta, 0, false, cx); });
    on<TextAreaDocumentEnd>(root, weak, [](TextArea& ta, W&, Cx& cx) { move_and_notify(ta, ta.text.size(), false, cx); });
    on<TextAreaSelectDocumentStart>(root, weak, [](TextArea& ta, W&, Cx& cx) { move_and_notify(ta, 0, true, cx); });
    on<TextAreaSelectDocumentEnd>(root, weak, [](TextArea& ta, W&, Cx& cx) { move_and_notify(ta, ta.text.size(), true, cx); });
}

} // namespace
} // namespace text_area_detail

TextArea::TextArea(ui::App& app) : TextInputCore(ui::FocusHandle::create().tab_stop(true), app.dispatcher()) {}

// Replaces the text without an undo step, as the core forgets its history here. The wanted column,
// the autoscroll request and the scroll position refer to the old text, so they are reset with it.
void TextArea::set_text(std::string t, ui::Context<TextArea>& cx)
{
    TextInputCore::set_text(std::move(t));
    goal_x.reset();
    autoscroll_offset.reset();
    scroll_y = 0;
    restart_blink();
    cx.notify();
}

// Gives the index of the row that shows offset o and the byte column within it, or nothing if no
// row covers it. An offset at a soft wrap belongs to the row that starts there, while one at a
// line break or at the end of the text belongs to the row that ends there. The binary searches
// need the rows in text order.
std::optional<std::pair<size_t, size_t>> TextArea::visual_line_at_offset(size_t o) const
{
    const auto& lines = *visual_lines;
    if (lines.empty())
        return std::nullopt;
    size_t len = text.size();
    size_t m = std::min(o, len);
    auto result = [&](size_t i) { return std::pair { i, m > lines[i].start ? m - lines[i].start : 0 }; };
    // An empty last row at the end of the text is passed over at first, so that another row ending
    // at the same offset wins. For "ab\n" with rows 0..2 and 3..3, offset 3 matches nothing in the
    // first search and the second one finds it as row 1, column 0.
    auto trailing = [&](size_t i) { return i + 1 == lines.size() && lines[i].start == len && lines[i].end == len; };
    // The length test has to come first: it keeps the index below the text size when the character
    // is read.
    if (o >= len || text.view()[m] == '\n') {
        auto it = std::upper_bound(lines.begin(), lines.end(), m, [](size_t v, const VisualLine& l) { return v < l.end; });
        for (size_t i = size_t(it - lines.begin()); i > 0 && lines[i - 1].end == m; --i)
            if (!trailing(i - 1))
                return result(i - 1);
    }
    // Starts at the first row that does not end before m. With rows 0..5 and 5..9 and no break at
    // 5, row 0 fails because its end is exclusive, so offset 5 becomes row 1, column 0. An empty
    // row has no inside and matches only its own start.
    auto it = std::lower_bound(lines.begin(), lines.end(), m, [](const VisualLine& l, size_t v) { return l.end < v; });
    for (size_t i = size_t(it - lines.begin()); i < lines.size() && lines[i].start <= m; ++i) {
        const auto& l = lines[i];
        if (l.start == l.end ? l.start == m : (l.start <= m && m < l.end))
            return result(i);
    }
    return std::nullopt;
}

// Measured from the left edge of the row's layout, and empty while the caret has no row.
std::optional<float> TextArea::caret_x() const
{
    auto at = visual_line_at_offset(caret());
    if (!at || at->first >= visual_lines->size())
        return std::nullopt;
    return x_for_column(*(*visual_lines)[at->first].layout, at->second);
}

// Yields 0 from the first row and nothing when o has no row. If goal_x is unset, the x comes from
// the caret and not from o, so o is expected to be the caret.
std::optional<size_t> TextArea::offset_above(size_t o) const
{
    auto at = visual_line_at_offset(o);
    if (!at)
        return std::nullopt;
    if (at->first == 0)
        return 0;
    float x = goal_x ? *goal_x : caret_x().value_or(0);
    return text_area_detail::offset_on_line(*this, at->first - 1, x);
}

// Unlike offset_above, it yields nothing at the outermost row, which leaves the caret where it is.
std::optional<size_t> TextArea::offset_below(size_t o) const
{
    auto at = visual_line_at_offset(o);
    if (!at || at->first + 1 >= visual_lines->size())
        return std::nullopt;
    float x = goal_x ? *goal_x : caret_x().value_or(0);
    return text_area_detail::offset_on_line(*this, at->first + 1, x);
}

size_t TextArea::offset_for_point(ui::Point p, ui::Point origin) const
{
    if (text.empty())
        return 0;
    const auto& lines = *visual_lines;
    // Converts the pointer to content coordinates. With scroll_y at 30 and a pointer 15 below the
    // origin, cy is 45, which falls in the third row if rows are 20 high.
    float cy = p.y - origin.y + scroll_y;
    auto it = std::upper_bound(lines.begin(), lines.end(), cy, [](float v, const VisualLine& l) { return v < l.top; });
    // The search finds the first row that starts below cy, so the candidate is the row before it;
    // its height is still checked because cy may lie beneath the last row.
    if (it != lines.begin()) {
        size_t i = size_t(it - lines.begin()) - 1;
        if (cy >= lines[i].top && cy < lines[i].top + lines[i].height)
            return text_area_detail::offset_on_line(*this, i, p.x - origin.x);
    }
    // Above the content means the start of the text; a point that hits no row otherwise means the
    // end.
    return cy < 0 ? 0 : text.size();
}

ui::AnyElement TextArea::render(ui::Window& window, ui::Context<TextArea>& cx)
{
    detail::render_focus_setup(*this, window, cx);
    text_area_detail::Weak weak = cx.weak_entity();
    const ui::TextStyle& ts = window.text_style();
    float font_size = ts.font_size_px(window.rem_size());
    // Falls back to a fixed height if the font size is not positive, so the box does not collapse.
    // At 10 px and 3 rows it becomes 12 * 3 = 36 px high; longer text scrolls inside it.
    float lh = font_size > 0 ? font_size * 1.2f : 19.2f;
    float box_height = lh * float(rows);
    auto root = ui::div()
                    .w_full()
                    .relative()
                    .min_w(ui::rems(6))
                    .overflow_hidden()
                    .key_context("TextArea")
                    .track_focus(focus_handle)
                    .h(ui::px(box_height))
                    .min_h(ui::px(box_height))
                    .cursor(ui::Cursor::IBeam);
    if (focus_style_fn)
        root.interactivity().focus_style = focus_style_fn(ui::StyleRefinement {}, cx.app());
    // Layered over the focus style so that an invalid field still looks invalid while focused.
    // Without a focus style there is nothing to layer on, and the root style set further down
    // applies.
    if (invalid && invalid_style_fn && root.interactivity().focus_style)
        root.interactivity().focus_style->refine(invalid_style_fn(ui::StyleRefinement {}, cx.app()));
    text_area_detail::add_action_listeners(root, weak);
    root.interactivity().scroll_wheel.push_back([weak](const ui::ScrollWheelEvent& e, ui::Window& w, ui::App& app) {
        detail::with_field(weak, app, [&](TextArea& ta, text_area_detail::Cx& c) {
            // Wheels that report lines instead of pixels need a line height; 16 stands in until
            // one is known.
            float dy = e.delta.pixel_delta(ta.line_height.value_or(16)).y;
            if (dy != 0) {
                float content = ta.visual_lines->empty() ? 0 : ta.visual_lines->back().top + ta.visual_lines->back().height;
                float viewport = ta.last_bounds ? ta.last_bounds->size.height : 0;
                // Zero when the content fits. With content 200, a viewport of 60 and scroll_y at
                // 130, a delta of -20 asks for 150 and is held at 140.
                float max = std::max(0.0f, content - viewport);
                ta.goal_x.reset();
                // A positive delta shows earlier content (the wheel rolled away from the user).
                float next = std::clamp(ta.scroll_y - dy, 0.0f, max);
                // The event is consumed only if the field really scrolled, so at either end it can
                // go on to a scrollable parent.
                if (next != ta.scroll_y) {
                    ta.scroll_y = next;
                    w.stop_propagation();
                }
            }
            c.notify();
        });
    });
    detail::add_pointer_listeners(root, weak);
    root.child_elements().push_back(ui::AnyElement(TextAreaElement(cx.entity())));
    if (show_scrollbar) {
        // The entity id in the element id keeps the scrollbars of several fields apart. Dragging
        // reports an offset, which replaces scroll_y directly and drops goal_x just as the wheel
        // does.
        auto bar = VerticalScrollbar(ui::ElementId("textarea-scrollbar", int64_t(cx.entity_id())), scroll_metrics,
                                     [weak](float offset, ui::Window&, ui::App& app) {
                                         detail::with_field(weak, app, [&](TextArea& ta, text_area_detail::Cx& c) {
                                             ta.scroll_y = offset;
                                             ta.goal_x.reset();
                                             c.notify();
                                         });
                                     })
                       .style(scrollbar_style);
        // Pinned to the right edge and out of the normal layout, so it takes no width from the
        // text. The arrow cursor replaces the field's I-beam over the gutter.
        root.child_elements().push_back(ui::div()
                                         .absolute()
                                         .top(ui::px(0))
                                         .right(ui::px(0))
                                         .bottom(ui::px(0))
                                         .w(ui::px(scrollbar_style.gutter_width()))
                                         .cursor(ui::Cursor::Arrow)
                                         .child(ui::AnyElement(std::move(bar))));
    }
    // Later refinements win: the fixed style comes first, then the computed one, and the invalid
    // look last so that neither can hide it.
    root.style().refine(style);
    if (style_fn)
        root.style().refine(style_fn(ui::StyleRefinement {}, cx.app()));
    if (invalid && invalid_style_fn)
        root.style().refine(invalid_style_fn(ui::StyleRefinement {}, cx.app()));
    // The box's corner radii reach the scrollbar's edge fades at the next render.
    scrollbar_style.edge_fade_corner_radii = root.style().corner_radii.value_or(ui::Corners<ui::Pixels> {});
    return ui::AnyElement(std::move(root));
}

} // namespace vh::primitives
