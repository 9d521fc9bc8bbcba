/*
 * Checks the rope against brute-force answers: a Model walks a plain string once and records what
 * each conversion must return, and expect_matches compares a rope with it at every byte, char, row
 * and UTF-16 count. The random tests apply the same edit to a string and a rope, so the two must
 * stay byte-for-byte equal for the next step to mean anything. The remaining tests pin down cases
 * picked by hand: a CR LF pair cut by a chunk boundary, each break char, ill-formed input, shared
 * copies, and slices by offset.
 */
#include "primitives/rope/rope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vh::primitives {
namespace {

// A plain-string model of everything the rope answers, computed by walking the text once.
struct Model {
    // Must be valid UTF-8: the constructor trusts each lead byte for the char's length, so a
    // truncated char at the end would make it write past the n + 1 entries of the tables.
    std::string text;
    std::vector<uint64_t> char_at_byte;  // index of the char that holds each byte, plus the end
    std::vector<uint64_t> utf16_at_byte; // UTF-16 units before the char that holds each byte, plus the end
    std::vector<uint64_t> row_at_byte;
    std::vector<uint64_t> char_starts; // byte offset of each char
    std::vector<uint64_t> row_starts;
    uint64_t utf16 = 0;
    bool non_bmp = false;
    uint64_t longest_lf_row = 0;

