// The platform side of a window: a real QWindow, or a headless surface for tests.
#pragma once

#include "ui/private/frame_painter.h"
#include "ui/window.h"

#include <QImage>

namespace vh::ui::detail {

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    virtual Size content_size() const = 0;
    virtual float scale_factor() const = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void request_frame() = 0;
    // Paints the window's current frame onto the surface.
    virtual void present(Window& window) = 0;
    virtual void set_cursor(Cursor cursor) = 0;
    virtual void activate() = 0;
    virtual void minimize() = 0;
    virtual void zoom() = 0;
    virtual bool is_maximized() const = 0;
    virtual bool is_minimized() const = 0;
    virtual void start_move() = 0;
    virtual void start_resize(ResizeEdge edge) = 0;
    virtual void close() = 0;
    virtual void input_method_changed() {}
    virtual bool is_headless() const { return false; }
    virtual bool has_alpha_surface() const { return false; }
};

// A surface in memory: frames are drawn when asked (tests) and kept as an image.
class HeadlessWindow final : public PlatformWindow {
public:
    HeadlessWindow(Size size, float scale) : m_size(size), m_scale(scale) {}
    Size content_size() const override { return m_size; }
    float scale_factor() const override { return m_scale; }
    void set_title(const std::string&) override {}
    void request_frame() override { frame_requested = true; }
    void present(Window& window) override;
    void set_cursor(Cursor c) override { cursor = c; }
    void activate() override { ++activations; }
    void minimize() override
    {
        minimized = true;
        state_changed();
    }
    // Maximising or restoring also brings a minimised window back, as desktops do.
    void zoom() override
    {
        maximized = !maximized;
        minimized = false;
        state_changed();
    }
    // The desktop brings the window back from minimised (tests play the desktop).
    void restore()
    {
        minimized = false;
        state_changed();
    }
    bool is_maximized() const override { return maximized; }
    bool is_minimized() const override { return minimized; }
    void start_move() override { ++moves; }
    void start_resize(ResizeEdge) override { ++resizes; }
    void close() override {}
    bool is_headless() const override { return true; }

    void set_size(Size s) { m_size = s; }
    void set_scale(float s) { m_scale = s; }

    Window* owner { nullptr };
    QImage image;
    std::vector<QRect> repainted; // the device pixels the last frame painted again
    bool frame_requested { false };
    Cursor cursor { Cursor::Arrow };
    bool maximized { false };
    bool minimized { false };
    int activations { 0 }, moves { 0 }, resizes { 0 };

private:
    void state_changed()
    {
        if (owner)
            owner->platform_state_changed();
    }

    Size m_size;
    float m_scale;
    FramePainter m_painter;
};

// Creates the real platform window (QWindow with a raster backing store).
std::unique_ptr<PlatformWindow> make_qt_window(Window& window, const WindowOptions& options);

} // namespace vh::ui::detail
