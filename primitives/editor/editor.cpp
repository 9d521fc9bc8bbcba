/*
 * Connects the text model to the window: commands, motions and input method calls change the
 * buffer, and the editor then brings scrolling, caret, extension and callbacks into line with it.
 * Edits made by commands and typing end in buffer_changed, motions in after_motion, and both pass
 * through scroll_cursor_into_view, which also tells the extension about the selection. set_text
 * stands apart: it swaps the whole buffer and reports a replacement instead of edits. Read-only
 * and single-line modes are checked here or passed along as options, since most buffer commands
 * know nothing of them.
 */
#include "primitives/editor/editor.h"

#include "primitives/editor/typed_text.h"
#include "ui/app.h"
#include "ui/platform.h"

#include <algorithm>

namespace vh::primitives {

namespace {

// Toggles the caret every interval for as long as the editor lives; a newer task stored in its place cancels it.
ui::Task<void> editor_blink_loop(ui::WeakEntity<Editor> weak, ui::AsyncApp app)
{
    for (;;) {
        co_await app.timer(Editor::blink_interval);
        auto alive = app.update([&](ui::App& a) {
            return weak.update(a, [](Editor& e, ui::Context<Editor>& cx) {
                e.cursor_visible = !e.cursor_visible;
                cx.notify();
            }).has_value();
        });
        // Either level can fail: the app update itself, or the weak handle's update inside it. The
        // loop ends on both, so it doesn't go on ticking for an editor that can't be reached.
        if (!alive.has_value() || !*alive)
            co_return;
    }
}

} // namespace

Editor::Editor(ui::App&) : focus_handle(ui::FocusHandle::create()), m_highlighter(std::make_shared<Highlighter>()) {}

// The setters chain on a temporary and return a reference to that same object, not a new one. The
// result has to be moved into its final place within the same expression, as the temporary dies at
// its end.
Editor&& Editor::font_family(std::string family) &&
{
    m_font_family = std::move(family);
    return std::move(*this);
}

Editor&& Editor::font_size(float size) &&
{
    m_font_size = size;
    return std::move(*this);
}

Editor&& Editor::line_height(float height) &&
{
    m_line_height = height;
    return std::move(*this);
}

Editor&& Editor::placeholder(std::string text) &&
{
    m_placeholder = std::move(text);
    return std::move(*this);
}

Editor&& Editor::highlighter(std::shared_ptr<const Highlighter> highlighter) &&
{
    // Null falls back to a default Highlighter, so m_highlighter is never set to null here. The
    // cache goes too, because its entries came from the previous highlighter.
    m_highlighter = highlighter ? std::move(highlighter) : std::make_shared<Highlighter>();
    highlight_cache.clear();
    return std::move(*this);
}

Editor&& Editor::extension(std::unique_ptr<EditorExtension> extension) &&
{
    m_extension.install(std::move(extension));
    return std::move(*this);
}

Editor&& Editor::on_save(SaveCallback callback) &&
{
    m_on_save = std::move(callback);
    return std::move(*this);
}

Editor&& Editor::on_change(TextCallback callback) &&
{
    m_on_change = std::move(callback);
    return std::move(*this);
}

Editor&& Editor::on_submit(TextCallback callback) &&
{
    m_on_submit = std::move(callback);
    return std::move(*this);
}

Editor&& Editor::single_line(bool on) &&
{
    // Only sets the flag and leaves line breaks already in the text alone. Newline, Indent and
    // Outdent become no-ops, and paste drops line breaks.
    m_single_line = on;
    return std::move(*this);
}

Editor&& Editor::read_only(bool on) &&
{
    // Blocks edits by commands, paste and typing. Motions, Copy and Submit still work, and
    // set_text doesn't look at the flag.
    m_read_only = on;
    return std::move(*this);
}

EditorViewMetrics Editor::view_metrics() const
{
    return { bounds.size.width, bounds.size.height, m_line_height, char_width, gutter_width, scroll_past_end };
}

// Starts over with a new buffer, so the old selection and history don't carry over to text they
// don't fit. The revision goes on from the old one, which keeps it different from the revision
// before the call. on_change isn't called, so setting the text from that callback doesn't trigger
// it again.
void Editor::set_text(std::string_view text, ui::Context<Editor>& cx)
{
    Rope rope(text);
    // Has to be measured before the rope is moved into the buffer on the next line.
    TextMetrics metrics = TextMetrics::measure(rope);
    buffer = EditorBuffer::from_rope(std::move(rope), metrics, buffer.revision + 1);
    highlight_cache.clear();
    scroll_x = 0;
    scroll_y = 0;
    restart_cursor_blink(cx);
    m_extension.with([&](EditorExtension& ext) { ext.on_text_replaced(*this, cx); });
    cx.notify();
}

// Runs after the buffer already holds the result of all the edits, which must be in the order
// made. The extension follows the edits before scroll_cursor_into_view reports the new selection,
// so it isn't given a selection for text it hasn't caught up with. on_change comes last, when the
// editor's own state is settled, since the callback may call back into it.
void Editor::buffer_changed(std::span<const BufferEdit> edits, ui::Window& window, ui::Context<Editor>& cx)
{
    highlight_cache.clear();
    m_extension.buffer_changed(*this, edits, window, cx);
    scroll_cursor_into_view(cx);
    restart_cursor_blink(cx);
    cx.notify();
    if (m_on_change) {
        // A copy, so a callback that replaces itself runs to its end.
        TextCallback callback = m_on_change;
        callback(text(), window, cx);
    }
}

void Editor::buffer_changed(const BufferEdit& edit, ui::Window& window, ui::Context<Editor>& cx)
{
    // The span points at the caller's edit and holds only for this call, so nothing may keep it.
    buffer_changed(std::span<const BufferEdit>(&edit, 1), window, cx);
}

void Editor::scroll_cursor_into_view(ui::Context<Editor>& cx)
{
    Position p = buffer.position_for_offset(buffer.head);
    uint64_t row_start = buffer.rope.row_to_byte(p.row);
    // Position::column counts bytes, while the view scrolls by chars, so the column is the
    // difference of two char indices. After a two-byte char and one ASCII letter the byte column
    // is 3 and this one is 2.
    uint64_t column = buffer.rope.byte_to_char(buffer.head) - buffer.rope.byte_to_char(row_start);
    ScrollOffsets offsets { scroll_x, scroll_y };
    primitives::scroll_cursor_into_view(offsets, view_metrics(), p.row, column);
    scroll_x = offsets.x;
    scroll_y = offsets.y;
    clamp_scroll();
    // Sent on every call, even if no scrolling was needed. Callers such as set_cursor and
    // after_motion rely on it and don't notify the extension themselves.
    notify_selection_changed(cx);
}

void Editor::clamp_scroll()
{
    EditorViewMetrics m = view_metrics();
    ScrollOffsets offsets { scroll_x, scroll_y };
    // The namespace is spelled out because the member of the same name hides the free function.
    // After clamping, the content height, viewport height and offset are written through
    // scroll_metrics, each held at 0 or above, so scroll_y should be changed only together with a
    // call to this method.
    primitives::clamp_scroll(offsets, m, buffer.rope.line_breaks(), buffer.longest_line_chars);
    scroll_x = offsets.x;
    scroll_y = offsets.y;
    *scroll_metrics = { std::max(content_height(m, buffer.rope.line_breaks()), 0.0f), std::max(m.viewport_height, 0.0f),
                        std::max(scroll_y, 0.0f) };
}

void Editor::notify_selection_changed(ui::Context<Editor>& cx)
{
    m_extension.with([&](EditorExtension& ext) { ext.on_selection_changed(*this, cx); });
}

void Editor::restart_cursor_blink(ui::Context<Editor>& cx)
{
    // The caret shows at once and stays for a full interval, because the new task waits before its
    // first toggle. Storing that task drops the old one, so two loops never toggle the same caret.
    cursor_visible = true;
    // The lambda is no coroutine itself: it passes its arguments by value to editor_blink_loop,
    // whose frame keeps them after the lambda has returned.
    blink_task = cx.spawn([](ui::WeakEntity<Editor> weak, ui::AsyncApp app) { return editor_blink_loop(std::move(weak), app); });
}

void Editor::set_cursor(uint64_t offset, ui::Context<Editor>& cx)
{
    buffer.set_cursor(offset);
    scroll_cursor_into_view(cx);
    restart_cursor_blink(cx);
    cx.notify();
}

void Editor::on_scrollbar_drag(float offset, ui::Context<Editor>& cx)
{
    // The raw offset is stored first and clamped next, so the extension hears of the corrected
    // position. The cursor stays where it is and may scroll out of view.
    scroll_y = offset;
    clamp_scroll();
    m_extension.with([&](EditorExtension& ext) { ext.on_scrolled(*this, cx); });
    cx.notify();
}

// Allowed in read-only mode, as it changes no text. With nothing to copy the clipboard keeps its
// content.
void Editor::copy_selection(ui::App& app)
{
    if (std::optional<std::string> copied = buffer.copy_text())
        app.platform().write_clipboard(*copied);
}

void Editor::paste(ui::Window& window, ui::Context<Editor>& cx)
{
    if (m_read_only)
        return;
    std::optional<std::string> clip = cx.app().platform().read_clipboard();
    if (!clip)
        return;
    // None means that nothing was inserted or removed, and buffer_changed is skipped so that
    // on_change doesn't fire for an unchanged text.
    if (std::optional<BufferEdit> e = buffer.paste(*clip, m_single_line))
        buffer_changed(*e, window, cx);
}

void Editor::after_motion(bool restart_blink, ui::Context<Editor>& cx)
{
    scroll_cursor_into_view(cx);
    if (restart_blink)
        restart_cursor_blink(cx);
    cx.notify();
}

void Editor::move(EditorMotion motion, bool select, ui::Context<Editor>& cx)
{
    switch (motion) {
    case EditorMotion::Left: buffer.move_left(select); break;
    case EditorMotion::Right: buffer.move_right(select); break;
    case EditorMotion::Up: buffer.move_up(select); break;
    case EditorMotion::Down: buffer.move_down(select); break;
    case EditorMotion::WordLeft: buffer.move_word_left(select); break;
    case EditorMotion::WordRight: buffer.move_word_right(select); break;
    case EditorMotion::LineStart: buffer.move_to_line_start(select); break;
    case EditorMotion::LineEnd: buffer.move_to_line_end(select); break;
    case EditorMotion::DocStart: buffer.move_to(0, select); break;
    case EditorMotion::DocEnd: buffer.move_to(buffer.len(), select); break;
    }
    // Extending a selection leaves the running blink as it is; a plain motion restarts it so that
    // the caret is visible at its new place.
    after_motion(!select, cx);
}

void Editor::page(bool down, ui::Context<Editor>& cx)
{
    // At least one row, so paging still moves the cursor in a viewport lower than a line. Paging
    // also collapses a selection, as the buffer moves up and down without selecting.
    uint32_t rows = page_rows(bounds.size.height, m_line_height);
    if (down)
        buffer.page_down(rows);
    else
        buffer.page_up(rows);
    after_motion(true, cx);
}

void Editor::select_all(ui::Context<Editor>& cx)
{
    // Doesn't scroll to the new head, so the view stays put; the extension has to be told directly
    // for that reason.
    buffer.select_all();
    notify_selection_changed(cx);
    cx.notify();
}

// Most buffer commands don't check the modes, so each case that changes text must do so before it
// calls one. A command that returns no edit leaves the view and the callbacks alone.
void Editor::run(EditorCommand command, ui::Window& window, ui::Context<Editor>& cx)
{
    bool multi_line_edit = !m_read_only && !m_single_line;
    auto follow = [&](std::optional<BufferEdit> e) {
        if (e)
            buffer_changed(*e, window, cx);
    };
    // Hands over the edits of all rows in one call, so on_change fires once for an indent and not
    // once per row.
    auto follow_all = [&](const std::vector<BufferEdit>& edits) {
        if (!edits.empty())
            buffer_changed(edits, window, cx);
    };
    switch (command) {
    case EditorCommand::DeleteLeft:
        if (!m_read_only)
            follow(buffer.delete_left());
        break;
    case EditorCommand::DeleteRight:
        if (!m_read_only)
            follow(buffer.delete_right());
        break;
    case EditorCommand::DeleteWordLeft:
        if (!m_read_only)
            follow(buffer.delete_word_left());
        break;
    case EditorCommand::DeleteWordRight:
        if (!m_read_only)
            follow(buffer.delete_word_right());
        break;
    case EditorCommand::DeleteToLineStart:
        if (!m_read_only)
            follow(buffer.delete_to_line_start());
        break;
    case EditorCommand::DeleteToLineEnd:
        if (!m_read_only)
            follow(buffer.delete_to_line_end());
        break;
    case EditorCommand::Newline:
        if (multi_line_edit)
            follow(buffer.newline());
        break;
    case EditorCommand::Indent:
        if (multi_line_edit)
            follow_all(buffer.indent());
        break;
    case EditorCommand::Outdent:
        if (multi_line_edit)
            follow_all(buffer.outdent());
        break;
    case EditorCommand::Cut:
        if (!m_read_only) {
            if (std::optional<CutResult> cut = buffer.cut()) {
                // Written before buffer_changed, so the removed text is already on the clipboard
                // when the extension and on_change run.
                cx.app().platform().write_clipboard(cut->text);
                buffer_changed(cut->edit, window, cx);
            }
        }
        break;
    case EditorCommand::Copy:
        copy_selection(cx);
        break;
    case EditorCommand::Paste:
        paste(window, cx);
        break;
    case EditorCommand::Undo:
        if (!m_read_only)
            follow(buffer.undo());
        break;
    case EditorCommand::Redo:
        if (!m_read_only)
            follow(buffer.redo());
        break;
    case EditorCommand::Save:
        if (!m_read_only && m_on_save) {
            SaveCallback callback = m_on_save;
            callback(buffer.rope, cx);
        }
        break;
    case EditorCommand::Submit:
        // Needs no write access, so a read-only editor can still submit its text.
        if (m_on_submit) {
            TextCallback callback = m_on_submit;
            callback(text(), window, cx);
        }
        break;
    }
}

void Editor::replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text, ui::Window& window,
                                   ui::Context<Editor>& cx)
{
    // Despite the type these are UTF-16 units, not bytes, and must not be used to index the rope.
    // A missing range stays empty and isn't turned into 0 to 0, which would name the start of the
    // text.
    std::optional<ByteRange> units;
    if (range)
        units = ByteRange { range->start, range->end };
    TypedTextResult r = insert_typed_text(buffer, units, text, { .single_line = m_single_line, .read_only = m_read_only });
    if (r.effect == TypedTextEffect::Edited && r.edit) {
        // Only a real edit clears the highlight cache and reaches on_change. SteppedOver moved the
        // cursor without changing text, so it is handled as a motion; any other outcome needs no
        // update.
        buffer_changed(*r.edit, window, cx);
    } else if (r.effect == TypedTextEffect::SteppedOver) {
        after_motion(true, cx);
    }
}

void Editor::replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                            std::optional<ui::Utf16Range> selected, ui::Window& window,
                                            ui::Context<Editor>& cx)
{
    std::optional<ByteRange> units;
    if (range)
        units = ByteRange { range->start, range->end };
    std::optional<ByteRange> sel;
    if (selected)
        sel = ByteRange { selected->start, selected->end };
    // Composition text takes the same path as a typed edit once it has changed the buffer, so
    // on_change also sees text that is still marked.
    std::optional<BufferEdit> e = replace_and_mark_typed_text(buffer, units, text, sel,
                                                              { .single_line = m_single_line, .read_only = m_read_only });
    if (e)
        buffer_changed(*e, window, cx);
}

} // namespace vh::primitives
