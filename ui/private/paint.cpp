// Window painting on QPainter: quads with per-corner radii and per-side borders, blurred shadows from cached masks,
// paths, SVG and raster images, clipping, offscreen group-opacity layers and transforms.
#include "ui/paint.h"
#include "ui/private/image_cache.h"
#include "ui/private/quad_raster.h"
#include "ui/private/window_state.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>
#include <list>
#include <unordered_map>

namespace vh::ui {

namespace {

QColor to_qcolor(Hsla c)
{
    // Clamped because QColor's ordinary RGB form holds channels from 0 to 1 only.
    Rgba r = c.to_rgba();
    return QColor::fromRgbF(std::clamp(r.r, 0.0f, 1.0f), std::clamp(r.g, 0.0f, 1.0f), std::clamp(r.b, 0.0f, 1.0f),
                            std::clamp(r.a, 0.0f, 1.0f));
}

QRectF to_qrect(Bounds b) { return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height); }

// Radii larger than half the box (9999 for pills) shrink to fit, as CSS does.
Corners<Pixels> clamp_radii(Bounds b, Corners<Pixels> r)
{
    // A 200 by 40 box asked for radius 9999 gets 20, half its shorter side. Negative radii, and
    // any radius on a box of negative size, become 0.
    float limit = std::max(0.0f, std::min(b.size.width, b.size.height) / 2);
    return { std::clamp(r.top_left, 0.0f, limit), std::clamp(r.top_right, 0.0f, limit),
             std::clamp(r.bottom_right, 0.0f, limit), std::clamp(r.bottom_left, 0.0f, limit) };
}

QPainterPath rounded_rect(Bounds b, Corners<Pixels> radii)
{
    // The outline runs clockwise from the top left corner. Qt measures arc angles
    // counter-clockwise from three o'clock, hence the sweeps of -90. A corner of radius 0 needs no
    // arc, since the line before it already ends on the corner point.
    QPainterPath path;
    Corners<Pixels> r = clamp_radii(b, radii);
    float l = b.left(), t = b.top(), rt = b.right(), bt = b.bottom();
    if (r == Corners<Pixels> {}) {
        path.addRect(to_qrect(b));
        return path;
    }
    path.moveTo(l + r.top_left, t);
    path.lineTo(rt - r.top_right, t);
    if (r.top_right > 0)
        path.arcTo(rt - 2 * r.top_right, t, 2 * r.top_right, 2 * r.top_right, 90, -90);
    path.lineTo(rt, bt - r.bottom_right);
    if (r.bottom_right > 0)
        path.arcTo(rt - 2 * r.bottom_right, bt - 2 * r.bottom_right, 2 * r.bottom_right, 2 * r.bottom_right, 0, -90);
    path.lineTo(l + r.bottom_left, bt);
    if (r.bottom_left > 0)
        path.arcTo(l, bt - 2 * r.bottom_left, 2 * r.bottom_left, 2 * r.bottom_left, 270, -90);
    path.lineTo(l, t + r.top_left);
    if (r.top_left > 0)
        path.arcTo(l, t, 2 * r.top_left, 2 * r.top_left, 180, -90);
    path.closeSubpath();
    return path;
}

// The inner edge of a border: the box less the border widths, with each radius less the wider of the two borders
// that meet at its corner.
std::pair<Bounds, Corners<Pixels>> inner_edge(Bounds b, Corners<Pixels> radii, const Edges<Pixels>& bw)
{
    Bounds inner { { b.left() + bw.left, b.top() + bw.top },
                   { std::max(0.0f, b.size.width - bw.left - bw.right), std::max(0.0f, b.size.height - bw.top - bw.bottom) } };
    // The radii are fitted to the outer box before the borders come off, so both edges of a pill
    // agree: radius 8 with a left border of 2 and a top border of 3 leaves 5 inside. A border
    // wider than the radius leaves a square inner corner.
    Corners<Pixels> r = clamp_radii(b, radii);
    Corners<Pixels> ir { std::max(0.0f, r.top_left - std::max(bw.left, bw.top)),
                         std::max(0.0f, r.top_right - std::max(bw.right, bw.top)),
                         std::max(0.0f, r.bottom_right - std::max(bw.right, bw.bottom)),
                         std::max(0.0f, r.bottom_left - std::max(bw.left, bw.bottom)) };
    return { inner, ir };
}

QBrush to_brush(const Fill& fill, Bounds b)
{
    if (!fill.gradient)
        return QBrush(to_qcolor(fill.solid));
    const auto& g = *fill.gradient;
    // CSS angles: 0deg points up, 90deg right. The gradient line passes through the centre and is long enough
    // for the corners to reach the end colours.
    double rad = g.angle_degrees * M_PI / 180.0;
    // The y axis points down, so the cosine is negated. For a box of 100 by 50, 90 degrees gives a
    // half length of 50, from the left edge to the right one; 45 degrees gives (70.7 + 35.4) / 2,
    // about 53. The points are in the same coordinates as the box, so the brush fits only a shape
    // painted at these bounds.
    double dx = std::sin(rad), dy = -std::cos(rad);
    double half = (std::abs(b.size.width * dx) + std::abs(b.size.height * dy)) / 2;
    Point c = b.center();
    QLinearGradient lg(c.x - dx * half, c.y - dy * half, c.x + dx * half, c.y + dy * half);
    lg.setColorAt(std::clamp(g.from_stop, 0.0f, 1.0f), to_qcolor(g.from));
    lg.setColorAt(std::clamp(g.to_stop, 0.0f, 1.0f), to_qcolor(g.to));
    return QBrush(lg);
}

// ---- shadow masks --------------------------------------------------------------------------------------------

struct MaskKey {
    // Sizes, radii and blur are in whole device pixels, so shadows that differ by less than
    // rounding share one mask. Colour and position are left out on purpose: the mask holds alpha
    // alone, and the caller tints and places it.
    int w, h;
    int r[4];
    int blur;
    int scale100;
    bool operator==(const MaskKey&) const = default;
};
struct MaskKeyHash {
    size_t operator()(const MaskKey& k) const
    {
        size_t h = std::hash<int>()(k.w) * 31 + std::hash<int>()(k.h);
        for (int v : k.r)
            h = h * 31 + std::hash<int>()(v);
        return (h * 31 + std::hash<int>()(k.blur)) * 31 + std::hash<int>()(k.scale100);
    }
};

// Three box blurs approximate a Gaussian of the same sigma (blur radius / 2, as browsers do).
void box_blur_alpha(std::vector<float>& a, int w, int h, int radius)
{
    if (radius <= 0)
        return;
    std::vector<float> tmp(a.size());
    // Blurs each row or column on its own with a running sum, so the cost per pixel does not grow
    // with the radius. Samples beyond the ends count as 0, which lets the shape fade out into its
    // margin.
    auto pass = [&](std::vector<float>& src, std::vector<float>& dst, bool horizontal) {
        int len = horizontal ? w : h, lines = horizontal ? h : w;
        float inv = 1.0f / (2 * radius + 1);
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> float& { return horizontal ? src[line * w + i] : src[i * w + line]; };
            auto out = [&](int i) -> float& { return horizontal ? dst[line * w + i] : dst[i * w + line]; };
            float sum = 0;
            // The sum starts as the window around pixel 0, of which the left half lies outside the
            // line.
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < len) ? at(i) : 0;
            for (int i = 0; i < len; ++i) {
                out(i) = sum * inv;
                // Slides the window on by one pixel. With radius 2 at i = 5 the sum covers 3 to 7;
                // adding 8 and taking off 3 makes it 4 to 8 for the next pixel.
                int add = i + radius + 1, sub = i - radius;
                sum += (add < len ? at(add) : 0) - (sub >= 0 ? at(sub) : 0);
            }
        }
    };
    // Each round goes into tmp by rows and back by columns, so the result ends up in the caller's
    // buffer.
    for (int i = 0; i < 3; ++i) {
        pass(a, tmp, true);
        pass(tmp, a, false);
    }
}

