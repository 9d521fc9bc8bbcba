// The real window: a QWindow with a raster backing store. Frames are drawn when the frame pacer says (at once, or
// after a precise timer); Qt's input events are handed to the window's input adapter.
#include "ui/private/frame_painter.h"
#include "ui/private/frame_pacer.h"
#include "ui/private/platform_window.h"
#include "ui/private/qt_input.h"
#include "ui/private/window_state.h"
#include "ui/window_translucency.h"

#include <QAbstractEventDispatcher>
#include <QBackingStore>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QExposeEvent>
#include <QImage>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QWindow>

#include <cstring>
#include <utility>
#include <vector>

namespace vh::ui::detail {

namespace {

Qt::CursorShape to_qt(Cursor c)
{
    switch (c) {
    case Cursor::Arrow: return Qt::ArrowCursor;
    case Cursor::IBeam: return Qt::IBeamCursor;
    case Cursor::PointingHand: return Qt::PointingHandCursor;
    case Cursor::NotAllowed: return Qt::ForbiddenCursor;
    case Cursor::ResizeLeftRight: return Qt::SizeHorCursor;
    case Cursor::ResizeUpDown: return Qt::SizeVerCursor;
    case Cursor::ResizeDiagonalNwSe: return Qt::SizeFDiagCursor;
    case Cursor::ResizeDiagonalNeSw: return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

Qt::Edges to_qt(ResizeEdge e)
{
    switch (e) {
    case ResizeEdge::Top: return Qt::TopEdge;
    case ResizeEdge::TopRight: return Qt::TopEdge | Qt::RightEdge;
    case ResizeEdge::Right: return Qt::RightEdge;
    case ResizeEdge::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
    case ResizeEdge::Bottom: return Qt::BottomEdge;
    case ResizeEdge::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case ResizeEdge::Left: return Qt::LeftEdge;
    case ResizeEdge::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
    }
    return Qt::RightEdge;
}

// Posted to the window for a frame drawn at once: it runs after the events already queued (a burst of input or
// output costs one frame) and before the event loop waits. QWindow::requestUpdate would wait on a 5 ms timer.
const QEvent::Type frame_event_type = static_cast<QEvent::Type>(QEvent::registerEventType());

class QtWindow final : public QWindow {
public:
    explicit QtWindow(vh::ui::Window& owner) : m_owner(owner), m_store(this)
    {
        if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { settle_sent(); });
    }

    void schedule_frame()
    {
        if (m_frame_pending)
            return;
        m_frame_pending = true;
        if (m_drawing)
            return; // decided once this frame is done, with its own end time
        const auto wait = m_pacer.ask(FramePacer::Clock::now());
        if (wait == FramePacer::Clock::duration::zero())
            QCoreApplication::postEvent(this, new QEvent(frame_event_type));
        else
            m_pace_timer.start(int(std::chrono::ceil<std::chrono::milliseconds>(wait).count()), Qt::PreciseTimer, this);
    }

    // Frames are painted into an image of our own, kept between them and painted again only where the frame's
    // scene changed; only those parts go into the backing store and to the X server. A typed letter then costs the
    // server one cell, and the store does not wait for the server to finish reading parts it is not given again.
    void paint_now()
    {
        if (!isExposed())
            return;
        const qreal ratio = devicePixelRatio();
        const QSize pixels(int(width() * ratio), int(height() * ratio));
        if (m_frame.size() != pixels || m_frame.format() != m_format)
            m_frame = QImage(pixels, m_format);
        std::vector<QRect> changed_pixels = m_painter.paint(m_owner, m_frame, float(ratio));
        // After an expose the X server may have lost what the window showed: all of it goes again.
        if (m_send_whole) {
            changed_pixels.assign(1, m_frame.rect());
            m_send_whole = false;
        }
        if (changed_pixels.empty())
            return;
        // Whole window pixels around the device pixels, and those device pixels again, so a fractional scale never
        // leaves a seam between the two.
        QRegion changed;
        for (QRect& r : changed_pixels) {
            const QRect in_window = QRectF(r.x() / ratio, r.y() / ratio, r.width() / ratio, r.height() / ratio).toAlignedRect();
            changed += in_window;
            r = QRectF(in_window.x() * ratio, in_window.y() * ratio, in_window.width() * ratio, in_window.height() * ratio)
                    .toAlignedRect()
                    .intersected(m_frame.rect());
        }
        m_store.resize(size());
        copy_into_store(changed, changed_pixels);
        m_store.flush(changed);
        m_sent += changed;
    }

    QtInputAdapter* input { nullptr };

    QObject* focusObject() const override { return input ? input->focus_object() : QWindow::focusObject(); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == frame_event_type) {
            draw_frame();
            return true;
        }
        switch (e->type()) {
        case QEvent::UpdateRequest:
            draw_frame();
            return true;
        case QEvent::Close:
            e->ignore();
            m_owner.request_close_later();
            return true;
        case QEvent::WindowActivate:
            m_owner.set_active(true);
            break;
        case QEvent::WindowDeactivate:
            m_owner.set_active(false);
            break;
        case QEvent::WindowStateChange:
            m_owner.platform_state_changed();
            break;
        default:
            break;
        }
        if (input && input->handle(e))
            return true;
        return QWindow::event(e);
    }
    void exposeEvent(QExposeEvent*) override
    {
        // The X server may have lost what the window showed: the next frame goes whole.
        m_send_whole = true;
        if (isExposed()) {
            m_exposed_once = true;
            m_owner.refresh();
        }
    }
    void resizeEvent(QResizeEvent*) override
    {
        m_send_whole = true;
        m_owner.refresh();
    }
    void timerEvent(QTimerEvent* e) override
    {
        if (e->timerId() != m_pace_timer.timerId())
            return QWindow::timerEvent(e);
        m_pace_timer.stop();
        draw_frame();
    }

private:
    // The parts of the frame image into the store's own image (the store's pixels stay the whole frame).
    void copy_into_store(const QRegion& changed, const std::vector<QRect>& changed_pixels)
    {
        const qreal ratio = devicePixelRatio();
        m_store.beginPaint(changed);
        QPaintDevice* device = m_store.paintDevice();
        auto* image = device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
        if (image && image->format() == m_frame.format() && image->width() >= m_frame.width()
            && image->height() >= m_frame.height()) {
            for (const QRect& r : changed_pixels)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    std::memcpy(image->scanLine(y) + size_t(r.x()) * 4, m_frame.constScanLine(y) + size_t(r.x()) * 4,
                                size_t(r.width()) * 4);
        } else {
            QPainter painter(device);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : changed)
                painter.drawImage(r, m_frame, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio,
                                                     r.height() * ratio));
            // The store's own pixel format is the one to paint in from the next frame on.
            if (image && image->depth() == 32 && image->format() != m_format)
                m_format = image->format();
        }
        m_store.endPaint();
    }

