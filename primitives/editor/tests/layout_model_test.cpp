#include "primitives/editor/layout_model.h"
#include "primitives/editor/tests/buffer_fixture.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

using testing::buffer_at;

// A row shaped in a monospaced font 10 px per char.
LaidOutRow mono_row(const EditorBuffer& b, uint64_t row)
{
    LaidOutRow r;
    r.start = b.rope.row_to_byte(row);
    std::string text = display_text(b, row);
    r.len = text.size();
    float x = 0;
    for (size_t i = 0; i < text.size(); i += utf8_len_of_lead(uint8_t(text[i]))) {
        r.glyphs.push_back({ i, x });
        x += 10;
    }
    r.width = x;
    return r;
}

TEST(EditorLayoutTest, ClosestIndexAndXForIndex)
{
    EditorBuffer b = buffer_at("abc\nx", 0);
    LaidOutRow abc = mono_row(b, 0);
    struct Case {
        float x;
        uint64_t index;
    };
    for (Case c : { Case { -5, 0 }, Case { 4, 0 }, Case { 5, 0 }, Case { 6, 1 }, Case { 15, 1 }, Case { 26, 3 }, Case { 99, 3 } }) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(abc.closest_index_for_x(c.x), c.index);
    }
    EXPECT_FLOAT_EQ(abc.x_for_index(2), 20);
    EXPECT_FLOAT_EQ(abc.x_for_index(3), 30);
    // A one-char row splits at half its width.
    LaidOutRow x = mono_row(b, 1);
    EXPECT_EQ(x.closest_index_for_x(6), 1u);
    EXPECT_EQ(x.closest_index_for_x(4), 0u);
}

TEST(EditorLayoutTest, RowsGutterAndOffsets)
{
    EXPECT_EQ(visible_rows(0, 20, 100, 1000).end, 9u);
    EXPECT_EQ(visible_rows(45, 20, 100, 1000).first, 2u);
    EXPECT_EQ(visible_rows(0, 20, 100, 3).end, 3u);
    EXPECT_EQ(visible_rows(0, 20, 100, 0).end, 1u); // an empty buffer lays out one row

    EXPECT_FLOAT_EQ(gutter_width(true, 1, 8, 0), 12 + 8 + 12);
    EXPECT_FLOAT_EQ(gutter_width(true, 9, 8, 0), 32);
    EXPECT_FLOAT_EQ(gutter_width(true, 10, 8, 0), 40);
    EXPECT_FLOAT_EQ(gutter_width(true, 10, 8, 5), 45);
    EXPECT_FLOAT_EQ(gutter_width(false, 10, 8, 5), 0);

    EXPECT_FLOAT_EQ(vertical_offset(true, 40, 20), 10);
    EXPECT_FLOAT_EQ(vertical_offset(false, 40, 20), 0);
    EXPECT_FLOAT_EQ(first_line_top(100, 0, 45, 20), 95);
}

TEST(EditorLayoutTest, DisplayTextIsCutAt1024Bytes)
{
    std::string long_row(3000, 'a');
    EditorBuffer b = buffer_at(long_row + "\r\nshort\r\n", 0);
    EXPECT_EQ(display_text(b, 0), std::string(1024, 'a'));
    EXPECT_EQ(display_text(b, 1), "short");
    // A two-byte char straddling the cap is left out whole.
    EditorBuffer straddle = buffer_at(std::string(1023, 'a') + "é", 0);
    EXPECT_EQ(display_text(straddle, 0), std::string(1023, 'a'));

    LineTextCache cache;
    cache.retain(b.revision, 0, 2);
    EXPECT_EQ(cache.text(b, 1), "short");
    EXPECT_EQ(cache.size(), 1u);
    cache.retain(b.revision, 1, 3); // scrolling keeps rows still in view
    EXPECT_EQ(cache.size(), 1u);
    b.replace_range(b.rope.row_to_byte(1), b.rope.row_to_byte(1), "very ");
    cache.retain(b.revision, 1, 3); // an edit drops everything
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.text(b, 1), "very short");
}

TEST(EditorLayoutTest, HitTesting)
{
    std::string text = std::string(3000, 'a') + "\nxy\nz";
    EditorBuffer b = buffer_at(text, 0);
    std::vector<LaidOutRow> rows = { mono_row(b, 0), mono_row(b, 1), mono_row(b, 2) };
    LayoutSnapshot s { .origin_x = 100, .origin_y = 50, .width = 400, .height = 300, .line_height = 20, .gutter_width = 30 };
    auto hit = [&](float x, float y) {
        uint64_t row = laid_out_row_at(s, 0, y);
        return offset_for_point(b, s, row < rows.size() ? &rows[row] : nullptr, 0, 0, x, y);
    };
    // Right of the 1024 shown bytes of a 3000-byte row: byte 1024 of the row, not its end.
    EXPECT_EQ(hit(100 + 30 + 4 + 20000, 55), 1024u);
    // In the gutter: the row's start.
    EXPECT_EQ(hit(110, 75), 3001u);
    // Between x and y of "xy".
    EXPECT_EQ(hit(100 + 30 + 4 + 6, 75), 3002u);
    // Above the element: the first visible row.
    EXPECT_EQ(hit(100 + 30 + 4 + 12, 10), 1u);
    // Below the last row: the text length.
    EXPECT_EQ(hit(200, 200), text.size());
    // A one-char row: right of its middle gives 1, left 0.
    EXPECT_EQ(hit(100 + 30 + 4 + 6, 95), text.size());
    EXPECT_EQ(hit(100 + 30 + 4 + 4, 95), text.size() - 1);
}

TEST(EditorLayoutTest, SelectionSpans)
{
    EditorBuffer b = buffer_at("abcd\n\nxyz\nend", 0);
    std::vector<LaidOutRow> rows;
    for (uint64_t r = 0; r < 4; ++r)
        rows.push_back(mono_row(b, r));
    struct Case {
        const char* name;
        uint64_t s, e;
        bool rounded;
        std::vector<std::pair<float, float>> xs;
    };
    const Case cases[] = {
        { "within a row", 1, 3, false, { { 10, 30 } } },
        { "over an empty row", 2, 8, false, { { 20, 40 }, { 0, 4 }, { 0, 20 } } },
        { "rounded reaches past row ends", 2, 8, true, { { 20, 46 }, { 0, 6 }, { 0, 20 } } },
        { "ending at a row start highlights nothing there", 1, 10, false, { { 10, 40 }, { 0, 4 }, { 0, 30 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SelectionSpan> spans = selection_spans(c.s, c.e, rows, 0, 0, 20, c.rounded);
        ASSERT_EQ(spans.size(), c.xs.size());
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_FLOAT_EQ(spans[i].start_x, c.xs[i].first);
            EXPECT_FLOAT_EQ(spans[i].end_x, c.xs[i].second);
        }
    }
}

} // namespace
} // namespace vh::primitives
