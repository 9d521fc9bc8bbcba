/*
 * Applies edits, caret moves and undo steps to one text buffer, and translates between its UTF-8
 * byte offsets and the platform's UTF-16 positions. An edit resolves its target range, builds a
 * whole new text, places the caret, and compares the state after with the state before; a real
 * change goes to record, which either opens an undo step or extends the last one. The undo and
 * redo stacks hold complete snapshots, so going back means swapping states, not replaying edits.
 * Position queries go through Utf16Index, which caches unit counts for the current buffer and
 * starts over when the buffer changes.
 */
#include "primitives/text/text_input_core.h"

#include "ui/dispatcher.h"
#include "ui/platform.h"
#include "ui/unicode.h"

#include <algorithm>

namespace vh::primitives {

namespace {

// A lead byte of 0xF0 or more starts a four-byte character, which lies above U+FFFF and takes a
// surrogate pair in UTF-16.
size_t utf16_units(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }
bool is_lead(unsigned char c) { return (c & 0xC0) != 0x80; }

// UTF-16 units of the characters that start in [from, to): each lead byte counts one, a four-byte lead one more.
// Branch-free so the compiler vectorises it (it runs over whole texts after every edit).
size_t count_units(std::string_view s, size_t from, size_t to)
{
    size_t n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    // Continuation bytes add 0, so neighbouring ranges sum correctly even when their border splits
    // a character. The bytes 61 F0 9F 98 80 give 1 + 2 + 0 + 0 + 0 = 3 units. `to` must not exceed
    // the text size, as nothing checks it here.
    for (size_t i = from; i < to; ++i)
        n += size_t((p[i] & 0xC0) != 0x80) + size_t(p[i] >= 0xF0);
    return n;
}

// Walks characters from `byte` (a character start) adding UTF-16 units until `want` units are reached; a target
// inside a surrogate pair goes to the end of that character.
size_t walk_to_units(std::string_view s, size_t byte, size_t units, size_t want)
{
    // For "a😀b" and a target of 2, the walk goes from 1 unit at byte 1 to 3 units at byte 5 and
    // stops there. A target past the end gives the text size.
    while (byte < s.size() && units < want) {
        auto c = static_cast<unsigned char>(s[byte]);
        units += utf16_units(c);
        ++byte;
        while (byte < s.size() && !is_lead(static_cast<unsigned char>(s[byte])))
            ++byte;
    }
    return byte;
}

// Charges the full text to each step: with a 1 MiB text, the 64 MiB limit keeps 63 steps.
size_t snapshot_bytes(const EditSnapshot& s) { return s.text.size() + sizeof(EditSnapshot); }

} // namespace

// ---- Utf16Index ------------------------------------------------------------------------------------------------

void Utf16Index::rebuild(const SharedText& text) const
{
    m_text = text;
    // Checkpoint 0 is the zero units before byte 0. It keeps m_units non-empty, which the calls to
    // back() and the search in to_byte rely on.
    m_units.assign(1, 0);
    m_built = true;
}

// Checkpoints are added as far as a query needs them: a caret near the start costs a short walk.
void Utf16Index::extend_to(size_t k) const
{
    std::string_view s = m_text.view();
    while (m_units.size() <= k) {
        // The last entry covers the text up to `from`, so only the next stride is counted. The
        // final stride may be short.
        size_t from = (m_units.size() - 1) * stride;
        m_units.push_back(m_units.back() + count_units(s, from, std::min(s.size(), from + stride)));
    }
}

size_t Utf16Index::to_utf16(const SharedText& text, size_t byte) const
{
    // Edits install a new SharedText, so comparing buffers is enough to notice a stale cache
    // without comparing contents.
    if (!m_built || !m_text.same_buffer(text))
        rebuild(text);
    std::string_view s = text.view();
    byte = std::min(byte, s.size());
    // Byte 10000 uses checkpoint 2 at byte 8192, leaving 1808 bytes to count.
    size_t k = byte / stride;
    extend_to(k);
    // Characters that start before `byte` count whole, also when `byte` falls inside one.
    return m_units[k] + count_units(s, k * stride, byte);
}

size_t Utf16Index::to_byte(const SharedText& text, size_t utf16) const
{
    if (!m_built || !m_text.same_buffer(text))
        rebuild(text);
    std::string_view s = text.view();
    // Extend until the checkpoints pass the target or cover the text.
    while (m_units.back() <= utf16 && (m_units.size() - 1) * stride < s.size())
        extend_to(m_units.size());
    // Finds the last checkpoint at or below the target. With checkpoints 0, 4096 and 8000, target
    // 5000 gives k = 1. Since entry 0 is 0, the result is never begin() and k cannot wrap.
    auto it = std::upper_bound(m_units.begin(), m_units.end(), utf16);
    size_t k = size_t(it - m_units.begin()) - 1;
    size_t byte = std::min(k * stride, s.size());
    // Back to the start of the character the checkpoint falls in; count from there.
    size_t start = byte;
    // A checkpoint may split a character. If a four-byte one starts at byte 4094, the count at
    // 4096 already includes its 2 units, so the start moves back to 4094 and those 2 units are
    // subtracted before walking.
    while (start > 0 && start < s.size() && !is_lead(static_cast<unsigned char>(s[start])))
        --start;
    size_t units = m_units[k] - count_units(s, start, byte);
    return walk_to_units(s, start, units, utf16);
}

// ---- TextInputCore ---------------------------------------------------------------------------------------------

TextInputCore::TextInputCore(const TextInputCore&) = default;
TextInputCore::TextInputCore(TextInputCore&&) = default;
TextInputCore& TextInputCore::operator=(const TextInputCore&) = default;
TextInputCore& TextInputCore::operator=(TextInputCore&&) noexcept = default;
TextInputCore::~TextInputCore() = default;

// Keeps a plain pointer to the clock, which copies of this object share, so the dispatcher must
// outlive them all. The first blink toggle falls one interval after construction.
TextInputCore::TextInputCore(ui::FocusHandle handle, ui::Dispatcher& clock) : focus_handle(std::move(handle)), m_clock(&clock)
{
    blink.next_toggle = clock.now() + blink.interval;
}

ui::Instant TextInputCore::now() const { return m_clock->now(); }

// Leaves selection_reversed as it is: with an empty range caret() gives the same offset either
// way, and select_to corrects the flag when the range grows.
void TextInputCore::move_to(size_t offset) { selected_range = { offset, offset }; }

// Moves the caret end and keeps the other end as anchor. From 3..7 with the caret at 7,
// select_to(1) gives end 1, swaps to 1..3 and sets the flag, so the caret is at 1 and the anchor
// stays at 3.
void TextInputCore::select_to(size_t offset)
{
    if (selection_reversed)
        selected_range.start = offset;
    else
        selected_range.end = offset;
    if (selected_range.start > selected_range.end) {
        std::swap(selected_range.start, selected_range.end);
        selection_reversed = !selection_reversed;
    }
}

size_t TextInputCore::previous_grapheme_boundary(size_t offset) const
{
    return ui::unicode::previous_grapheme_boundary(text.view(), offset);
}

size_t TextInputCore::next_grapheme_boundary(size_t offset) const
{
    return ui::unicode::next_grapheme_boundary(text.view(), offset);
}

void TextInputCore::move_left()
{
    // A selection collapses to its left edge without a further step; the other plain caret moves
    // do likewise on their own side.
    if (!selected_range.empty())
        move_to(selected_range.start);
    else
        move_to(previous_grapheme_boundary(caret()));
    restart_blink();
}

void TextInputCore::move_right()
{
    if (!selected_range.empty())
        move_to(selected_range.end);
    else
        move_to(next_grapheme_boundary(caret()));
    restart_blink();
}

void TextInputCore::move_word_left()
{
    if (!selected_range.empty())
        move_to(selected_range.start);
    else {
        auto r = previous_word_boundary(text.view(), caret());
        move_to(r ? r->start : 0);
    }
    restart_blink();
}

void TextInputCore::move_word_right()
{
    if (!selected_range.empty())
        move_to(selected_range.end);
    else {
        auto r = next_word_boundary(text.view(), caret());
        move_to(r ? r->end : text.size());
    }
    restart_blink();
}

void TextInputCore::select_all()
{
    // The caret ends up at the end of the text even if the selection was reversed, because
    // select_to then swaps the ends and clears the flag.
    move_to(0);
    select_to(text.size());
    restart_blink();
}

void TextInputCore::select_word_left()
{
    auto r = previous_word_boundary(text.view(), caret());
    select_to(r ? r->start : 0);
    restart_blink();
}

void TextInputCore::select_word_right()
{
    auto r = next_word_boundary(text.view(), caret());
    select_to(r ? r->end : text.size());
    restart_blink();
}

// Decides whether an edit extends the last undo step. The text and caret must be just as the last
// edit left them, so moving the caret in between starts a new step, as does any selection or
// composition.
bool TextInputCore::joins_previous(const EditSnapshot& b, EditKind kind, size_t s, size_t e, std::string_view new_text) const
{
    if (!last_edit || last_edit_kind != kind || uint8_t(kind) > 2)
        return false;
    const EditSnapshot& l = *last_edit;
    if (!(l.text == b.text) || l.marked_range || b.marked_range || !b.selected_range.empty())
        return false;
    size_t caret_b = b.selection_reversed ? b.selected_range.start : b.selected_range.end;
    switch (kind) {
    case EditKind::Insert:
        return l.selected_range == b.selected_range && l.selection_reversed == b.selection_reversed && !new_text.empty() && s == e;
    case EditKind::Backspace:
        // Backspacing "abc" from 3 removes 2..3 and leaves the caret at 2; the next one removes
        // 1..2, ending at that caret, so it joins. Forward deletes instead start at a caret that
        // stays put.
        return new_text.empty() && s < e && e == caret_b && l.selected_range == ByteRange { e, e };
    case EditKind::Delete:
        return new_text.empty() && l.selection_reversed == b.selection_reversed && s < e && s == caret_b
               && l.selected_range == ByteRange { s, s };
    default:
        return false;
    }
}

void TextInputCore::trim_history(std::deque<EditSnapshot>& stack)
{
    size_t bytes = 0;
    for (const auto& s : stack)
        bytes += snapshot_bytes(s);
    // The newest step always stays, so the last edit can be undone however large it is.
    while (stack.size() > 1 && (stack.size() > max_history_steps || bytes > max_history_bytes)) {
        bytes -= snapshot_bytes(stack.front());
        stack.pop_front();
    }
}

void TextInputCore::record(const EditSnapshot& before, EditKind kind, bool joins, const EditSnapshot& after)
{
    // A joined edit pushes nothing, so the top step still holds the state before the whole run and
    // one undo reverts all of it. last_edit advances regardless, for the next comparison.
    if (!joins) {
        undo_stack.push_back(before);
        trim_history(undo_stack);
    }
    redo_stack.clear();
    last_edit = after;
    last_edit_kind = kind;
}

// `before` becomes the undo step, so the caller must take it ahead of any change belonging to this
// edit. An explicit range wins over the composition, and that over the selection.
bool TextInputCore::replace_text_in_range(const EditSnapshot& before, EditKind kind, std::optional<ui::Utf16Range> range16,
                                          std::string_view new_text)
{
    ByteRange r = range16 ? range_from_utf16(*range16) : marked_range ? *marked_range : selected_range;
    ByteRange c = clamp_range(r.start, r.end);
    std::string next;
    next.reserve(text.size() - c.size() + new_text.size());
    next.append(text.view().substr(0, c.start));
    next.append(new_text);
    next.append(text.view().substr(c.end));
    text = SharedText(std::move(next));
    size_t caret = c.start + new_text.size();
    selected_range = { caret, caret };
    marked_range.reset();
    restart_blink();
    EditSnapshot after = snapshot();
    // An edit that changes nothing records no step and leaves the redo stack intact.
    if (after == before)
        return false;
    record(before, kind, joins_previous(before, kind, c.start, c.end, new_text), after);
    return true;
}

bool TextInputCore::replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range16, std::string_view new_text,
                                                   std::optional<ui::Utf16Range> sel16)
{
    EditSnapshot before = snapshot();
    ByteRange r = range16 ? range_from_utf16(*range16) : marked_range ? *marked_range : selected_range;
    ByteRange c = clamp_range(r.start, r.end);
    std::string next;
    next.reserve(text.size() - c.size() + new_text.size());
    next.append(text.view().substr(0, c.start));
    next.append(new_text);
    next.append(text.view().substr(c.end));
    text = SharedText(std::move(next));
    if (new_text.empty())
        marked_range.reset();
    else
        marked_range = ByteRange { c.start, c.start + new_text.size() };
    // The given selection counts from the start of new_text, not of the document. With c.start =
    // 10 and "にほん", units 1 to 2 are bytes 3 to 6, so 13..16 is selected.
    if (sel16) {
        size_t a = walk_to_units(new_text, 0, 0, sel16->start);
        size_t b = walk_to_units(new_text, 0, 0, sel16->end);
        if (b < a)
            b = a;
        selected_range = { c.start + a, c.start + b };
    } else {
        selected_range = { c.start + new_text.size(), c.start + new_text.size() };
    }
    restart_blink();
    EditSnapshot after = snapshot();
    if (after == before)
        return false;
    record(before, EditKind::Replace, false, after);
    return true;
}

