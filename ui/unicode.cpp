/*
 * Finds grapheme and word boundaries in UTF-8 text with ICU, in two ways. The whole-text functions
 * convert to UTF-16, walk the breaks and map each index back to a byte offset. The single-offset
 * queries cut a window out of the text with window_around(), let a BreakText segment its bytes and
 * add the window's start to the result. When ICU cannot set up an iterator, both ways fall back to
 * simple answers that need no ICU.
 */
#include "ui/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace vh::ui::unicode {

namespace {

// ICU iterates UTF-16; map its offsets back to UTF-8 bytes.
std::vector<size_t> boundaries(std::string_view utf8, bool words)
{
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(words ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
                                                 : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::vector<size_t> out;
    if (U_FAILURE(status))
        return { 0, utf8.size() };
    it->setText(u);
    // UTF-16 index → UTF-8 byte offset.
    std::vector<size_t> byte_at(size_t(u.length()) + 1, utf8.size());
    // Both units of a surrogate pair map to the character's first byte, and the entry past the
    // last unit keeps the text's size. "a😀b" gives {0, 1, 1, 5, 6}: the emoji takes two UTF-16
    // units and four bytes.
    size_t byte = 0;
    for (int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        byte_at[size_t(i)] = byte;
        int32_t units = U16_LENGTH(c);
        if (units == 2)
            byte_at[size_t(i) + 1] = byte;
        byte += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        i += units;
    }
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next())
        out.push_back(byte_at[size_t(p)]);
    return out;
}

bool is_continuation(std::string_view s, size_t i) { return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; }

// Moves back to the lead byte of the character holding `i`. An `i` past the end is clamped to the
// size, which is itself a valid result.
size_t char_floor(std::string_view s, size_t i)
{
    i = std::min(i, s.size());
    while (i > 0 && is_continuation(s, i))
        --i;
    return i;
}

// How far a window reaches past the offset, and how far we look beyond that for a certain cut.
constexpr size_t grapheme_reach = 64;
constexpr size_t word_reach = 4096;
constexpr size_t cut_search = 1024;

// A cut before an ASCII character is a grapheme boundary (no Extend, ZWJ or SpacingMark is ASCII), except
// between CR and LF.
bool grapheme_cut_at(std::string_view s, size_t i)
{
    if (i == 0 || i >= s.size())
        return true;
    auto c = static_cast<unsigned char>(s[i]);
    return c < 0x80 && !(c == '\n' && s[i - 1] == '\r');
}

// Before or after a line feed is a word boundary (UAX #29 WB3a/WB3b), except between CR and LF.
bool word_cut_at(std::string_view s, size_t i)
{
    if (i == 0 || i >= s.size())
        return true;
    if (s[i - 1] == '\n')
        return true;
    return s[i] == '\n' && s[i - 1] != '\r';
}

// Returns [start, end) around `offset`, with both ends on certain cuts where the search finds
// them. With reach 4096 and offset 10000, the start is sought from 5904 down to 4880. If no cut
// turns up, that end settles for a character start, so the window stays bounded but ICU may see a
// cluster or word split there.
template<typename Cut>
std::pair<size_t, size_t> window_around(std::string_view s, size_t offset, size_t reach, Cut cut)
{
    size_t a = offset > reach ? offset - reach : 0;
    size_t a_limit = a > cut_search ? a - cut_search : 0;
    size_t start = char_floor(s, a);
    // `i + 1 > a_limit` means `i >= a_limit`. The break at 0 below is what stops the unsigned
    // index from wrapping round when the limit is 0.
    for (size_t i = a; i + 1 > a_limit; --i) {
        if (cut(s, i) && !is_continuation(s, i)) {
            start = i;
            break;
        }
        if (i == 0)
            break;
    }
    size_t b = std::min(s.size(), offset + reach);
    size_t b_limit = std::min(s.size(), b + cut_search);
    size_t end = char_floor(s, b);
    for (size_t i = b; i <= b_limit; ++i) {
        if (cut(s, i) && !is_continuation(s, i)) {
            end = i;
            break;
        }
    }
    return { start, end };
}

// An ICU iterator reading a window's UTF-8 bytes in place, so its positions are byte offsets from
// the window's start. The bytes must outlive this object. A null `it` after construction means
// that setup failed, and callers test it before use.
struct BreakText {
    std::unique_ptr<icu::BreakIterator> it;
    UText* text { nullptr };
    BreakText(std::string_view window, bool words)
    {
        UErrorCode status = U_ZERO_ERROR;
        it.reset(words ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
                       : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            it.reset();
            return;
        }
        text = utext_openUTF8(nullptr, window.data(), int64_t(window.size()), &status);
        if (U_FAILURE(status)) {
            it.reset();
            return;
        }
        it->setText(text, status);
        if (U_FAILURE(status))
            it.reset();
    }
    ~BreakText()
    {
        // The iterator goes before the UText it was set to read.
        it.reset();
        if (text)
            utext_close(text);
    }
    BreakText(const BreakText&) = delete;
    BreakText& operator=(const BreakText&) = delete;
};

} // namespace

