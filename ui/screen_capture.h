// What the display server shows, for real-window checks and screenshots: the screen saved as a PNG, and the pixels
// of an area of the program's shown window. Both need a real platform window (Xvfb in tests); headless windows
// have none.
#pragma once

#include "ui/geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vh::ui {

struct ScreenPixels {
    int width { 0 };
    int height { 0 };
    std::vector<uint32_t> argb; // row by row

    uint32_t at(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
    // Pixels darker than `threshold` (0..255 grey).
    int count_darker_than(int threshold) const;
    // Pixels whose grey differs from `grey` by more than `tolerance`.
    int count_unlike(int grey, int tolerance) const;
};

// Saves the primary screen; false when there is no screen or the file cannot be written.
bool save_screen_png(const std::string& path);

// The area (window coordinates, logical pixels) of the shown window as the screen has it; nothing without one.
std::optional<ScreenPixels> grab_shown_window(Bounds area);

} // namespace vh::ui
