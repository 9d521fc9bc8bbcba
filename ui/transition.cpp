/*
 * Eases a value towards a target using state kept by the window under the element's id. Each call
 * loads the stored run, restarts it if the target changed, samples it at the window's time and
 * stores it back, requesting another frame only while it moves. The float and colour versions
 * differ just in their interpolation.
 */
#include "ui/transition.h"

#include "ui/window.h"

#include <algorithm>
#include <utility>

namespace vh::ui {

namespace {

template<typename T>
struct TransitionState {
    T from;
    T to;
    Instant start;
};

float lerp_f32(float from, float to, float t) { return from + (to - from) * t; }

template<typename T, typename Lerp>
T use_transition(Window& window, const ElementId& id, Duration duration, const Easing& easing, T target, T initial,
                 Lerp lerp_fn)
{
    GlobalElementId gid = window.child_global_id(id);
    const Instant now = window.now();
    // The value at `now`, and whether the run is still going.
    auto sample = [&](const TransitionState<T>& s) -> std::pair<T, bool> {
        // A zero or negative duration jumps to the target, which also keeps the division below
        // from dividing by zero.
        if (s.from == s.to || duration <= Duration::zero())
            return { s.to, false };
        double progress = to_seconds(now - s.start) / to_seconds(duration);
        if (progress >= 1)
            return { s.to, false };
        // Progress is held at 0 if the clock reads earlier than the start.
        return { lerp_fn(s.from, s.to, easing(float(std::max(0.0, progress)))), true };
    };
    using State = TransitionState<T>;
    auto [value, moving] = window.with_element_state<State>(gid, [&](std::optional<State> previous) {
        State s = previous.value_or(State { initial, initial, now });
        // The old run is sampled before it is overwritten. With linear easing, a run from 0 to 100
        // turned back halfway restarts from 50 towards 0.
        if (!(s.to == target))
            s = { sample(s).first, target, now };
        auto result = sample(s);
        if (!result.second)
            s.from = s.to; // arrived: later frames cost nothing and a new duration does not restart it
        return std::pair { result, s };
    });
    if (moving)
        window.request_animation_frame();
    return value;
}

} // namespace

float use_transition_f32(Window& window, const ElementId& id, Duration duration, const Easing& easing, float target,
                         float initial)
{
    return use_transition(window, id, duration, easing, target, initial, lerp_f32);
}

Hsla use_transition_hsla(Window& window, const ElementId& id, Duration duration, const Easing& easing, Hsla target,
                         Hsla initial)
{
    return use_transition(window, id, duration, easing, target, initial,
                          [](Hsla from, Hsla to, float t) { return lerp(from, to, t); });
}

} // namespace vh::ui