    // Qt's X11 store hands the server the sent parts in shared memory, and before a part is painted again it waits
    // for the server to have read them (a round trip). Taken when the event loop has nothing left to do, that wait
    // no longer falls between the next input and its frame. The same pixels are painted again, so a server still
    // reading them shows no difference; nothing is sent. A frame already asked for waits on nothing of this.
    void settle_sent()
    {
        if (m_sent.isEmpty() || m_drawing || m_frame_pending)
            return;
        const QRegion sent = std::exchange(m_sent, QRegion());
        if (!isExposed() || m_store.size() != size())
            return;
        const qreal ratio = devicePixelRatio();
        std::vector<QRect> sent_pixels;
        for (const QRect& r : sent)
            sent_pixels.push_back(QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio)
                                      .toAlignedRect()
                                      .intersected(m_frame.rect()));
        copy_into_store(sent, sent_pixels);
    }

    void draw_frame()
    {
        m_frame_pending = false;
        m_pace_timer.stop();
        // Nothing shows before the window's first expose, which asks for a frame itself: one built before it would
        // be thrown away, and building it held up the handling of that expose.
        if (!m_exposed_once && !isExposed())
            return;
        m_exposed_once = true;
        m_drawing = true;
        m_owner.draw();
        m_drawing = false;
        m_pacer.drawn(FramePacer::Clock::now());
        if (m_frame_pending) {
            m_frame_pending = false;
            schedule_frame();
        }
    }

    vh::ui::Window& m_owner;
    QBackingStore m_store;
    FramePacer m_pacer;
    QBasicTimer m_pace_timer;
    bool m_frame_pending { false };
    bool m_drawing { false };
    bool m_exposed_once { false };
    FramePainter m_painter;
    QImage m_frame; // the frame on screen, painted again in parts
    bool m_send_whole { true };
    // The window pixels sent since the event loop was last idle.
    QRegion m_sent;
    // The frame's pixel format: the store's once it is known, so changed parts are copied, not converted.
    QImage::Format m_format { QImage::Format_ARGB32_Premultiplied };
};