void TextInputCore::restore(const EditSnapshot& s)
{
    text = s.text;
    selected_range = s.selected_range;
    selection_reversed = s.selection_reversed;
    marked_range = s.marked_range;
    is_selecting = false;
    restart_blink();
    // Without this reset, typing after an undo could join a step that is no longer on the stack.
    last_edit.reset();
}

bool TextInputCore::undo()
{
    if (undo_stack.empty())
        return false;
    EditSnapshot s = std::move(undo_stack.back());
    undo_stack.pop_back();
    // The current state is saved before restore overwrites it. It stays available to redo until
    // the next recorded edit clears that stack.
    redo_stack.push_back(snapshot());
    trim_history(redo_stack);
    restore(s);
    return true;
}

bool TextInputCore::redo()
{
    if (redo_stack.empty())
        return false;
    EditSnapshot s = std::move(redo_stack.back());
    redo_stack.pop_back();
    undo_stack.push_back(snapshot());
    trim_history(undo_stack);
    restore(s);
    return true;
}

// Replaces the text as a fresh start that cannot be undone. The SetText kind keeps the next edit
// from joining, and on_change is not called.
void TextInputCore::set_text(std::string t)
{
    text = SharedText(std::move(t));
    selected_range = { text.size(), text.size() };
    selection_reversed = false;
    marked_range.reset();
    restart_blink();
    undo_stack.clear();
    redo_stack.clear();
    last_edit = snapshot();
    last_edit_kind = EditKind::SetText;
}

