#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/tests/component_fixture.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

TEST(DragAutoscroll, StepDependsOnTheDepthIntoTheZone)
{
    // A 300 px list whose top is at y = 100.
    struct Case {
        float y;
        std::optional<float> delta;
    } cases[] = { { 148, 3 }, { 124, 5.25f }, { 100, 12 }, { 40, 12 }, { 200, std::nullopt }, { 351, std::nullopt },
                  { 352, -3 }, { 400, -12 }, { 500, -12 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        auto d = autoscroll_delta(100, 300, c.y);
        ASSERT_EQ(d.has_value(), c.delta.has_value());
        if (d) {
            EXPECT_FLOAT_EQ(*d, *c.delta);
        }
    }
    // An 80 px list: the two zones overlap and the top one wins.
    EXPECT_GT(*autoscroll_delta(0, 80, 40), 0);
}

void expect_palette_colour(ui::Hsla got, ui::Hsla want)
{
    EXPECT_NEAR(got.h, want.h, 1e-4);
    EXPECT_NEAR(got.s, want.s, 1e-4);
    EXPECT_NEAR(got.l, want.l, 1e-4);
    EXPECT_NEAR(got.a, want.a, 1e-4);
}

TEST(TintedPalette, MixesTowardsTheForegroundAndKeepsTheDefaults)
{
    const Rgba fg { 0.8f, 0.8f, 0.8f, 1 };
    auto grey = tinted_palette({ 0.2f, 0.2f, 0.2f, 1 }, fg);
    expect_palette_colour(grey.idle_thumb_colour, { 0, 0, 0.8f * 0.18f + 0.2f * 0.82f, 1 });
    expect_palette_colour(grey.hover_thumb_colour, { 0, 0, 0.8f * 0.30f + 0.2f * 0.70f, 1 });
    expect_palette_colour(grey.active_thumb_colour, { 0, 0, 0.8f * 0.42f + 0.2f * 0.58f, 1 });
    ASSERT_TRUE(grey.edge_fade_colour.has_value());
    expect_palette_colour(*grey.edge_fade_colour, { 0, 0, 0.2f, 1 });
    // Everything but the colours is the default bar's, the fully rounded thumb included.
    const auto defaults = primitives::scrollbar_style_default();
    EXPECT_EQ(grey.width, defaults.width);
    EXPECT_EQ(grey.inset, defaults.inset);
    EXPECT_EQ(grey.min_thumb_length, defaults.min_thumb_length);
    EXPECT_EQ(grey.max_corner_radius, defaults.max_corner_radius);

    // A transparent surface: the thumbs take the foreground's alpha times the weights.
    auto clear = tinted_palette({ 0, 0, 0, 0 }, { 1, 1, 1, 0.5f });
    EXPECT_NEAR(clear.idle_thumb_colour.a, 0.5f * 0.18f, 1e-5);
    EXPECT_NEAR(clear.hover_thumb_colour.a, 0.5f * 0.30f, 1e-5);
    EXPECT_NEAR(clear.active_thumb_colour.a, 0.5f * 0.42f, 1e-5);

    // With the application: the theme's foreground is the one mixed in.
    ui::test::TestApp t;
    testing::install_theme(t.app(), WindowAppearance::Dark);
    const Theme& theme = testing::dark_theme();
    auto themed = tinted_palette(theme.colors.background, t.app());
    expect_palette_colour(themed.hover_thumb_colour, to_hsla(mix_colors(theme.colors.background, theme.colors.foreground, 0.30f)));
}

TEST(HorizontalFades, ShowOnlyWhereThereIsMoreToSee)
{
    struct Case {
        float offset, max;
        bool left, right;
    } cases[] = { { 0, 100, false, true }, { -100, 100, true, false }, { -40, 100, true, true }, { 0, 0, false, false } };
    for (const auto& c : cases) {
        HorizontalFades f = horizontal_fade_visibility(c.offset, c.max);
        EXPECT_EQ(f.left, c.left);
        EXPECT_EQ(f.right, c.right);
    }
}

struct ListView : ::testing::Test {
    ui::test::TestApp t;
    ui::ListState list { 0, ui::ListAlignment::Top, 100 };
    size_t count = 100;
    ui::Window* w = nullptr;
    std::shared_ptr<bool> scheduled = std::make_shared<bool>(false);

    void SetUp() override
    {
        testing::install_theme(t.app(), WindowAppearance::Dark);
        auto h = t.open_scene(
            [this](ui::Window&) -> ui::AnyElement {
                return ui::div().mt(ui::px(100)).h(ui::px(300)).w(ui::px(200)).flex().child(scrollable_list(
                    count, list, t.app(), [](size_t i, ui::Window&, ui::App&) -> ui::AnyElement {
                        return ui::div().id(ui::ElementId("row", int64_t(i))).h(ui::px(30));
                    }));
            },
            { 200, 400 });
        w = h.window(t.app());
        t.draw(*w);
    }
};

TEST_F(ListView, ACountChangeBringsTheListToItsTopAndTheSameCountKeepsIt)
{
    list.set_scrollbar_offset(-200);
    w->refresh();
    t.draw(*w);
    EXPECT_FLOAT_EQ(list.scrollbar_offset(), -200);
    w->refresh();
    t.draw(*w);
    EXPECT_FLOAT_EQ(list.scrollbar_offset(), -200);
    count = 50;
    w->refresh();
    t.draw(*w);
    EXPECT_FLOAT_EQ(list.scrollbar_offset(), 0);
}

TEST_F(ListView, AutoscrollRunsOneStepPerFrameUntilTheEnd)
{
    // At the first row a pointer in the top zone changes nothing and schedules nothing.
    list_drag_autoscroll(list, scheduled, *w, { 10, 100 });
    EXPECT_FALSE(*scheduled);
    EXPECT_FLOAT_EQ(list.scrollbar_offset(), 0);

    list_drag_autoscroll(list, scheduled, *w, { 10, 352 });
    EXPECT_FLOAT_EQ(list.scrollbar_offset(), -3);
    EXPECT_TRUE(*scheduled);
    // Moves while a step is due do not scroll.
    list_drag_autoscroll(list, scheduled, *w, { 10, 400 });
    EXPECT_FLOAT_EQ(list.scrollbar_offset(), -3);
    // The next frame clears the flag; with no drag going on the loop ends there.
    t.draw(*w);
    EXPECT_FALSE(*scheduled);
    EXPECT_FLOAT_EQ(list.scrollbar_offset(), -3);
}

} // namespace
} // namespace vh::app

