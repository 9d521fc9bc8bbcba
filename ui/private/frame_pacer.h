// When a window's next frame is drawn. A window that has been quiet draws at once (once the event loop has handled
// what is queued), so a key's frame and its echo's are not held back by a timer; a steady stream of requests (a flood
// of output, an animation) is paced to one frame a gap after the last one ended, so it never turns into a busy loop.
// Owned by the platform window; no Qt here, so the decisions are tested with made-up times.
#pragma once

#include <chrono>

namespace vh::ui::detail {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    // The pause between paced frames: the idle delay Qt's own update timer uses, so a flood draws as often as before.
    static constexpr Clock::duration gap = std::chrono::milliseconds(5);
    // Frames drawn at once in a row before pacing starts: an input's own frame, the echo it causes and a list shown
    // for it.
    static constexpr int burst = 3;

    // A frame is asked for at `now` (while none is pending): how long it waits; zero means at once.
    Clock::duration ask(Clock::time_point now)
    {
        m_asked = now;
        if (!m_drawn_any || m_in_burst < burst)
            return Clock::duration::zero();
        const auto due = m_last_end + gap;
        return now >= due ? Clock::duration::zero() : due - now;
    }

    // The frame asked for ended at `end`. One asked for a gap or more after the last frame ended (the window was
    // quiet) opens a new burst; the others, paced ones too, continue the stream.
    void drawn(Clock::time_point end)
    {
        if (!m_drawn_any || m_asked - m_last_end >= gap)
            m_in_burst = 1;
        else
            ++m_in_burst;
        m_drawn_any = true;
        m_last_end = end;
    }

private:
    bool m_drawn_any { false };
    int m_in_burst { 0 };
    Clock::time_point m_last_end {};
    Clock::time_point m_asked {};
};

} // namespace vh::ui::detail
