#include "primitives/editor/input_ranges.h"
#include "primitives/editor/tests/buffer_fixture.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

using testing::buffer_with;

TEST(EditorInputRangesTest, RangesInUtf16Units)
{
    // 'a', an emoji (two units), 'b', LF, 'c'.
    std::string text = "a\xF0\x9F\x98\x80" "b\nc";
    EditorBuffer b = buffer_with(text, 6, 1);
    ui::TextSelection sel = selected_utf16_range(b);
    EXPECT_EQ(sel.range, (ui::Utf16Range { 1, 4 }));
    EXPECT_TRUE(sel.reversed);
    EXPECT_EQ(marked_utf16_range(b), std::nullopt);
    b.marked_range = ByteRange { 1, 5 };
    EXPECT_EQ(marked_utf16_range(b), (ui::Utf16Range { 1, 3 }));

    // A range ending inside the surrogate pair ends at the emoji's start.
    ui::Utf16Range used;
    EXPECT_EQ(text_for_utf16_range(b, { 0, 2 }, &used), "a");
    EXPECT_EQ(used, (ui::Utf16Range { 0, 1 }));
    EXPECT_EQ(text_for_utf16_range(b, { 1, 9 }, &used), "\xF0\x9F\x98\x80" "b\nc");
    EXPECT_EQ(used, (ui::Utf16Range { 1, 6 }));

    // An empty buffer reports 0..0, not reversed.
    EditorBuffer empty;
    EXPECT_EQ(selected_utf16_range(empty).range, (ui::Utf16Range { 0, 0 }));
    EXPECT_FALSE(selected_utf16_range(empty).reversed);
}

TEST(EditorInputRangesTest, BoundsAndPoints)
{
    EditorBuffer b = buffer_with("one\n\xF0\x9F\x98\x80two\nthree", 0, 0);
    InputGeometry g { .bounds = { { 10, 100 }, { 300, 200 } }, .gutter_width = 30, .line_height = 20, .scroll_y = 5 };
    ui::Bounds box = bounds_for_utf16_range(b, { 5, 5 }, g); // inside row 1
    EXPECT_FLOAT_EQ(box.origin.x, 44);
    EXPECT_FLOAT_EQ(box.origin.y, 100 + 20 - 5);
    EXPECT_FLOAT_EQ(box.size.width, 2);
    EXPECT_FLOAT_EQ(box.size.height, 20);
    EXPECT_EQ(utf16_index_for_point(b, { 999, 100 + 22 }, g), 4u);  // row 1 starts at unit 4
    EXPECT_EQ(utf16_index_for_point(b, { 0, 100 + 41 }, g), 10u);   // row 2: 4 + 2 + 3 + 1
    EXPECT_EQ(utf16_index_for_point(b, { 0, 100 + 999 }, g), 10u);  // clamped to the last row
    EXPECT_EQ(utf16_index_for_point(b, { 0, 0 }, g), 0u);
    // Single-line: the row is centred.
    g.single_line = true;
    g.scroll_y = 0;
    g.bounds.size.height = 40;
    EXPECT_FLOAT_EQ(bounds_for_utf16_range(b, { 0, 0 }, g).origin.y, 110);
}

} // namespace
} // namespace vh::primitives
