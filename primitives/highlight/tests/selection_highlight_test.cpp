/*
 * Checks the outlines by turning each path into text and comparing it command by command with a
 * written expectation. The table runs through `selection_highlight_paths`, so it covers both the
 * split into two outlines and the tracing itself. A last check calls `selection_path_for_lines`
 * directly for the stroked form.
 */
#include "primitives/highlight/selection_highlight.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vh::primitives {
namespace {

// "M x,y", "L x,y", "Q cx,cy x,y" per command.
std::string describe(const ui::Path& p)
{
    // Default stream formatting prints whole floats without decimals, so the expectations can say
    // "46" and not "46.0".
    std::ostringstream out;
    for (const auto& c : p.commands) {
        switch (c.verb) {
        case ui::Path::Verb::MoveTo: out << "M" << c.p[0].x << "," << c.p[0].y << " "; break;
        case ui::Path::Verb::LineTo: out << "L" << c.p[0].x << "," << c.p[0].y << " "; break;
        case ui::Path::Verb::QuadTo:
            out << "Q" << c.p[0].x << "," << c.p[0].y << ":" << c.p[1].x << "," << c.p[1].y << " ";
            break;
        // No expectation contains "?", so a verb of another kind fails the comparison.
        default: out << "? "; break;
        }
    }
    std::string s = out.str();
    // Each command leaves a space behind it. The check matters because `pop_back` on an empty
    // string is undefined.
    if (!s.empty())
        s.pop_back();
    return s;
}

TEST(SelectionHighlight, Outlines)
{
    struct Case {
        const char* name;
        std::vector<LineSpan> spans;
        float radius;
        std::vector<std::string> paths;
    };
    // The expected numbers assume top 0 and line height 20. In the three-line case the right edge
    // drops from 300 to 80 at y = 40, so it runs left to 84 and curves down at 80. The left edge
    // climbs at 0 to y = 20, then steps right to 100.
    const Case cases[] = {
        { "no spans", {}, 4, {} },
        { "one span: a rounded rectangle", { { 10, 50 } }, 4,
          { "M46,0 Q50,0:50,4 L50,16 Q50,20:46,20 L14,20 Q10,20:10,16 L10,4 Q10,0:14,0 L46,0" } },
        { "narrow span: corners one pixel wide, four high", { { 10, 12 } }, 4,
          { "M11,0 Q12,0:12,4 L12,16 Q12,20:11,20 L11,20 Q10,20:10,16 L10,4 Q10,0:11,0 L11,0" } },
        { "radius 0: only the degenerate first curve", { { 10, 50 } }, 0,
          { "M50,0 Q50,0:50,0 L50,20 L10,20 L10,0 L50,0" } },
        { "three lines: right steps in, left steps out", { { 100, 300 }, { 0, 300 }, { 0, 80 } }, 4,
          { "M296,0 Q300,0:300,4 L300,20 L300,36 Q300,40:296,40 L84,40 Q80,40:80,44 L80,56 Q80,60:76,60 L4,60 "
            "Q0,60:0,56 L0,24 Q0,20:4,20 L96,20 Q100,20:100,16 L100,4 Q100,0:104,0 L296,0" } },
        { "overlapping lines: one outline", { { 200, 300 }, { 0, 250 } }, 4,
          { "M296,0 Q300,0:300,4 L300,16 Q300,20:296,20 L254,20 Q250,20:250,24 L250,36 Q250,40:246,40 L4,40 "
            "Q0,40:0,36 L0,24 Q0,20:4,20 L196,20 Q200,20:200,16 L200,4 Q200,0:204,0 L296,0" } },
        { "second line ends left of the first's start: two outlines", { { 200, 300 }, { 0, 150 } }, 4,
          { "M296,0 Q300,0:300,4 L300,16 Q300,20:296,20 L204,20 Q200,20:200,16 L200,4 Q200,0:204,0 L296,0",
            "M146,20 Q150,20:150,24 L150,36 Q150,40:146,40 L4,40 Q0,40:0,36 L0,24 Q0,20:4,20 L146,20" } },
        { "a middle line starting further left is ignored", { { 50, 300 }, { 0, 300 }, { 20, 100 } }, 0,
          { "M300,0 Q300,0:300,0 L300,20 L300,40 L100,40 L100,60 L20,60 L20,20 L50,20 L50,0 L300,0" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto paths = selection_highlight_paths(c.spans, true, 0, 20, c.radius);
        // Stops the case on a mismatch, since the loop below indexes `c.paths` by the position in
        // `paths`.
        ASSERT_EQ(paths.size(), c.paths.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(describe(paths[i]), c.paths[i]);
            EXPECT_FALSE(paths[i].stroke);
        }
    }
    // The temporary vector lives until the end of this full expression, so the span stays valid
    // during the call.
    auto stroked = selection_path_for_lines(std::vector<LineSpan> { { 0, 10 } }, false, 0, 20, 2);
    ASSERT_TRUE(stroked);
    EXPECT_TRUE(stroked->stroke);
    EXPECT_EQ(stroked->stroke_width, 1);
}

} // namespace
} // namespace vh::primitives
