/*
 * Drives an App from test code by repeating one cycle: draw a dirty window, hand it an input,
 * drain effects and jobs, then draw again if that made it dirty. Key, text, mouse, scroll and
 * modifier helpers build an event and pass it through dispatch to deliver, which runs the cycle;
 * the raw press, input method, resize, restore and close helpers do their own shorter version. A
 * null m_dispatcher marks real-time mode, where draining pumps the Qt loop instead of the test
 * dispatcher. Frame capture and restoring reach past Window to its headless platform side.
 */
#include "ui/test/test_app.h"

#include "ui/platform.h"
#include "ui/private/window_state.h"
#include "ui/test/fake_platform.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cmath>

// fontconfig keeps its configuration and caches for the life of the process (Qt uses it too).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vh::ui::test {

void ensure_gui_application()
{
    if (QCoreApplication::instance())
        return;
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // have static storage.
    static int argc = 1;
    static char arg0[] = "vh-ui-test";
    static char* argv[] = { arg0, nullptr };
    // Has to happen before the application is constructed, because the constructor picks the
    // platform plugin.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    keep_qt_pooled_threads();
}

void run_qt_event_loop(std::chrono::milliseconds limit)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::quit(); });
    guard.start(limit);
    QCoreApplication::exec();
}

TestApp::TestApp(uint64_t seed)
{
    ensure_gui_application();
    auto dispatcher = std::make_unique<TestDispatcher>(seed);
    // The pointer is taken before ownership moves into the App, and is valid just as long as m_app
    // holds the dispatcher.
    m_dispatcher = dispatcher.get();
    m_app = std::make_unique<App>(std::move(dispatcher));
    m_app->set_platform(std::make_unique<FakePlatform>());
    // The observer captures this, so a TestApp must keep its address; the unique_ptr member and
    // the declared destructor rule out copies and moves.
    m_app->state().action_observer = [this](const Action& action, Window*) { m_action_log.emplace_back(action.name()); };
}

TestApp::TestApp(RealTime)
{
    ensure_gui_application();
    m_app = std::make_unique<App>(make_platform_dispatcher());
    m_app->set_platform(std::make_unique<FakePlatform>());
    m_app->state().action_observer = [this](const Action& action, Window*) { m_action_log.emplace_back(action.name()); };
}

TestApp::~TestApp()
{
    if (!m_dispatcher && m_app) {
        // Tasks and releases queued as the app goes must not run against a destroyed app.
        m_app.reset();
        // A null receiver drops the queued events of all objects on this thread, not just this
        // app's. The Qt application outlives the TestApp and would otherwise deliver them during a
        // later test.
        QCoreApplication::removePostedEvents(nullptr);
    }
}

TestDispatcher& TestApp::dispatcher()
{
    if (!m_dispatcher)
        fatal("TestApp::dispatcher: a real-time TestApp has no test dispatcher");
    return *m_dispatcher;
}

// The downcast holds because both constructors install a FakePlatform; putting another platform on
// the App would break it.
FakePlatform& TestApp::platform() { return static_cast<FakePlatform&>(m_app->platform()); }

// A turn lasts the full wait even when work arrives sooner, since the wake timer is what ends the
// local loop. Effects are flushed before it, so the work they post can run inside, and again after
// it for those the events queued.
void TestApp::pump_once(std::chrono::milliseconds wait)
{
    m_app->flush_effects();
    QEventLoop loop;
    QTimer wake;
    wake.setSingleShot(true);
    QObject::connect(&wake, &QTimer::timeout, &loop, &QEventLoop::quit);
    wake.start(wait);
    // Posted jobs, timers and window events run inside; the wake timer ends the turn.
    loop.exec();
    m_app->flush_effects();
}

bool TestApp::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    if (!is_real_time())
        fatal("TestApp::wait_until needs a real-time TestApp");
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        run_until_parked();
        draw_dirty();
        // Tested before the deadline, so the condition is looked at once even with a zero limit
        // and once more after the limit passes. With a 12 ms limit and quick turns the looks come
        // at about 0, 5, 10 and 15 ms.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        pump_once(std::chrono::milliseconds(5));
    }
}

// The condition stays false, so wait_until runs to its deadline; in virtual time its mode check is
// fatal.
void TestApp::pump_for(std::chrono::milliseconds duration)
{
    (void)wait_until([] { return false; }, duration);
}

