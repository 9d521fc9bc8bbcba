/*
 * Drives typed text and input-method compositions through small buffers and checks the text, the
 * cursor, the marked range and the reported effect. A table covers single characters that pair,
 * wrap or step over; the other tests cover compositions, platform ranges and the editor modes.
 * Buffer positions are UTF-8 bytes while the ranges passed in are UTF-16 units, so the emoji cases
 * tell the two apart. Calls that share a buffer build on each other and have to stay in order.
 */
#include "primitives/editor/tests/buffer_fixture.h"
#include "primitives/editor/typed_text.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

using testing::buffer_with;

TEST(TypedTextTest, PairingAndStepOver)
{
    struct Case {
        const char* name;
        std::string text;
        // Equal values are a bare cursor; a head below the anchor is a selection made backwards.
        uint64_t anchor, head;
        std::string typed;
        std::string after;
        // An inserted pair leaves the cursor between its halves. A wrapped selection stays
        // selected and keeps its direction: anchor 2 and head 1 become 3 and 2, both moved by the
        // one-byte opener.
        uint64_t after_anchor, after_head;
        TypedTextEffect effect;
    };
    const Case cases[] = {
        { "paren before a letter alone", "x", 0, 0, "(", "(x", 1, 1, TypedTextEffect::Edited },
        { "paren before a space pairs", " ", 0, 0, "(", "() ", 1, 1, TypedTextEffect::Edited },
        { "paren at the end pairs", "f", 1, 1, "(", "f()", 2, 2, TypedTextEffect::Edited },
        { "paren before a closer pairs", ")", 0, 0, "(", "())", 1, 1, TypedTextEffect::Edited },
        { "brace before a colon pairs", ":", 0, 0, "{", "{}:", 1, 1, TypedTextEffect::Edited },
        { "bracket before an ideographic space pairs", "\xE3\x80\x80", 0, 0, "[", "[]\xE3\x80\x80", 1, 1, TypedTextEffect::Edited },
        { "apostrophe after a letter alone", "it", 2, 2, "'", "it'", 3, 3, TypedTextEffect::Edited },
        { "apostrophe before a non-ASCII letter alone", "é", 0, 0, "'", "'é", 1, 1, TypedTextEffect::Edited },
        { "quote between spaces pairs", "  ", 1, 1, "\"", " \"\" ", 2, 2, TypedTextEffect::Edited },
        { "quote steps over its twin", "\"\"", 1, 1, "\"", "\"\"", 2, 2, TypedTextEffect::SteppedOver },
        { "closer steps over its twin", "()", 1, 1, ")", "()", 2, 2, TypedTextEffect::SteppedOver },
        { "closer elsewhere is inserted", "(x", 2, 2, ")", "(x)", 3, 3, TypedTextEffect::Edited },
        { "bracket wraps a selected word", "a word b", 2, 6, "[", "a [word] b", 3, 7, TypedTextEffect::Edited },
        { "backtick wraps a backwards selection", "abc", 2, 1, "`", "a`b`c", 3, 2, TypedTextEffect::Edited },
        { "plain char replaces the selection", "abcd", 1, 3, "x", "axd", 2, 2, TypedTextEffect::Edited },
        { "more than one char is never paired", "", 0, 0, "((", "((", 2, 2, TypedTextEffect::Edited },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorBuffer b = buffer_with(c.text, c.anchor, c.head);
        TypedTextResult r = insert_typed_text(b, std::nullopt, c.typed, {});
        EXPECT_EQ(b.text(), c.after);
        EXPECT_EQ(b.anchor, c.after_anchor);
        EXPECT_EQ(b.head, c.after_head);
        EXPECT_EQ(r.effect, c.effect);
        // An edit is reported exactly when the text changed; stepping over moves the cursor and
        // carries none.
        EXPECT_EQ(r.edit.has_value(), c.effect == TypedTextEffect::Edited);
    }
}

TEST(TypedTextTest, CompositionAndPlatformRanges)
{
    // During a composition typed brackets go in as they are, replacing the marked text.
    EditorBuffer composing = buffer_with("ab", 2, 2);
    // The text is now "abk" with the k marked.
    replace_and_mark_typed_text(composing, std::nullopt, "k", std::nullopt, {});
    ASSERT_TRUE(composing.marked_range);
    // At the end of the text a bracket would normally pair. The marked range prevents that, and
    // the bracket takes the place of the k.
    insert_typed_text(composing, std::nullopt, "(", {});
    EXPECT_EQ(composing.text(), "ab(");
    EXPECT_EQ(composing.marked_range, std::nullopt);
    EXPECT_EQ(composing.head, 3u);

    // A platform range that differs from the selection disables pairing and names the replaced text (UTF-16).
    EditorBuffer ranged = buffer_with("\xF0\x9F\x98\x80 x", 6, 6);
    // The emoji is two UTF-16 units but four bytes, so 0..2 becomes bytes 0..4. That differs from
    // the cursor at byte 6, and the emoji is replaced by a lone bracket.
    insert_typed_text(ranged, ByteRange { 0, 2 }, "(", {});
    EXPECT_EQ(ranged.text(), "( x");
    EXPECT_EQ(ranged.head, 1u);

    // A platform range equal to the selection keeps pairing.
    EditorBuffer same = buffer_with("\xF0\x9F\x98\x80", 4, 4);
    // UTF-16 offset 2 is byte 4, exactly where the cursor is, so the ranges match only once
    // converted.
    insert_typed_text(same, ByteRange { 2, 2 }, "(", {});
    EXPECT_EQ(same.text(), "\xF0\x9F\x98\x80()");
    EXPECT_EQ(same.head, 5u);

    // Committing a composition replaces the marked text.
    EditorBuffer commit = buffer_with("", 0, 0);
    replace_and_mark_typed_text(commit, std::nullopt, "にほ", std::nullopt, {});
    insert_typed_text(commit, std::nullopt, "日本", {});
    EXPECT_EQ(commit.text(), "日本");
    // Two characters of three bytes each.
    EXPECT_EQ(commit.head, 6u);
    EXPECT_EQ(commit.marked_range, std::nullopt);
}

TEST(TypedTextTest, Modes)
{
    EditorBuffer single = buffer_with("ab", 1, 1);
    // Both halves of the CRLF go, and no space takes their place.
    insert_typed_text(single, std::nullopt, "x\r\ny", { .single_line = true });
    EXPECT_EQ(single.text(), "axyb");
    // A bare line break typed into a single-line editor leaves nothing to insert.
    TypedTextResult r = insert_typed_text(single, std::nullopt, "\n", { .single_line = true });
    EXPECT_EQ(r.effect, TypedTextEffect::Nothing);
    EXPECT_EQ(single.text(), "axyb");
    // The cursor still stands after the y, at byte 3, so the composition lands before the b.
    replace_and_mark_typed_text(single, std::nullopt, "p\nq", std::nullopt, { .single_line = true });
    EXPECT_EQ(single.text(), "axypqb");

    EditorBuffer read_only = buffer_with("ab", 1, 1);
    EXPECT_EQ(insert_typed_text(read_only, std::nullopt, "x", { .read_only = true }).effect, TypedTextEffect::Nothing);
    EXPECT_EQ(replace_and_mark_typed_text(read_only, std::nullopt, "x", std::nullopt, { .read_only = true }), std::nullopt);
    EXPECT_EQ(read_only.text(), "ab");
    // Refused input must not leave an undo step behind either.
    EXPECT_TRUE(read_only.undo_stack.empty());
}

} // namespace
} // namespace vh::primitives
