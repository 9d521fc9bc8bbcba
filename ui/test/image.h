// A captured frame as plain pixels (non-premultiplied RGBA), for pixel checks and saving goldens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vh::ui::test {

struct Pixel {
    uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

struct Image {
    int width { 0 };
    int height { 0 };
    std::vector<Pixel> pixels;

    Pixel at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    bool save_png(const std::string& path) const;
};

// True when every channel is within `tolerance`.
bool near(Pixel a, Pixel b, int tolerance);

} // namespace vh::ui::test
