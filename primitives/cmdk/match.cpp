/*
 * Matches a query against a text in two passes and turns the byte offsets found into coloured text
 * runs. match_positions looks for the lower-cased query as one piece and, failing that, picks its
 * chars in order with gaps, at a score of at most 500. The offsets then pass through
 * highlight_ranges, which drops those that do not fit the displayed text and joins neighbours,
 * before highlighted_text cuts the text into runs.
 */
#include "primitives/cmdk/match.h"

#include "ui/char_props.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/unicode.h"
#include "ui/window.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vh::primitives {

namespace {

constexpr uint32_t substring_best = 1000;
constexpr uint32_t subsequence_best = 500;
constexpr uint32_t gap_penalty = 10;

// Decodes one char; a byte that starts no valid sequence stands for U+FFFD on its own.
char32_t next_char(std::string_view s, size_t i, size_t& len)
{
    auto b = uint8_t(s[i]);
    if (b < 0x80) {
        len = 1;
        return b;
    }
    size_t need = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text is not read past it; one byte is consumed, so a
    // caller's loop still advances.
    if (need == 0 || i + need > s.size()) {
        len = 1;
        return 0xFFFD;
    }
    char32_t c = need == 2 ? b & 0x1F : need == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < need; ++k) {
        auto cont = uint8_t(s[i + k]);
        if ((cont & 0xC0) != 0x80) {
            len = 1;
            return 0xFFFD;
        }
        c = c << 6 | (cont & 0x3F);
    }
    len = need;
    return c;
}

bool is_char_start(std::string_view s, uint64_t at) { return at >= s.size() || (uint8_t(s[at]) & 0xC0) != 0x80; }

// First occurrence of `needle` in `hay` (Knuth-Morris-Pratt, linear in both).
std::optional<size_t> find_first(std::string_view hay, std::string_view needle)
{
    // An empty query therefore matches at offset 0, with the score 1000 and no positions.
    if (needle.empty())
        return 0;
    if (needle.size() > hay.size())
        return std::nullopt;
    // The failure table of a typed query fits on the stack; it is built again for every item matched.
    constexpr size_t on_stack = 64;
    std::array<size_t, on_stack> small {};
    std::vector<size_t> large;
    if (needle.size() > on_stack)
        large.assign(needle.size(), 0);
    size_t* fail = needle.size() > on_stack ? large.data() : small.data();
    // fail[i] is the length of the longest proper prefix of the needle that also ends at i, so a
    // mismatch resumes there without going back in hay. For "aab" it is 0, 1, 0; in "aaab" the
    // third a falls back from k = 2 to 1, matches again, and b completes the match at 3 + 1 - 3 =
    // 1.
    for (size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k])
            k = fail[k - 1];
        if (needle[i] == needle[k])
            ++k;
        fail[i] = k;
    }
    for (size_t i = 0, k = 0; i < hay.size(); ++i) {
        while (k > 0 && hay[i] != needle[k])
            k = fail[k - 1];
        if (hay[i] == needle[k])
            ++k;
        if (k == needle.size())
            return i + 1 - k;
    }
    return std::nullopt;
}

// ASCII lower-cases by itself; only other chars go to the Unicode tables.
ui::unicode::LowerCase lower_of(char32_t c)
{
    if (c < 0x80)
        return { { c >= 'A' && c <= 'Z' ? c + 32 : c }, 1 };
    return ui::unicode::to_lower_full(uint32_t(c));
}

bool same_lower(char32_t a, char32_t b)
{
    if (a < 0x80 && b < 0x80) {
        auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        return lower(a) == lower(b);
    }
    // A pair with one ASCII side comes here too, since a char outside ASCII can lower to an ASCII
    // one: the Kelvin sign U+212A becomes k.
    return lower_of(a) == lower_of(b);
}

// The query lower-cased: it is matched against every item, and is nearly always ASCII.
std::string lower_query(std::string_view query)
{
    if (std::any_of(query.begin(), query.end(), [](char c) { return uint8_t(c) >= 0x80; }))
        return ui::unicode::to_lower(query);
    std::string out(query);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return out;
}

} // namespace

