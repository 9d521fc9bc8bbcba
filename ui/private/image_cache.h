// The one cache of decoded pictures: rasters, parsed SVGs (img() sources, svg() icons, paint_image_bytes), and the
// loads still running or failed, so that a failure is not retried every frame. Bounded by entry count and decoded
// bytes; the least recently used entries go first. UI thread only (decoding itself may run on a background job).
#pragma once

#include "base/result.h"
#include "ui/geometry.h"

#include <QByteArray>
#include <QImage>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QSvgRenderer;

namespace vh::ui {
class Window;
}

namespace vh::ui::detail {

// What decoding yields off the UI thread: a raster, or SVG text still to be parsed (QSvgRenderer is a QObject, so
// it is made on the UI thread).
struct RawImage {
    QImage raster;
    QByteArray svg;
};

// Decodes bytes (any thread). SVG is recognised by `svg_hint` (a MIME type or extension said so) or by its opening
// text; everything else goes through QImageReader, which picks the format from the content. Oversized pictures are
// scaled down to `max_side` on their longer side.
vh::Result<RawImage> decode_image(const QByteArray& bytes, bool svg_hint);

// A picture ready to paint. An SVG keeps its renderer and the rasters of the last few sizes it was drawn at.
struct DecodedImage {
    DecodedImage();
    ~DecodedImage();
    DecodedImage(DecodedImage&&) noexcept;
    DecodedImage& operator=(DecodedImage&&) noexcept;

    QImage raster;
    std::unique_ptr<QSvgRenderer> svg;
    struct SvgRaster {
        QSize size;
        std::optional<QRgb> tint; // monochrome icons are kept in the colour they were drawn in
        QImage image;
    };
    std::vector<SvgRaster> svg_rasters; // most recent first

    // UI thread: parses SVG text.
    static vh::Result<DecodedImage> from_raw(RawImage raw);
    Size natural_size() const;
    size_t cost() const;
};

class ImageCache {
public:
    static constexpr size_t max_entries = 512;
    static constexpr size_t max_bytes = 64u << 20; // decoded pixels: a dozen full-screen pictures
    static constexpr int max_side = 4096;          // longest side kept when decoding (one picture ≤ 64 MiB)
    static constexpr size_t max_svg_rasters = 4;   // sizes and tints of one SVG kept at once

    enum class State : uint8_t { Loading, Ready, Failed };
    struct Entry {
        State state { State::Failed };
        DecodedImage image;
        std::string error;
        // Loading: alive while the load job lives (a load lost with its app is started again).
        std::weak_ptr<void> loader;
        std::vector<uint64_t> waiting_windows;
    };

    // Marks the entry as used. Null when absent.
    Entry* find(const std::string& key);
    // Inserts or replaces, then evicts the least recently used entries beyond the bounds (never this one, nor a
    // load in flight). The reference is valid until the next put.
    Entry& put(const std::string& key, Entry entry);
    void erase(const std::string& key);
    // After an entry's cost changed in place (an SVG drawn at a new size).
    void recount();
    void clear();

    size_t size() const { return m_map.size(); }
    size_t bytes() const { return m_bytes; }

private:
    void evict(const std::string& keep);

    std::list<std::string> m_order; // most recent first
    struct Slot {
        Entry entry;
        std::list<std::string>::iterator order;
        size_t cost { 0 };
    };
    std::unordered_map<std::string, Slot> m_map;
    size_t m_bytes { 0 };
};

ImageCache& image_cache();

// Stores what decoding gave (parsing SVG text here, on the UI thread): Ready, or Failed with the error remembered.
ImageCache::Entry& put_decoded(const std::string& key, vh::Result<RawImage> raw);
// Entries made from bytes at hand: decoded now, a failure remembered as a Failed entry.
ImageCache::Entry& decode_into_cache(const std::string& key, const QByteArray& bytes, bool svg_hint);

// Paints a decoded picture into `bounds` (window.cpp's paint context), scaled to cover (cropped) or to be contained
// (letterboxed) and clipped to the rounded bounds.
void paint_decoded_image(Window& window, Bounds bounds, Corners<Pixels> radii, DecodedImage& image, bool cover);

} // namespace vh::ui::detail
