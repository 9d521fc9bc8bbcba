/*
 * Checks the editor's scroll limits, cursor tracking, wheel axis lock, scrollbar-strip presses and
 * double-click words against fixed numbers, with no window involved. The tables build a fresh
 * input for each case and name the failing one through SCOPED_TRACE. The cursor and wheel tests
 * instead carry one object through successive calls, so their order matters: each expectation
 * starts from the state the call before it left.
 */
#include "primitives/editor/scroll_model.h"
#include "primitives/editor/tests/buffer_fixture.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

// Nine line breaks make ten rows, 200 px at 20 px each. Scrolling past the end may go on until
// only the last row is left at the top, 200 − 20 = 180; without it the text stops at the bottom of
// the view, 200 − 100 = 100.
TEST(EditorScrollTest, ClampRanges)
{
    struct Case {
        const char* name;
        EditorViewMetrics metrics;
        // Breaks, not rows: 0 still means one row. `longest` is a length in characters, which
        // counts only up to 1024 for the width.
        uint64_t line_breaks, longest;
        ScrollOffsets wanted;
        ScrollOffsets clamped;
    };
    const Case cases[] = {
        { "past the end", { .viewport_width = 300, .viewport_height = 100, .line_height = 20 }, 9, 0, { 0, 1000 }, { 0, 180 } },
        { "not past the end", { .viewport_width = 300, .viewport_height = 100, .line_height = 20, .scroll_past_end = false }, 9, 0,
          { 0, 1000 }, { 0, 100 } },
        { "negative offsets", { .viewport_width = 300, .viewport_height = 100 }, 9, 0, { -5, -5 }, { 0, 0 } },
        { "empty text has one line", { .viewport_width = 300, .viewport_height = 100, .scroll_past_end = false }, 0, 0, { 0, 50 },
          { 0, 0 } },
        { "no char width, no horizontal scroll", { .viewport_width = 100, .viewport_height = 100 }, 0, 500, { 70, 0 }, { 0, 0 } },
        // Content width 8 × (1024 + 1) + 4 against 200 − 40 available.
        { "longest row capped", { .viewport_width = 200, .viewport_height = 100, .char_width = 8, .gutter_width = 40 }, 0, 5000,
          { 1e6f, 0 }, { 8 * 1025 + 4 - 160, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // clamp_scroll changes its argument in place, so it gets a copy of the constant case.
        ScrollOffsets s = c.wanted;
        clamp_scroll(s, c.metrics, c.line_breaks, c.longest);
        EXPECT_FLOAT_EQ(s.x, c.clamped.x);
        EXPECT_FLOAT_EQ(s.y, c.clamped.y);
    }
}

TEST(EditorScrollTest, CursorIntoView)
{
    // Five rows fit in the height, and 240 − 40 leaves 200 px for text beside the gutter.
    EditorViewMetrics m { .viewport_width = 240, .viewport_height = 100, .line_height = 20, .char_width = 10, .gutter_width = 40 };
    ScrollOffsets s { 0, 0 };
    scroll_cursor_into_view(s, m, 10, 0); // row 10's bottom is 220
    EXPECT_FLOAT_EQ(s.y, 120);
    // Row 7 spans 140..160, inside the 120..220 now in view.
    scroll_cursor_into_view(s, m, 7, 0); // visible: unchanged
    EXPECT_FLOAT_EQ(s.y, 120);
    // Row 2 lies above the view, so its top at 40, not its bottom, sets the offset.
    scroll_cursor_into_view(s, m, 2, 0);
    EXPECT_FLOAT_EQ(s.y, 40);
    // The far edge of the character cell has to fit, which gives 260 − 200 = 60.
    scroll_cursor_into_view(s, m, 2, 25); // x 250..260 against 200 available
    EXPECT_FLOAT_EQ(s.x, 60);
    // Column 3 starts at 30, left of the offset 60, so the view moves back just far enough to show
    // it.
    scroll_cursor_into_view(s, m, 2, 3);
    EXPECT_FLOAT_EQ(s.x, 30);
}

TEST(EditorScrollTest, WheelAxisLockOnAVirtualClock)
{
    using namespace std::chrono_literals;
    // Event times are added to this fixed instant, so the gaps do not depend on how fast the test
    // runs.
    ui::Instant t0 {};
    struct Step {
        // Measured from t0, not from the step before; the gap the lock sees is the difference
        // between two steps.
        ui::Duration at;
        float dx, dy;
        // The delta let through: a locked-out axis comes back as 0.
        float want_x, want_y;
        uint8_t lock;
    };
    // A gesture that starts vertical ignores sideways drift until one strong, clearly sideways event; a pause over
    // 28 ms decides the lock afresh.
    const Step steps[] = {
        { 0ms, 1, 10, 0, 10, WheelAxisLock::Vertical },
        { 20ms, 5, 3, 0, 3, WheelAxisLock::Vertical },       // weaker than 6: kept
        { 40ms, 9, 5, 0, 5, WheelAxisLock::Vertical },       // 9 < 1.9 × 5: kept
        { 60ms, 10, 5, 10, 5, WheelAxisLock::Both },         // 10 ≥ 1.9 × 5: both axes
        { 80ms, 0, 8, 0, 8, WheelAxisLock::Both },
        { 120ms, 8, 2, 8, 0, WheelAxisLock::Horizontal },    // 40 ms gap: a new gesture
        { 140ms, 3, 7, 3, 7, WheelAxisLock::Both },          // 7 ≥ 1.9 × 3: both axes
    };
    WheelAxisLock lock;
    EXPECT_EQ(lock.lock(), WheelAxisLock::Both);
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        // The pause counts from the previous event, not from the start of the gesture: the step at
        // 40 ms comes 20 ms after its predecessor and keeps the vertical lock.
        WheelAxisLock::Delta d = lock.apply(s.dx, s.dy, t0 + s.at);
        EXPECT_FLOAT_EQ(d.x, s.want_x);
        EXPECT_FLOAT_EQ(d.y, s.want_y);
        EXPECT_EQ(lock.lock(), s.lock);
    }
}

TEST(EditorScrollTest, PressesOnTheScrollbarStrip)
{
    // The default strip is 12 px wide; it takes presses only when the text can scroll.
    EXPECT_TRUE(press_on_scrollbar_strip(290, 0, 300, 12, 400, 100));
    // The strip starts at 300 − 12 = 288, so 287 misses it by one pixel.
    EXPECT_FALSE(press_on_scrollbar_strip(287, 0, 300, 12, 400, 100));
    // This press is on the strip, but 100 px of text in a 100 px view leaves nothing to scroll.
    EXPECT_FALSE(press_on_scrollbar_strip(295, 0, 300, 12, 100, 100));
}

TEST(EditorScrollTest, DoubleClickWord)
{
    struct Case {
        const char* name;
        std::string text;
        // Offsets and ranges count UTF-8 bytes. An offset equal to the length is valid and still
        // finds the word that ends there, while an offset with no word on either side gives an
        // empty range at that spot.
        uint64_t offset;
        ByteRange word;
    };
    const Case cases[] = {
        { "just before b of bar1", "foo_bar1 baz", 4, { 0, 8 } },
        { "between two blanks", "a  b", 2, { 2, 2 } },
        { "ends at a non-ASCII letter", "cafés", 0, { 0, 3 } },
        { "at the end", "abc", 3, { 0, 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing::buffer_at(c.text, 0).ascii_word_at(c.offset), c.word);
    }
}

} // namespace
} // namespace vh::primitives
