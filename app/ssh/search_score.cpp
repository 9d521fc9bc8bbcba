#include "app/ssh/search_score.h"

#include "base/utf8.h"

#include <utf8proc.h>

#include <algorithm>

namespace vh::app {
namespace {

// Decodes one code point at `pos`; -1 and a length of one byte for an invalid sequence.
utf8proc_int32_t decode_at(std::string_view text, size_t pos, size_t& length)
{
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                              static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    if (n <= 0) {
        length = 1;
        return -1;
    }
    length = static_cast<size_t>(n);
    return cp;
}

bool is_word_char(utf8proc_int32_t cp)
{
    if (cp < 0)
        return false;
    switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

// Letters and digits: the word characters of plain ASCII text.
bool is_ascii_word_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

uint32_t search_match_level(std::string_view text, std::string_view lower_query)
{
    return lowered_match_level(lower_unicode(text), lower_query);
}

uint32_t lowered_match_level(std::string_view t, std::string_view q)
{
    if (t == q)
        return 4;
    if (t.starts_with(q))
        return 3;
    // Every other level needs the query somewhere in the text: most fields of a long list fail here, unscanned.
    size_t found = t.find(q);
    if (found == std::string_view::npos)
        return 0;
    // Plain ASCII text, as most fields are, needs no decoding: a word starts with the query when the query is all
    // word characters and one of its places in the text follows a character that is not one.
    if (is_ascii(t)) {
        if (!std::all_of(q.begin(), q.end(), is_ascii_word_char))
            return 1;
        for (; found != std::string_view::npos; found = t.find(q, found + 1))
            if (found > 0 && !is_ascii_word_char(t[found - 1]))
                return 2;
        return 1;
    }
    size_t word_start = std::string::npos;
    auto word_hit = [&](size_t end) {
        return word_start != std::string::npos && end - word_start >= q.size() && t.substr(word_start, q.size()) == q;
    };
    for (size_t pos = 0; pos < t.size();) {
        size_t length = 1;
        bool word = is_word_char(decode_at(t, pos, length));
        if (word && word_start == std::string::npos)
            word_start = pos;
        if (!word) {
            if (word_hit(pos))
                return 2;
            word_start = std::string::npos;
        }
        pos += length;
    }
    if (word_hit(t.size()))
        return 2;
    return 1;
}

uint32_t lowered_match_score(std::string_view lower_query, std::span<const SearchField> lowered_fields)
{
    if (lower_query.empty())
        return 0;
    uint32_t best = 0;
    for (const auto& field : lowered_fields)
        best = std::max(best, lowered_match_level(field.text, lower_query) * field.weight);
    return best;
}

uint32_t search_match_score(std::string_view query, std::span<const SearchField> fields)
{
    if (query.empty())
        return 0;
    std::string q = lower_unicode(query);
    uint32_t best = 0;
    for (const auto& field : fields) {
        uint32_t score = search_match_level(field.text, q) * field.weight;
        if (score > best)
            best = score;
    }
    return best;
}

} // namespace vh::app
