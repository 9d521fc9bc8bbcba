// Find over the history and the screen: logical lines, case and whole-word rules, overlapping matches.
#include <gtest/gtest.h>

#include "term_engine/processor.h"
#include "term_engine/terminal.h"
#include "terminal_ui/view/find.h"

namespace vh::term_ui {
namespace {

struct Screen {
    term::Terminal term{term::Config{.history_lines = 100}, {.columns = 10, .screen_lines = 3}, {}};
    term::Processor proc;
    explicit Screen(std::string_view bytes) { proc.advance(term, bytes); }
};

TEST(Find, MatchesByLogicalLine)
{
    struct Case {
        const char* name;
        std::string output;
        std::string query;
        FindOptions options;
        std::vector<FindMatch> expected;
    };
    // Positions follow from the small grid. "cat concat" fills row 0, so the last "cat" lies at
    // columns 6 to 8 of row 1; "_" joins a word, "." does not. Four newlines on three rows push
    // "x1" to line -2.
    const Case cases[] = {
        {"plain", "abc abc", "abc", {}, {{0, 0, 2, 0}, {4, 0, 6, 0}}},
        {"case folds by default", "Abc ABC", "abc", {}, {{0, 0, 2, 0}, {4, 0, 6, 0}}},
        {"case sensitive", "Abc abc", "abc", {.case_sensitive = true}, {{4, 0, 6, 0}}},
        {"overlapping", "aaa", "aa", {}, {{0, 0, 1, 0}, {1, 0, 2, 0}}},
        {"across a wrap", "0123456789abc", "89ab", {}, {{8, 0, 1, 1}}},
        {"not across a newline", "0123456\r\n789", "67", {}, {}},
        {"whole word", "cat concat cat_ cat.", "cat", {.whole_word = true}, {{0, 0, 2, 0}, {6, 1, 8, 1}}},
        {"non-ascii folding", "ÉCOLE école", "école", {}, {{0, 0, 4, 0}, {6, 0, 0, 1}}},
        {"wide characters skip their spacer", "中文中文", "文中", {}, {{2, 0, 4, 0}}},
        {"into the history", "x1\r\n\r\n\r\n\r\nx2", "x", {}, {{0, -2, 0, -2}, {0, 2, 0, 2}}},
        {"empty query", "abc", "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(c.output);
        EXPECT_EQ(find_in_grid(s.term.grid(), c.query, c.options), c.expected);
    }
}

} // namespace
} // namespace vh::term_ui
