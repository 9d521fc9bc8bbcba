/*
 * Turns elapsed time into eased progress and rebuilds a child element from it at each layout. The
 * curve maker returns a closure that searches for the curve parameter whose x matches the input
 * and then evaluates y there. The element keeps its start time in the window's per-element state,
 * so progress carries on when the element itself is built anew. Layout must run first, because it
 * creates the child that prepaint and paint use.
 */
#include "ui/animation.h"

#include "ui/window.h"

#include <algorithm>
#include <cmath>

namespace vh::ui {

Easing easing::cubic_bezier(float x1, float y1, float x2, float y2)
{
    return [=](float x) {
        auto bez = [](float a, float b, float t) {
            float u = 1 - t;
            return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
        };
        auto dbez = [](float a, float b, float t) {
            float u = 1 - t;
            return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
        };
        float t = x;
        for (int i = 0; i < 8; ++i) {
            float err = bez(x1, x2, t) - x;
            float d = dbez(x1, x2, t);
            // Stops on a close enough match, or on a slope too flat to divide by below; x = 0 ends
            // at once with t = 0.
            if (std::abs(err) < 1e-6f || std::abs(d) < 1e-6f)
                break;
            t = std::clamp(t - err / d, 0.0f, 1.0f);
        }
        return bez(y1, y2, t);
    };
}

namespace {
class AnimationElement final : public Element {
public:
    AnimationElement(ElementId id, Animation animation, UniqueFunction<AnyElement(float)> fn)
        : m_id(std::move(id)), m_animation(std::move(animation)), m_fn(std::move(fn))
    {
    }
    std::optional<ElementId> id() const override { return m_id; }
    LayoutId request_layout(Window& window, App& app) override
    {
        Instant now = window.now();
        Instant start = window.with_element_state<Instant>(window.current_global_id(), [&](std::optional<Instant> prev) {
            Instant s = prev.value_or(now);
            return std::pair { s, s };
        });
        // The lower bound keeps a zero duration from dividing by zero. With 200 ms, 250 ms elapsed
        // gives t = 1.25: a repeating animation shows 0.25, another stays at 1 and asks for no
        // more frames.
        double elapsed = to_seconds(now - start), total = std::max(1e-9, to_seconds(m_animation.duration));
        double t = elapsed / total;
        bool done = false;
        if (m_animation.repeat)
            t = t - std::floor(t);
        else if (t >= 1) {
            t = 1;
            done = true;
        }
        if (!done)
            window.request_animation_frame();
        m_child = m_fn(m_animation.easing(float(t)));
        return m_child.request_layout(window, app);
    }
    void prepaint(Bounds, Window& window, App& app) override { m_child.prepaint(window, app); }
    void paint(Bounds, Window& window, App& app) override { m_child.paint(window, app); }

private:
    ElementId m_id;
    Animation m_animation;
    UniqueFunction<AnyElement(float)> m_fn;
    AnyElement m_child;
};
} // namespace

AnyElement with_animation(ElementId id, Animation animation, UniqueFunction<AnyElement(float)> fn)
{
    return AnyElement(std::make_unique<AnimationElement>(std::move(id), std::move(animation), std::move(fn)));
}

} // namespace vh::ui
