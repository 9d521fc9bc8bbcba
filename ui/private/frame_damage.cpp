#include "ui/private/frame_damage.h"

#include <algorithm>

namespace vh::ui::detail {

namespace {

// How far ahead a call is looked for in the other scene when the two part: calls added or removed in a run longer
// than this are repainted as changed, which is correct, only larger.
constexpr size_t look_ahead = 32;

DamageRect unite(const DamageRect& a, const DamageRect& b)
{
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return { x0, y0, x1 - x0, y1 - y0 };
}

bool touch(const DamageRect& a, const DamageRect& b)
{
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

// Merges rectangles that overlap or touch, and all of them into one past the limit.
std::vector<DamageRect> merged(std::vector<DamageRect> rects)
{
    if (rects.size() > 4 * max_damage_rects) {
        DamageRect all = rects.front();
        for (const auto& r : rects)
            all = unite(all, r);
        return { all };
    }
    bool again = true;
    while (again) {
        again = false;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size();)
                if (touch(rects[i], rects[j])) {
                    rects[i] = unite(rects[i], rects[j]);
                    rects.erase(rects.begin() + std::ptrdiff_t(j));
                    again = true;
                } else {
                    ++j;
                }
    }
    if (rects.size() > max_damage_rects) {
        DamageRect all = rects.front();
        for (const auto& r : rects)
            all = unite(all, r);
        rects.assign(1, all);
    }
    return rects;
}

} // namespace

std::vector<DamageRect> scene_damage(std::span<const SceneItem> before, std::span<const SceneItem> now)
{
    std::vector<DamageRect> rects;
    auto damage = [&](const SceneItem& item) {
        if (item.bounds.empty())
            return;
        // A call next to the last one damaged (a row after a row) widens it rather than adding one.
        if (!rects.empty() && touch(rects.back(), item.bounds))
            rects.back() = unite(rects.back(), item.bounds);
        else
            rects.push_back(item.bounds);
    };
    size_t i = 0, j = 0;
    // The calls both scenes share are matched in order: a pixel that only matched calls touch is painted the same.
    while (i < before.size() && j < now.size()) {
        if (before[i] == now[j]) {
            ++i, ++j;
            continue;
        }
        size_t removed = 0, added = 0; // how far on the other scene has this call, if within reach
        for (size_t k = 1; k <= look_ahead && i + k < before.size(); ++k)
            if (before[i + k] == now[j]) {
                removed = k;
                break;
            }
        for (size_t k = 1; k <= look_ahead && j + k < now.size(); ++k)
            if (now[j + k] == before[i]) {
                added = k;
                break;
            }
        if (removed && (!added || removed <= added)) {
            for (; removed > 0; --removed)
                damage(before[i++]);
        } else if (added) {
            for (; added > 0; --added)
                damage(now[j++]);
        } else {
            damage(before[i++]);
            damage(now[j++]);
        }
    }
    for (; i < before.size(); ++i)
        damage(before[i]);
    for (; j < now.size(); ++j)
        damage(now[j]);
    return merged(std::move(rects));
}

} // namespace vh::ui::detail
