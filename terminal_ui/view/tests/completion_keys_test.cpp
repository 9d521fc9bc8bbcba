// The completion list's keys and the bytes an accepted suggestion types, without a window.
#include <gtest/gtest.h>

#include "terminal_ui/view/completion_keys.h"

namespace vh::term_ui {
namespace {

// Runs tables of inputs through the functions behind the completion list: one turns an accepted
// suggestion and the typed line into bytes, one predicts the line those bytes leave, and the rest
// classify keys and step the selection. Several byte strings stand in both the accept and the
// predict table, which holds the two functions to the same idea of an edit. Cursor positions and
// replace ranges count characters, not bytes. The builder here uses one text as both name and
// value.
TerminalAutocompleteSuggestion suggestion(std::string value, uint64_t start, uint64_t end,
                                          SuggestionKind kind = SuggestionKind::Subcommand)
{
    TerminalAutocompleteSuggestion s;
    s.name = value;
    s.value = std::move(value);
    s.replace_start = start;
    s.replace_end = end;
    s.kind = kind;
    return s;
}

TEST(CompletionAccept, BytesForTheTypedLine)
{
    // Cursor Right, expected once for every character between the cursor and the end of the
    // replaced range.
    const std::string right = "\x1b[C";
    struct Case {
        const char* name;
        TypedCommand typed;
        TerminalAutocompleteSuggestion s;
        std::optional<std::string> requested; // nullopt: same as typed
        // nullopt means the suggestion is refused or leaves nothing to type; an empty string is
        // not used for either.
        std::optional<std::string> bytes;
    };
    // Text shared with the value is kept. In "git chx" the range 4 to 7 holds "chx", which shares
    // "ch" with "checkout", so one DEL removes the "x" and "eckout" follows. That literal is split
    // after \x7f because the "e" and "c" would otherwise be read as more hex digits. In "git chec"
    // the cursor goes from 5 to 8 by three moves, then "kout" is typed.
    const Case cases[] = {
        {"prefix typed: only the rest", {"gi", 2}, suggestion("git", 0, 2), {}, "t"},
        {"case differs: all replaced", {"GI", 2}, suggestion("git", 0, 2), {}, "\x7f\x7fgit"},
        {"cursor inside the word moves to its end first", {"git chec", 5}, suggestion("checkout", 4, 8), {},
         right + right + right + "kout"},
        {"differing tail is deleted", {"git chx", 7}, suggestion("checkout", 4, 7), {}, "\x7f" "eckout"},
        {"folder name escaped", {"cd ", 3}, suggestion("My Docs/", 3, 3, SuggestionKind::Folder), {}, "My\\ Docs/"},
        {"file name keeps one trailing space", {"cat ", 4}, suggestion("a&b ", 4, 4, SuggestionKind::File), {},
         "a\\&b "},
        {"command names are not escaped", {"ec", 2}, suggestion("echo it", 0, 2, SuggestionKind::Command), {},
         "ho it"},
        {"line changed since the request", {"git ch", 6}, suggestion("checkout", 4, 6), std::string("git c"),
         std::nullopt},
        {"no request payload", {"gi", 2}, suggestion("git", 0, 2), std::string("\x01"), std::nullopt},
        {"already typed in full", {"git", 3}, suggestion("git", 0, 3), {}, std::nullopt},
        {"range past the line", {"gi", 2}, suggestion("git", 0, 5), {}, std::nullopt},
        {"cursor before the range", {"git ch", 2}, suggestion("checkout", 4, 6), {}, std::nullopt},
        {"inverted range", {"git ch", 5}, suggestion("checkout", 6, 4), {}, std::nullopt},
        {"escape in the value is never typed", {"ls ", 3}, suggestion("a\x1b[31mb", 3, 3, SuggestionKind::File),
         {}, std::nullopt},
        {"newline in the value is never typed", {"ls ", 3}, suggestion("x\nrm -rf ~", 3, 3), {}, std::nullopt},
        {"C1 control in the value is never typed", {"ls ", 3}, suggestion("a\u0085b", 3, 3), {}, std::nullopt},
        {"DEL in the value is never typed", {"ls ", 3}, suggestion("a\x7f", 3, 3), {}, std::nullopt},
        {"wide characters count as one", {"echo \u65e5", 6}, suggestion("\u65e5\u672c", 5, 6), {}, "\u672c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> requested = c.requested ? c.requested : std::optional(c.typed.text);
        // The field's nullopt already means "same as typed", so the one-byte string "\x01" marks
        // the row that passes no requested line at all.
        if (c.requested && *c.requested == "\x01")
            requested.reset();
        EXPECT_EQ(completion_accept_bytes(c.s, c.typed, requested), c.bytes);
    }
}

TEST(CompletionAccept, PredictedLineAfterTheBytes)
{
    struct Case {
        TypedCommand typed;
        std::string bytes;
        // nullopt when the bytes hold something whose effect on the line is not predicted.
        std::optional<TypedCommand> line;
    };
    // The cursor is traced as well as the text: for "git chec" it goes from 5 to 8 by the three
    // moves and to 12 after "kout". The backslash of an escaped blank is a character of the line
    // too, so "cd " plus nine characters also ends at 12.
    const Case cases[] = {
        {{"gi", 2}, "t", TypedCommand{"git", 3}},
        {{"GI", 2}, "\x7f\x7fgit", TypedCommand{"git", 3}},
        {{"git chec", 5}, "\x1b[C\x1b[C\x1b[Ckout", TypedCommand{"git checkout", 12}},
        {{"ab", 2}, "\x1b[C", TypedCommand{"ab", 2}}, // right at the end stays
        {{"", 0}, "\x7f", std::nullopt},              // nothing to delete
        {{"a", 1}, "\x1b[D", std::nullopt},           // another escape
        {{"a", 1}, "\t", std::nullopt},
        {{"cd ", 3}, "My\\ Docs/", TypedCommand{"cd My\\ Docs/", 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.text + " + " + c.bytes);
        EXPECT_EQ(predict_edited_line(c.typed, c.bytes), c.line);
    }
}

TEST(CompletionKeys, ClassificationAndMoves)
{
    auto key = [](std::string name, bool ctrl = false, bool shift = false) {
        return Keystroke{std::move(name), std::nullopt, KeyModifiers{ctrl, false, shift, false, false}};
    };
    EXPECT_EQ(classify_completion_key(key("up")), CompletionKey::Up);
    // Ctrl makes no difference to the arrow, but "p" and "n" move only with it; without it they
    // must stay ordinary letters that can be typed while the list is open.
    EXPECT_EQ(classify_completion_key(key("up", true)), CompletionKey::Up);
    EXPECT_EQ(classify_completion_key(key("p", true)), CompletionKey::Up);
    EXPECT_EQ(classify_completion_key(key("p")), CompletionKey::Other);
    EXPECT_EQ(classify_completion_key(key("n", true)), CompletionKey::Down);
    EXPECT_EQ(classify_completion_key(key("n")), CompletionKey::Other);
    EXPECT_EQ(classify_completion_key(key("tab", false, true)), CompletionKey::Accept);
    EXPECT_EQ(classify_completion_key(key("enter")), CompletionKey::Enter);
    EXPECT_EQ(classify_completion_key(key("escape")), CompletionKey::Escape);
    EXPECT_EQ(completion_move_name(key("p", true)), "ctrl-p");
    EXPECT_EQ(completion_move_name(key("down")), "down");

    struct Move {
        size_t current, count;
        int step;
        // nullopt when the step would leave the list at either end; there is no wrapping round.
        std::optional<size_t> next;
    };
    // In the last row index 9 of 3 entries becomes 2 before the step, giving 1; stepping first
    // would give 8, still past the end.
    const Move moves[] = {
        {0, 3, 1, 1}, {1, 3, -1, 0},
        {2, 3, 1, std::nullopt}, // down on the last: hide, the shell gets the key
        {0, 1, -1, std::nullopt}, {0, 1, 1, std::nullopt}, {0, 0, 1, std::nullopt},
        {9, 3, -1, 1}, // an index past the list is clamped first
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(::testing::Message() << m.current << "/" << m.count << " by " << m.step);
        EXPECT_EQ(moved_completion_index(m.current, m.count, m.step), m.next);
    }
}

} // namespace
} // namespace vh::term_ui
