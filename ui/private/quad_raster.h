// Rasters of quads kept across frames: cards, chips and icon tiles of one size and colour are drawn from one image
// instead of filling their rounded path again. UI thread only.
#pragma once

#include <QImage>

#include <functional>

namespace vh::ui::detail {

// A quad as it lands on the device: its size, where it starts inside its first device pixel, its shape and colours.
// Fields are compared exactly: only a quad that would fill the same pixels shares a raster.
struct QuadRasterKey {
    float width, height;
    float phase_x, phase_y; // 0 <= phase < 1
    float radii[4];
    float borders[4];
    quint64 background, border; // QRgba64 values
    bool operator==(const QuadRasterKey&) const = default;
};

// The background and the border ring as two images (either may be null), so that each composites as its own fill
// did. Both are ceil(phase + size) device pixels and go at the quad's device position rounded down.
struct QuadRaster {
    QImage background;
    QImage border;
};

// The raster of `key`, drawn by `draw` (into a transparent image: the background first, then the ring) when it is
// not kept yet. Null for a quad seen only once so far, or too large to keep: the caller fills its path then.
const QuadRaster* quad_raster(const QuadRasterKey& key, const std::function<QuadRaster()>& draw);

// Rasters larger than this many device pixels are not kept: filling a large quad costs no more than blending it.
inline constexpr int quad_raster_max_pixels = 256 * 256;

} // namespace vh::ui::detail