// A least-recently-used cache of blurred shapes: the list has the most recent key first, and each
// map entry holds its place in that list. The image get returns by reference lasts until a later
// get evicts it, so it is to be used before the next one is asked for.
class MaskCache {
public:
    static constexpr size_t capacity = 256;

    // An alpha mask of the rounded box, blurred, with `pad` device pixels of margin on each side.
    const QImage& get(Size size, Corners<Pixels> radii, Pixels blur, float scale, int& pad)
    {
        MaskKey key { int(std::lround(size.width * scale)),
                      int(std::lround(size.height * scale)),
                      { int(std::lround(radii.top_left * scale)), int(std::lround(radii.top_right * scale)),
                        int(std::lround(radii.bottom_right * scale)), int(std::lround(radii.bottom_left * scale)) },
                      int(std::lround(blur * scale)),
                      int(std::lround(scale * 100)) };
        // Everything here is in device pixels. A blur of 16 at scale 2 gives 32, so sigma is 16,
        // the box radius 14 and the margin 43: three passes spread the edge by 14 each, and one
        // pixel is spare. A blur that rounds to 0 or 1 gives sigma 0 and a sharp mask. The margin
        // is set before the lookup because the caller needs it on a hit too.
        int sigma = key.blur / 2;
        int box = sigma > 0 ? std::max(1, int(std::lround(sigma * 0.9))) : 0;
        pad = box * 3 + 1;
        if (auto it = m_map.find(key); it != m_map.end()) {
            m_order.splice(m_order.begin(), m_order, it->second.second);
            return it->second.first;
        }
        int w = key.w + 2 * pad, h = key.h + 2 * pad;
        QImage shape(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            Corners<Pixels> r { float(key.r[0]), float(key.r[1]), float(key.r[2]), float(key.r[3]) };
            // The colour does not matter, as only the alpha is read back below.
            p.fillPath(rounded_rect({ { float(pad), float(pad) }, { float(key.w), float(key.h) } }, r), Qt::black);
        }
        std::vector<float> alpha(size_t(shape.width()) * shape.height());
        for (int y = 0; y < shape.height(); ++y) {
            auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
            for (int x = 0; x < shape.width(); ++x)
                alpha[size_t(y) * shape.width() + x] = qAlpha(line[x]) / 255.0f;
        }
        box_blur_alpha(alpha, shape.width(), shape.height(), box);
        QImage mask(shape.width(), shape.height(), QImage::Format_Alpha8);
        for (int y = 0; y < mask.height(); ++y) {
            uchar* line = mask.scanLine(y);
            for (int x = 0; x < mask.width(); ++x)
                line[x] = uchar(std::clamp(alpha[size_t(y) * mask.width() + x], 0.0f, 1.0f) * 255 + 0.5f);
        }
        // Room is made before the new key goes in, so the new mask can't be the one dropped. The
        // map entry goes first because its key is read from the list node that is removed next.
        if (m_map.size() >= capacity) {
            m_map.erase(m_order.back());
            m_order.pop_back();
        }
        m_order.push_front(key);
        auto [it, _] = m_map.emplace(key, std::pair { std::move(mask), m_order.begin() });
        return it->second.first;
    }

private:
    std::list<MaskKey> m_order;
    std::unordered_map<MaskKey, std::pair<QImage, std::list<MaskKey>::iterator>, MaskKeyHash> m_map;
};

MaskCache& mask_cache()
{
    static MaskCache cache;
    return cache;
}

