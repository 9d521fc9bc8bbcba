#include "primitives/editor/selection_shape.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

using K = PathStep::Kind;

TEST(SelectionShapeTest, OneRowIsARoundedRectangle)
{
    struct Case {
        const char* name;
        float width;
        float r;
    };
    // A wide row gets 6 px corners; a narrow one half its width sideways, still 6 px high.
    for (const Case& c : { Case { "100 wide", 100, 6 }, Case { "8 wide", 8, 4 } }) {
        SCOPED_TRACE(c.name);
        SelectionSpan s { 10, 10 + c.width, 40 };
        float e = s.end_x, b = 60;
        std::vector<PathStep> want = {
            { K::MoveTo, e - c.r, 40 },
            { K::CurveTo, e, 46, e, 40 },
            { K::LineTo, e, b - 6 },
            { K::CurveTo, e - c.r, b, e, b },
            { K::LineTo, 10 + c.r, b },
            { K::CurveTo, 10, b - 6, 10, b },
            { K::LineTo, 10, 46 },
            { K::CurveTo, 10 + c.r, 40, 10, 40 },
            { K::LineTo, e - c.r, 40 },
        };
        EXPECT_EQ(selection_outline(std::span(&s, 1), 20), want);
    }
}

TEST(SelectionShapeTest, WiderMiddleRowStepsOutAndBackIn)
{
    SelectionSpan spans[] = { { 50, 100, 0 }, { 0, 200, 20 }, { 0, 80, 40 } };
    std::vector<PathStep> steps = selection_outline(spans, 20);
    std::vector<PathStep> want = {
        { K::MoveTo, 94, 0 },
        { K::CurveTo, 100, 6, 100, 0 },
        // Step out under the first row.
        { K::LineTo, 100, 14 },
        { K::CurveTo, 106, 20, 100, 20 },
        { K::LineTo, 194, 20 },
        { K::CurveTo, 200, 26, 200, 20 },
        // Step back in above the third row.
        { K::LineTo, 200, 34 },
        { K::CurveTo, 194, 40, 200, 40 },
        { K::LineTo, 86, 40 },
        { K::CurveTo, 80, 46, 80, 40 },
        // Last row's bottom.
        { K::LineTo, 80, 54 },
        { K::CurveTo, 74, 60, 80, 60 },
        { K::LineTo, 6, 60 },
        { K::CurveTo, 0, 54, 0, 60 },
        // Left side upwards: rows 2 and 1 start at the same x; row 1 starts left of row 0.
        { K::LineTo, 0, 40 },
        { K::LineTo, 0, 26 },
        { K::CurveTo, 6, 20, 0, 20 },
        { K::LineTo, 44, 20 },
        { K::CurveTo, 50, 14, 50, 20 },
        { K::LineTo, 50, 6 },
        { K::CurveTo, 56, 0, 50, 0 },
        { K::LineTo, 94, 0 },
    };
    EXPECT_EQ(steps, want);
}

TEST(SelectionShapeTest, Runs)
{
    // The second row's selection ends left of where the first begins: two separate boxes.
    SelectionSpan apart[] = { { 100, 150, 0 }, { 0, 40, 20 } };
    EXPECT_EQ(selection_runs(apart), (std::vector<std::pair<size_t, size_t>> { { 0, 1 }, { 1, 2 } }));
    SelectionSpan overlapping[] = { { 100, 150, 0 }, { 0, 300, 20 }, { 0, 20, 40 } };
    EXPECT_EQ(selection_runs(overlapping), (std::vector<std::pair<size_t, size_t>> { { 0, 3 } }));
    SelectionSpan one[] = { { 5, 6, 0 } };
    EXPECT_EQ(selection_runs(one), (std::vector<std::pair<size_t, size_t>> { { 0, 1 } }));
}

} // namespace
} // namespace vh::primitives
