/*
 * Table-driven checks of the path from a query to painted text: match_positions gives a score and
 * the byte offsets that were hit, and highlight_ranges turns such offsets into ranges on the
 * label. The second test also chains the two, lowering the label first. The last test covers
 * blend_over, which lays a highlight colour over a base.
 */
#include "primitives/cmdk/match.h"

#include "ui/unicode.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

TEST(CmdkMatchTest, MatchPositions)
{
    struct Case {
        const char* name;
        std::string text;
        std::string query;
        // nullopt stands for no match, while an empty vector is a match that hit no chars, as with
        // the empty query.
        std::optional<std::vector<uint64_t>> positions;
        uint32_t score;
    };
    // A substring hit scores 1000 less its byte offset, so "host" at 11 gives 989, with 0 as the
    // floor. A subsequence starts at 500 and loses 10 for each char skipped between hits: "cth"
    // skips 5 and then 4, giving 410.
    const Case cases[] = {
        { "substring", "connect to host", "host", std::vector<uint64_t> { 11, 12, 13, 14 }, 989 },
        { "subsequence with gaps", "connect to host", "cth", std::vector<uint64_t> { 0, 6, 11 }, 410 },
        { "empty query", "abc", "", std::vector<uint64_t> {}, 1000 },
        { "empty text", "", "a", std::nullopt, 0 },
        { "no match", "abc", "abd", std::nullopt, 0 },
        { "subsequence skipping fifty chars scores 0", "a" + std::string(60, 'x') + "b", "ab",
          std::vector<uint64_t> { 0, 61 }, 0 },
        { "substring after byte 1000 scores 0", std::string(1200, 'x') + "host", "host",
          std::vector<uint64_t> { 1200, 1201, 1202, 1203 }, 0 },
        { "upper-case query as a subsequence", "xaybzc", "ABC", std::vector<uint64_t> { 1, 3, 5 }, 480 },
        { "text not lower-cased fails the substring test", "ABC", "ABC", std::vector<uint64_t> { 0, 1, 2 }, 500 },
        { "lower-cased label", "open settings", "settings", std::vector<uint64_t> { 5, 6, 7, 8, 9, 10, 11, 12 }, 995 },
        { "single char", "xyz", "Z", std::vector<uint64_t> { 2 }, 998 },
        { "multi-byte substring positions step by the query's chars", "café olé", "É OL",
          std::vector<uint64_t> { 3, 5, 6, 7 }, 997 },
        { "final sigma of the lower-cased query", "οδος", "ΟΔΟΣ", std::vector<uint64_t> { 0, 2, 4, 6 }, 1000 },
        { "subsequence compares full lower case", "ßyx", "ẞX", std::vector<uint64_t> { 0, 3 }, 490 },
        { "a char whose lower case grows does not match its plain letter", "istanbul", "İs", std::nullopt, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<MatchPositions> m = match_positions(c.text, c.query);
        // A mismatch ends the whole test here, so the dereferences below can't meet an empty
        // optional.
        ASSERT_EQ(m.has_value(), c.positions.has_value());
        if (!m)
            continue;
        EXPECT_EQ(m->positions, *c.positions);
        EXPECT_EQ(m->score, c.score);
    }
}

TEST(CmdkMatchTest, HighlightRangesNeverSplitAChar)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint64_t> positions;
        std::vector<HighlightRange> ranges;
    };
    // Ranges are half-open and count bytes: é takes bytes 1 and 2 of "héllo", so positions 0 and 1
    // give { 0, 3 }.
    const Case cases[] = {
        { "adjacent chars join", "hello", { 0, 1, 2 }, { { 0, 3 } } },
        { "gaps split", "hello", { 0, 2 }, { { 0, 1 }, { 2, 3 } } },
        { "two-byte char", "héllo", { 0, 1 }, { { 0, 3 } } },
        // Positions from the lower-cased "i̇stanbul" applied to the shown "İstanbul": 1 falls inside 'İ'.
        { "position inside a char is dropped", "İstanbul", { 0, 1 }, { { 0, 2 } } },
        { "positions past the end are dropped", "İ", { 0, 1, 2, 3 }, { { 0, 2 } } },
        { "position at the end stands for nothing", "ab", { 2 }, {} },
        { "positions that go backwards are dropped", "abcd", { 2, 1, 3 }, { { 2, 4 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(highlight_ranges(c.text, c.positions), c.ranges);
    }
    // End to end: the palette lowers the label, matches, and highlights the label as shown.
    std::string label = "İstanbul";
    // Lowering turns İ into a plain i and a two-byte combining dot, which moves the s from byte 2
    // to byte 3.
    std::optional<MatchPositions> m = match_positions(ui::unicode::to_lower(label), "İs");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->positions, (std::vector<uint64_t> { 0, 1, 3 }));
    // The dotted capital is one char shown but two lowered: the highlight stays on char boundaries.
    EXPECT_EQ(highlight_ranges(label, m->positions), (std::vector<HighlightRange> { { 0, 2 }, { 3, 4 } }));
}

TEST(CmdkMatchTest, HighlightColourBlendsOverTheBase)
{
    ui::Hsla base { 0, 0, 1, 1 };
    EXPECT_EQ(blend_over(base, default_highlight_colour()), default_highlight_colour());
    EXPECT_EQ(blend_over(base, ui::Hsla { 0.3f, 1, 0.5f, 0 }), base);
    // Half-transparent black over opaque white: lightness 1 * 0.5 + 0 * 0.5 = 0.5, and alpha stays
    // 1.
    ui::Hsla half = blend_over(base, ui::Hsla { 0, 0, 0, 0.5f });
    EXPECT_NEAR(half.l, 0.5f, 1e-3);
    EXPECT_NEAR(half.a, 1.0f, 1e-6);
}

} // namespace
} // namespace vh::primitives
