// Ready-made vertical scroll areas with the library's scrollbar, and the scroll edge fades: soft gradients at the
// top and bottom edges that tell there is more content above or below. `auto_vertical_scroll` keeps its own scroll
// handle and lays the bar over the content's right edge; `with_vertical_scrollbar` wraps a container the caller
// scrolls and narrows the content by a gutter while it overflows.
#pragma once

#include "primitives/scroll/vertical_scrollbar.h"
#include "ui/div.h"

namespace vh::ui {
class ListState;
}

namespace vh::primitives {

inline constexpr ui::Pixels scroll_edge_fade_height = 24;

// An invisible element that copies the container's scroll position into the cell while the frame is prepared.
ui::AnyElement scroll_metrics_tracker(ScrollMetricsCell cell, ui::ScrollHandle handle);
// The same for a variable-height list, whose viewport and offsets the list reports for a scrollbar.
ui::AnyElement list_scroll_metrics_tracker(ui::ListState list, ScrollMetricsCell cell);
// The scroll callback of a scrollbar over a variable-height list.
ScrollbarCallback list_scroll_to_offset(ui::ListState list);

// Whether the top and the bottom fade show for these metrics.
struct EdgeFadeVisibility {
    bool top { false };
    bool bottom { false };
};
EdgeFadeVisibility scroll_edge_fade_visibility(const ScrollMetrics& metrics);

ui::AnyElement scroll_edge_fade(bool is_top, ui::Hsla colour, ui::Corners<ui::Pixels> radii, ScrollMetricsCell cell);
// Adds the top and the bottom fade as the last children when there is a colour.
ui::Div with_scroll_edge_fades(ui::Div container, std::optional<ui::Hsla> colour, ui::Corners<ui::Pixels> radii,
                               ScrollMetricsCell cell);
// Paints both fades at once, for elements that draw their own content.
void paint_scroll_edge_fades(ui::Bounds area, const ScrollMetrics& metrics, std::optional<ui::Hsla> colour,
                             ui::Corners<ui::Pixels> radii, ui::Window& window);

// `content` must carry an element id (it keeps scroll state); `id` is the scrollbar's. The scroll position is kept
// under (id, "auto-vertical-scrollbar-handle") and survives re-rendering.
ui::Div auto_vertical_scroll(ui::Div content, ui::ElementId id, const VerticalScrollbarStyle& style,
                             ui::Window& window, ui::App& app);
// The same over a scroll handle the caller keeps. The bar's gutter lies over the content's right edge and takes no
// room: the content keeps its width whether it overflows or not.
ui::Div auto_vertical_scroll(ui::Div content, ui::ElementId id, ui::ScrollHandle handle,
                             const VerticalScrollbarStyle& style, ui::Window& window, ui::App& app);
// `content` already scrolls vertically and tracks `handle`; `owner_id` is stable across frames.
ui::Div with_vertical_scrollbar(ui::Div content, ui::ElementId owner_id, ui::ScrollHandle handle,
                                const VerticalScrollbarStyle& style, ui::Window& window, ui::App& app);

} // namespace vh::primitives