namespace vh::app {
namespace {

TEST(HorizontalFades, TheRightFadeShowsAtTheStartAndTheLeftOneAtTheEnd)
{
    ui::test::TestApp t;
    testing::install_theme(t.app(), WindowAppearance::Dark);
    ui::ScrollHandle handle;
    auto h = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            auto strip = ui::div()
                             .id("strip")
                             .w(ui::px(200))
                             .h(ui::px(20))
                             .flex()
                             .overflow_x_scroll()
                             .track_scroll(handle)
                             .child(ui::div().w(ui::px(600)).h(ui::px(20)).flex_none().bg(ui::rgb(0xff0000)));
            return ui::div().w(ui::px(200)).child(horizontal_scroll_fades(std::move(strip), handle, std::nullopt, t.app()));
        },
        { 200, 20 });
    ui::Window& w = *h.window(t.app());
    t.draw(w);
    auto red_at = [&](int x) { return int(t.capture_frame(w).at(x, 10).r); };
    EXPECT_GT(red_at(1), 200);  // no left fade at the start
    EXPECT_LT(red_at(198), 120); // the right edge fades into the background
    handle.set_offset({ -400, 0 });
    w.refresh();
    t.draw(w); // scrolled to its end
    EXPECT_LT(red_at(1), 120);
    EXPECT_GT(red_at(198), 200);
}

} // namespace
} // namespace vh::app
