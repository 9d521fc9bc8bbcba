/*
 * Puts typed and composed text into an EditorBuffer. insert_typed_text cleans the text, converts
 * the platform's range to bytes and decides whether a lone character pairs, wraps or steps over;
 * whatever is not settled there falls through to a plain replacement of one range.
 * replace_and_mark_typed_text does no pairing and passes its ranges on in UTF-16 units. Both
 * return before touching the buffer when it is read-only.
 */
#include "primitives/editor/typed_text.h"

#include "primitives/editor/char_class.h"

#include <string>

namespace vh::primitives {

namespace {

// These open and close with the same character, so a quote is checked for stepping over before it
// is considered for pairing.
bool is_quote(char32_t c) { return c == '\'' || c == '"' || c == '`'; }
bool is_closer(char32_t c) { return c == ')' || c == ']' || c == '}'; }

// What may follow an opening bracket for the pair to be inserted.
bool allows_pair_before(std::optional<char32_t> next)
{
    // The end of the text counts as free space. Before a letter the bracket stays alone: "(" typed
    // before "x" gives "(x".
    return !next || is_whitespace(*next) || std::u32string_view(U")]}:;>").find(*next) != std::u32string_view::npos;
}

} // namespace

TypedTextResult insert_typed_text(EditorBuffer& buffer, std::optional<ByteRange> utf16_range, std::string_view text,
                                  EditModes modes)
{
    if (modes.read_only)
        return {};
    // Line breaks go before the characters are counted, so in a single-line editor a bracket that
    // arrives with a line break still counts as one character.
    std::string typed = sanitize_utf8(strip_line_breaks(modes.single_line, text));
    std::optional<ByteRange> given;
    // The selection is in bytes, so the range has to be converted before the two can be compared.
    if (utf16_range)
        given = ByteRange { buffer.offset_from_utf16(utf16_range->start), buffer.offset_from_utf16(utf16_range->end) };

    // True for exactly one UTF-8 character: "é" has a two-byte lead and size 2, while "((" has a
    // one-byte lead and size 2.
    bool one_char = !typed.empty() && utf8_len_of_lead(uint8_t(typed[0])) == typed.size();
    ByteRange sel = buffer.selection();
    if (one_char && !buffer.marked_range && (!given || *given == sel)) {
        char32_t c = decode_utf8(typed.data());
        std::optional<char32_t> closer = bracket_closer(c);
        std::optional<char32_t> next = buffer.char_at(buffer.head);
        std::optional<char32_t> prev = buffer.char_before(buffer.head);
        enum class Action { Plain, Pair, StepOver } action = Action::Plain;
        // With a selection the neighbours do not matter: an opener or quote wraps it, and any
        // other character replaces it.
        if (sel.start != sel.end) {
            if (closer)
                action = Action::Pair;
        } else if (is_closer(c)) {
            if (next == c)
                action = Action::StepOver;
        } else if (is_quote(c)) {
            // A word character on either side makes this an apostrophe or a closing quote, so "it"
            // becomes "it'" and not "it''".
            if (next == c)
                action = Action::StepOver;
            else if (!(next && is_word_char(*next)) && !(prev && is_word_char(*prev)))
                action = Action::Pair;
        } else if (closer && allows_pair_before(next)) {
            action = Action::Pair;
        }
        if (action == Action::Pair) {
            // `closer` must hold a value here. The quote branch picks Pair without testing it, so
            // bracket_closer has to know every character in is_quote.
            BufferEdit e = buffer.surround_selection(typed, utf8_of(*closer));
            return { TypedTextEffect::Edited, e };
        }
        if (action == Action::StepOver) {
            buffer.marked_range.reset();
            buffer.merge_pending = false;
            // One byte is enough, since only ASCII closers and quotes are stepped over.
            buffer.head = buffer.anchor = std::min(buffer.head + 1, buffer.len());
            return { TypedTextEffect::SteppedOver, std::nullopt };
        }
    }
    // The platform's range wins over the marked text, which wins over the selection.
    ByteRange target = given ? *given : buffer.marked_range ? *buffer.marked_range : sel;
    // Empty text with a non-empty target goes on, as it deletes that range.
    if (typed.empty() && target.start >= target.end)
        return {};
    BufferEdit e = buffer.replace_range(target.start, target.end, typed);
    buffer.marked_range.reset();
    // The cursor collapses to the end of the inserted text, whichever way the old selection ran.
    buffer.head = buffer.anchor = e.new_end;
    return { TypedTextEffect::Edited, e };
}

std::optional<BufferEdit> replace_and_mark_typed_text(EditorBuffer& buffer, std::optional<ByteRange> utf16_range,
                                                      std::string_view text, std::optional<ByteRange> utf16_selected,
                                                      EditModes modes)
{
    if (modes.read_only)
        return std::nullopt;
    return buffer.replace_and_mark_text(utf16_range, strip_line_breaks(modes.single_line, text), utf16_selected);
}

} // namespace vh::primitives
