/*
 * Checks which specifications survive the build, then both ways of locating a placeholder: by the
 * whole snippet text and by the ordered search. Commands that differ slightly from the snippet
 * force the second way, and multibyte text shows that results count characters, not bytes.
 */
#include "terminal_ui/snippet/snippet_fill.h"

#include <gtest/gtest.h>

using namespace vh::term_ui;

using Range = std::optional<std::pair<size_t, size_t>>;

TEST(SnippetFill, BuildKeepsPlaceholdersWithTextAndRange)
{
    // The second specification is dropped for its missing text and the third for its empty range 3
    // to 3, so "host" moves up to index 1.
    auto fill = build_snippet_fill("ssh -p 22 host", { { "22", 7, 9 }, { std::nullopt, 10, 14 }, { "x", 3, 3 },
                                                       { "host", 10, 14 } });
    ASSERT_EQ(fill.placeholders.size(), 2u);
    EXPECT_EQ(fill.placeholders[1].text, "host");
    EXPECT_EQ(fill.active_index, 0u);
    EXPECT_FALSE(fill.cursor_placed);
    EXPECT_TRUE(fill.awaiting_echo);
    EXPECT_TRUE(build_snippet_fill("ls", { { "", 1, 1 } }).placeholders.empty());
}

TEST(SnippetFill, LocatePlaceholders)
{
    auto fill = build_snippet_fill("ssh -p 22 host", { { "22", 7, 9 }, { "host", 10, 14 } });
    struct Case {
        const char* name;
        std::string command;
        size_t index;
        Range expected;
    };
    // Changing -p to -P defeats the verbatim match. In the "missing" case "22" is still found at 7
    // inside "2200", the search goes on from 9, and "hst" does not match "host".
    const Case cases[] = {
        { "fast path", "ssh -p 22 host", 1, Range({ 10, 14 }) },
        { "fast path after other text", "sudo ssh -p 22 host", 0, Range({ 12, 14 }) },
        { "ordered search after an edit elsewhere", "ssh -P 22 host", 0, Range({ 7, 9 }) },
        { "ordered search finds the later placeholder", "ssh -P 22 host", 1, Range({ 10, 14 }) },
        { "missing", "ssh -P 2200 hst", 1, std::nullopt },
        { "out of range", "ssh -p 22 host", 2, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(locate_snippet_placeholder(c.command, fill, c.index), c.expected);
    }

    // The same text earlier in the command: the search starts after the previous placeholder.
    auto repeated = build_snippet_fill("cp a b a", { { "b", 5, 6 }, { "a", 7, 8 } });
    // The extra space rules out the verbatim match. "b" is found at 6, so the search for "a"
    // resumes at 7 and gives 8; starting from 0 it would give 4.
    EXPECT_EQ(locate_snippet_placeholder("cp  a b a", repeated, 1), Range({ 8, 9 }));

    auto edited = fill;
    edited.placeholders[0].edited = true;
    EXPECT_EQ(locate_snippet_placeholder("ssh -P 22 host", edited, 0), std::nullopt);
    // An edited placeholder is skipped as an anchor but does not stop the search for later ones.
    EXPECT_EQ(locate_snippet_placeholder("ssh -P 22 host", edited, 1), Range({ 10, 14 }));

    // Double-width placeholder text counts in characters.
    auto wide = build_snippet_fill("echo \xe4\xb8\xad\xe6\x96\x87 x", { { "\xe4\xb8\xad\xe6\x96\x87", 5, 7 }, { "x", 8, 9 } });
    // The two wide characters take six bytes, so a byte count would put "x" at 13 instead of 9.
    EXPECT_EQ(locate_snippet_placeholder("echo  \xe4\xb8\xad\xe6\x96\x87 x", wide, 1), Range({ 9, 10 }));
}

TEST(SnippetFill, ReverseFindByCharacters)
{
    EXPECT_EQ(rfind_char_index("abcabc", "bc"), 4u);
    // The literal is split because a hex escape would otherwise swallow the "a" and "b" that
    // follow as further digits.
    EXPECT_EQ(rfind_char_index("\xe4\xb8\xad" "ab", "ab"), 1u);
    EXPECT_EQ(rfind_char_index("abc", ""), 3u);
    EXPECT_EQ(rfind_char_index("abc", "x"), std::nullopt);
    EXPECT_EQ(rfind_char_index("a", "abc"), std::nullopt);
}
