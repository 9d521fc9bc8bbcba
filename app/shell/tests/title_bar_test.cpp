// The title bar's caption inset and the caption buttons it draws for the window's offered controls.
#include "app/components/title_bar.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;
using namespace vh::ui;

namespace {

// Each case checks two results that must agree: the width caption_inset reports for a set of
// controls, and the buttons window_caption_controls lays out for the same set, looked up by
// element id.
TEST(CaptionControls, ButtonsAndInsetFollowTheOfferedControls)
{
    struct Case {
        const char* name;
        // Judging by the cases, the second flag offers maximize and the third minimize; the first
        // and fourth stay true throughout, so their effect isn't tested here.
        WindowControls controls;
        bool maximized;
        // Grows by 36 px per button shown: close alone gives 36, two buttons 72, three 108. Being
        // maximized swaps one button for another, so it leaves the inset at 108.
        float inset;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    const Case cases[] = {
        { "all offered", { true, true, true, true }, false, 108, { "minimize", "maximize", "close" }, { "restore" } },
        { "maximized shows restore", { true, true, true, true }, true, 108, { "minimize", "restore", "close" }, { "maximize" } },
        { "maximize only", { true, true, false, true }, false, 72, { "maximize", "close" }, { "minimize", "restore" } },
        { "neither", { true, false, false, true }, false, 36, { "close" }, { "minimize", "maximize", "restore" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(caption_inset(c.controls), c.inset);
        ui::test::TestApp t;
        auto h = t.open_scene(
            [&](Window&) -> AnyElement {
                // The 32 px row sets the button height expected below; the buttons themselves are
                // checked to fill it.
                return div().size_full().child(
                    div().h(px(32)).flex().child(window_caption_controls(c.maximized, c.controls, t.app())));
            },
            { 400, 100 });
        Window& w = *h.window(t.app());
        for (const auto& id : c.shown) {
            auto b = t.bounds_of(w, id);
            ASSERT_TRUE(b.has_value()) << id;
            EXPECT_EQ(b->size.width, caption_button_width) << id;
            EXPECT_EQ(b->size.height, 32) << id;
        }
        // Maximize and restore exclude each other, so a case that shows one lists the other here,
        // and a case that offers neither lists both.
        for (const auto& id : c.hidden)
            EXPECT_FALSE(t.bounds_of(w, id).has_value()) << id;
    }
}

// The content row keeps the caption buttons' width free unless told not to; without caption buttons nothing is
// reserved whatever the flag says.
TEST(Titlebar, ContentRowInset)
{
    struct Case {
        const char* name;
        bool window_controls;
        bool no_caption_inset;
        float content_right; // where the content row ends in a 500 px bar
    };
    // The headless window offers minimize and maximize: 108 px.
    const Case cases[] = {
        { "controls reserve their width", true, false, 500 - 108 },
        { "no_caption_inset runs under the buttons", true, true, 500 },
        { "no controls reserve nothing", false, false, 500 },
        { "no controls, flag ignored", false, true, 500 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::TestApp t;
        auto h = t.open_scene(
            [&](Window& w) -> AnyElement {
                Titlebar bar;
                bar.window_controls = c.window_controls;
                bar.no_caption_inset = c.no_caption_inset;
                bar.root_style.height = px(32);
                bar.root_style.width = px(500);
                // The content takes all the width left in the row, so its right edge shows where
                // the reserved space begins: 500 - 108 = 392 in the first case.
                bar.children.push_back(div().id("content").flex_1().h_full());
                // Rendering consumes the bar, which is why the scene callback builds a new one
                // each time it runs.
                return div().size_full().child(std::move(bar).render(w, t.app()));
            },
            { 500, 100 });
        Window& w = *h.window(t.app());
        auto content = t.bounds_of(w, "content");
        ASSERT_TRUE(content.has_value());
        EXPECT_NEAR(content->right(), c.content_right, 0.5);
        // Checked apart from the inset: with no_caption_inset the content reaches 500, yet the
        // close button must still be there.
        EXPECT_EQ(t.bounds_of(w, "close").has_value(), c.window_controls);
    }
}

TEST(Titlebar, CloseButtonClosesTheWindowThroughItsControlArea)
{
    ui::test::TestApp t;
    auto h = t.open_scene(
        [&](Window& w) -> AnyElement {
            Titlebar bar;
            bar.window_controls = true;
            bar.root_style.height = px(32);
            bar.root_style.width = px(400);
            return div().size_full().child(std::move(bar).render(w, t.app()));
        },
        { 400, 100 });
    Window& w = *h.window(t.app());
    auto close = t.bounds_of(w, "close");
    ASSERT_TRUE(close.has_value());
    // The id is copied before the click because w refers to the window being closed and must not
    // be used afterwards; the lookup by id then has to find nothing.
    uint64_t id = w.id();
    t.simulate_click(w, close->center());
    t.run_until_parked();
    EXPECT_EQ(t->window_by_id(id), nullptr);
}

} // namespace
