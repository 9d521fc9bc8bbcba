// Where a window opens among the windows already shown: where it asks, unless an earlier one stands exactly there.
#include "ui/private/window_cascade.h"

#include <gtest/gtest.h>

#include <vector>

namespace window_cascade_test {

using namespace vh::ui;
using vh::ui::detail::cascade_origin;
using vh::ui::detail::cascade_step;

TEST(WindowCascade, AWindowOpensAStepAsideOfEachEarlierOneAtItsCorner)
{
    const Bounds area { { 0, 24 }, { 1280, 1000 } };
    const Size editor { 840, 620 };
    const Bounds wanted = Bounds::centered_in(area, editor);
    const Point step { cascade_step, cascade_step };
    struct Case {
        const char* name;
        std::vector<Bounds> shown;
        Point expected;
    };
    const Case cases[] = {
        { "nothing shown", {}, wanted.origin },
        { "a window elsewhere", { { { 10, 40 }, editor } }, wanted.origin },
        { "one overlapping, another corner", { wanted.offset({ 5, 0 }) }, wanted.origin },
        { "one exactly there", { wanted }, wanted.origin + step },
        // A window of another size with its corner there would be covered at that corner all the same.
        { "another size at that corner", { { wanted.origin, { 400, 300 } } }, wanted.origin + step },
        { "two cascaded already", { wanted, wanted.offset(step) }, wanted.origin + step * 2 },
        { "the earlier one moved away from its step", { wanted, wanted.offset(step * 2) }, wanted.origin + step },
        // Less than a pixel apart is the same corner: a fractional scale rounds the position the screen reports.
        { "half a pixel off", { wanted.offset({ 0.5f, -0.5f }) }, wanted.origin + step },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cascade_origin(wanted, c.shown, area), c.expected);
    }
}

TEST(WindowCascade, AStepThatWouldLeaveTheScreenStartsAgainAtItsTopLeftCorner)
{
    const Bounds area { { 0, 24 }, { 900, 700 } };
    const Size editor { 840, 620 };
    const Bounds wanted = Bounds::centered_in(area, editor); // 30 px to spare on each side
    const Point step { cascade_step, cascade_step };
    EXPECT_EQ(cascade_origin(wanted, std::vector { wanted }, area), wanted.origin + step);
    EXPECT_EQ(cascade_origin(wanted, std::vector { wanted, wanted.offset(step) }, area), area.origin);
    EXPECT_EQ(cascade_origin(wanted, std::vector { wanted, wanted.offset(step), Bounds { area.origin, editor } }, area),
              area.origin + step);
    // A window as large as the screen has no step to take: it stays where the last step left it.
    const Bounds whole = area;
    EXPECT_EQ(cascade_origin(whole, std::vector { whole }, area), area.origin);
}

} // namespace window_cascade_test
