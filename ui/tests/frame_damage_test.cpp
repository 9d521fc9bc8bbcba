// The parts of a frame a window sends to the X server: the rows and columns that changed, nothing more, nothing less;
// and a real window updated in parts shows what a window drawn whole shows.
#include "ui/div.h"
#include "ui/private/app_state.h"
#include "ui/private/frame_damage.h"
#include "ui/test/test_app.h"
#include "ui/text.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace frame_damage_test {

using vh::ui::detail::changed_bands;
using vh::ui::detail::DamageRect;
using vh::ui::detail::max_damage_bands;
using namespace vh::ui;

// A frame of 32-bit pixels with rows padded past the width, as image rows often are.
struct Frame {
    int width, height;
    size_t stride;
    std::vector<uint8_t> bytes;
    Frame(int w, int h) : width(w), height(h), stride(size_t(w) * 4 + 12), bytes(stride * size_t(h), 0x20) {}
    void set(int x, int y, uint32_t pixel) { std::memcpy(bytes.data() + size_t(y) * stride + size_t(x) * 4, &pixel, 4); }
    void pad(int y, uint8_t value) { bytes[size_t(y) * stride + size_t(width) * 4] = value; }
};

TEST(FrameDamage, ChangedRowsAndColumnsMakeBands)
{
    struct Point {
        int x, y;
    };
    struct Case {
        const char* name;
        std::vector<Point> changed;
        std::vector<DamageRect> expected;
    };
    const std::vector<Case> cases {
        { "nothing changed", {}, {} },
        { "one pixel", { { 5, 3 } }, { { 5, 3, 1, 1 } } },
        { "the first and the last pixel", { { 0, 0 }, { 39, 19 } }, { { 0, 0, 1, 1 }, { 39, 19, 1, 1 } } },
        { "a typed letter: a cell over adjacent rows", { { 10, 4 }, { 12, 5 }, { 11, 6 } }, { { 10, 4, 3, 3 } } },
        { "two runs of rows apart", { { 2, 1 }, { 30, 2 }, { 7, 10 } }, { { 2, 1, 29, 2 }, { 7, 10, 1, 1 } } },
        { "a whole row", { { 0, 8 }, { 39, 8 } }, { { 0, 8, 40, 1 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Frame before(40, 20), now(40, 20);
        for (auto p : c.changed)
            now.set(p.x, p.y, 0xff112233);
        EXPECT_EQ(changed_bands(now.bytes.data(), before.bytes.data(), now.width, now.height, now.stride), c.expected);
    }
}

// Bytes past a row's last pixel are not the frame's: they never make damage.
TEST(FrameDamage, RowPaddingIsNotDamage)
{
    Frame before(8, 4), now(8, 4);
    now.pad(2, 0x99);
    EXPECT_TRUE(changed_bands(now.bytes.data(), before.bytes.data(), 8, 4, now.stride).empty());
}

// Many scattered changes (every other row) go as one rectangle around them rather than a request per band.
TEST(FrameDamage, ManyBandsBecomeOneRectangle)
{
    Frame before(30, 2 * int(max_damage_bands) + 6), now(30, 2 * int(max_damage_bands) + 6);
    for (int i = 0; i <= int(max_damage_bands); ++i)
        now.set(3 + i % 5, 2 + 2 * i, 0xff000000);
    const auto bands = changed_bands(now.bytes.data(), before.bytes.data(), now.width, now.height, now.stride);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0], (DamageRect { 3, 2, 5, 2 * int(max_damage_bands) + 1 }));
}

// A block that moves (its old place must be cleared), a text that changes and a colour that changes: after each
// step only the changed parts go to the screen, and the screen then holds what a new window drawn whole at the last
// step shows. Under Xvfb (the xcb platform) the pixels are read back from the X server.
struct Steps {
    int* step;
    AnyElement render(Window&, Context<Steps>&)
    {
        const int n = *step;
        return div()
            .size_full()
            .bg(rgb(0xf0f0f0))
            .child(div().absolute().left(px(float(10 + 23 * n))).top(px(12)).w(px(20)).h(px(14)).bg(rgb(0x2040c0)))
            .child(div().absolute().left(px(40)).top(px(60)).text_color(rgb(0x101010)).child(text("step " + std::to_string(n))))
            .child(div().absolute().left(px(200)).top(px(120)).w(px(30)).h(px(30)).bg(rgb(n % 2 ? 0xc02020 : 0x20a040)));
    }
};

QImage screen_of(Window& w)
{
    QWindow* shown = nullptr;
    for (QWindow* candidate : QGuiApplication::topLevelWindows())
        if (candidate->isVisible())
            shown = candidate;
    if (!shown)
        return {};
    return shown->screen()->grabWindow(shown->winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(
        0, 0, int(w.viewport_size().width), int(w.viewport_size().height));
}

TEST(FrameDamage, AWindowUpdatedInPartsShowsWhatAWholeFrameShows)
{
    constexpr int last_step = 6;
    test::TestApp t { test::RealTime {} };
    t->state().headless_windows = false;
    auto open = [&](int* step) {
        auto h = t.open_window<Steps>({ 300, 200 }, [step](Window&, App& app) {
            return app.new_entity<Steps>([step] { return Steps { step }; });
        });
        Window& w = *h.window(t.app());
        // Mapped and exposed: the first frame after the expose goes whole.
        t.pump_for(std::chrono::milliseconds(300));
        t.draw(w);
        return &w;
    };

    int moving = 0;
    Window* parts = open(&moving);
    for (moving = 1; moving <= last_step; ++moving) {
        parts->refresh();
        t.draw(*parts);
    }
    moving = last_step;
    t.pump_for(std::chrono::milliseconds(100));
    const QImage updated = screen_of(*parts);
    parts->remove_window();
    t.run_until_parked();

    int fixed = last_step;
    Window* whole = open(&fixed);
    t.pump_for(std::chrono::milliseconds(100));
    const QImage drawn_whole = screen_of(*whole);
    whole->remove_window();
    t.run_until_parked();

    ASSERT_FALSE(updated.isNull());
    ASSERT_EQ(updated.size(), drawn_whole.size());
    int differing = 0;
    for (int y = 0; y < updated.height(); ++y)
        for (int x = 0; x < updated.width(); ++x)
            differing += updated.pixel(x, y) != drawn_whole.pixel(x, y);
    EXPECT_EQ(differing, 0) << "pixels left from an earlier frame or missing from the last";
}

} // namespace frame_damage_test
