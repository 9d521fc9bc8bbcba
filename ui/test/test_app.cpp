#include "ui/test/test_app.h"

#include "ui/private/window_state.h"
#include "ui/test/fake_platform.h"

#include <QGuiApplication>

// fontconfig keeps its configuration and caches for the life of the process (Qt uses it too).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vh::ui::test {

namespace {
// Painting and fonts need a QGuiApplication; tests share one on the offscreen platform.
void ensure_gui_application()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char arg0[] = "vh-ui-test";
    static char* argv[] = { arg0, nullptr };
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}
} // namespace

TestApp::TestApp(uint64_t seed)
{
    ensure_gui_application();
    auto dispatcher = std::make_unique<TestDispatcher>(seed);
    m_dispatcher = dispatcher.get();
    m_app = std::make_unique<App>(std::move(dispatcher));
    m_app->set_platform(std::make_unique<FakePlatform>());
}

TestApp::~TestApp() = default;

FakePlatform& TestApp::platform() { return static_cast<FakePlatform&>(m_app->platform()); }

void TestApp::run_until_parked()
{
    for (int round = 0; round < 1000; ++round) {
        m_app->flush_effects();
        m_dispatcher->run_until_parked();
        m_app->flush_effects();
        if (!m_dispatcher->has_pending_work())
            return;
    }
    fatal("run_until_parked: work keeps rescheduling itself");
}

void TestApp::advance_clock(Duration by)
{
    run_until_parked();
    m_dispatcher->advance_clock(by);
    run_until_parked();
}

Window& TestApp::window(uint64_t id)
{
    Window* w = m_app->window_by_id(id);
    if (!w)
        fatal("no window " + std::to_string(id));
    return *w;
}

void TestApp::draw(Window& window)
{
    window.draw();
    run_until_parked();
}

void TestApp::draw_dirty()
{
    for (Window* w : m_app->windows()) {
        auto* headless = dynamic_cast<detail::HeadlessWindow*>(w->platform_window());
        if ((headless && headless->frame_requested) || w->is_dirty())
            draw(*w);
    }
}

Image TestApp::capture_frame(Window& window, float scale)
{
    auto* headless = dynamic_cast<detail::HeadlessWindow*>(window.platform_window());
    if (!headless)
        fatal("capture_frame needs a headless window");
    float previous = headless->scale_factor();
    headless->set_scale(scale);
    window.draw();
    QImage img = headless->image.convertToFormat(QImage::Format_RGBA8888);
    headless->set_scale(previous);
    Image out;
    out.width = img.width();
    out.height = img.height();
    out.pixels.resize(size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const uchar* line = img.constScanLine(y);
        for (int x = 0; x < out.width; ++x)
            out.pixels[size_t(y) * out.width + x] = { line[4 * x], line[4 * x + 1], line[4 * x + 2], line[4 * x + 3] };
    }
    return out;
}

std::optional<Bounds> TestApp::bounds_of(Window& window, const std::string& element_id)
{
    return window.bounds_of(element_id);
}

bool Image::save_png(const std::string& path) const
{
    QImage img(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            Pixel p = at(x, y);
            line[4 * x] = p.r;
            line[4 * x + 1] = p.g;
            line[4 * x + 2] = p.b;
            line[4 * x + 3] = p.a;
        }
    }
    return img.save(QString::fromStdString(path), "PNG");
}

bool near(Pixel a, Pixel b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance
           && std::abs(a.a - b.a) <= tolerance;
}

} // namespace vh::ui::test
