// Which parts of a frame a window paints again and sends to the X server: those where the calls of two frames'
// scenes differ; frames painted in parts hold what frames painted whole hold, in memory and on a real window.
#include "ui/div.h"
#include "ui/private/app_state.h"
#include "ui/private/frame_damage.h"
#include "ui/private/platform_window.h"
#include "ui/test/test_app.h"
#include "ui/tests/headless_frame.h"
#include "ui/text.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <string>

namespace frame_damage_test {

using vh::ui::detail::DamageRect;
using vh::ui::detail::max_damage_rects;
using vh::ui::detail::scene_damage;
using vh::ui::detail::SceneItem;
using namespace vh::ui;

TEST(SceneDamage, DamagesTheCallsTheScenesDoNotShare)
{
    const DamageRect a { 0, 0, 10, 10 }, b { 40, 0, 10, 10 }, c { 80, 0, 10, 10 }, d { 0, 40, 10, 10 };
    const DamageRect over_a { 5, 5, 10, 10 }; // overlaps a
    struct Case {
        const char* name;
        std::vector<SceneItem> before, now;
        std::vector<DamageRect> expected;
    };
    const std::vector<Case> cases {
        { "the same scene", { { 1, a }, { 2, b } }, { { 1, a }, { 2, b } }, {} },
        { "a call changed in place", { { 1, a }, { 2, b }, { 3, c } }, { { 1, a }, { 9, b }, { 3, c } }, { b } },
        { "a block moved: its old and its new place", { { 1, a }, { 2, b } }, { { 1, a }, { 2, d } }, { b, d } },
        { "a call removed", { { 1, a }, { 2, b }, { 3, c } }, { { 1, a }, { 3, c } }, { b } },
        { "a call added", { { 1, a }, { 3, c } }, { { 1, a }, { 2, b }, { 3, c } }, { b } },
        { "the same call drawn elsewhere is another call", { { 1, a } }, { { 1, b } }, { a, b } },
        // a under over_a, then over a: where they overlap the pixels change.
        { "two overlapping calls swapped", { { 1, a }, { 2, over_a } }, { { 2, over_a }, { 1, a } }, { a } },
        { "overlapping damage is one rectangle", { { 1, a }, { 2, over_a } }, { { 7, a }, { 8, over_a } },
          { { 0, 0, 15, 15 } } },
        { "everything gone", { { 1, a }, { 2, b } }, {}, { a, b } },
        { "a call that touches nothing", { { 1, a } }, { { 1, a }, { 2, {} } }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scene_damage(c.before, c.now), c.expected);
    }
}

TEST(SceneDamage, ManyChangesBecomeOneRectangleAroundThem)
{
    std::vector<SceneItem> before, now;
    for (int i = 0; i < int(max_damage_rects) + 1; ++i) {
        before.push_back({ uint64_t(i), { i * 20, i * 20, 10, 10 } });
        now.push_back({ uint64_t(1000 + i), { i * 20, i * 20, 10, 10 } });
    }
    const int far = int(max_damage_rects) * 20 + 10;
    EXPECT_EQ(scene_damage(before, now), (std::vector<DamageRect> { { 0, 0, far, far } }));
}

// Frames with the hard cases of repainting in parts: a block that moves under a translucent one, a card whose shadow
// moves with it, a clipped child that scrolls, a group whose opacity changes, overlapping boxes that swap order, an
// element that goes away and a text that changes.
struct Moving {
    int* step;
    AnyElement render(Window&, Context<Moving>&)
    {
        const int n = *step;
        auto red = [] { return div().absolute().left(px(0)).top(px(0)).w(px(50)).h(px(30)).bg(rgb(0xc02020)).rounded(6); };
        auto blue = [] { return div().absolute().left(px(25)).top(px(10)).w(px(50)).h(px(30)).bg(rgba(0x2040c0b0)); };
        auto boxes = [&] { return div().absolute().left(px(20)).top(px(150)).w(px(80)).h(px(40)); };
        auto root = div()
                        .size_full()
                        .bg(rgb(0xf4f4f4))
                        .child(div().absolute().left(px(float(8 + 17 * n))).top(px(10)).w(px(24)).h(px(18)).bg(rgb(0x20a040)))
                        .child(div().absolute().left(px(30)).top(px(14)).w(px(120)).h(px(8)).bg(rgba(0x00000060)))
                        .child(div()
                                   .absolute()
                                   .left(px(float(140 + 9 * n)))
                                   .top(px(float(40 + 5 * n)))
                                   .w(px(60))
                                   .h(px(30))
                                   .rounded(8)
                                   .bg(white())
                                   .shadow({ BoxShadow { rgba(0x00000080), { 0, 4 }, 12, 2 } }))
                        .child(div().absolute().left(px(20)).top(px(50)).w(px(60)).h(px(40)).overflow_hidden().child(
                            div().mt(px(float(-6 * n))).w(px(60)).h(px(200)).bg(rgb(0x303030)).child(
                                div().ml(px(10)).mt(px(30)).w(px(20)).h(px(20)).bg(rgb(0xe0c020)))))
                        .child(div()
                                   .absolute()
                                   .left(px(100))
                                   .top(px(100))
                                   .opacity(0.3f + 0.1f * float(n % 4))
                                   .child(div().w(px(40)).h(px(20)).bg(rgb(0x8020a0)))
                                   .child(div().w(px(40)).h(px(20)).bg(rgb(0x20a0a0)).mt(px(-10)).ml(px(20))))
                        .child(n % 2 ? boxes().child(blue()).child(red()) : boxes().child(red()).child(blue()))
                        .child(div().absolute().left(px(150)).top(px(150)).text_color(rgb(0x101010)).child(
                            text("step " + std::to_string(n))));
        if (n < 3)
            return std::move(root).child(div().absolute().left(px(240)).top(px(20)).w(px(30)).h(px(30)).bg(rgb(0x602000)));
        return root;
    }
};

TEST(PartialRepaint, FramesPaintedInPartsHoldWhatFramesPaintedWholeHold)
{
    for (float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        test::TestApp t;
        auto open = [&](int* step) {
            auto h = t.open_window<Moving>(
                { 300, 220 }, [step](Window&, App& app) { return app.new_entity<Moving>([step] { return Moving { step }; }); },
                scale);
            return h.window(t.app());
        };
        int moving = 0;
        Window* parts = open(&moving);
        for (moving = 1; moving <= 6; ++moving) {
            SCOPED_TRACE(moving);
            parts->refresh();
            t.draw(*parts);
            int fixed = moving;
            Window* whole = open(&fixed);
            EXPECT_EQ(test::differing_pixels(test::headless_frame(*parts), test::headless_frame(*whole)), 0)
                << "pixels left from an earlier frame or missing from this one";
            whole->remove_window();
            t.run_until_parked();
        }
    }
}

// A label that changes: the frame paints again the label's line, not the window; a frame that changes nothing paints
// nothing.
struct Label {
    std::string* label;
    AnyElement render(Window&, Context<Label>&)
    {
        return div()
            .size_full()
            .bg(rgb(0x202020))
            .text_color(rgb(0xe0e0e0))
            .child(div().h(px(100)).bg(rgb(0x304050)))
            .child(div().child(text(*label)))
            .child(div().h(px(200)).bg(rgb(0x405030)));
    }
};

TEST(PartialRepaint, AChangedLabelRepaintsItsLineOnly)
{
    test::TestApp t;
    std::string label = "ab";
    auto h = t.open_window<Label>({ 400, 400 }, [&](Window&, App& app) {
        return app.new_entity<Label>([&] { return Label { &label }; });
    });
    Window& w = *h.window(t.app());
    auto& headless = dynamic_cast<detail::HeadlessWindow&>(*w.platform_window());
    ASSERT_EQ(headless.repainted, (std::vector<QRect> { QRect(0, 0, 400, 400) })) << "the first frame goes whole";

    label = "abc";
    w.refresh();
    t.draw(w);
    ASSERT_FALSE(headless.repainted.empty());
    for (const QRect& r : headless.repainted) {
        EXPECT_GE(r.top(), 60) << "above the line, only its glyphs' margin";
        EXPECT_LE(r.bottom(), 160);
    }

    w.refresh();
    t.draw(w);
    EXPECT_TRUE(headless.repainted.empty());
}

// Edits of a long line of text: each frame painted in parts holds what a window painted whole holds, and a letter
// typed at the end repaints around that letter, not the line.
TEST(PartialRepaint, AnEditedLineRepaintsAroundTheChangedGlyphs)
{
    struct Case {
        const char* name;
        std::string before, after;
    };
    const std::string line = "the quick brown fox jumps over the lazy dog 0123456789";
    const std::vector<Case> cases {
        { "typed at the end", line, line + "x" },
        { "replaced in the middle", line, "the quick brown cat jumps over the lazy dog 0123456789" },
        { "inserted in the middle", line, "the quick brown fox, jumps over the lazy dog 0123456789" },
        { "deleted from the middle", line, "the quick brown  jumps over the lazy dog 0123456789" },
        { "cut short", line, "the quick" },
        // Glyphs whose ink leaves their advance or the line box: marks above and below, tall capitals, descenders,
        // glyphs from fallback fonts and a colour emoji drawn from a bitmap.
        { "a mark added", line, "the quick bro\u0301wn fox jumps over the lazy dog 0123456789" },
        { "a letter under a mark changed", "the quick bro\u0301wn fox", "the quick bre\u0301wn fox" },
        { "stacked marks", "a\u0302\u0303 b\u0323\u0331 c", "a\u0302\u0303 b\u0323\u0331 d" },
        { "tall and deep", "\u00c5\u00c7 gjpqy \u0141", "\u00c5\u00c7 gjpqy \u0142" },
        { "fallback glyphs", "\u6f22\u5b57 \u2588\u2592 \u2192 x", "\u6f22\u5b57 \u2588\u2592 \u2190 x" },
        { "an emoji", "smile \U0001F600 x", "smile \U0001F600 y" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestApp t;
        std::string label = c.before;
        auto h = t.open_window<Label>({ 600, 400 }, [&](Window&, App& app) {
            return app.new_entity<Label>([&] { return Label { &label }; });
        });
        Window& w = *h.window(t.app());
        auto& headless = dynamic_cast<detail::HeadlessWindow&>(*w.platform_window());
        label = c.after;
        w.refresh();
        t.draw(w);
        std::string fixed = c.after;
        auto whole = t.open_window<Label>({ 600, 400 }, [&](Window&, App& app) {
            return app.new_entity<Label>([&] { return Label { &fixed }; });
        });
        EXPECT_EQ(test::differing_pixels(test::headless_frame(w), test::headless_frame(*whole.window(t.app()))), 0)
            << "pixels left from the line before or missing from the new one";
        if (c.after == line + "x") {
            ASSERT_FALSE(headless.repainted.empty());
            for (const QRect& r : headless.repainted)
                EXPECT_LE(r.width(), 80) << "a typed letter repaints around itself, not its line";
        }
    }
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
