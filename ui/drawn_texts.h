// Drawn-text records: the text of each line a window painted and where it went (window coordinates, cut to the
// content mask), for tests that find things by what the user sees. Off by default, so a real frame pays nothing.
#pragma once

#include "ui/geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace vh::ui {

class Window;

struct DrawnText {
    std::string text;
    Bounds bounds;
};

void set_records_drawn_texts(Window& window, bool on);
bool records_drawn_texts(const Window& window);
// Called by the text elements while they paint; nothing unless recording is on.
void record_drawn_text(Window& window, std::string_view text, Bounds bounds);
// The texts of the last painted frame, in paint order.
const std::vector<DrawnText>& drawn_texts(const Window& window);

} // namespace vh::ui
