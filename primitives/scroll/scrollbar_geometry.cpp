#include "primitives/scroll/scrollbar_geometry.h"

#include <algorithm>
#include <cmath>

namespace vh::primitives {

std::optional<ThumbGeometry> scrollbar_thumb_bounds(ui::Bounds bar, const ScrollMetrics& metrics,
                                                    const VerticalScrollbarStyle& style)
{
    float content = metrics.content_height, viewport = metrics.viewport_height;
    // Written as negated comparisons so a NaN anywhere never makes a thumb.
    if (!(viewport > 0))
        return std::nullopt;
    float max = std::max(content - viewport, 0.0f);
    if (!(max > 0))
        return std::nullopt;
    float track_length = std::max(bar.size.height - 2 * style.inset, 0.0f);
    if (!(track_length > 0))
        return std::nullopt;
    float thumb_width = std::min(style.width, std::max(bar.size.width - 2 * style.inset, 0.0f));
    if (!(thumb_width > 0))
        return std::nullopt;

    ui::Bounds track { { bar.origin.x + (bar.size.width - thumb_width) / 2, bar.origin.y + style.inset },
                       { thumb_width, track_length } };
    float ratio = std::clamp(viewport / content, 0.0f, 1.0f);
    float thumb_length = std::min(std::max(ratio * track_length, style.min_thumb_length), track_length);
    float travel = std::max(track_length - thumb_length, 0.0f);
    float offset = std::clamp(metrics.offset, 0.0f, max);
    ui::Bounds thumb { { track.origin.x, track.origin.y + offset / max * travel }, { thumb_width, thumb_length } };
    return ThumbGeometry { track, thumb };
}

float scrollbar_offset_for_thumb_top(const ThumbGeometry& geometry, const ScrollMetrics& metrics, float thumb_top)
{
    float travel = std::max(geometry.track.size.height - geometry.thumb.size.height, 0.0f);
    if (!(travel > 0))
        return 0;
    return metrics.max_offset() * (std::clamp(thumb_top, 0.0f, travel) / travel);
}

} // namespace vh::primitives