    explicit Model(std::string t) : text(std::move(t))
    {
        size_t n = text.size();
        char_at_byte.assign(n + 1, 0);
        utf16_at_byte.assign(n + 1, 0);
        row_at_byte.assign(n + 1, 0);
        // Even an empty text has one row, which is why row_starts.size() equals the break count
        // plus one.
        row_starts = { 0 };
        uint64_t row_len = 0;
        for (size_t i = 0; i < n;) {
            uint32_t len = utf8_len_of_lead(uint8_t(text[i]));
            char32_t c = decode_utf8(text.data() + i);
            for (size_t k = 0; k < len; ++k) {
                // The index is taken before char_starts grows, so all bytes of a char get the same
                // number. For "aé" the table is 0, 1, 1 and then 2 for the end.
                char_at_byte[i + k] = char_starts.size();
                utf16_at_byte[i + k] = utf16;
                row_at_byte[i + k] = row_starts.size() - 1;
            }
            // An offset between CR and LF belongs to the row the pair ends.
            char_starts.push_back(i);
            utf16 += len == 4 ? 2 : 1;
            non_bmp |= len == 4;
            // The CR of a pair ends no row by itself. The row start is pushed after the LF, so in
            // "a\r\nb" offsets 0 to 2 are row 0 and row 1 starts at 3.
            bool pair = c == '\r' && i + 1 < n && text[i + 1] == '\n';
            bool brk = c == '\n' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029
                || (c == '\r' && !pair);
            // Only LF resets this length. The other breaks count as ordinary chars and CR counts
            // as nothing, so "ab\vcd" measures 5 and "ab\rcd" measures 4.
            if (c == '\n') {
                longest_lf_row = std::max(longest_lf_row, row_len);
                row_len = 0;
            } else if (c != '\r') {
                ++row_len;
            }
            i += len;
            if (brk)
                row_starts.push_back(i);
        }
        // The last row has no LF to close it, so it is compared here.
        longest_lf_row = std::max(longest_lf_row, row_len);
        char_at_byte[n] = char_starts.size();
        utf16_at_byte[n] = utf16;
        // After a trailing break the end offset belongs to the new, empty row: for "ab\n" offset 3
        // is row 1.
        row_at_byte[n] = row_starts.size() - 1;
    }
};

// A failing ASSERT leaves only this helper, not the test that called it, so the caller carries on
// after a mismatch. The walk costs several tree descents per byte of text.
void expect_matches(const Rope& rope, const Model& m)
{
    ASSERT_TRUE(rope.check_invariants());
    ASSERT_EQ(rope.to_string(), m.text);
    ASSERT_EQ(rope.len_bytes(), m.text.size());
    ASSERT_EQ(rope.len_chars(), m.char_starts.size());
    ASSERT_EQ(rope.len_utf16(), m.utf16);
    ASSERT_EQ(rope.has_non_bmp(), m.non_bmp);
    ASSERT_EQ(rope.row_count(), m.row_starts.size());
    ASSERT_EQ(rope.summary().longest_row(), m.longest_lf_row);
    for (size_t b = 0; b <= m.text.size(); ++b) {
        SCOPED_TRACE(::testing::Message() << "byte " << b);
        ASSERT_EQ(rope.byte_to_char(b), m.char_at_byte[b]);
        ASSERT_EQ(rope.byte_to_utf16(b), b == m.text.size() ? m.utf16 : m.utf16_at_byte[b]);
        ASSERT_EQ(rope.byte_to_row(b), m.row_at_byte[b]);
        // The end offset is handled apart because its char index equals char_starts.size(), one
        // past the last entry.
        uint64_t floor = b == m.text.size() ? b : m.char_starts.empty() ? 0 : m.char_starts[m.char_at_byte[b]];
        ASSERT_EQ(rope.floor_char_boundary(b), floor);
    }
    for (size_t c = 0; c <= m.char_starts.size(); ++c)
        ASSERT_EQ(rope.char_to_byte(c), c < m.char_starts.size() ? m.char_starts[c] : m.text.size());
    for (size_t r = 0; r < m.row_starts.size(); ++r)
        ASSERT_EQ(rope.row_to_byte(r), m.row_starts[r]) << "row " << r;
    // A row number beyond the last must clamp to the last row's start, not to the end of the text.
    ASSERT_EQ(rope.row_to_byte(m.row_starts.size() + 3), m.row_starts.back());
    // UTF-16 back to bytes: every count, including those inside a surrogate pair.
    size_t ci = 0;
    // ci stays on the first char whose end lies beyond u, and only moves forward as u grows. For
    // "a😀", which has 3 units, u = 1 gives byte 1, u = 2 falls inside the pair and still gives
    // byte 1, and u = 3 gives the end, byte 5.
    for (uint64_t u = 0; u <= m.utf16; ++u) {
        while (ci < m.char_starts.size() && m.utf16_at_byte[m.char_starts[ci]] + (
                   utf8_len_of_lead(uint8_t(m.text[m.char_starts[ci]])) == 4 ? 2 : 1) <= u)
            ++ci;
        uint64_t expected = u >= m.utf16 ? m.text.size() : m.char_starts[ci];
        ASSERT_EQ(rope.utf16_to_byte(u), expected) << "units " << u;
    }
    // Chars forwards and backwards.
    RopeChars fwd(rope, 0);
    for (size_t c = 0; c < m.char_starts.size(); ++c)
        ASSERT_EQ(*fwd.next(), decode_utf8(m.text.data() + m.char_starts[c]));
    ASSERT_FALSE(fwd.next());
    RopeChars back(rope, m.text.size());
    // The decrement sits in the condition so that the unsigned index can count down through 0
    // without wrapping inside the body.
    for (size_t c = m.char_starts.size(); c-- > 0;) {
        ASSERT_EQ(*back.prev(), decode_utf8(m.text.data() + m.char_starts[c]));
        ASSERT_EQ(back.offset(), m.char_starts[c]);
    }
    ASSERT_FALSE(back.prev());
    // Chunks backwards join to the text.
    if (!m.text.empty()) {
        std::string joined;
        // Starting at the text's length puts the cursor on the last chunk. The loop relies on
        // prev_chunk leaving the cursor invalid once it steps back from the first one.
        for (RopeCursor cur(rope, m.text.size()); cur.valid(); cur.prev_chunk())
            joined.insert(0, cur.chunk());
        ASSERT_EQ(joined, m.text);
    }
}

// Pieces chosen to hit every break char, CR LF pairs, multi-byte and non-BMP chars.
const char* const pieces[] = { "a", "b", " ", "_", "é", "€", "\xF0\x9F\x98\x80", "\r", "\n", "\r\n", "\v", "\f",
                               "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "xyz", "\t" };

// The count is in pieces, not chars: "xyz" adds three chars, and a "\r" piece followed by a "\n"
// piece forms a pair by chance.
std::string random_text(std::mt19937& rng, size_t chars)
{
    std::string out;
    // Both bounds are inclusive, hence the minus one. The standard leaves the distribution's
    // algorithm open, so one seed may give different texts under different standard libraries.
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    for (size_t i = 0; i < chars; ++i)
        out += pieces[pick(rng)];
    return out;
}

// Follows the rope's rounding: clamp to the text, then step back to a char start. In "aé" offset 2
// becomes 1, while offset 3, the end, stays and is never used as an index.
uint64_t model_floor(const std::string& text, uint64_t b)
{
    b = std::min<uint64_t>(b, text.size());
    while (b > 0 && b < text.size() && is_utf8_continuation(uint8_t(text[b])))
        --b;
    return b;
}

TEST(RopeTest, RandomEditsMatchAPlainStringModel)
{
    for (unsigned seed : { 1u, 2u, 3u, 4u, 5u }) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        // The pieces average a little under two bytes, so this makes about 5,500 bytes, enough for
        // several 1024-byte chunks.
        std::string text = random_text(rng, 3000);
        Rope rope(text);
        expect_matches(rope, Model(text));
        for (int step = 0; step < 60; ++step) {
            // The rope rounds offsets down itself but std::string does not, so both get offsets
            // that already lie on char boundaries. The modulus of size + 1 lets the end of the
            // text be chosen.
            uint64_t a = model_floor(text, rng() % (text.size() + 1));
            uint64_t b = model_floor(text, rng() % (text.size() + 1));
            if (b < a)
                std::swap(a, b);
            if (rng() % 3 == 0)
                b = std::min<uint64_t>(text.size(), a + rng() % 8);
            // The shortened range can end inside a char. Rounding down cannot take b below a,
            // because a is itself a boundary.
            b = model_floor(text, b);
            // About one step in ten inserts 1500 pieces, more than one chunk can hold; the others
            // insert at most 11, and a count of 0 makes the edit a pure removal.
            size_t count = rng() % 10 == 0 ? 1500 : rng() % 12;
            std::string insert = random_text(rng, count);
            // Keeps the old tree shared while the rope is edited, both to show that the edit does
            // not reach it and to give the prefix and suffix checks two trees with common nodes.
            Rope before = rope;
            std::string before_text = text;
            rope.replace(a, b, insert);
            text.replace(size_t(a), size_t(b - a), insert);
            // The copy taken before the edit still holds the old text.
            ASSERT_EQ(before.to_string(), before_text);
            if (step % 6 == 0)
                expect_matches(rope, Model(text));
            // Shared subtrees are skipped by identity; the lengths must still be exact.
            size_t prefix = 0;
            while (prefix < text.size() && prefix < before_text.size() && text[prefix] == before_text[prefix])
                ++prefix;
            ASSERT_EQ(common_prefix(before, rope), prefix);
            // Bytes already counted in the prefix must not count again in the suffix. Going from
            // "aa" to "aaa" the prefix is 2 and the limit 0; without the limit the same two bytes
            // would also be a suffix of 2.
            size_t limit = std::min(text.size(), before_text.size()) - prefix;
            size_t suffix = 0;
            while (suffix < limit && text[text.size() - 1 - suffix] == before_text[before_text.size() - 1 - suffix])
                ++suffix;
            ASSERT_EQ(common_suffix(before, rope, limit), suffix);
        }
        expect_matches(rope, Model(text));
    }
}

TEST(RopeTest, CharIndexEditsMatchTheModel)
{
    std::mt19937 rng(11);
    std::string text = random_text(rng, 2500);
    Rope rope(text);
    for (int step = 0; step < 40; ++step) {
        // Rebuilt on each step, since the char starts are those of the text before the edit.
        Model m(text);
        uint64_t chars = m.char_starts.size();
        uint64_t c0 = rng() % (chars + 1);
        uint64_t c1 = std::min<uint64_t>(chars, c0 + rng() % 30);
        // An index equal to the char count has no entry in char_starts and stands for the end of
        // the text.
        auto byte_of = [&](uint64_t c) { return c < chars ? m.char_starts[c] : text.size(); };
        if (step % 2 == 0) {
            std::string insert = random_text(rng, rng() % 40);
            rope.insert(c0, insert);
            text.insert(size_t(byte_of(c0)), insert);
        } else {
            rope.remove(c0, c1);
            text.erase(size_t(byte_of(c0)), size_t(byte_of(c1) - byte_of(c0)));
        }
    }
    // The full comparison runs once, after all 40 edits, so an error in an early step shows up
    // only here.
    expect_matches(rope, Model(text));
}

TEST(RopeTest, CrLfAcrossAChunkBoundaryIsOneBreak)
{
    // Building cuts greedy 1024-byte chunks, so the CR ends the first chunk and the LF opens the second.
    std::string text = std::string(1023, 'x') + "\r\n" + std::string(1500, 'y') + "\r" + "z";
    Rope rope(text);
    RopeCursor cur(rope, 0);
    ASSERT_EQ(cur.chunk().back(), '\r');
    ASSERT_TRUE(cur.next_chunk());
    ASSERT_EQ(cur.chunk().front(), '\n');
    // The pair counts once and the lone CR before "z" once more.
    EXPECT_EQ(rope.line_breaks(), 2u);
    EXPECT_EQ(rope.byte_to_row(1023), 0u);
    EXPECT_EQ(rope.byte_to_row(1024), 0u); // between CR and LF
    EXPECT_EQ(rope.byte_to_row(1025), 1u);
    EXPECT_EQ(rope.row_to_byte(1), 1025u);
    EXPECT_EQ(rope.row_slice(0), std::string(1023, 'x') + "\r\n");
    expect_matches(rope, Model(text));

    // An edit that separates the pair makes two breaks; one that rejoins it makes one again.
    rope.replace(1024, 1024, "q");
    // With "q" at offset 1024 the CR, the LF and the later CR are three separate breaks.
    EXPECT_EQ(rope.line_breaks(), 3u);
    rope.replace(1024, 1025, "");
    EXPECT_EQ(rope.line_breaks(), 2u);
    EXPECT_TRUE(rope.check_invariants());
}

TEST(RopeTest, EveryBreakCharEndsARow)
{
    struct Case {
        const char* name;
        std::string text;
        uint64_t breaks;
        uint64_t longest_lf_row;
    };
    // Where a hex escape comes before "cd" the literal is split, since c and d are hex digits and
    // would be read as part of the escape.
    const Case cases[] = {
        { "LF", "ab\ncd", 1, 2 },
        { "VT", "ab\vcd", 1, 5 },
        { "FF", "ab\fcd", 1, 5 },
        { "CR", "ab\rcd", 1, 4 },
        { "CR LF", "ab\r\ncd", 1, 2 },
        { "LF CR", "ab\n\rcd", 2, 2 },
        { "NEL", "ab\xC2\x85" "cd", 1, 5 },
        { "LS", "ab\xE2\x80\xA8" "cd", 1, 5 },
        { "PS", "ab\xE2\x80\xA9" "cd", 1, 5 },
        { "trailing break", "ab\n", 1, 2 },
        { "empty", "", 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rope rope(c.text);
        EXPECT_EQ(rope.line_breaks(), c.breaks);
        EXPECT_EQ(rope.summary().longest_row(), c.longest_lf_row);
        expect_matches(rope, Model(c.text));
    }
}

TEST(RopeTest, InvalidUtf8BecomesOneReplacementPerBadSequence)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // One replacement covers the longest start of a char that is still well formed: F0 9F 98
    // before "a" gives one. In E0 80 80 the first 80 may not follow E0, so all three bytes are
    // replaced one by one.
    const Case cases[] = {
        { "lone continuation", "a\x80" "b", "a" + fffd + "b" },
        { "bad lead", "\xFF", fffd },
        { "truncated two-byte at end", "a\xC3", "a" + fffd },
        { "truncated three-byte", "\xE2\x82" "x", fffd + "x" },
        { "overlong two-byte", "\xC0\xAF", fffd + fffd },
        { "overlong three-byte", "\xE0\x80\x80", fffd + fffd + fffd },
        { "surrogate", "\xED\xA0\x80", fffd + fffd + fffd },
        { "truncated four-byte", "\xF0\x9F\x98" "a", fffd + "a" },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd },
        { "valid stays", "é€😀", "é€😀" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitize_utf8(c.input), c.expected);
        Rope rope(c.input);
        EXPECT_EQ(rope.to_string(), c.expected);
        EXPECT_TRUE(rope.check_invariants());
        // Inserted bytes are cleaned the same way.
        Rope edited("<>");
        // The ASCII neighbours cannot complete a truncated sequence, so the expected text is the
        // same as for the input alone.
        edited.replace(1, 1, c.input);
        EXPECT_EQ(edited.to_string(), "<" + c.expected + ">");
    }
    // Bad bytes scattered through a large text never break a chunk.
    std::string big;
    for (int i = 0; i < 5000; ++i)
        big += i % 7 == 0 ? "\xE2\x82" : "ab\xC3\xA9";
    // Each truncated pair of bytes grows into a three-byte U+FFFD, so offsets in the rope drift
    // away from those in the input.
    Rope rope(big);
    EXPECT_TRUE(rope.check_invariants());
    EXPECT_EQ(rope.to_string(), sanitize_utf8(big));
}