class QtPlatformWindow final : public PlatformWindow {
public:
    QtPlatformWindow(Window& owner, const WindowOptions& options) : m_window(owner), m_input(owner, m_window)
    {
        m_window.input = &m_input;
        m_window.setSurfaceType(QSurface::RasterSurface);
        Bounds b = options.bounds.value_or(WindowOptions::centered({ 800, 600 }));
        m_window.setGeometry(int(b.origin.x), int(b.origin.y), int(b.size.width), int(b.size.height));
        if (options.min_size)
            m_window.setMinimumSize(QSize(int(options.min_size->width), int(options.min_size->height)));
        Qt::WindowFlags flags = Qt::Window;
        if (options.client_decorations)
            flags |= Qt::FramelessWindowHint;
        // See-through corners and resize margin need an alpha surface, which only a compositor shows as such.
        if (options.client_decorations && app_screen_composites()) {
            QSurfaceFormat format = m_window.format();
            format.setAlphaBufferSize(8);
            m_window.setFormat(format);
            m_alpha_surface = true;
        }
        if (!options.minimizable)
            flags |= Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint;
        m_window.setFlags(flags);
        if (!options.app_id.empty())
            QGuiApplication::setDesktopFileName(QString::fromStdString(options.app_id));
        if (options.show) {
            switch (options.state) {
            case ui::WindowState::Maximized: m_window.showMaximized(); break;
            case ui::WindowState::Minimized: m_window.showMinimized(); break;
            case ui::WindowState::Fullscreen: m_window.showFullScreen(); break;
            case ui::WindowState::Normal: m_window.show(); break;
            }
        }
        if (options.focus)
            m_window.requestActivate();
    }

    Size content_size() const override { return { float(m_window.width()), float(m_window.height()) }; }
    float scale_factor() const override { return float(m_window.devicePixelRatio()); }
    void set_title(const std::string& title) override { m_window.setTitle(QString::fromStdString(title)); }
    void request_frame() override { m_window.schedule_frame(); }
    void present(Window&) override { m_window.paint_now(); }
    void set_cursor(Cursor c) override
    {
        if (c != m_cursor) {
            m_cursor = c;
            m_window.setCursor(QCursor(to_qt(c)));
        }
    }
    // To the front and given the focus, back from minimised first: asking for the focus alone leaves a window
    // under others where no window manager raises it.
    void activate() override
    {
        if (m_window.windowStates() & Qt::WindowMinimized)
            m_window.showNormal();
        m_window.raise();
        m_window.requestActivate();
    }
    void minimize() override { m_window.showMinimized(); }
    void zoom() override
    {
        if (m_window.windowStates() & Qt::WindowMaximized)
            m_window.showNormal();
        else
            m_window.showMaximized();
    }
    bool is_maximized() const override { return m_window.windowStates() & Qt::WindowMaximized; }
    bool has_alpha_surface() const override { return m_alpha_surface; }
    bool is_minimized() const override { return m_window.windowStates() & Qt::WindowMinimized; }
    void start_move() override { m_window.startSystemMove(); }
    void start_resize(ResizeEdge edge) override { m_window.startSystemResize(to_qt(edge)); }
    void close() override
    {
        m_window.input = nullptr;
        m_window.hide();
    }
    void input_method_changed() override { m_input.input_method_changed(); }

private:
    QtWindow m_window;
    QtInputAdapter m_input;
    Cursor m_cursor { Cursor::Arrow };
    bool m_alpha_surface { false };
};

} // namespace

std::unique_ptr<PlatformWindow> make_qt_window(Window& window, const WindowOptions& options)
{
    return std::make_unique<QtPlatformWindow>(window, options);
}

} // namespace vh::ui::detail
