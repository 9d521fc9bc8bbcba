// What the gallery's scenes share: the presence animations the application gives the overlays, bounds in the
// probe's text form, and the ink the X server shows in an area.
#pragma once

#include "primitives/overlay/presence.h"
#include "ui/geometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace vh::primitives::gallery {

struct PresenceValues {
    ui::Point origin;  // transform origin, fractions of the content's box
    float slide { 0 }; // vertical offset while hidden
    float start_scale { 1 };
    ui::Duration duration {};
};

// The tooltip's (0.5, 0.5), −4 px, 0.95, 150 ms and the toasts' (0.5, 1.0), 18 px, 0.92, 180 ms.
PresenceValues tooltip_presence_values();
PresenceValues toast_presence_values();
PresenceAnimation presence_animation(PresenceValues values);

// The icons the gallery serves as an application would (the widgets name them; the library does not carry them).
std::optional<std::string_view> gallery_asset(std::string_view path);

std::string bounds_text(std::optional<ui::Bounds> b);
// Pixels of the area that differ from its background (the pixel at its top-left corner) on the X server; -1
// without a shown window.
int ink_in(ui::Bounds area, int tolerance = 24);

} // namespace vh::primitives::gallery
