/*
 * Turns image bytes into pictures ready to paint and keeps them under string keys in a
 * least-recently-used cache. Decoding has two halves: decode_image yields either raster pixels or
 * raw SVG text, and DecodedImage::from_raw makes the renderer for the latter; put_decoded joins
 * them and stores success or failure alike as an entry. The cache keeps a recency list and a map
 * whose slots point into that list, so the two must change together. A running byte total follows
 * each slot's remembered cost and drives eviction, which happens only inside put.
 */
#include "ui/private/image_cache.h"

#include <QBuffer>
#include <QImageReader>
#include <QSvgRenderer>

#include <algorithm>
#include <cctype>

namespace vh::ui::detail {

namespace {

// SVG opens with markup: an XML declaration, a doctype, a comment or the svg element itself, after white space or
// a byte order mark.
bool looks_like_svg(const QByteArray& bytes)
{
    // The svg tag has to begin and end inside these 4096 bytes to be seen; a longer prologue sends
    // the bytes to QImageReader unless the caller gave the hint.
    QByteArray head = bytes.left(4096);
    qsizetype i = 0;
    if (head.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i])))
        ++i;
    if (i >= head.size() || head[i] != '<')
        return false;
    return head.indexOf("<svg", i) >= 0;
}

} // namespace

vh::Result<RawImage> decode_image(const QByteArray& bytes, bool svg_hint)
{
    if (bytes.isEmpty())
        return vh::fail("image is empty", vh::ErrorKind::InvalidInput);
    // A non-empty svg field is what tells from_raw which kind it got, so the empty check above
    // must come first.
    if (svg_hint || looks_like_svg(bytes))
        return RawImage { {}, bytes };
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Photos carry their orientation in EXIF, as browsers honour it.
    reader.setAutoTransform(true);
    // The size is asked for before reading so that an oversized picture can be scaled while it is
    // decoded: 8192 by 2048 is read as 4096 by 1024. The limit is square, so a quarter turn from
    // EXIF does not matter.
    QSize size = reader.size();
    if (size.isValid() && (size.width() > ImageCache::max_side || size.height() > ImageCache::max_side))
        reader.setScaledSize(size.scaled(ImageCache::max_side, ImageCache::max_side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return vh::fail("cannot decode image: " + reader.errorString().toStdString(), vh::ErrorKind::InvalidInput);
    // Catches pictures whose size was not known before reading.
    if (image.width() > ImageCache::max_side || image.height() > ImageCache::max_side)
        image = image.scaled(image.size().scaled(ImageCache::max_side, ImageCache::max_side, Qt::KeepAspectRatio),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // One pixel format for painting, whatever the file held.
    return RawImage { image.convertToFormat(QImage::Format_ARGB32_Premultiplied), {} };
}

DecodedImage::DecodedImage() = default;
DecodedImage::~DecodedImage() = default;
DecodedImage::DecodedImage(DecodedImage&&) noexcept = default;
DecodedImage& DecodedImage::operator=(DecodedImage&&) noexcept = default;

vh::Result<DecodedImage> DecodedImage::from_raw(RawImage raw)
{
    DecodedImage out;
    if (raw.svg.isEmpty()) {
        out.raster = std::move(raw.raster);
        return out;
    }
    out.svg = std::make_unique<QSvgRenderer>(raw.svg);
    if (!out.svg->isValid())
        return vh::fail("cannot decode SVG image", vh::ErrorKind::InvalidInput);
    return out;
}

Size DecodedImage::natural_size() const
{
    if (svg) {
        // A document without a usable viewBox falls back to the renderer's default size.
        QSizeF s = svg->viewBoxF().size();
        if (s.isEmpty())
            s = svg->defaultSize();
        return { float(s.width()), float(s.height()) };
    }
    return { float(raster.width()), float(raster.height()) };
}

size_t DecodedImage::cost() const
{
    // The renderer itself is not counted, so a freshly parsed SVG costs nothing until its first
    // raster is drawn.
    size_t bytes = size_t(raster.sizeInBytes());
    for (auto& r : svg_rasters)
        bytes += size_t(r.image.sizeInBytes());
    return bytes;
}

ImageCache::Entry* ImageCache::find(const std::string& key)
{
    auto it = m_map.find(key);
    if (it == m_map.end())
        return nullptr;
    // Splicing moves the list node without invalidating the iterator the slot holds.
    m_order.splice(m_order.begin(), m_order, it->second.order);
    return &it->second.entry;
}

ImageCache::Entry& ImageCache::put(const std::string& key, Entry entry)
{
    auto it = m_map.find(key);
    if (it == m_map.end()) {
        // The list node comes first because the slot stores its iterator.
        m_order.push_front(key);
        it = m_map.emplace(key, Slot { {}, m_order.begin(), 0 }).first;
    } else {
        m_order.splice(m_order.begin(), m_order, it->second.order);
    }
    Slot& slot = it->second;
    slot.entry = std::move(entry);
    // Takes off what the replaced entry cost, which is 0 for a new slot.
    m_bytes -= slot.cost;
    slot.cost = slot.entry.image.cost();
    m_bytes += slot.cost;
    evict(key);
    return slot.entry;
}

void ImageCache::erase(const std::string& key)
{
    auto it = m_map.find(key);
    if (it == m_map.end())
        return;
    m_bytes -= it->second.cost;
    m_order.erase(it->second.order);
    m_map.erase(it);
}

void ImageCache::recount()
{
    // Does not evict, so entries a caller still refers to stay put; a total now over the bound is
    // brought down by the next put.
    m_bytes = 0;
    for (auto& [key, slot] : m_map) {
        slot.cost = slot.entry.image.cost();
        m_bytes += slot.cost;
    }
}

void ImageCache::clear()
{
    m_map.clear();
    m_order.clear();
    m_bytes = 0;
}

void ImageCache::evict(const std::string& keep)
{
    // Walks from the oldest entry towards the newest. If only loads and the kept key remain, the
    // walk ends with the cache still over its bounds.
    auto it = m_order.end();
    while ((m_map.size() > max_entries || m_bytes > max_bytes) && it != m_order.begin()) {
        --it;
        auto slot = m_map.find(*it);
        if (*it == keep || slot->second.entry.state == State::Loading)
            continue;
        m_bytes -= slot->second.cost;
        m_map.erase(slot);
        it = m_order.erase(it);
    }
}

ImageCache& image_cache()
{
    static ImageCache cache;
    return cache;
}

ImageCache::Entry& put_decoded(const std::string& key, vh::Result<RawImage> raw)
{
    // A new entry starts out as Failed, so the error branch only has to add the message.
    ImageCache::Entry entry;
    auto decoded = raw.has_value() ? DecodedImage::from_raw(std::move(*raw)) : vh::Result<DecodedImage>(raw.error());
    if (decoded.has_value()) {
        entry.state = ImageCache::State::Ready;
        entry.image = std::move(*decoded);
    } else {
        entry.error = decoded.error().message();
    }
    return image_cache().put(key, std::move(entry));
}

ImageCache::Entry& decode_into_cache(const std::string& key, const QByteArray& bytes, bool svg_hint)
{
    return put_decoded(key, decode_image(bytes, svg_hint));
}

} // namespace vh::ui::detail
