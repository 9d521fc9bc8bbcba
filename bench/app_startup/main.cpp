// Start-up time of the real program under Xvfb: from exec until the main window (centred on the screen) shows the
// theme's background 300 px left of the screen's centre, beside the first screen's centred column; 10 starts with a
// fresh data folder and 10 on the database the first start left. The peers, xterm and alacritty when installed, are
// timed the same way: from exec until their window shows the background colour they were given and their first
// cell holds something drawn on it (the cursor). The X server clears a peer's window to its background as it maps
// it, before the program drew anything; ours has no background of its own, so its background is its first frame.
// The programs take turns, one start each per round, so a change of load on the machine reaches all of them
// alike. Goal: ours ≤ xterm's. Without a display it re-runs itself under xvfb-run, and without xvfb-run it says so
// and stops. VH_BENCH_SMOKE=1: one start of ours and of xterm.
#include "app/theme/builtin_themes.h"
#include "bench/common/child_program.h"
#include "bench/common/x_screen.h"
#include "bench/programs.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace app_startup {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::array<uint8_t, 3> rgb8(const vh::app::Rgba& c)
{
    auto v = [](float f) { return uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
    return { v(c.r), v(c.g), v(c.b) };
}

bool near(std::array<uint8_t, 3> a, std::array<uint8_t, 3> b)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 3)
            return false;
    return true;
}

struct Screen {
    xcb_connection_t* connection { nullptr };
    xcb_window_t root { 0 };
    int width { 0 }, height { 0 };
};