// Aspect-preserving placement of a picture of `image_size` pixels: `source` (in the picture's pixels) is drawn into
// `target`. Cover crops the picture to fill the bounds; contain letterboxes it inside them.
void fit_image(Bounds bounds, QSizeF image_size, bool cover, QRectF& source, QRectF& target)
{
    // A picture of 400 by 200 in a box of 100 by 100 has ratios 2 and 1. Covering takes the middle
    // 200 by 200 of the picture, from x = 100; containing draws all of it 100 by 50, moved down by
    // 25. Both heights must be above 0, since the ratios divide by them.
    source = QRectF(QPointF(0, 0), image_size);
    target = to_qrect(bounds);
    double ir = image_size.width() / image_size.height(), br = double(bounds.size.width) / bounds.size.height;
    if (cover) {
        if (ir > br) {
            double w = image_size.height() * br;
            source = QRectF((image_size.width() - w) / 2, 0, w, image_size.height());
        } else {
            double h = image_size.width() / br;
            source = QRectF(0, (image_size.height() - h) / 2, image_size.width(), h);
        }
    } else {
        if (ir > br) {
            double h = bounds.size.width / ir;
            target = QRectF(bounds.left(), bounds.top() + (bounds.size.height - h) / 2, bounds.size.width, h);
        } else {
            double w = bounds.size.height * ir;
            target = QRectF(bounds.left() + (bounds.size.width - w) / 2, bounds.top(), w, bounds.size.height);
        }
    }
}

// An SVG drawn at `device` pixels, and with `tint` in place of its own colours (the shape kept), kept for the next
// frames at that size and tint.
const QImage& svg_raster(detail::DecodedImage& image, QSize device, std::optional<QRgb> tint = std::nullopt)
{
    // The list is kept with the most recent raster first, and a hit is rotated to the front while
    // the others keep their order. The returned reference points into this vector, so the next
    // raster drawn for the same picture may move or drop it; callers copy the QImage, which shares
    // its pixels.
    auto& rasters = image.svg_rasters;
    auto it = std::find_if(rasters.begin(), rasters.end(), [&](auto& r) { return r.size == device && r.tint == tint; });
    if (it != rasters.end()) {
        std::rotate(rasters.begin(), it, it + 1);
        return rasters.front().image;
    }
    QImage raster(device, QImage::Format_ARGB32_Premultiplied);
    raster.fill(Qt::transparent);
    {
        QPainter sp(&raster);
        sp.setRenderHint(QPainter::Antialiasing);
        image.svg->render(&sp, QRectF(0, 0, device.width(), device.height()));
        if (tint) {
            // SourceIn keeps the alpha the SVG left and replaces the colour. With a translucent
            // tint the two alphas multiply.
            sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            sp.fillRect(raster.rect(), QColor::fromRgba(*tint));
        }
    }
    rasters.insert(rasters.begin(), { device, tint, std::move(raster) });
    if (rasters.size() > detail::ImageCache::max_svg_rasters)
        rasters.pop_back();
    // The picture grew inside its cache entry, so the cache's byte total has to be brought up to
    // date. This does not evict, so the reference returned below stays good.
    detail::image_cache().recount();
    return rasters.front().image;
}

} // namespace

vh::Result<Path> PathBuilder::build() &&
{
    // On success the path is moved out, which leaves the builder spent; that is why build can be
    // called only on an rvalue. The width test is written as a negation so that NaN is refused as
    // well.
    if (m_invalid || m_path.commands.empty())
        return vh::fail("path has no starting point", vh::ErrorKind::InvalidInput);
    if (m_path.stroke && !(m_path.stroke_width > 0))
        return vh::fail("stroke width must be positive", vh::ErrorKind::InvalidInput);
    return std::move(m_path);
}

namespace {

// One switch for the whole process, read when a quad is painted. With it off, quads take the
// general path.
bool paint_shortcuts_enabled = true;

// ---- quad fast paths -----------------------------------------------------------------------------------------
// Each gives the pixels the general path (fillPath of the rounded outline, then of the border ring) would: whole
// device pixels filled as rectangles, and rounded quads from a raster the general path drew once, composited at a
// whole-pixel offset. They apply only where that holds: a solid background, no opacity or path clip to blend
// with, no layer, and a painter that only translates by whole pixels at scale 1.

bool is_whole(double v) { return std::abs(v - std::round(v)) < 1.0 / 2048; }

bool plain_painting(const detail::PaintContext& cx, const QPainter& p)
{
    // The rounded mask count stands for path clips, whose soft edges need the general path's
    // blending. Antialiasing must be on because the kept rasters are drawn with it.
    if (!paint_shortcuts_enabled || cx.scale != 1 || !cx.layers.empty() || cx.rounded_masks > 0 || p.opacity() != 1
        || p.compositionMode() != QPainter::CompositionMode_SourceOver || !p.testRenderHint(QPainter::Antialiasing))
        return false;
    // QTransform's types are ordered by complexity, so this lets through the identity and plain
    // translations and stops scaling, rotation and anything beyond.
    const QTransform& t = p.deviceTransform();
    return t.type() <= QTransform::TxTranslate && is_whole(t.dx()) && is_whole(t.dy());
}

// A quad without rounding whose edges and borders fall on whole pixels: rectangles (the border as four bands that
// do not overlap, so a translucent border blends once).
bool paint_aligned_quad(QPainter& p, const PaintQuad& q, bool has_bg, bool has_border)
{
    // Refuses before it has drawn anything, so the caller can go on to another way of painting the
    // same quad. Edges within 1/2048 of a whole pixel count as whole: 10.0004 passes and 10.001
    // does not.
    const Bounds& b = q.bounds;
    const auto& bw = q.border_widths;
    if (!(q.corner_radii == Corners<Pixels> {}) || !is_whole(b.left()) || !is_whole(b.top()) || !is_whole(b.right())
        || !is_whole(b.bottom()))
        return false;
    // A negative width would put a band outside the box, so such a border is left to the general
    // path.
    if (has_border && (std::min({ bw.top, bw.right, bw.bottom, bw.left }) < 0 || !is_whole(bw.top) || !is_whole(bw.right)
                       || !is_whole(bw.bottom) || !is_whole(bw.left)))
        return false;
    // From here on r and bt are the first pixel past the box, while a QRect made from two points
    // includes both; hence the -1 in the fills.
    int l = int(std::lround(b.left())), t = int(std::lround(b.top())), r = int(std::lround(b.right())),
        bt = int(std::lround(b.bottom()));
    if (has_bg)
        p.fillRect(QRect(QPoint(l, t), QPoint(r - 1, bt - 1)), to_qcolor(q.background.solid));
    if (has_border) {
        QColor c = to_qcolor(q.border_color);
        auto band = [&](int x0, int y0, int x1, int y1) {
            if (x1 > x0 && y1 > y0)
                p.fillRect(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)), c);
        };
        // A box of 10 by 8 with borders of 1 gets top and bottom bands of 10 by 1 and side bands
        // of 1 by 6. The sides stop short of the corners, which the top and bottom bands own. A
        // side of width 0 gives an empty band, which is skipped.
        int il = l + int(std::lround(bw.left)), it = t + int(std::lround(bw.top));
        int ir = r - int(std::lround(bw.right)), ib = bt - int(std::lround(bw.bottom));
        if (ir <= il || ib <= it) {
            band(l, t, r, bt); // the borders meet: the ring is the whole box
        } else {
            band(l, t, r, it);
            band(l, ib, r, bt);
            band(l, it, il, ib);
            band(ir, it, r, ib);
        }
    }
    return true;
}