size_t next_grapheme_boundary(std::string_view s, size_t offset)
{
    if (offset >= s.size())
        return s.size();
    auto [a, b] = window_around(s, offset, grapheme_reach, grapheme_cut_at);
    BreakText bt(s.substr(a, b - a), false);
    if (!bt.it)
        return std::min(s.size(), char_floor(s, offset) + 1);
    // following() finds the first boundary strictly after the position, so an offset inside a
    // cluster moves to that cluster's end. For "e" + U+0301 + "x", offset 0 gives 3.
    int32_t r = bt.it->following(int32_t(offset - a));
    size_t next = r == icu::BreakIterator::DONE ? b : a + size_t(r);
    return std::min(next, s.size());
}

size_t previous_grapheme_boundary(std::string_view s, size_t offset)
{
    offset = std::min(offset, s.size());
    if (offset == 0)
        return 0;
    auto [a, b] = window_around(s, offset, grapheme_reach, grapheme_cut_at);
    BreakText bt(s.substr(a, b - a), false);
    if (!bt.it)
        return char_floor(s, offset - 1);
    int32_t r = bt.it->preceding(int32_t(offset - a));
    return r == icu::BreakIterator::DONE ? a : a + size_t(r);
}

WordSegment word_segment_at(std::string_view s, size_t offset)
{
    if (s.empty())
        return {};
    // Steps back to the start of the last character, so that the caret at the end of the text gets
    // the last segment.
    if (offset >= s.size())
        offset = char_floor(s, s.size() - 1);
    auto [a, b] = window_around(s, offset, word_reach, word_cut_at);
    BreakText bt(s.substr(a, b - a), true);
    if (!bt.it)
        return { char_floor(s, offset), std::min(s.size(), char_floor(s, offset) + 1), false };
    int32_t local = int32_t(offset - a);
    int32_t end = bt.it->following(local);
    // The status describes the segment that ends at the boundary just found, so it must be read
    // before preceding() moves the iterator.
    int32_t status = bt.it->getRuleStatus();
    // The start is sought from the end, not from `offset`, because `offset` may itself be the
    // segment's start. In "hi there", offset 4 gives end 8 and then start 3.
    int32_t start = bt.it->preceding(end == icu::BreakIterator::DONE ? int32_t(b - a) : end);
    WordSegment seg;
    seg.start = start == icu::BreakIterator::DONE ? a : a + size_t(start);
    seg.end = end == icu::BreakIterator::DONE ? b : a + size_t(end);
    // ICU's tags below UBRK_WORD_NUMBER are for spaces, punctuation and symbols.
    seg.is_word = status >= UBRK_WORD_NUMBER;
    return seg;
}

std::vector<size_t> grapheme_boundaries(std::string_view utf8) { return boundaries(utf8, false); }
std::vector<size_t> word_boundaries(std::string_view utf8) { return boundaries(utf8, true); }

// Counts lead bytes, and those of four-byte characters twice since they need a surrogate pair:
// "a😀" gives 3.
size_t utf16_length(std::string_view utf8)
{
    size_t n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++n;
        if (c >= 0xF0)
            ++n;
    }
    return n;
}

std::string to_lower(std::string_view utf8)
{
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    // The root locale keeps the result independent of the user's language. The lower-cased text
    // may differ in length from the input, so offsets do not carry over.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool is_white_space(uint32_t cp) { return u_isUWhiteSpace(UChar32(cp)); }

} // namespace vh::ui::unicode
