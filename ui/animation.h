// Animations: easing curves, and with_animation(), which rebuilds an element each frame from the eased progress t
// (0..1) and keeps asking for frames until it ends. Time comes from the window's clock, so tests run it virtually.
#pragma once

#include "ui/element.h"
#include "ui/time.h"
#include "ui/unique_function.h"

#include <functional>

namespace vh::ui {

// Maps linear progress 0..1 to eased progress (0 at 0, 1 at 1).
using Easing = std::function<float(float)>;

namespace easing {
inline float linear(float t) { return t; }
// 2t² for the first half, 1 − (2 − 2t)²/2 for the second.
inline float ease_in_out(float t) { return t < 0.5f ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2; }
inline float ease_out_quint(float t)
{
    float u = 1 - t;
    return 1 - u * u * u * u * u;
}
// A CSS cubic-bezier(x1, y1, x2, y2), solved for x by Newton's method.
Easing cubic_bezier(float x1, float y1, float x2, float y2);
} // namespace easing

struct Animation {
    Duration duration { std::chrono::milliseconds(200) };
    bool repeat { false };
    Easing easing { easing::linear };
};

// fn(t) -> AnyElement, t eased; keyed by `id`, starting at its first draw.
AnyElement with_animation(ElementId id, Animation animation, UniqueFunction<AnyElement(float)> fn);

} // namespace vh::ui