QPainterPath border_ring(Bounds b, Corners<Pixels> radii, const Edges<Pixels>& bw)
{
    // With the odd-even rule the area inside both outlines counts twice and stays unpainted. When
    // the borders fill the box there is no inner outline, and the ring is the whole shape.
    QPainterPath ring = rounded_rect(b, radii);
    auto [inner_b, ir] = inner_edge(b, radii, bw);
    if (!inner_b.is_empty())
        ring.addPath(rounded_rect(inner_b, ir));
    ring.setFillRule(Qt::OddEvenFill);
    return ring;
}

// Any other quad of a kept size: its raster, drawn at the quad's device pixel.
bool paint_quad_raster(QPainter& p, const PaintQuad& q, bool has_bg, bool has_border)
{
    const Bounds& b = q.bounds;
    const auto& r = q.corner_radii;
    const auto& bw = q.border_widths;
    // The rounding and the conversions to int below need finite numbers.
    for (float v : { b.left(), b.top(), b.size.width, b.size.height, r.top_left, r.top_right, r.bottom_right,
                     r.bottom_left, bw.top, bw.right, bw.bottom, bw.left })
        if (!std::isfinite(v))
            return false;
    // The position is split into a whole device pixel and a fraction, and only the fraction goes
    // into the key. Quads at x = 10.25 and x = 30.25 both have the phase 0.25 and share a raster,
    // drawn at 10 and at 30.
    float x0 = std::floor(b.left()), y0 = std::floor(b.top());
    detail::QuadRasterKey key { b.size.width,
                                b.size.height,
                                b.left() - x0,
                                b.top() - y0,
                                { r.top_left, r.top_right, r.bottom_right, r.bottom_left },
                                { 0, 0, 0, 0 },
                                has_bg ? quint64(to_qcolor(q.background.solid).rgba64()) : 0,
                                0 };
    // The border fields stay 0 when no border is drawn, so an invisible border's widths or colour
    // don't split the cache.
    if (has_border) {
        key.borders[0] = bw.top, key.borders[1] = bw.right, key.borders[2] = bw.bottom, key.borders[3] = bw.left;
        key.border = quint64(to_qcolor(q.border_color).rgba64());
    }
    // The raster has to hold the box where its fraction puts it: a width of 20 at phase 0.25 needs
    // 21 pixels. Sizes over the limit are painted directly instead of kept.
    double w = std::ceil(key.phase_x + key.width), h = std::ceil(key.phase_y + key.height);
    if (w * h > detail::quad_raster_max_pixels)
        return false;
    const detail::QuadRaster* raster = detail::quad_raster(key, [&] {
        Bounds at { { key.phase_x, key.phase_y }, b.size };
        auto draw = [&](const QPainterPath& path, QColor color) {
            QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter ip(&image);
            ip.setRenderHint(QPainter::Antialiasing);
            ip.fillPath(path, color);
            return image;
        };
        // Background and border are separate images because the general path blends them one after
        // the other. Where their soft edges overlap, a single merged raster could round
        // differently.
        detail::QuadRaster out;
        if (has_bg)
            out.background = draw(rounded_rect(at, r), to_qcolor(q.background.solid));
        if (has_border)
            out.border = draw(border_ring(at, r, bw), to_qcolor(q.border_color));
        return out;
    });
    // Without a raster nothing has been drawn yet, so the general path can still take over.
    if (!raster)
        return false;
    if (!raster->background.isNull())
        p.drawImage(QPointF(x0, y0), raster->background);
    if (!raster->border.isNull())
        p.drawImage(QPointF(x0, y0), raster->border);
    return true;
}

} // namespace

void detail::set_paint_shortcuts(bool on) { paint_shortcuts_enabled = on; }
bool detail::PaintContext::paint_shortcuts_on() { return paint_shortcuts_enabled; }

