/*
 * Tests the two steps from text to styled rows: a cache that runs a highlighter over a window of
 * text around the visible range, and a function that cuts one row into runs of uniform style. The
 * cache tests use a highlighter that counts its calls and keeps the text it was last given, so an
 * unchanged count shows that a query was answered from a stored window. The row test passes spans
 * in directly and needs no highlighter.
 */
#include "primitives/editor/highlight.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

// Counts its calls and marks every "kw" in the text as a keyword, plus any fixed spans it is given.
class CountingHighlighter : public Highlighter {
public:
    // The returned offsets count from the start of the text passed in, prefix included, and not
    // from the start of the rope.
    std::vector<HighlightSpan> highlight(std::string_view text) const override
    {
        ++calls;
        last_text = std::string(text);
        std::vector<HighlightSpan> spans = fixed;
        for (size_t at = text.find("kw"); at != std::string_view::npos; at = text.find("kw", at + 2))
            spans.push_back({ at, at + 2, HighlightKind::Keyword });
        // Fixed spans were added first and the sort is stable, so a fixed span stays ahead of a
        // keyword that starts at the same byte.
        std::stable_sort(spans.begin(), spans.end(), [](auto& a, auto& b) { return a.start < b.start; });
        return spans;
    }
    // Mutable because highlight is const and still has to record its calls.
    mutable int calls = 0;
    mutable std::string last_text;
    std::vector<HighlightSpan> fixed;
};

TEST(HighlightTest, WindowAtTheStartTakesThePrefix)
{
    Rope rope("kw abc kw");
    CountingHighlighter h;
    // In the prefix's offsets: one span wholly inside the prefix, one running out of it, one reversed.
    h.fixed = { { 0, 2, HighlightKind::Comment }, { 1, 6, HighlightKind::String }, { 8, 7, HighlightKind::Number } };
    HighlightCache cache;
    std::vector<HighlightSpan> spans = cache.visible_spans(rope, h, std::string("PRE"), 0, rope.len_bytes());
    EXPECT_EQ(h.last_text, "PREkw abc kw");
    // The 3 prefix bytes are subtracted from each offset. The string 1..6 is clipped to 0..3 and
    // the keywords at 3 and 10 move to 0 and 7, while the comment 0..2 and the reversed span are
    // dropped.
    EXPECT_EQ(spans, (std::vector<HighlightSpan> { { 0, 3, HighlightKind::String },
                                                   { 0, 2, HighlightKind::Keyword },
                                                   { 7, 9, HighlightKind::Keyword } }));
}

TEST(HighlightTest, CacheReuseEvictionAndClearing)
{
    std::string text;
    // Long enough for the farthest range asked for below, which ends at 101000 + 16 * 100000 =
    // 1701000.
    while (text.size() < 2'000'000)
        text += "some kw text\n";
    Rope rope(text);
    CountingHighlighter h;
    HighlightCache cache;
    cache.visible_spans(rope, h, std::nullopt, 100000, 101000);
    EXPECT_EQ(h.calls, 1);
    // Scrolling by less than the margins stays inside the window.
    std::vector<HighlightSpan> spans = cache.visible_spans(rope, h, std::nullopt, 105000, 106000);
    EXPECT_EQ(h.calls, 1);
    // The stored window is larger than the range asked for, so spans that lie wholly outside the
    // range must be filtered out. One that crosses an edge may stay.
    for (const auto& s : spans) {
        EXPECT_LT(s.start, 106000u);
        EXPECT_GT(s.end, 105000u);
    }
    // Sixteen more distinct windows: the seventeenth evicts the first.
    for (uint64_t i = 1; i <= 16; ++i)
        cache.visible_spans(rope, h, std::nullopt, 100000 + i * 100000, 101000 + i * 100000);
    EXPECT_EQ(h.calls, 17);
    EXPECT_EQ(cache.size(), HighlightCache::max_windows);
    cache.visible_spans(rope, h, std::nullopt, 100000, 101000);
    EXPECT_EQ(h.calls, 18);
    // An edit empties the cache and the next layout highlights afresh.
    cache.clear();
    // This range was highlighted just before the clear, so without it the count would stay at 18.
    cache.visible_spans(rope, h, std::nullopt, 100000, 101000);
    EXPECT_EQ(h.calls, 19);
}

TEST(HighlightTest, WideVisibleRangeIsRebuiltEachTime)
{
    // The text holds no "kw", so there are no spans; only the window's bounds and the call count
    // matter.
    Rope rope(std::string(300000, 'k'));
    CountingHighlighter h;
    HighlightCache cache;
    // More than 56 KiB past the first visible byte: the window ends short of the range and never satisfies it.
    cache.visible_spans(rope, h, std::nullopt, 100000, 170000);
    // The reference is used only before the next query, which may change the stored windows.
    const HighlightWindow& w = cache.windows().back();
    EXPECT_EQ(w.start, 100000u - HighlightCache::margin);
    // The window reaches 57344 bytes past the first visible byte, to 157344, short of the 170000
    // asked for.
    EXPECT_EQ(w.end, w.start + HighlightCache::max_window);
    cache.visible_spans(rope, h, std::nullopt, 100000, 170000);
    EXPECT_EQ(h.calls, 2);
}

TEST(HighlightTest, LineSegments)
{
    DecorationUnderline wavy { ui::Hsla { 0, 1, 0.5f, 1 }, 1, true };
    struct Case {
        const char* name;
        // The row's length in bytes and its offset in the text; spans use text offsets, while
        // segments hold lengths that add up to len.
        uint64_t len, start;
        std::vector<HighlightSpan> spans;
        std::vector<Decoration> decorations;
        std::vector<LineSegment> segments;
    };
    const uint8_t kw = uint8_t(HighlightKind::Keyword);
    const uint8_t str = uint8_t(HighlightKind::String);
    // Where spans overlap, the later, inner one wins: string 100..110 with keyword 103..106 gives
    // runs of 3, 3 and 4. In the clipping case the row is 10..14, so the string keeps 2 bytes, one
    // byte has no kind and the keyword keeps 1.
    const Case cases[] = {
        { "inner keyword inside a string", 10, 100, { { 100, 110, HighlightKind::String }, { 103, 106, HighlightKind::Keyword } }, {},
          { { 3, {}, str }, { 3, {}, kw }, { 4, {}, str } } },
        { "adjacent spans of one kind merge", 8, 0, { { 0, 3, HighlightKind::Keyword }, { 3, 6, HighlightKind::Keyword } }, {},
          { { 6, {}, kw }, { 2, {}, no_highlight_kind } } },
        { "decoration without underline does not split", 6, 0, { { 0, 6, HighlightKind::Keyword } }, { { 2, 4, {} } },
          { { 6, {}, kw } } },
        { "underline splits a keyword", 6, 0, { { 0, 6, HighlightKind::Keyword } }, { { 2, 4, wavy } },
          { { 2, {}, kw }, { 2, wavy, kw }, { 2, {}, kw } } },
        { "spans clipped to the line", 4, 10, { { 5, 12, HighlightKind::String }, { 13, 30, HighlightKind::Keyword } }, {},
          { { 2, {}, str }, { 1, {}, no_highlight_kind }, { 1, {}, kw } } },
        { "empty line", 0, 5, { { 0, 9, HighlightKind::String } }, {}, { { 0, {}, no_highlight_kind } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Segments must match in order and number; an empty row still yields one segment, of
        // length zero.
        EXPECT_EQ(line_segments(c.len, c.start, c.spans, c.decorations), c.segments);
    }
}

} // namespace
} // namespace vh::primitives
