/*
 * Computes scroll positions from the last layout's measurements and filters wheel deltas by axis.
 * Clamping and the scrollbar test both compare the content height with the viewport, whereas
 * following the cursor does not clamp to the content. Only the axis lock keeps state, from one
 * wheel event to the next.
 */
#include "primitives/editor/scroll_model.h"

#include <algorithm>
#include <cmath>

namespace vh::primitives {

namespace {

constexpr uint64_t measured_line_cap = 1024;

}

float content_height(const EditorViewMetrics& m, uint64_t line_breaks)
{
    float lines = float(std::max<uint64_t>(line_breaks + 1, 1));
    float height = m.line_height * lines;
    // With 11 rows of 20 px and a viewport of 100 the height is 220 + 80 = 300, so the largest
    // scroll, 200, puts the last row at the top.
    if (m.scroll_past_end)
        height += std::max(m.viewport_height - m.line_height, 0.0f);
    return height;
}

void clamp_scroll(ScrollOffsets& scroll, const EditorViewMetrics& m, uint64_t line_breaks, uint64_t longest_line_chars)
{
    float height = content_height(m, line_breaks);
    scroll.y = std::min(std::max(scroll.y, 0.0f), std::max(height - m.viewport_height, 0.0f));
    // The added column leaves room for a cursor after the last char. With no char width yet the
    // width is 0, which forces the horizontal offset to 0.
    float width = m.char_width > 0
        ? m.char_width * float(std::min(longest_line_chars, measured_line_cap) + 1) + horizontal_slack
        : 0.0f;
    float available = std::max(m.viewport_width - m.gutter_width, 0.0f);
    scroll.x = std::min(std::max(scroll.x, 0.0f), std::max(width - available, 0.0f));
}

void scroll_cursor_into_view(ScrollOffsets& scroll, const EditorViewMetrics& m, uint64_t row, uint64_t column_chars)
{
    // A viewport lower than one row counts as one row, so showing the row's bottom does not push
    // its top out of view.
    float visible = std::max(m.viewport_height, m.line_height);
    if (visible > 0) {
        float top = m.line_height * float(row);
        if (top < scroll.y)
            scroll.y = top;
        else if (top + m.line_height > scroll.y + visible)
            scroll.y = top + m.line_height - visible;
    }
    if (m.char_width > 0) {
        float available = std::max(m.viewport_width - m.gutter_width, 0.0f);
        if (available > 0) {
            float x = m.char_width * float(column_chars);
            if (x < scroll.x)
                scroll.x = x;
            else if (x + m.char_width > scroll.x + available)
                scroll.x = x + m.char_width - available;
        }
    }
}

WheelAxisLock::Delta WheelAxisLock::apply(float dx, float dy, ui::Instant now)
{
    float ax = std::fabs(dx);
    float ay = std::fabs(dy);
    // The first event, or one after a long enough pause, starts a gesture and picks the axis
    // afresh; ties go to vertical.
    if (!m_last || now - *m_last > gesture_gap) {
        m_lock = ay >= ax ? Vertical : Horizontal;
    } else if (std::max(ax, ay) >= unlock_threshold && m_lock != Both) {
        // Under a vertical lock, dx 10 with dy 5 unlocks (10 >= 9.5), but dx 10 with dy 6 does not
        // (10 < 11.4). Once unlocked, both axes stay free until the next pause.
        if (m_lock == Vertical && ax > ay && ax >= unlock_ratio * ay)
            m_lock = Both;
        else if (m_lock == Horizontal && ay > ax && ay >= unlock_ratio * ax)
            m_lock = Both;
    }
    // Updated on each event, so the gap is measured from the previous event and not from the
    // gesture's start.
    m_last = now;
    switch (m_lock) {
    case Vertical:
        return { 0, dy };
    case Horizontal:
        return { dx, 0 };
    default:
        return { dx, dy };
    }
}

bool press_on_scrollbar_strip(float x, float bounds_x, float bounds_width, float strip_width, float content,
                              float viewport)
{
    bool scrollable = viewport > 0 && content - viewport > 0;
    return scrollable && x >= bounds_x + bounds_width - strip_width;
}

} // namespace vh::primitives