namespace {

using detail::PaintContext;
using detail::SceneCall;
using detail::SceneKey;

SceneKey& add_corners(SceneKey& k, const Corners<Pixels>& r)
{
    return k.add(r.top_left).add(r.top_right).add(r.bottom_right).add(r.bottom_left);
}

SceneKey& add_edges(SceneKey& k, const Edges<Pixels>& e) { return k.add(e.top).add(e.right).add(e.bottom).add(e.left); }

SceneKey& add_fill(SceneKey& k, const Fill& f)
{
    // Whether there is a gradient goes in ahead of its values, so a fill with one and a fill
    // without feed different sequences into the key.
    k.add(f.solid).add(uint64_t(f.gradient.has_value()));
    if (f.gradient)
        k.add(f.gradient->angle_degrees).add(f.gradient->from).add(f.gradient->from_stop).add(f.gradient->to).add(f.gradient->to_stop);
    return k;
}

SceneKey& add_rect(SceneKey& k, const QRectF& r) { return k.add(r.x()).add(r.y()).add(r.width()).add(r.height()); }

void paint_quad_now(PaintContext& cx, const PaintQuad& q, bool has_bg, bool has_border)
{
    QPainter& p = *cx.painter;
    // The aligned form is tried first as it needs no raster. Either shortcut returns false before
    // it touches the painter, so falling through never paints a part twice. Gradients skip both,
    // as those know only the solid colour.
    if (!q.background.gradient && plain_painting(cx, p)
        && (paint_aligned_quad(p, q, has_bg, has_border) || paint_quad_raster(p, q, has_bg, has_border)))
        return;
    if (has_bg)
        p.fillPath(rounded_rect(q.bounds, q.corner_radii), to_brush(q.background, q.bounds));
    if (has_border)
        p.fillPath(border_ring(q.bounds, q.corner_radii, q.border_widths), to_qcolor(q.border_color));
}

void paint_shadows_now(PaintContext& cx, Bounds bounds, Corners<Pixels> radii, const std::vector<BoxShadow>& shadows)
{
    QPainter& p = *cx.painter;
    // The first shadow is on top, so paint from the last.
    for (auto it = shadows.rbegin(); it != shadows.rend(); ++it) {
        const BoxShadow& sh = *it;
        if (sh.color.is_transparent())
            continue;
        // A spread of 4 makes the box 8 wider and higher and moves its origin by -4 before the
        // offset is added. A negative spread shrinks it, perhaps to nothing, and then there is no
        // shadow.
        Bounds b { { bounds.left() - sh.spread + sh.offset.x, bounds.top() - sh.spread + sh.offset.y },
                   { bounds.size.width + 2 * sh.spread, bounds.size.height + 2 * sh.spread } };
        if (b.is_empty())
            continue;
        // Radii are fitted to the element's own box and then grow with the spread, so the shadow
        // stays parallel to its outline. A square corner stays square however large the spread is.
        Corners<Pixels> r = clamp_radii(bounds, radii);
        Corners<Pixels> rs { r.top_left > 0 ? r.top_left + sh.spread : 0, r.top_right > 0 ? r.top_right + sh.spread : 0,
                             r.bottom_right > 0 ? r.bottom_right + sh.spread : 0,
                             r.bottom_left > 0 ? r.bottom_left + sh.spread : 0 };
        // The blurred mask reaches less than twice the blur radius past the box.
        if (!cx.may_show(b.inset(-2 * std::max(0.0f, sh.blur) - 2)))
            continue;
        int pad = 0;
        float scale = cx.scale;
        const QImage& mask = mask_cache().get(b.size, rs, sh.blur, scale, pad);
        // A fill in the shadow's colour is cut down to the mask's alpha by DestinationIn, so one
        // cached mask serves shadows of different colours.
        QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(to_qcolor(sh.color));
        {
            QPainter tp(&tinted);
            tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tp.drawImage(0, 0, mask);
        }
        // The mask is in device pixels and the painter works in window pixels, so the size and the
        // margin are divided by the scale. A margin of 43 at scale 2 starts the image 21.5 to the
        // left of the box.
        QRectF target(b.left() - pad / scale, b.top() - pad / scale, mask.width() / scale, mask.height() / scale);
        p.drawImage(target, tinted);
    }
}

void push_mask_now(PaintContext& cx, Bounds next)
{
    // The mask entry and the painter's saved state go in pairs, and pop_mask_now takes back both.
    // Anything saved on this painter in between has to be restored first.
    cx.masks.push_back({ next, false });
    cx.painter->save();
    cx.painter->setClipRect(to_qrect(next), Qt::IntersectClip);
}

void push_rounded_mask_now(PaintContext& cx, Bounds masked, Bounds inner, Corners<Pixels> radii)
{
    // The stack gets the part already cut by the outer masks, but the clip is made from the uncut
    // inner box: its rounded corners must stay where the element's corners are, and IntersectClip
    // applies the outer cut anyway.
    cx.masks.push_back({ masked, true });
    // While this is above 0, plain_painting turns the quad shortcuts off.
    ++cx.rounded_masks;
    cx.painter->save();
    cx.painter->setClipPath(rounded_rect(inner, radii), Qt::IntersectClip);
}

void pop_mask_now(PaintContext& cx)
{
    // The flag is read before the entry goes, or the count would follow the wrong mask.
    if (cx.masks.back().rounded)
        --cx.rounded_masks;
    cx.masks.pop_back();
    cx.painter->restore();
}

void push_layer_now(PaintContext& cx, float opacity)
{
    // Children paint into their own image, which is then blended once: overlapping children do not show through
    // each other.
    auto layer = std::make_unique<detail::PaintLayer>();
    // The layer is as large as the whole device image, so its pixels line up one to one and it can
    // be blended back at 0, 0.
    layer->image = QImage(cx.device_size, QImage::Format_ARGB32_Premultiplied);
    layer->image.fill(Qt::transparent);
    layer->painter = std::make_unique<QPainter>(&layer->image);
    layer->painter->setRenderHints(cx.painter->renderHints());
    // The transform is set before the clip because clipPath gives the clip in the painter's
    // logical coordinates, which mean the same place only under the same transform.
    layer->painter->setTransform(cx.painter->transform());
    if (cx.painter->hasClipping())
        layer->painter->setClipPath(cx.painter->clipPath());
    layer->opacity = std::clamp(opacity, 0.0f, 1.0f);
    // Later calls draw into the layer through this pointer, and it stays valid when the owning
    // pointer moves into the stack. Masks and transforms pushed from here on save their state on
    // the layer's painter, so they must be popped before the layer is.
    cx.painter = layer->painter.get();
    cx.layers.push_back(std::move(layer));
}

void pop_layer_now(PaintContext& cx)
{
    if (cx.layers.empty())
        return;
    auto layer = std::move(cx.layers.back());
    cx.layers.pop_back();
    // Painting on the layer's image has to end before that image is drawn elsewhere. The target is
    // then the layer below, or the base painter when this was the outermost.
    layer->painter->end();
    cx.painter = cx.layers.empty() ? cx.base : cx.layers.back()->painter.get();
    QPainter& p = *cx.painter;
    p.save();
    // The layer is already in device pixels, so the scale must not apply again, and the damage
    // region is in device pixels too. Without damage the clip can be lifted, since the layer took
    // over the clip when it was opened.
    p.resetTransform();
    // Only the pixels being repainted: the layer holds only the calls that reach them.
    if (cx.damage)
        p.setClipRegion(*cx.damage);
    else
        p.setClipping(false);
    // Multiplied with the painter's own opacity: a layer of 0.5 inside a group of 0.5 ends at
    // 0.25.
    p.setOpacity(p.opacity() * layer->opacity);
    p.drawImage(0, 0, layer->image);
    p.restore();
}

void push_transform_now(PaintContext& cx, const Transformation& t, Bounds about)
{
    QPainter& p = *cx.painter;
    p.save();
    ++cx.transforms;
    // The origin is a fraction of the box: 0.5 of a box 100 wide at x = 20 is 70. QPainter applies
    // the step added last to a point first, so a point is moved to the origin, scaled, rotated and
    // then moved back with the translation.
    float ox = about.left() + about.size.width * t.origin_fraction.x;
    float oy = about.top() + about.size.height * t.origin_fraction.y;
    p.translate(ox + t.translate.x, oy + t.translate.y);
    p.rotate(t.rotate_degrees);
    p.scale(t.scale, t.scale);
    p.translate(-ox, -oy);
}

void pop_transform_now(PaintContext& cx)
{
    --cx.transforms;
    cx.painter->restore();
}

} // namespace

