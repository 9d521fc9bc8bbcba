/*
 * Checks the queries that find grapheme and word boundaries around one offset in a UTF-8 string.
 * Two tests use tables of short texts with known answers; the third compares the queries with the
 * segmentation of a whole long text. All offsets count bytes, not characters.
 */
#include "ui/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace vh::ui;

namespace {

// Three bytes, one for the letter and two for the mark, forming a single cluster.
const std::string e_acute_combining = "e\xCC\x81";                                      // e + U+0301
// 4 + 3 + 4 = 11 bytes; the joiner makes one cluster of the two emoji.
const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";                 // woman ZWJ girl
const std::string flag_fr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";                            // regional F R

} // namespace

TEST(UnicodeAround, GraphemeStepsOverClusters)
{
    struct Case {
        const char* name;
        std::string text;
        size_t from;
        size_t next;
        size_t previous;
    };
    const std::string cm = "a" + e_acute_combining + "b"; // a é b: 0,1,4,5
    const std::string zwj = "x" + family + "y";            // x [11 bytes] y
    // Regional indicators pair up from the start of their run. From offset 8 the steps lead to 16
    // and 0, not to 12 and 4, which would split a flag.
    const std::string flags = flag_fr + flag_fr;           // two flags of 8 bytes
    // An offset inside a cluster moves to that cluster's own edges: from 2, between the letter and
    // its mark, to 4 or 1. At either end of the text the step stays put.
    const Case cases[] = {
        { "combining mark forward", cm, 1, 4, 0 },
        { "inside combining mark", cm, 2, 4, 1 },
        { "after combining mark", cm, 4, 5, 1 },
        { "zwj emoji is one step", zwj, 1, 12, 0 },
        { "zwj from the end", zwj, 12, 13, 1 },
        { "flags pair up", flags, 8, 16, 0 },
        { "crlf is one step", "a\r\nb", 1, 3, 0 },
        { "at the end", "ab", 2, 2, 1 },
        { "at the start", "ab", 0, 1, 0 },
        { "empty", "", 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unicode::next_grapheme_boundary(c.text, c.from), c.next);
        EXPECT_EQ(unicode::previous_grapheme_boundary(c.text, c.from), c.previous);
    }
}

TEST(UnicodeAround, WordSegmentsAroundAnOffset)
{
    struct Case {
        const char* name;
        std::string text;
        size_t offset;
        // A half-open byte range, so the space in "foo bar" is 3 to 4.
        size_t start, end;
        bool is_word;
    };
    // An offset on a boundary belongs to the segment that begins there. At the end of the text
    // none does, so the last segment is returned, and empty text gives 0 to 0.
    const Case cases[] = {
        { "inside a word", "foo bar", 1, 0, 3, true },
        { "on the space", "foo bar", 3, 3, 4, false },
        { "two spaces are one segment", "foo  bar", 4, 3, 5, false },
        { "hyphen stands alone", "foo-bar", 3, 3, 4, false },
        { "at the end: last segment", "foo bar", 7, 4, 7, true },
        { "digits are words", "a 42 b", 3, 2, 4, true },
        { "across a line break", "ab\ncd", 3, 3, 5, true },
        { "empty text", "", 0, 0, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto seg = unicode::word_segment_at(c.text, c.offset);
        EXPECT_EQ(seg.start, c.start);
        EXPECT_EQ(seg.end, c.end);
        EXPECT_EQ(seg.is_word, c.is_word);
    }
}

// The bounded queries agree with whole-text segmentation on a long mixed text, also far from either end.
TEST(UnicodeAround, WindowsAgreeWithTheWholeText)
{
    std::string text;
    for (int i = 0; text.size() < 40000; ++i) {
        text += "Lorem ipsum " + e_acute_combining + " d\xC3\xB6lor " + family + " sit" + flag_fr + "amet, ";
        // Every seventh round adds a word of 300 letters, so some word edges lie far from the
        // offset asked about.
        text += (i % 7 == 0) ? std::string(300, 'x') : std::string("q");
        text += (i % 5 == 0) ? "\r\n" : " ";
    }
    auto graphemes = unicode::grapheme_boundaries(text);
    auto words = unicode::word_boundaries(text);
    for (size_t step = 0; step < text.size(); step += 97) {
        size_t o = step; // editors ask at character boundaries
        // Bytes of the form 10xxxxxx continue a character, so this backs up to its first byte. The
        // result can still lie inside a cluster, such as before a combining mark.
        while (o > 0 && (static_cast<unsigned char>(text[o]) & 0xC0) == 0x80)
            --o;
        SCOPED_TRACE(o);
        auto next = std::upper_bound(graphemes.begin(), graphemes.end(), o);
        EXPECT_EQ(unicode::next_grapheme_boundary(text, o), next == graphemes.end() ? text.size() : *next);
        // The first boundary not below o, so the one before it is strictly smaller. With
        // boundaries 0, 1, 4, 5 and o = 4 it finds 4, and the previous one is 1.
        auto prev = std::lower_bound(graphemes.begin(), graphemes.end(), o);
        EXPECT_EQ(unicode::previous_grapheme_boundary(text, o), prev == graphemes.begin() ? 0 : *(prev - 1));
        auto seg = unicode::word_segment_at(text, o);
        // The first boundary past o ends the segment, and the one before it, at or below o, starts
        // it. Since o is less than the text size, the final boundary always qualifies.
        auto e = std::upper_bound(words.begin(), words.end(), o);
        ASSERT_NE(e, words.end());
        EXPECT_EQ(seg.end, *e);
        EXPECT_EQ(seg.start, *(e - 1));
    }
}