TEST(RopeTest, CopiesShareTheTreeAndEditsLeaveThemAlone)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + std::to_string(i) + "\n";
    Rope rope(text);
    Rope copy = rope;
    EXPECT_TRUE(copy.same_tree(rope));
    // Taken before the insertion, while the rope still has the old text.
    uint64_t at = rope.char_to_byte(rope.len_chars() / 2);
    rope.insert(rope.len_chars() / 2, "X");
    EXPECT_FALSE(copy.same_tree(rope));
    EXPECT_EQ(copy.to_string(), text);
    // The text has no "X", so the common prefix stops exactly at the insertion point.
    EXPECT_EQ(common_prefix(copy, rope), at);
    EXPECT_EQ(common_suffix(copy, rope, text.size() - at), text.size() - at);
    EXPECT_TRUE(rope.check_invariants());
    // Balanced: a 150 KB text stays shallow after edits.
    EXPECT_LE(rope.height(), 6u);
}

TEST(RopeTest, SlicesAndSubropes)
{
    std::string text = "héllo\r\nwörld\xE2\x80\xA8" "end";
    Rope rope(text);
    EXPECT_EQ(rope.slice(1, 3), "é");
    EXPECT_EQ(rope.slice(2, 3), "é"); // start inside 'é' moves back to its start
    EXPECT_EQ(rope.row_slice(0), "héllo\r\n");
    EXPECT_EQ(rope.row_slice(1), "wörld\xE2\x80\xA8");
    EXPECT_EQ(rope.row_slice(2), "end");
    // The first row takes bytes 0 to 7, with two for "é" and two for the break, so "wörld" covers
    // 8 to 13.
    Rope sub = rope.subrope(8, 14);
    EXPECT_EQ(sub.to_string(), "wörld");
    EXPECT_TRUE(sub.check_invariants());
    EXPECT_EQ(rope.char_at(1), U'é');
    EXPECT_EQ(rope.char_before(3), U'é');
    EXPECT_EQ(rope.char_at(rope.len_bytes()), std::nullopt);
    EXPECT_EQ(rope.char_before(0), std::nullopt);
}

} // namespace
} // namespace vh::primitives
