#include "terminal_ui/grid_text/grid_text.h"

#include "fixture.h"
#include "terminal_ui/text/text_utils.h"

#include <gtest/gtest.h>

using namespace vh::term_ui;
using vh::term_ui::testing::GridFixture;
namespace term = vh::term;

namespace {

std::u32string row_of(GridFixture& f, int32_t line, size_t width)
{
    auto guard = f.shared().term_lock.lock();
    auto chars = grid_row_chars(f.shared().term.grid(), line, width);
    return chars ? std::u32string(chars->begin(), chars->end()) : U"<none>";
}

} // namespace

TEST(GridText, RowCharactersMarkSpacersAndBlankControls)
{
    GridFixture f(8, 3);
    f.push("ab\xe4\xb8\xad" "c\x1b[8m" "h\x1b[0m");
    std::u32string expected = U"ab\u4e2d";
    expected += SPACER_MARK;
    expected += U"c   "; // the hidden character reads as a space
    EXPECT_EQ(row_of(f, 0, 8), expected);
    EXPECT_EQ(row_of(f, 0, 3), U"ab\u4e2d");
    EXPECT_EQ(row_of(f, 0, 10).size(), 10u);
    EXPECT_EQ(row_of(f, 3, 8), U"<none>");
    EXPECT_EQ(row_of(f, -1, 8), U"<none>");
    {
        auto guard = f.shared().term_lock.lock();
        EXPECT_EQ(grid_row_content_len(f.shared().term.grid(), 0, 8), 5u);
        EXPECT_EQ(grid_row_content_len(f.shared().term.grid(), 1, 8), 0u);
    }
    // The row text keeps trailing spaces and drops spacers.
    EXPECT_EQ(grid_row_text(f.shared(), 0), "ab\xe4\xb8\xad" "c   ");
    EXPECT_EQ(grid_row_text(f.shared(), 7), std::string(8, ' '));
    EXPECT_EQ(grid_row_chars_or_blank(f.shared(), 99, 4), std::vector<char32_t>(4, U' '));
}

TEST(GridText, WideRowTextIs79CharactersIn80Columns)
{
    GridFixture f(80, 2);
    f.push("ab\xe4\xb8\xad");
    std::string text = grid_row_text(f.shared(), 0);
    EXPECT_EQ(chars_vec(text).size(), 79u);
}

TEST(GridText, TextBetweenPoints)
{
    GridFixture f(10, 4);
    f.push("hello   \r\n\r\nx\xe4\xb8\xady");
    struct Case {
        const char* name;
        ViewportPoint a, b;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "second row blank", { 1, 0 }, { 3, 1 }, "ello\n    " },
        { "reversed", { 3, 1 }, { 1, 0 }, "ello\n    " },
        { "wide character once", { 0, 2 }, { 9, 2 }, "x\xe4\xb8\xady" },
        { "clamped end column", { 0, 0 }, { 50, 0 }, "hello" },
        { "single cell", { 4, 0 }, { 4, 0 }, "o" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid_text_between(f.shared(), c.a, c.b), c.expected);
    }
}

TEST(GridText, WrappedAndInputSpans)
{
    auto spans = wrapped_span_rows(5, 0, 80, 78, 83);
    ASSERT_TRUE(spans);
    EXPECT_EQ(*spans, (std::vector<RowSpan> { { 5, 78, 79 }, { 6, 0, 3 } }));
    EXPECT_FALSE(wrapped_span_rows(5, 0, 80, 10, 9));
    EXPECT_FALSE(wrapped_span_rows(-3, 0, 80, 0, 5)); // wholly above the viewport
    spans = wrapped_span_rows(-1, 0, 10, 5, 15);
    ASSERT_TRUE(spans);
    EXPECT_EQ(*spans, (std::vector<RowSpan> { { 0, 0, 5 } }));

    GridFixture f(10, 4);
    f.push("$ abcdefghijkl"); // wraps from line 0 onto line 1
    auto guard = f.shared().term_lock.lock();
    const auto& grid = f.shared().term.grid();
    auto input = input_span_rows(grid, 0, 1, 2, 1, 4, 10);
    ASSERT_TRUE(input);
    EXPECT_EQ(*input, (std::vector<RowSpan> { { 0, 2, 10 }, { 1, 0, 4 } }));
    input = input_span_rows(grid, 1, 1, 0, 1, 7, 10); // the cursor beyond the text raises the end
    ASSERT_TRUE(input);
    EXPECT_EQ(input->front().last_column, 7u);
    EXPECT_FALSE(input_span_rows(grid, -1, 1, 0, 1, 0, 10));
    EXPECT_FALSE(input_span_rows(grid, 2, 1, 0, 1, 0, 10));
}

TEST(GridText, TypedCommandText)
{
    GridFixture f(80, 24);
    f.push("\x1b[11;1H$ ls -la");
    auto typed = typed_command_text(f.shared(), 80, { { 10, 2 } });
    ASSERT_TRUE(typed);
    EXPECT_EQ(*typed, (TypedCommand { "ls -la", 6 }));

    // Cursor moved left into the command.
    f.push("\x1b[3D");
    EXPECT_EQ(typed_command_text(f.shared(), 80, { { 10, 2 } }), (TypedCommand { "ls -la", 3 }));

    // A command that wraps onto the next line reads as one line.
    GridFixture g(10, 6);
    g.push("\x1b[3;1H$ echo abcdefgh");
    EXPECT_EQ(typed_command_text(g.shared(), 10, { { 2, 2 } }), (TypedCommand { "echo abcdefgh", 13 }));
    // Two marks: a continuation prompt on the next line gives two segments.
    GridFixture h(20, 6);
    h.push("\x1b[2;1H$ echo 'a\r\n> b'");
    EXPECT_EQ(typed_command_text(h.shared(), 20, { { 1, 2 }, { 2, 2 }, { 1, 2 } }),
              (TypedCommand { "echo 'a\nb'", 10 }));
    // The cursor before the first mark, or no marks: nothing.
    EXPECT_FALSE(typed_command_text(h.shared(), 20, { { 4, 0 } }));
    EXPECT_FALSE(typed_command_text(h.shared(), 20, {}));
    // Wide characters count once.
    GridFixture w(20, 3);
    w.push("$ \xe4\xb8\xad" "x");
    EXPECT_EQ(typed_command_text(w.shared(), 20, { { 0, 2 } }), (TypedCommand { "\xe4\xb8\xad" "x", 2 }));
}
