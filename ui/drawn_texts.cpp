/*
 * Keeps the drawn-text log in the window's own state, so each window has its own switch and list.
 * A text enters only while recording is on and some of it lies inside the content mask.
 */
#include "ui/drawn_texts.h"

#include "ui/private/window_state.h"

namespace vh::ui {

void set_records_drawn_texts(Window& window, bool on)
{
    auto& s = window.state();
    s.record_texts = on;
    // Switching off also drops the records already made.
    if (!on)
        s.drawn_texts.clear();
}

bool records_drawn_texts(const Window& window) { return const_cast<Window&>(window).state().record_texts; }

void record_drawn_text(Window& window, std::string_view text, Bounds bounds)
{
    auto& s = window.state();
    if (!s.record_texts || text.empty())
        return;
    Bounds shown = bounds.intersect(window.content_mask());
    if (shown.size.width <= 0 || shown.size.height <= 0)
        return;
    s.drawn_texts.push_back(DrawnText { std::string(text), shown });
}

const std::vector<DrawnText>& drawn_texts(const Window& window) { return const_cast<Window&>(window).state().drawn_texts; }

} // namespace vh::ui
