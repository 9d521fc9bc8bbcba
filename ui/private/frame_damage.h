// Which parts of a window's frame changed since the frame last shown. The window paints every frame whole but sends
// only these parts to the X server: a typed letter is one cell, not the whole window. Owned by the platform window;
// no Qt here, so it is tested on made-up pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vh::ui::detail {

struct DamageRect {
    int x { 0 }, y { 0 }, width { 0 }, height { 0 };
    bool operator==(const DamageRect&) const = default;
};

// More bands than this are sent as the one rectangle around them: each rectangle is a request of its own.
inline constexpr size_t max_damage_bands = 16;

// The changed parts of `now` against `before`, two frames of `width` × `height` 32-bit pixels, `stride` bytes a row:
// runs of changed rows, each as wide as the columns that changed in any of its rows. Empty when nothing changed.
std::vector<DamageRect> changed_bands(const uint8_t* now, const uint8_t* before, int width, int height, size_t stride);

} // namespace vh::ui::detail
