// Pointer, focus and editing helpers shared by the two text fields (V is SingleLineInput or TextArea: a
// TextInputCore with `offset_for_pointer(Point)` and `forget_goal_x()`). Included by the field implementations.
#pragma once

#include "primitives/text/cursor_blink_task.h"
#include "primitives/text/text_input_core.h"
#include "ui/window.h"

namespace vh::primitives::detail {

// Runs fn(V&, Context<V>&) on a live field; a released one is left alone.
template<typename V, typename F>
void with_field(const ui::WeakEntity<V>& weak, ui::App& app, F&& fn)
{
    (void)weak.update(app, [&](V& v, ui::Context<V>& cx) { fn(v, cx); });
}

template<typename V>
void handle_mouse_down(V& v, const ui::MouseDownEvent& e, ui::Context<V>& cx)
{
    size_t p = v.offset_for_pointer(e.position);
    if (e.click_count < 2) {
        v.is_selecting = true;
        v.forget_goal_x();
        if (e.modifiers.shift)
            v.select_to(p);
        else
            v.move_to(p);
        v.restart_blink();
        cx.notify();
        return;
    }
    bool extend = e.modifiers.shift && !v.selected_range.empty();
    ByteRange target = e.click_count == 2 ? word_range_at(v.text.view(), p) : ByteRange { 0, v.text.size() };
    if (extend) {
        v.selection_reversed = false;
        v.selected_range = { std::min(target.start, v.selected_range.start), std::max(v.selected_range.end, target.end) };
        v.restart_blink();
        v.is_selecting = false;
        cx.notify();
        return;
    }
    v.move_to(target.start);
    v.restart_blink();
    v.forget_goal_x();
    v.select_to(target.end);
    v.restart_blink();
    v.forget_goal_x();
    cx.notify();
}

template<typename V>
void handle_focus_in(V& v, ui::Context<V>& cx)
{
    v.focused = true;
    v.restart_blink();
    start_cursor_blink(v, cx);
    cx.notify();
}

template<typename V>
void handle_focus_out(V& v, ui::Window& window, ui::Context<V>& cx)
{
    v.focused = false;
    v.blink.task_running = false;
    v.blink.visible = true;
    v.blur(window, cx.app());
    cx.notify();
}

// The once-per-view set-up of a render: autofocus, the focus subscriptions, the blink.
template<typename V>
void render_focus_setup(V& v, ui::Window& window, ui::Context<V>& cx)
{
    if (v.autofocus && !v.autofocus_applied) {
        v.autofocus_applied = true;
        window.defer([handle = v.focus_handle](ui::Window& w, ui::App&) { handle.focus(w); });
    }
    auto weak = cx.weak_entity();
    if (!v.focus_in_subscription)
        v.focus_in_subscription = window.on_focus(v.focus_handle, [weak](ui::Window&, ui::App& app) {
            with_field(weak, app, [](V& f, ui::Context<V>& c) { handle_focus_in(f, c); });
        });
    if (!v.focus_out_subscription)
        v.focus_out_subscription = window.on_blur(v.focus_handle, [weak](ui::Window& w, ui::App& app) {
            with_field(weak, app, [&](V& f, ui::Context<V>& c) { handle_focus_out(f, w, c); });
        });
    start_cursor_blink(v, cx);
}

// Pointer listeners on the field's root: press (bubble), release over it, release outside it.
template<typename V, typename Root>
void add_pointer_listeners(Root& root, const ui::WeakEntity<V>& weak)
{
    auto& i = root.interactivity();
    i.mouse_down.emplace_back(ui::MouseButton::Left, [weak](const ui::MouseDownEvent& e, ui::Window&, ui::App& app) {
        with_field(weak, app, [&](V& v, ui::Context<V>& cx) { handle_mouse_down(v, e, cx); });
    });
    i.mouse_up.emplace_back(ui::MouseButton::Left, [weak](const ui::MouseUpEvent&, ui::Window&, ui::App& app) {
        with_field(weak, app, [](V& v, ui::Context<V>&) { v.is_selecting = false; });
    });
    i.mouse_up_outside.push_back([weak](const ui::MouseUpEvent& e, ui::Window&, ui::App& app) {
        if (e.button == ui::MouseButton::Left)
            with_field(weak, app, [](V& v, ui::Context<V>&) { v.is_selecting = false; });
    });
}

// Action listener of A on the field's root: fn(V&, Window&, Context<V>&) on a live field.
template<typename A, typename V, typename Root, typename F>
void on_field_action(Root& root, const ui::WeakEntity<V>& weak, F fn)
{
    root.interactivity().actions.emplace_back(typeid(A), [weak, fn = std::move(fn)](const ui::Action&, ui::Window& w, ui::App& app) mutable {
        with_field(weak, app, [&](V& v, ui::Context<V>& cx) { fn(v, w, cx); });
    });
}

// While a drag selection runs: window-wide moves extend it, a left release ends it.
template<typename V>
void register_drag_listeners(ui::Window& window, const ui::WeakEntity<V>& weak)
{
    window.on_mouse_event<ui::MouseMoveEvent>([weak](const ui::MouseMoveEvent& e, ui::DispatchPhase phase, ui::Window&, ui::App& app) {
        if (phase != ui::DispatchPhase::Bubble)
            return;
        with_field(weak, app, [&](V& v, ui::Context<V>& cx) {
            if (!v.is_selecting)
                return;
            v.select_to(v.offset_for_pointer(e.position));
            v.restart_blink();
            cx.notify();
        });
    });
    window.on_mouse_event<ui::MouseUpEvent>([weak](const ui::MouseUpEvent& e, ui::DispatchPhase phase, ui::Window&, ui::App& app) {
        if (phase != ui::DispatchPhase::Bubble || e.button != ui::MouseButton::Left)
            return;
        with_field(weak, app, [](V& v, ui::Context<V>&) { v.is_selecting = false; });
    });
}

// An edit through the core; on a change: the field's own upkeep, then on_change, then a redraw.
template<typename V>
bool edit_step(V& v, const EditSnapshot& before, EditKind kind, std::optional<ByteRange> range, std::string_view text,
               ui::Window& window, ui::Context<V>& cx)
{
    std::optional<ui::Utf16Range> r16;
    if (range)
        r16 = v.offset_to_utf16(*range);
    if (!v.replace_text_in_range(before, kind, r16, text))
        return false;
    v.after_edit();
    if (v.on_change)
        v.on_change(v.text.str(), window, cx.app());
    cx.notify();
    return true;
}

template<typename V>
void undo_or_redo(V& v, bool redo, ui::Window& window, ui::Context<V>& cx)
{
    if (!(redo ? v.redo() : v.undo()))
        return;
    v.after_edit();
    if (v.on_change)
        v.on_change(v.text.str(), window, cx.app());
    cx.notify();
}

// Backspace and Delete: the selection, else the grapheme beside the caret (the snapshot is taken first, so undo
// brings back the caret as it was).
template<typename V>
void delete_grapheme(V& v, bool forward, ui::Window& window, ui::Context<V>& cx)
{
    EditSnapshot before = v.snapshot();
    if (v.selected_range.empty()) {
        v.select_to(forward ? v.next_grapheme_boundary(v.caret()) : v.previous_grapheme_boundary(v.caret()));
        v.restart_blink();
    }
    ByteRange r = v.selected_range;
    if (r.empty())
        return;
    edit_step(v, before, forward ? EditKind::Delete : EditKind::Backspace, r, "", window, cx);
}

template<typename V>
void delete_word(V& v, bool forward, ui::Window& window, ui::Context<V>& cx)
{
    EditSnapshot before = v.snapshot();
    std::optional<ByteRange> r;
    if (!v.selected_range.empty())
        r = v.selected_range;
    else
        r = forward ? next_word_boundary(v.text.view(), v.caret()) : previous_word_boundary(v.text.view(), v.caret());
    if (!r || r->empty())
        return;
    edit_step(v, before, forward ? EditKind::Delete : EditKind::Backspace, r, "", window, cx);
}

template<typename V>
void cut_selection(V& v, ui::Window& window, ui::Context<V>& cx)
{
    EditSnapshot before = v.snapshot();
    auto r = v.cut(cx.app().platform());
    if (!r)
        return;
    edit_step(v, before, EditKind::Cut, r, "", window, cx);
}

} // namespace vh::primitives::detail