// Copies the selection but does not delete it; the returned byte range is for the caller to
// remove.
std::optional<ByteRange> TextInputCore::cut(ui::Platform& platform)
{
    if (selected_range.empty())
        return std::nullopt;
    copy(platform);
    return selected_range;
}

void TextInputCore::copy(ui::Platform& platform)
{
    if (selected_range.empty())
        return;
    ByteRange r = clamp_range(selected_range.start, selected_range.end);
    platform.write_clipboard(std::string(text.view().substr(r.start, r.size())));
}

bool TextInputCore::blur(ui::Window& window, ui::App& app)
{
    bool changed = false;
    if (!selected_range.empty()) {
        // The caret must be read before the flag is cleared: a reversed 2..6 collapses to 2, but
        // would collapse to 6 afterwards.
        move_to(caret());
        selection_reversed = false;
        is_selecting = false;
        restart_blink();
        changed = true;
    } else if (is_selecting) {
        is_selecting = false;
        restart_blink();
        changed = true;
    }
    if (on_blur)
        on_blur(text.str(), window, app);
    return changed;
}

size_t TextInputCore::offset_to_utf16(size_t offset) const { return m_utf16.to_utf16(text, offset); }

ui::Utf16Range TextInputCore::offset_to_utf16(ByteRange r) const { return { offset_to_utf16(r.start), offset_to_utf16(r.end) }; }

ByteRange TextInputCore::range_from_utf16(ui::Utf16Range r) const
{
    return { m_utf16.to_byte(text, r.start), m_utf16.to_byte(text, r.end) };
}

// Both ends round down to a character start, and a backward range such as 7, 3 becomes the empty
// range at 7.
ByteRange TextInputCore::clamp_range(size_t a, size_t b) const
{
    std::string_view s = text.view();
    size_t start = floor_char_boundary(s, a);
    size_t end = std::max(floor_char_boundary(s, b), start);
    return { start, end };
}

std::optional<std::string> TextInputCore::text_for_range(ui::Utf16Range range, ui::Utf16Range* adjusted) const
{
    ByteRange r = range_from_utf16(range);
    if (r.end < r.start)
        r.end = r.start;
    // Reports the range really returned. For "😀", units 0 to 1 yield the whole character and an
    // adjusted range of 0 to 2.
    if (adjusted)
        *adjusted = offset_to_utf16(r);
    return std::string(text.view().substr(r.start, r.size()));
}

} // namespace vh::primitives
