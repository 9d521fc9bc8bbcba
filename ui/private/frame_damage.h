// Which parts of a window's frame changed since the frame last painted, told from the two frames' scenes: the
// drawing calls of each, in order, as a key and the rectangle of device pixels the call may touch. No Qt here, so
// it is tested on made-up scenes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vh::ui::detail {

struct DamageRect {
    int x { 0 }, y { 0 }, width { 0 }, height { 0 };
    bool operator==(const DamageRect&) const = default;
    bool empty() const { return width <= 0 || height <= 0; }
    long long area() const { return empty() ? 0 : (long long)width * height; }
};

struct SceneItem {
    uint64_t key { 0 };
    DamageRect bounds;
    bool operator==(const SceneItem&) const = default;
};

// More rectangles than this are repainted and sent as the one rectangle around them.
inline constexpr size_t max_damage_rects = 16;

// The rectangles to repaint so that a frame painted as `before` shows `now`: the bounds of every call of either
// scene that the other does not have at the same place in the order of the calls they share. A pixel outside them
// is drawn by the same calls in the same order in both. Overlapping rectangles are merged.
std::vector<DamageRect> scene_damage(std::span<const SceneItem> before, std::span<const SceneItem> now);

} // namespace vh::ui::detail
