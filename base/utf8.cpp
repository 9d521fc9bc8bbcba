/*
 * Encodes, checks, trims, lower-cases and cuts UTF-8 text without shared state. `append_utf8` is
 * the single encoder, used by `utf8_of` and `lower_unicode`. Trimming relies on valid input, while
 * lower-casing copies undecodable bytes through.
 */
#include "base/utf8.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>

namespace vh {
namespace {

// Length of the Unicode white-space character at the start of `s`, or 0.
size_t white_space_prefix(std::string_view s)
{
    if (s.empty())
        return 0;
    auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d))
        return 1;
    auto is = [&](std::string_view seq) { return s.starts_with(seq) ? seq.size() : 0; };
    for (auto seq : { "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf",
                      "\xe2\x81\x9f", "\xe3\x80\x80" }) {
        if (auto n = is(seq))
            return n;
    }
    // U+2000 to U+200A differ only in their third byte, so a range check replaces eleven table
    // entries.
    if (s.size() >= 3 && c == 0xe2 && static_cast<unsigned char>(s[1]) == 0x80
        && static_cast<unsigned char>(s[2]) >= 0x80 && static_cast<unsigned char>(s[2]) <= 0x8a)
        return 3; // U+2000..U+200A
    return 0;
}

// Start of the last character of `s` (s is valid UTF-8, non-empty).
size_t last_char_start(std::string_view s)
{
    // Continuation bytes look like 10xxxxxx, so stepping back over them lands on the lead byte. An
    // empty `s` would make the index wrap.
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80)
        --i;
    return i;
}

} // namespace

void append_utf8(std::string& out, char32_t c)
{
    // Replacing first means the branches below only see encodable values.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // For example, U+00E4 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x24 = 0xA4.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8_of(char32_t c)
{
    std::string out;
    append_utf8(out, c);
    return out;
}

bool is_valid_utf8(std::string_view bytes)
{
    auto p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time: most text is mostly ASCII.
        if (i + 8 <= n) {
            uint64_t word;
            // `p + i` may be unaligned, so the word is copied rather than read through a cast
            // pointer.
            std::memcpy(&word, p + i, 8);
            // The mask tests the top bit of all eight bytes at once, so byte order does not
            // matter. If one is set, a single character is handled below and the word test is
            // tried again.
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        // The smallest value that needs this length; anything lower is an overlong form. 0xC0 0xAF
        // decodes to 0x2F, below 0x80, and is refused.
        uint32_t min;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, min = 0x10000, cp = c & 0x07;
        } else {
            // A continuation byte in lead position, or 0xF8 and above.
            return false;
        }
        // Checked before the continuation bytes are read, so the loop below stays inside the
        // buffer.
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string_view trim_unicode(std::string_view s)
{
    while (size_t n = white_space_prefix(s))
        s.remove_prefix(n);
    while (!s.empty()) {
        size_t start = last_char_start(s);
        // The last character goes only if white space covers it exactly; 0 from the helper ends
        // the loop.
        if (white_space_prefix(s.substr(start)) != s.size() - start)
            break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

std::string lower_unicode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) {
        utf8proc_int32_t c = -1;
        utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                                              static_cast<utf8proc_ssize_t>(s.size() - pos), &c);
        // Only one byte is passed over, so decoding can resume at the next: 0x80 followed by `Z`
        // gives 0x80 and `z`.
        if (n <= 0) {
            out += s[pos++];
            continue;
        }
        append_utf8(out, static_cast<char32_t>(utf8proc_tolower(c)));
        pos += static_cast<size_t>(n);
    }
    return out;
}

std::string truncate_with_ellipsis(std::string_view text, size_t limit)
{
    // Counts scalar values: a continuation byte never starts one.
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // `i` is the start of the first character beyond the limit, so the cut falls between
        // characters. With limit 2, "abc" becomes "ab...", while "ab" never gets here and is
        // returned unchanged.
        if (count == limit)
            return std::string(text.substr(0, i)) + "...";
        ++count;
    }
    return std::string(text);
}

} // namespace vh