void Window::paint_quad(const PaintQuad& q)
{
    // Outside painting there is no context, and the call does nothing.
    auto* cx = m_state->paint;
    if (!cx || q.bounds.is_empty())
        return;
    bool has_bg = q.background.gradient || !q.background.solid.is_transparent();
    const auto& bw = q.border_widths;
    // A border needs a visible colour and at least one side wider than 0.
    bool has_border = !q.border_color.is_transparent() && (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0);
    if ((!has_bg && !has_border) || !cx->may_show(q.bounds))
        return;
    // Whatever changes the pixels must go into the key: frames are compared by key and bounds, and
    // a value left out would keep old pixels on screen when it changes. The border goes in only
    // when it is drawn, so a change to an invisible one repaints nothing.
    SceneKey key(SceneCall::Quad);
    key.add(q.bounds);
    add_corners(key, q.corner_radii);
    add_fill(key, q.background);
    if (has_border)
        add_edges(key, bw).add(q.border_color);
    // The quad is captured by value because a recorded call runs later, when the caller's object
    // may be gone.
    cx->draw(key, to_qrect(q.bounds),
             [q, has_bg, has_border](PaintContext& c) { paint_quad_now(c, q, has_bg, has_border); });
}

void Window::paint_shadows(Bounds bounds, Corners<Pixels> radii, const std::vector<BoxShadow>& shadows)
{
    auto* cx = m_state->paint;
    if (!cx || bounds.is_empty() || shadows.empty())
        return;
    SceneKey key(SceneCall::Shadows);
    key.add(bounds);
    add_corners(key, radii);
    // The rectangle around all the shadows with their blur margins, the same margin
    // paint_shadows_now tests with. It must not be too small, as repainting goes by it; too large
    // costs only extra work.
    QRectF reach;
    for (const BoxShadow& sh : shadows) {
        key.add(sh.color).add(sh.offset).add(sh.blur).add(sh.spread);
        Bounds b { { bounds.left() - sh.spread + sh.offset.x, bounds.top() - sh.spread + sh.offset.y },
                   { bounds.size.width + 2 * sh.spread, bounds.size.height + 2 * sh.spread } };
        if (!b.is_empty())
            reach = reach.united(to_qrect(b.inset(-2 * std::max(0.0f, sh.blur) - 2)));
    }
    if (reach.isEmpty())
        return;
    cx->draw(key, reach, [bounds, radii, shadows](PaintContext& c) { paint_shadows_now(c, bounds, radii, shadows); });
}

void Window::paint_path(const Path& path, Hsla color)
{
    auto* cx = m_state->paint;
    if (!cx)
        return;
    SceneKey key(SceneCall::Path);
    key.add(color).add(uint64_t(path.stroke)).add(path.stroke_width).add(path.miter_limit);
    QPainterPath qp;
    // The key and the Qt path are built in one pass. All three points are added whatever the verb
    // uses, so a difference in an unused one can cause a needless repaint but never a missed one.
    for (auto& c : path.commands) {
        key.add(uint64_t(c.verb)).add(c.p[0]).add(c.p[1]).add(c.p[2]);
        switch (c.verb) {
        case Path::Verb::MoveTo: qp.moveTo(c.p[0].x, c.p[0].y); break;
        case Path::Verb::LineTo: qp.lineTo(c.p[0].x, c.p[0].y); break;
        case Path::Verb::QuadTo: qp.quadTo(c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y); break;
        case Path::Verb::CubicTo: qp.cubicTo(c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y); break;
        case Path::Verb::Close: qp.closeSubpath(); break;
        }
    }
    // A stroke's mitred corners reach up to the miter limit times half its width past the path.
    const double margin = path.stroke ? std::max(1.0f, path.miter_limit) * path.stroke_width : 0;
    // The control points enclose the curves, so their rectangle is a cheap outer bound. A stroke 2
    // wide with a miter limit of 4 gets a margin of 8, and the extra 1 leaves room for antialiased
    // edges.
    const QRectF reach = qp.controlPointRect().adjusted(-margin - 1, -margin - 1, margin + 1, margin + 1);
    cx->draw(key, reach, [qp, color, stroke = path.stroke, width = path.stroke_width, miter = path.miter_limit](PaintContext& c) {
        QPainter& p = *c.painter;
        if (stroke) {
            QPen pen(to_qcolor(color), width);
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setMiterLimit(miter);
            p.strokePath(qp, pen);
        } else {
            p.fillPath(qp, to_qcolor(color));
        }
    });
}