std::optional<MatchPositions> match_positions(std::string_view text, std::string_view query)
{
    std::string lower = lower_query(query);
    if (std::optional<size_t> at = find_first(text, lower)) {
        MatchPositions m;
        m.positions.reserve(lower.size());
        uint64_t p = *at;
        for (size_t i = 0; i < lower.size();) {
            size_t len;
            next_char(lower, i, len);
            // The matched bytes of the text equal those of the lower-cased query, so the query's
            // char lengths also step through the text.
            m.positions.push_back(p);
            p += len;
            i += len;
        }
        // One point off per byte before the match: "host" at offset 11 scores 989. Past offset
        // 1000 the score stays 0, but the text still matches.
        m.score = *at > substring_best ? 0 : substring_best - uint32_t(*at);
        return m;
    }

    // Subsequence: each char of the query as typed takes the earliest text char with the same lower case.
    MatchPositions m;
    uint64_t first_index = 0;
    uint64_t last_index = 0;
    size_t q = 0;
    uint64_t index = 0;
    // i counts bytes for the positions while index counts chars for the gaps, so skipping a
    // multi-byte char costs no more than skipping an ASCII one.
    for (size_t i = 0; i < text.size(); ++index) {
        if (q >= query.size())
            break;
        size_t text_len;
        char32_t t = next_char(text, i, text_len);
        size_t query_len;
        char32_t c = next_char(query, q, query_len);
        if (same_lower(t, c)) {
            if (m.positions.empty()) {
                first_index = index;
                m.positions.reserve(query.size());
            }
            last_index = index;
            m.positions.push_back(i);
            q += query_len;
        }
        i += text_len;
    }
    if (q < query.size())
        return std::nullopt;
    // A lone char has no gaps. It gets here when the substring test missed it, as with "a" in the
    // text "A".
    if (m.positions.size() < 2) {
        m.score = subsequence_best;
        return m;
    }
    // Chars skipped between consecutive matches, in total.
    uint64_t gaps = last_index - first_index - (m.positions.size() - 1);
    uint64_t penalty = std::min<uint64_t>(gaps * gap_penalty, std::numeric_limits<uint32_t>::max());
    // "ht" in "host" matches chars 0 and 3: 3 - 0 - 1 = 2 gaps, penalty 20, score 480. From 50
    // gaps on the score is 0, still a match.
    m.score = penalty >= subsequence_best ? 0 : subsequence_best - uint32_t(penalty);
    return m;
}

std::vector<HighlightRange> highlight_ranges(std::string_view text, const std::vector<uint64_t>& positions)
{
    std::vector<HighlightRange> ranges;
    for (uint64_t p : positions) {
        if (p > text.size() || !is_char_start(text, p))
            continue;
        if (!ranges.empty() && p < ranges.back().end)
            continue;
        size_t len = 0;
        if (p < text.size())
            next_char(text, size_t(p), len);
        if (!ranges.empty() && ranges.back().end == p)
            ranges.back().end += len;
        else
            ranges.push_back({ p, p + len });
    }
    // A position equal to the text's length passes the checks above with length 0 and would
    // otherwise become an empty run.
    std::erase_if(ranges, [](const HighlightRange& r) { return r.start == r.end; });
    return ranges;
}

ui::Hsla default_highlight_colour() { return { 2.0f / 3.0f, 1.0f, 0.5f, 1.0f }; }

ui::Hsla blend_over(ui::Hsla base, ui::Hsla over)
{
    if (over.a >= 1)
        return over;
    if (over.a <= 0)
        return base;
    ui::Rgba b = base.to_rgba();
    ui::Rgba o = over.to_rgba();
    float a = o.a + b.a * (1 - o.a);
    // Weights each channel by its coverage and divides by the joint alpha: half-transparent white
    // over opaque black gives a = 1 and channels of 0.5.
    auto mix = [&](float oc, float bc) { return a > 0 ? (oc * o.a + bc * b.a * (1 - o.a)) / a : 0.0f; };
    return ui::Hsla::from_rgba({ mix(o.r, b.r), mix(o.g, b.g), mix(o.b, b.b), a });
}

ui::AnyElement highlighted_text(std::string text, const std::vector<uint64_t>& positions,
                                std::optional<ui::Hsla> base_colour, std::optional<ui::Hsla> highlight_colour,
                                ui::Window& window)
{
    if (positions.empty())
        return ui::div().child(ui::text(std::move(text)));
    std::vector<HighlightRange> ranges = highlight_ranges(text, positions);
    const ui::TextStyle& style = window.text_style();
    ui::TextRun base { .len = 0, .font = style.font, .color = base_colour.value_or(style.color),
                       .background = style.background, .underline = style.underline,
                       .strikethrough = style.strikethrough };
    ui::TextRun highlight = base;
    highlight.color = blend_over(base.color, highlight_colour.value_or(default_highlight_colour()));
    std::vector<ui::TextRun> runs;
    uint64_t at = 0;
    // The run lengths add up to the text's size, as unmatched stretches get base runs: ranges 0..2
    // and 3..4 of "host" give runs of 2, 1 and 1 bytes.
    for (const auto& r : ranges) {
        if (r.start > at) {
            runs.push_back(base);
            runs.back().len = size_t(r.start - at);
        }
        runs.push_back(highlight);
        runs.back().len = size_t(r.end - r.start);
        at = r.end;
    }
    if (at < text.size()) {
        runs.push_back(base);
        runs.back().len = size_t(text.size() - at);
    }
    return ui::StyledText(std::move(text)).with_runs(std::move(runs));
}

} // namespace vh::primitives
