/*
 * Drives the input field's caret blink on the virtual clock and checks its flags on both sides of
 * the 500 ms phase edges. The tests focus or blur through Fields, move time with pass and read the
 * flags straight from the field, so no result depends on real time or painted pixels. Typing,
 * setting text and blurring each bring the caret back at once.
 */
#include "field_fixture.h"

#include "primitives/text/cursor_blink_task.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::primitives;
using namespace std::chrono_literals;
using vh::primitives::test::Fields;

namespace {

bool visible(Fields& f) { return f.in().blink.visible; }

// Woken tasks must run after the clock moves, or the flag read next would still be that of the
// previous phase.
void pass(Fields& f, ui::Duration d)
{
    f.t.advance_clock(d);
    f.t.run_until_parked();
}

} // namespace

TEST(CursorBlink, FiveHundredMillisecondPhases)
{
    Fields f;
    f.focus_input();
    EXPECT_TRUE(visible(f));
    EXPECT_TRUE(f.in().blink.task_running);
    pass(f, 499ms);
    EXPECT_TRUE(visible(f));
    pass(f, 1ms);
    EXPECT_FALSE(visible(f));
    pass(f, 500ms);
    EXPECT_TRUE(visible(f));
    pass(f, 500ms);
    EXPECT_FALSE(visible(f));
}

TEST(CursorBlink, TypingKeepsTheCaretOn)
{
    Fields f;
    f.focus_input();
    for (int i = 0; i < 6; ++i) {
        pass(f, 300ms);
        EXPECT_TRUE(visible(f)) << i;
        // Each key restarts the phase; without that the caret would go dark 500 ms after the
        // focus, inside the second 300 ms step.
        f.t.simulate_input(*f.window, "a");
    }
    pass(f, 499ms);
    EXPECT_TRUE(visible(f));
    pass(f, 1ms);
    EXPECT_FALSE(visible(f));
    pass(f, 500ms);
    EXPECT_TRUE(visible(f));
}

TEST(CursorBlink, BlurWhileHiddenAndRefocusBeforeTheOldTaskWakes)
{
    Fields f;
    f.focus_input();
    pass(f, 500ms);
    ASSERT_FALSE(visible(f));
    f.focus_area(); // blur: shown at once, the task ends at its next wake
    EXPECT_TRUE(visible(f));
    EXPECT_FALSE(f.in().blink.task_running);
    pass(f, 2s);
    EXPECT_TRUE(visible(f));

    // Blur and focus again within one phase: two tasks for a while, still one flip per interval.
    f.focus_input();
    pass(f, 200ms);
    f.focus_area();
    f.focus_input();
    int flips = 0;
    bool last = visible(f);
    // If the old task still flipped the caret, it would do so from 300 ms on and the count would
    // be 8.
    for (int i = 0; i < 40; ++i) {
        pass(f, 50ms);
        if (visible(f) != last) {
            ++flips;
            last = visible(f);
        }
    }
    EXPECT_EQ(flips, 4); // 2 s after the focus: flips at 0.5, 1.0, 1.5 and 2.0 s
}

TEST(CursorBlink, SetTextShowsTheCaretAndAnUnfocusedFieldNeverBlinks)
{
    Fields f;
    pass(f, 3s);
    EXPECT_FALSE(f.in().blink.task_running);
    f.focus_input();
    pass(f, 500ms);
    ASSERT_FALSE(visible(f));
    f.set_input_text("new");
    EXPECT_TRUE(visible(f));
    pass(f, 499ms);
    EXPECT_TRUE(visible(f));
}