void Window::paint_svg(Bounds bounds, const std::string& key, const std::function<std::optional<std::string>()>& load,
                       const Transformation& t, std::optional<Hsla> tint)
{
    auto* cx = m_state->paint;
    if (!cx || bounds.is_empty())
        return;
    auto* entry = detail::image_cache().find(key);
    if (!entry) {
        // The loader runs only when the cache has no entry. If it yields nothing, nothing is
        // stored and the next paint asks again; bytes that fail to parse leave a Failed entry and
        // are not loaded again while it stays.
        std::optional<std::string> svg_bytes = load();
        if (!svg_bytes)
            return;
        entry = &detail::decode_into_cache(key, QByteArray::fromStdString(*svg_bytes), true);
    }
    // Also turns away an entry under this key that holds a raster or is still loading.
    if (entry->state != detail::ImageCache::State::Ready || !entry->image.svg)
        return;
    // The transformation's own scale counts towards the raster size, so an enlarged icon stays
    // sharp: 16 pixels at device scale 2 and t.scale 1.5 are drawn at 48.
    float scale = cx->scale * t.scale;
    QSize device(std::max(1, int(std::ceil(bounds.size.width * scale))),
                 std::max(1, int(std::ceil(bounds.size.height * scale))));
    // Monochrome icons take the text colour.
    QImage raster = svg_raster(entry->image, device, tint ? std::optional(to_qcolor(*tint).rgba()) : std::nullopt);
    // The target is centred on 0, 0 and then moved to the middle of the box, so the picture turns
    // and grows about its centre.
    Point c = bounds.center();
    QTransform place;
    place.translate(c.x + t.translate.x, c.y + t.translate.y);
    place.rotate(t.rotate_degrees);
    place.scale(t.scale, t.scale);
    const QRectF target(-bounds.size.width / 2, -bounds.size.height / 2, bounds.size.width, bounds.size.height);
    SceneKey scene_key(SceneCall::Svg);
    // The image's cache key stands for its content, size and tint. A raster that was dropped and
    // drawn again has a new one, which repaints the icon with the same pixels.
    scene_key.add(uint64_t(raster.cacheKey()));
    add_rect(scene_key, target);
    scene_key.add(place.m11()).add(place.m12()).add(place.m21()).add(place.m22()).add(place.dx()).add(place.dy());
    // The recorded bounds are the upright rectangle around the rotated target. The closure holds
    // its own QImage, so the raster may leave the cache before the replay.
    cx->draw(scene_key, place.mapRect(target), [raster = std::move(raster), place, target](PaintContext& c) {
        QPainter& p = *c.painter;
        p.save();
        p.setTransform(place, true);
        p.drawImage(target, raster);
        p.restore();
    });
}

void Window::paint_image_bytes(Bounds bounds, Corners<Pixels> radii, const std::string& cache_key,
                               const std::string& bytes, bool cover)
{
    if (!m_state->paint || bounds.is_empty())
        return;
    // The prefix keeps these names apart from keys used without it. The bytes are read only on a
    // miss, so a caller with new content needs a new cache key.
    std::string key = "key:" + cache_key;
    auto* entry = detail::image_cache().find(key);
    if (!entry)
        entry = &detail::decode_into_cache(key, QByteArray::fromStdString(bytes), false);
    if (entry->state == detail::ImageCache::State::Ready)
        detail::paint_decoded_image(*this, bounds, radii, entry->image, cover);
}

namespace detail {

void paint_decoded_image(Window& window, Bounds bounds, Corners<Pixels> radii, DecodedImage& image, bool cover)
{
    auto* cx = window.state().paint;
    Size natural = image.natural_size();
    // Written as negations so that NaN sizes stop here too; the divisions below rely on sizes
    // above 0.
    if (!cx || bounds.is_empty() || !(natural.width > 0) || !(natural.height > 0))
        return;
    QRectF source, target;
    QImage picture = image.raster;
    if (image.svg) {
        // Drawn at the size it covers on the device (crisp at any scale), then placed like a raster.
        double s = cover ? std::max(bounds.size.width / natural.width, bounds.size.height / natural.height)
                         : std::min(bounds.size.width / natural.width, bounds.size.height / natural.height);
        // An SVG of 24 by 24 covering 48 by 96 gets a factor of 4 and is drawn at 96 by 96 for
        // scale 1. fit_image then takes its middle 48 columns.
        QSize device(std::max(1, int(std::lround(natural.width * s * cx->scale))),
                     std::max(1, int(std::lround(natural.height * s * cx->scale))));
        picture = svg_raster(image, device);
    }
    fit_image(bounds, QSizeF(picture.size()), cover, source, target);
    SceneKey key(SceneCall::Image);
    // The rectangles are added as well as the picture because the same pixels may be cropped or
    // placed differently.
    key.add(uint64_t(picture.cacheKey())).add(bounds);
    add_corners(key, radii);
    add_rect(add_rect(key, source), target);
    cx->draw(key, to_qrect(bounds), [picture = std::move(picture), source, target, bounds, radii](PaintContext& c) {
        QPainter& p = *c.painter;
        p.save();
        if (!(radii == Corners<Pixels> {}))
            p.setClipPath(rounded_rect(bounds, radii), Qt::IntersectClip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture, source);
        p.restore();
    });
}

void push_paint_opacity(PaintContext& cx, float opacity)
{
    // Fades each following call by itself, so overlapping shapes show through each other, unlike
    // in a layer. The earlier opacity is kept on a stack so that the pop restores exactly that
    // value instead of dividing, which would fail after an opacity of 0.
    auto now = [opacity](PaintContext& c) {
        c.opacities.push_back(c.painter->opacity());
        c.painter->setOpacity(c.opacities.back() * opacity);
    };
    if (cx.scene)
        cx.scene->push(SceneKey(SceneCall::Opacity).add(opacity).value(), std::nullopt, std::nullopt, now);
    else
        now(cx);
}

void pop_paint_opacity(PaintContext& cx)
{
    // Takes back the last opacity; it must run on the same painter as its push, so layers opened
    // in between have to be closed first.
    auto now = [](PaintContext& c) {
        c.painter->setOpacity(c.opacities.back());
        c.opacities.pop_back();
    };
    if (cx.scene)
        cx.scene->pop(now);
    else
        now(cx);
}

} // namespace detail

