// The look of a vertical scrollbar (thumb size and colours, edge fades) and the three numbers that describe a
// vertical scroll position. Owners copy a style into each scrollbar they build.
#pragma once

#include "ui/color.h"
#include "ui/geometry.h"

#include <limits>
#include <memory>
#include <optional>

namespace vh::primitives {

struct VerticalScrollbarStyle {
    // Colour of the top and bottom scroll edge fades; none draws no fades.
    std::optional<ui::Hsla> edge_fade_colour;
    // Largest thumb width.
    ui::Pixels width { 8 };
    // Gap between the bar's edges and the track, on all four sides.
    ui::Pixels inset { 2 };
    ui::Pixels min_thumb_length { 24 };
    ui::Hsla idle_thumb_colour { 0, 0, 1, 46.0f / 255.0f };
    ui::Hsla hover_thumb_colour { 0, 0, 1, 77.0f / 255.0f };
    ui::Hsla active_thumb_colour { 0, 0, 1, 0.4f };
    // Upper bound of the thumb's corner radius; the default rounds it fully.
    ui::Pixels max_corner_radius { std::numeric_limits<float>::max() };
    // Given to the edge fades so they follow a rounded container.
    ui::Corners<ui::Pixels> edge_fade_corner_radii;

    // The room a scroll area keeps for the bar beside its content.
    ui::Pixels gutter_width() const { return width + 2 * inset; }
};

inline VerticalScrollbarStyle scrollbar_style_default() { return {}; }

// The thin grey bar of menu and list panels (context menu, combo box), without edge fades.
inline VerticalScrollbarStyle menu_scrollbar_style()
{
    VerticalScrollbarStyle s;
    s.edge_fade_colour.reset();
    s.width = 5;
    s.inset = 1;
    s.min_thumb_length = 24;
    s.idle_thumb_colour = ui::hsla(0, 0, 128.0f / 255, 38.0f / 255);
    s.hover_thumb_colour = ui::hsla(0, 0, 128.0f / 255, 64.0f / 255);
    s.active_thumb_colour = ui::hsla(0, 0, 128.0f / 255, 89.0f / 255);
    return s;
}

// Pixels: how tall the content is, how much of it shows, and how far down it is scrolled (0 at the top).
struct ScrollMetrics {
    float content_height { 0 };
    float viewport_height { 0 };
    float offset { 0 };

    float max_offset() const { return content_height - viewport_height > 0 ? content_height - viewport_height : 0; }
    bool overflows() const { return viewport_height > 0 && max_offset() > 0; }
};

// Shared by a tracker that fills it in prepaint and the scrollbar and fades that read it in the same frame. Shared
// ownership because the elements holding it live in one frame's tree and none outlives the others for sure.
using ScrollMetricsCell = std::shared_ptr<ScrollMetrics>;

inline ScrollMetricsCell new_scroll_metrics_cell() { return std::make_shared<ScrollMetrics>(); }

} // namespace vh::primitives
