/*
 * Turns a presence state into an animated element, and turns screen areas into the text and
 * numbers that the scenes' probes print. The animation maps one eased value t, running between 0
 * hidden and 1 visible, onto opacity, scale and vertical offset. The measuring helpers keep no
 * state between calls, so a probe can call them at each poll.
 */
#include "primitives/examples/gallery_support.h"

#include "ui/animation.h"
#include "ui/div.h"
#include "ui/screen_capture.h"
#include "ui/transition.h"
#include "ui/window.h"

#include <cstdlib>

namespace vh::primitives::gallery {

PresenceValues tooltip_presence_values() { return { { 0.5f, 0.5f }, -4, 0.95f, std::chrono::milliseconds(150) }; }
PresenceValues toast_presence_values() { return { { 0.5f, 1.0f }, 18, 0.92f, std::chrono::milliseconds(180) }; }

PresenceAnimation presence_animation(PresenceValues v)
{
    return [v](ui::AnyElement content, const Presence& p, ui::Window& window, ui::App&) -> ui::AnyElement {
        // Hidden content must stay mounted until its exit has played. Taking the maximum leaves a
        // longer linger, requested elsewhere, intact.
        if (!p.visible)
            *p.linger = std::max(*p.linger, v.duration);
        // Scopes the key "presence" to this overlay, so two overlays do not share one transition;
        // the pop below must match.
        window.push_element_id(p.id);
        float t = ui::use_transition_f32(window, "presence", v.duration, ui::easing::ease_out_quint, p.visible ? 1.0f : 0.0f,
                                         0.0f);
        window.pop_element_id();
        ui::Transformation transform;
        // For the tooltip, t = 0.5 gives 0.95 + 0.05 * 0.5 = 0.975 and an offset of -2.
        transform.scale = v.start_scale + (1 - v.start_scale) * t;
        transform.origin_fraction = v.origin;
        transform.translate = { 0, (1 - t) * v.slide };
        return ui::div().opacity(t).transform(transform).child(std::move(content));
    };
}

std::optional<std::string_view> gallery_asset(std::string_view path)
{
    // The drop-downs' chevron, as the application's icon set draws it.
    if (path == "icons/chevron-down.svg")
        return R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M6 9l6 6l6-6"/></svg>
)svg";
    return std::nullopt;
}

std::string bounds_text(std::optional<ui::Bounds> b)
{
    if (!b)
        return "none";
    return std::to_string(int(b->left())) + "," + std::to_string(int(b->top())) + "," + std::to_string(int(b->size.width))
        + "," + std::to_string(int(b->size.height));
}

int ink_in(ui::Bounds area, int tolerance)
{
    auto pixels = ui::grab_shown_window(area);
    if (!pixels || pixels->argb.empty())
        return -1;
    uint32_t bg = pixels->argb.front();
    // The weights 11, 16 and 5 add up to 32, so white stays 255 and grey stays within 0 to 255.
    int grey = int((((bg >> 16) & 0xff) * 11 + ((bg >> 8) & 0xff) * 16 + (bg & 0xff) * 5) / 32);
    return pixels->count_unlike(grey, tolerance);
}

} // namespace vh::primitives::gallery