bool Window::begin_paint_group(uint64_t key)
{
    // True tells the caller to paint the group's contents; false means the last frame's calls were
    // taken over and painting them again would double them. Without a scene the answer is true and
    // no group is opened.
    auto* cx = m_state->paint;
    // Texts are recorded as they are painted: a group taken over would leave its texts out.
    if (!cx || !cx->scene || m_state->record_texts)
        return true;
    if (cx->scene->take_group(key))
        return false;
    cx->scene->begin_group(key);
    return true;
}

void Window::end_paint_group()
{
    auto* cx = m_state->paint;
    // Tests the same conditions as begin_paint_group, so text recording must not be switched
    // between the two. A begin that returned false has opened no group to end here.
    if (cx && cx->scene && !m_state->record_texts)
        cx->scene->end_group();
}

void Window::push_content_mask(Bounds b)
{
    auto* cx = m_state->paint;
    Bounds current = content_mask();
    // Masks only ever narrow: the new one is cut by the current one, and the result is what gets
    // stored.
    Bounds next = current.intersect(b);
    if (!cx) {
        // Without a paint context the masks go on a separate stack, so a push and its pop must
        // both happen inside painting or both outside it.
        m_state->prepaint_masks.push_back(next);
        return;
    }
    if (!cx->scene) {
        push_mask_now(*cx, next);
        return;
    }
    // The stack is kept up while recording as well, since later calls of this pass are cut by it.
    // The recorded call pushes onto the stack of the context it is replayed in.
    cx->masks.push_back({ next, false });
    cx->scene->push(SceneKey(SceneCall::Mask).add(next).value(), to_qrect(next), std::nullopt,
                    [next](PaintContext& c) { push_mask_now(c, next); });
}

void Window::push_content_mask(Bounds b, Corners<Pixels> corner_radii, Edges<Pixels> border_widths)
{
    auto [inner, radii] = inner_edge(b, corner_radii, border_widths);
    auto* cx = m_state->paint;
    // Outside painting only the rectangle is kept and the rounding is dropped. Borders at least as
    // wide as the radii leave square inner corners, which need just the cheaper rectangular clip.
    if (!cx || radii == Corners<Pixels> {}) {
        push_content_mask(inner);
        return;
    }
    const Bounds masked = content_mask().intersect(inner);
    if (!cx->scene) {
        push_rounded_mask_now(*cx, masked, inner, radii);
        return;
    }
    cx->masks.push_back({ masked, true });
    ++cx->rounded_masks;
    SceneKey key(SceneCall::RoundedMask);
    // Both rectangles are in the key: the uncut one places the round corners, the cut one limits
    // what shows.
    add_corners(key.add(masked).add(inner), radii);
    cx->scene->push(key.value(), to_qrect(masked), std::nullopt,
                    [masked, inner, radii](PaintContext& c) { push_rounded_mask_now(c, masked, inner, radii); });
}

void Window::pop_content_mask()
{
    auto* cx = m_state->paint;
    if (!cx) {
        m_state->prepaint_masks.pop_back();
        return;
    }
    if (!cx->scene) {
        pop_mask_now(*cx);
        return;
    }
    // Mirrors pop_mask_now for the recording context, which has no painter state to restore here.
    if (cx->masks.back().rounded)
        --cx->rounded_masks;
    cx->masks.pop_back();
    cx->scene->pop([](PaintContext& c) { pop_mask_now(c); });
}

void Window::push_layer(float opacity)
{
    auto* cx = m_state->paint;
    if (!cx)
        return;
    // Neither a clip nor a transform is given to the scene, since a layer changes only how its
    // contents are blended.
    if (cx->scene)
        cx->scene->push(SceneKey(SceneCall::Layer).add(opacity).value(), std::nullopt, std::nullopt,
                        [opacity](PaintContext& c) { push_layer_now(c, opacity); });
    else
        push_layer_now(*cx, opacity);
}

void Window::pop_layer()
{
    auto* cx = m_state->paint;
    if (!cx)
        return;
    // Pops must mirror the pushes in reverse order, as the replay runs them on one painter stack.
    if (cx->scene)
        cx->scene->pop([](PaintContext& c) { pop_layer_now(c); });
    else
        pop_layer_now(*cx);
}

void Window::push_transform(const Transformation& t, Bounds about)
{
    auto* cx = m_state->paint;
    if (!cx)
        return;
    if (!cx->scene) {
        push_transform_now(*cx, t, about);
        return;
    }
    ++cx->transforms;
    float ox = about.left() + about.size.width * t.origin_fraction.x;
    float oy = about.top() + about.size.height * t.origin_fraction.y;
    // Starts from the transform already in force, so this is the full matrix for the contents, and
    // the key changes when an outer transform does. The steps must stay the same as in
    // push_transform_now, or the recorded bounds would not match what is painted.
    QTransform next = cx->scene->transform();
    next.translate(ox + t.translate.x, oy + t.translate.y);
    next.rotate(t.rotate_degrees);
    next.scale(t.scale, t.scale);
    next.translate(-ox, -oy);
    SceneKey key(SceneCall::Transform);
    key.add(next.m11()).add(next.m12()).add(next.m21()).add(next.m22()).add(next.dx()).add(next.dy());
    // The closure carries only this step's own transformation, because at replay the painter
    // already has the outer ones applied.
    cx->scene->push(key.value(), std::nullopt, next, [t, about](PaintContext& c) { push_transform_now(c, t, about); });
}

void Window::pop_transform()
{
    auto* cx = m_state->paint;
    if (!cx)
        return;
    if (!cx->scene) {
        pop_transform_now(*cx);
        return;
    }
    // The recording context's count goes down here; the replaying context keeps its own count in
    // pop_transform_now.
    --cx->transforms;
    cx->scene->pop([](PaintContext& c) { pop_transform_now(c); });
}

} // namespace vh::ui
