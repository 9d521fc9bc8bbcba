// The code editor's scroll arithmetic, apart from the view: following the cursor, clamping the offsets, the wheel's
// per-gesture axis lock, and where a press belongs. The view feeds in what its last layout measured.
#pragma once

#include "ui/time.h"

#include <cstdint>
#include <optional>

namespace vh::primitives {

// What the last layout left, in logical pixels.
struct EditorViewMetrics {
    float viewport_width = 0;
    float viewport_height = 0;
    float line_height = 20;
    float char_width = 0; // 0 until the first layout: no horizontal scrolling
    float gutter_width = 0;
    bool scroll_past_end = true;
};

struct ScrollOffsets {
    float x = 0;
    float y = 0;
};

// Slack right of the longest row, so the cursor after its last char stays visible.
constexpr float horizontal_slack = 4.0f;

// Content height the vertical scrollbar shows: every row, plus a viewport less one row when the text may scroll
// past its end.
float content_height(const EditorViewMetrics& metrics, uint64_t line_breaks);
// Clamps both offsets to their ranges (a negative offset becomes 0 first, so a bound of 0 wins).
void clamp_scroll(ScrollOffsets& scroll, const EditorViewMetrics& metrics, uint64_t line_breaks,
                  uint64_t longest_line_chars);
// Scrolls just enough to show the cursor's row and, when chars have a width, its column (chars from the row start).
void scroll_cursor_into_view(ScrollOffsets& scroll, const EditorViewMetrics& metrics, uint64_t row,
                             uint64_t column_chars);

// The axis lock of a pixel-precise wheel gesture: a gesture that starts mostly vertical scrolls only vertically until
// one strong event is clearly sideways, and the reverse.
class WheelAxisLock {
public:
    enum Lock : uint8_t { Horizontal = 0, Vertical = 1, Both = 2 };
    static constexpr ui::Duration gesture_gap = std::chrono::milliseconds(28);
    static constexpr float unlock_threshold = 6.0f;
    static constexpr float unlock_ratio = 1.9f;

    struct Delta {
        float x = 0;
        float y = 0;
    };
    // The delta to scroll by for one pixel event at `now`.
    Delta apply(float dx, float dy, ui::Instant now);
    uint8_t lock() const { return m_lock; }

private:
    uint8_t m_lock = Both;
    std::optional<ui::Instant> m_last;
};

// A press at or right of the strip's left edge belongs to the scrollbar when the text can scroll vertically.
bool press_on_scrollbar_strip(float x, float bounds_x, float bounds_width, float strip_width, float content_height,
                              float viewport_height);

} // namespace vh::primitives