void TestApp::run_until_parked()
{
    if (is_real_time()) {
        // A fixed number of passes that do not wait for new events, so a chain of posts that keeps
        // renewing itself cannot hold the call; what is left runs at the next pump.
        for (int round = 0; round < 8; ++round) {
            m_app->flush_effects();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        m_app->flush_effects();
        return;
    }
    // Effects can post jobs and jobs can queue effects, so the two are drained in turn until the
    // dispatcher has nothing pending. Work still left after 1000 rounds ends the test with a fatal
    // error.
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
    if (is_real_time()) {
        pump_for(std::chrono::duration_cast<std::chrono::milliseconds>(by));
        return;
    }
    // Jobs that are ready now run at the old time before the clock moves; the second drain runs
    // what the new time made due.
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
    // Calls the window directly instead of TestApp::draw, so no jobs or effects run between
    // painting and reading the image.
    window.draw();
    // This format fixes the byte order as R, G, B, A on any machine, which the copy loop relies
    // on. Rows are stored one after another: at width 10, pixel (2, 1) comes from bytes 8 to 11 of
    // row 1 and lands at index 12.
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

const std::vector<DrawnText>& TestApp::drawn_texts(Window& window)
{
    if (!records_drawn_texts(window)) {
        set_records_drawn_texts(window, true);
        draw(window);
    } else if (window.is_dirty()) {
        draw(window);
    }
    return ui::drawn_texts(window);
}

std::optional<Bounds> TestApp::find_text(Window& window, std::string_view text)
{
    const auto& texts = drawn_texts(window);
    // Two passes let an exact match beat an earlier partial one: with "Save as" drawn before
    // "Save", a search for "Save" finds the second.
    for (const auto& t : texts)
        if (t.text == text)
            return t.bounds;
    for (const auto& t : texts)
        if (t.text.find(text) != std::string::npos)
            return t.bounds;
    return std::nullopt;
}

void TestApp::deliver(Window& window, const std::function<void()>& input)
{
    if (window.is_dirty())
        draw(window);
    // Kept because the reference may dangle once the input has run; the window is looked up again
    // by id afterwards.
    uint64_t id = window.id();
    input();
    run_until_parked();
    // The input may have closed the window.
    if (Window* w = m_app->window_by_id(id); w && w->is_dirty())
        draw(*w);
}

void TestApp::dispatch(Window& window, const InputEvent& event)
{
    deliver(window, [&] { window.dispatch_event(event); });
}

namespace {
// Fills in the text a key press would type. Shift alone still types, so shift-a gives "A", but
// only ASCII letters change: shift-1 gives "1". Control, alt or platform suppress it.
Keystroke typed(Keystroke ks)
{
    bool plain = !ks.modifiers.control && !ks.modifiers.alt && !ks.modifiers.platform;
    if (plain && ks.key.size() == 1) {
        char c = ks.key[0];
        if (ks.modifiers.shift && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        ks.key_char = std::string(1, c);
    } else if (plain && ks.key == "space") {
        // A key of several bytes counts as text only if it starts outside ASCII, so "é" types
        // itself while a named key such as "enter" keeps its key_char as parsed.
        ks.key_char = " ";
    } else if (plain && ks.key.size() > 1 && static_cast<unsigned char>(ks.key[0]) >= 0x80) {
        ks.key_char = ks.key;
    }
    return ks;
}
} // namespace

void TestApp::simulate_keystrokes(Window& window, std::string_view keystrokes)
{
    size_t i = 0;
    while (i < keystrokes.size()) {
        size_t j = keystrokes.find(' ', i);
        if (j == std::string_view::npos)
            j = keystrokes.size();
        // Repeated, leading or trailing spaces yield empty pieces, which are skipped.
        if (j > i) {
            auto ks = Keystroke::parse(keystrokes.substr(i, j - i));
            if (!ks)
                fatal("simulate_keystrokes: " + ks.error().to_string());
            Keystroke k = typed(*ks);
            dispatch(window, KeyDownEvent { k, false });
            dispatch(window, KeyUpEvent { k });
        }
        i = j + 1;
    }
}

void TestApp::simulate_input(Window& window, std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        // The UTF-8 lead byte gives the character's length: "é" starts with 0xC3 and takes 2
        // bytes, "€" with 0xE2 and takes 3. A stray continuation byte goes through alone, and a
        // sequence cut off at the end is clamped by substr.
        size_t len = 1;
        auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0xF0)
            len = 4;
        else if (b >= 0xE0)
            len = 3;
        else if (b >= 0xC0)
            len = 2;
        std::string ch(text.substr(i, len));
        Keystroke k;
        if (ch == " ")
            k.key = "space";
        else if (ch.size() == 1 && std::isupper(static_cast<unsigned char>(ch[0]))) {
            // An upper-case ASCII letter becomes the key a user would press: "A" is key "a" with
            // shift, and key_char stays "A". Other characters, "!" for one, are their own key
            // without shift.
            k.key = std::string(1, char(std::tolower(static_cast<unsigned char>(ch[0]))));
            k.modifiers.shift = true;
        } else
            k.key = ch;
        k.key_char = ch;
        dispatch(window, KeyDownEvent { k, false });
        dispatch(window, KeyUpEvent { k });
        i += len;
    }
}

void TestApp::simulate_mouse_down(Window& w, Point p, MouseButton b, Modifiers m, int count)
{
    dispatch(w, MouseDownEvent { b, p, m, count });
}
void TestApp::simulate_mouse_up(Window& w, Point p, MouseButton b, Modifiers m, int count)
{
    dispatch(w, MouseUpEvent { b, p, m, count });
}
void TestApp::simulate_mouse_move(Window& w, Point p, std::optional<MouseButton> pressed, Modifiers m)
{
    dispatch(w, MouseMoveEvent { p, pressed, m });
}
void TestApp::simulate_click(Window& w, Point p, Modifiers m, int count)
{
    simulate_mouse_down(w, p, MouseButton::Left, m, count);
    simulate_mouse_up(w, p, MouseButton::Left, m, count);
}
int TestApp::simulate_raw_press(Window& w, Point p, MouseButton b)
{
    // Stays 0 if the listener below never sees the press, and the release then carries 0 too.
    int count = 0;
    auto sub = w.app().state().link; // keep the app alive in scope
    (void)sub;
    if (w.is_dirty())
        draw(w);
    w.add_window_listener(typeid(MouseDownEvent), [&count](const InputEvent& e, DispatchPhase, Window&, App&) {
        count = std::get<MouseDownEvent>(e).click_count;
    });
    // The listener is moved to window_listeners_prev for the length of the press. It refers to the
    // local count, so it must be gone before this function returns.
    w.state().window_listeners_prev.push_back(std::move(w.state().window_listeners.back()));
    w.state().window_listeners.pop_back();
    w.dispatch_mouse_press(b, p, {});
    w.state().window_listeners_prev.pop_back();
    w.dispatch_event(MouseUpEvent { b, p, {}, count });
    run_until_parked();
    return count;
}
void TestApp::simulate_drag(Window& w, Point from, Point to)
{
    uint64_t id = w.id();
    simulate_mouse_down(w, from);
    // The first move goes just past the threshold, on the way to `to` when that lies farther.
    Point d = to - from;
    float distance = std::max(std::abs(d.x), std::abs(d.y));
    constexpr float past = Window::drag_threshold + 1;
    // Distance is the longer axis, not the diagonal. If the threshold were 4, past would be 5, and
    // a drag from (0, 0) to (20, 10) would first move to (5, 2.5). A shorter drag steps sideways
    // by past and then comes back to its end, which also avoids dividing by a zero distance.
    Point first = distance > past ? from + d * (past / distance) : from + Point { past, 0 };
    for (Point p : { first, to }) {
        // Handlers may close the window at any step, so it is looked up by id before w is used
        // again.
        if (!m_app->window_by_id(id))
            return;
        simulate_mouse_move(w, p, MouseButton::Left);
    }
    if (m_app->window_by_id(id))
        simulate_mouse_up(w, to);
}

bool TestApp::simulate_external_drop(Window& w, Point position, std::vector<std::string> paths)
{
    bool taken = false;
    // Moving paths out is sound because deliver calls its input exactly once, before it returns.
    deliver(w, [&] { taken = w.dispatch_external_drop(position, std::move(paths)); });
    return taken;
}

void TestApp::simulate_scroll(Window& w, Point p, Point delta, Modifiers m)
{
    dispatch(w, ScrollWheelEvent { p, ScrollDelta { ScrollDelta::Kind::Pixels, delta }, m });
}
void TestApp::simulate_modifiers(Window& w, Modifiers m) { dispatch(w, ModifiersChangedEvent { m }); }
void TestApp::simulate_resize(Window& w, Size size)
{
    w.resize(size);
    draw(w);
}
void TestApp::simulate_restore(Window& w)
{
    auto* headless = dynamic_cast<detail::HeadlessWindow*>(w.platform_window());
    if (!headless)
        fatal("simulate_restore needs a headless window");
    headless->restore();
    run_until_parked();
}
bool TestApp::simulate_close_request(Window& w)
{
    // The result is saved because w may no longer exist after this call, and it is not touched
    // again.
    bool closed = w.request_close();
    run_until_parked();
    return closed;
}

// The input method helpers bypass deliver: effects and jobs run, but a window they leave dirty
// waits for a later draw.
void TestApp::simulate_ime_preedit(Window& w, std::string_view preedit, std::optional<size_t> cursor)
{
    if (w.is_dirty())
        draw(w);
    w.dispatch_ime(ImeEvent { {}, std::string(preedit), cursor, std::nullopt });
    run_until_parked();
}
void TestApp::simulate_ime_commit(Window& w, std::string_view text)
{
    if (w.is_dirty())
        draw(w);
    w.dispatch_ime(ImeEvent { std::string(text), {}, std::nullopt, std::nullopt });
    run_until_parked();
}
void TestApp::simulate_ime_cancel(Window& w)
{
    if (w.is_dirty())
        draw(w);
    w.dispatch_ime(ImeEvent {});
    run_until_parked();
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
    // Writes PNG whatever the path's extension, and returns false when saving fails.
    return img.save(QString::fromStdString(path), "PNG");
}

// Compares channel by channel, alpha included, with the tolerance inclusive: at 2, values 10 and
// 12 match but 10 and 13 do not.
bool near(Pixel a, Pixel b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance
           && std::abs(a.a - b.a) <= tolerance;
}

} // namespace vh::ui::test