// Inside the 800 px wide window, left of the sign-in and unlock screens' centred column.
std::optional<std::array<uint8_t, 3>> background_pixel(const Screen& s)
{
    auto cookie = xcb_get_image(s.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, s.root, int16_t(s.width / 2 - 300),
                                int16_t(s.height / 2), 1, 1, ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(s.connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    const uint8_t* data = xcb_get_image_data(reply);
    std::array<uint8_t, 3> rgb { data[2], data[1], data[0] }; // 24-bit TrueColor, little-endian BGRX
    std::free(reply);
    return rgb;
}

// Milliseconds from exec to the theme's background at the screen's centre; nothing on failure.
std::optional<double> one_start(const fs::path& program, const fs::path& data, const Screen& screen,
                                const std::vector<std::array<uint8_t, 3>>& backgrounds)
{
    // The previous start's window may still be on the server a moment after its process ended.
    auto is_background = [&] {
        auto pixel = background_pixel(screen);
        return pixel && std::any_of(backgrounds.begin(), backgrounds.end(), [&](auto b) { return near(*pixel, b); });
    };
    for (auto gone = Clock::now() + std::chrono::seconds(2); is_background() && Clock::now() < gone;)
        ::usleep(500);
    auto start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("VORNHALE_DATA_DIR", data.c_str(), 1);
        ::setenv("VORNHALE_LOG", "warn", 1);
        ::unsetenv("QT_QPA_PLATFORM");
        ::execl(program.c_str(), program.c_str(), nullptr);
        ::_exit(127);
    }
    std::optional<double> shown;
    auto deadline = start + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        if (is_background()) {
            shown = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        ::usleep(500);
    }
    // Seen (or given up on): the program has nothing more to show here.
    vh::bench::end_program(pid);
    return shown;
}

// True when the area holds a pixel other than `background`.
bool drawn_on(const vh::bench::XScreen& x, const vh::bench::XArea& area, std::array<uint8_t, 3> background)
{
    auto p = x.pixels(area);
    for (size_t i = 0; i + 2 < p.size(); i += 4)
        if (!near({ p[i + 2], p[i + 1], p[i] }, background))
            return true;
    return false;
}

// Milliseconds from exec until a new window shows `background` at its centre and its first cell has been drawn;
// nothing on failure.
std::optional<double> peer_start(const std::vector<std::string>& argv, std::array<uint8_t, 3> background)
{
    auto x = vh::bench::XScreen::connect();
    if (!x)
        return std::nullopt;
    const auto before = x->mapped_windows();
    auto start = Clock::now();
    pid_t pid = vh::bench::spawn_program(argv);
    std::optional<double> shown;
    std::optional<xcb_window_t> window;
    while (Clock::now() - start < std::chrono::seconds(30)) {
        if (!window)
            window = x->wait_for_new_window(before, 100, 100, std::chrono::milliseconds(0));
        if (window) {
            auto area = x->area(*window);
            auto p = area ? x->pixels({ area->x + area->width / 2, area->y + area->height / 2, 1, 1 })
                          : std::vector<uint8_t> {};
            if (p.size() >= 3 && near({ p[2], p[1], p[0] }, background)
                && drawn_on(*x, { area->x + area->border, area->y + area->border, 32, 32 }, background)) {
                shown = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        ::usleep(500);
    }
    vh::bench::end_program(pid);
    return shown;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void print_series(const char* what, const std::vector<double>& v)
{
    auto [low, high] = std::minmax_element(v.begin(), v.end());
    std::printf("app_startup: exec to first frame, %s: median %.1f ms (%.1f–%.1f) over %zu starts", what, median(v),
                *low, *high, v.size());
}

} // namespace

int run(int argc, char** argv)
{
    (void)argc;
    if (!std::getenv("VH_IN_XVFB")) {
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
            std::printf("app_startup: xvfb-run is not installed: skipped\n");
            return 0;
        }
        ::setenv("VH_IN_XVFB", "1", 1);
        std::vector<char*> args { const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                  const_cast<char*>("-screen 0 1280x1024x24") };
        for (int i = 0; argv[i]; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 1;
    }

    fs::path self = fs::canonical("/proc/self/exe");
    fs::path program = self.parent_path().parent_path() / "app" / "vornhale";
    if (!fs::exists(program)) {
        std::fprintf(stderr, "app_startup: %s is missing\n", program.c_str());
        return 1;
    }
    Screen screen;
    int screen_number = 0;
    screen.connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(screen.connection)) {
        std::fprintf(stderr, "app_startup: no X server\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(screen.connection));
    for (int i = 0; i < screen_number; ++i)
        xcb_screen_next(&it);
    screen.root = it.data->root;
    screen.width = it.data->width_in_pixels;
    screen.height = it.data->height_in_pixels;

    std::vector<std::array<uint8_t, 3>> backgrounds {
        rgb8(vh::app::default_theme_for_appearance(vh::ui::Appearance::Dark).colors.background),
        rgb8(vh::app::default_theme_for_appearance(vh::ui::Appearance::Light).colors.background),
    };
    bool smoke = std::getenv("VH_BENCH_SMOKE") != nullptr;
    int runs = smoke ? 1 : 10;

    fs::path work = fs::temp_directory_path() / ("vornhale-startup-" + std::to_string(::getpid()));
    // The peers: a terminal with a shell, each given the same background to wait for.
    const std::array<uint8_t, 3> peer_background { 0x20, 0x30, 0x40 };
    struct Peer {
        const char* name;
        std::vector<std::string> argv;
        std::vector<double> times;
    };
    std::vector<Peer> peers {
        { "xterm",
          { "xterm", "-fa", "DejaVu Sans Mono:pixelsize=16", "-bg", "#203040", "-e", "/bin/bash", "--norc", "--noprofile" },
          {} },
        { "alacritty",
          { "alacritty", "-o", "colors.primary.background=\"#203040\"", "-e", "/bin/bash", "--norc", "--noprofile" },
          {} },
    };
    std::erase_if(peers, [&](const Peer& peer) {
        return std::system((std::string("command -v ") + peer.name + " > /dev/null 2>&1").c_str()) != 0
            || (smoke && std::string(peer.name) != "xterm");
    });
    std::vector<double> fresh, existing;
    for (int i = 0; i < runs; ++i) {
        auto ms = one_start(program, work / ("fresh-" + std::to_string(i)), screen, backgrounds);
        if (!ms) {
            std::fprintf(stderr, "app_startup: the window never showed its background\n");
            xcb_disconnect(screen.connection);
            fs::remove_all(work);
            return 1;
        }
        fresh.push_back(*ms);
        if (!smoke)
            if (auto again = one_start(program, work / "fresh-0", screen, backgrounds))
                existing.push_back(*again);
        for (auto& peer : peers)
            if (auto peer_ms = peer_start(peer.argv, peer_background))
                peer.times.push_back(*peer_ms);
    }
    print_series("fresh data folder", fresh);
    std::printf(" (goal 300 ms)\n");
    if (!existing.empty()) {
        print_series("existing database", existing);
        std::printf(" (goal 300 ms)\n");
    }
    const double ours = median(fresh);
    for (const auto& peer : peers) {
        if (peer.times.empty()) {
            std::printf("app_startup: %s never showed its window\n", peer.name);
            continue;
        }
        const double m = median(peer.times);
        print_series(peer.name, peer.times);
        std::printf(" (ours %.2f× of it fresh", ours / m);
        if (!existing.empty())
            std::printf(", %.2f× on an existing database", median(existing) / m);
        std::printf(")\n");
    }
    xcb_disconnect(screen.connection);
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}

} // namespace app_startup

int app_startup_main(int argc, char** argv)
{
    return app_startup::run(argc, argv);
}
