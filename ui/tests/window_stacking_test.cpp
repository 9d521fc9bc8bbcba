// Windows opened exactly over earlier ones of the same bounds open where they ask and show their own frames on a
// real X server (Xvfb): the screen is read back from the root window in one request, which gives what is shown, not
// what a window was given.
#include "ui/div.h"
#include "ui/private/app_state.h"
#include "ui/test/test_app.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace window_stacking_test {

using namespace vh::ui;

struct Plain {
    uint32_t colour;
    AnyElement render(Window&, Context<Plain>&) { return div().size_full().bg(rgb(colour)); }
};

QImage shown_at(Bounds b)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, int(b.origin.x), int(b.origin.y), int(b.size.width), int(b.size.height))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int pixels_of(const QImage& image, uint32_t colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == colour;
    return n;
}

// Runs only the Qt event loop, as the program does: the windows draw when their own expose and frame events say,
// never because the test draws them.
bool shows_within(Bounds at, uint32_t colour, std::chrono::milliseconds limit)
{
    const int all = int(at.size.width) * int(at.size.height);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (pixels_of(shown_at(at), colour) == all)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the X server's replies
    }
}

TEST(WindowStacking, WindowsOpenedOverOnesOfTheSameBoundsOpenThereAndShowTheirFrames)
{
    constexpr uint32_t earlier = 0xc02020, other = 0x20a040, later = 0x2040c0, third = 0xc0a020;
    struct Case {
        const char* name;
        bool other_raised_between; // another window raised over the earlier one before the later opens
        bool client_decorations;
    };
    const Case cases[] = {
        { "straight over it", false, false },
        { "over it under another window raised over it", true, false },
        { "drawing their own title bars", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestApp t { test::RealTime {} };
        t->state().headless_windows = false;
        const Bounds at = WindowOptions::centered({ 300, 200 });
        auto open = [&](uint32_t colour, Bounds bounds) {
            WindowOptions options;
            options.bounds = bounds;
            options.client_decorations = c.client_decorations;
            auto h = open_window<Plain>(t.app(), std::move(options), [colour](Window&, App& app) {
                return app.new_entity<Plain>([colour] { return Plain { colour }; });
            });
            return h->window(t.app());
        };
        Window* first = open(earlier, at);
        ASSERT_TRUE(shows_within(at, earlier, std::chrono::seconds(5)));
        std::vector<Window*> windows { first };
        if (c.other_raised_between) {
            Window* main = open(other, WindowOptions::centered({ 500, 400 }));
            main->activate();
            ASSERT_TRUE(shows_within(at, other, std::chrono::seconds(5)));
            windows.push_back(main);
        }
        // Each one covers the whole of the bounds asked for, so it stands exactly there, over the one before.
        windows.push_back(open(later, at));
        EXPECT_TRUE(shows_within(at, later, std::chrono::seconds(5))) << "the later window does not show its own frame";
        windows.push_back(open(third, at));
        EXPECT_TRUE(shows_within(at, third, std::chrono::seconds(5))) << "the third window does not show its own frame";
        for (Window* w : windows)
            w->remove_window();
        t.run_until_parked();
    }
}

} // namespace window_stacking_test
