/*
 * Exercises the small controls: copy button, badge, host icon, toggle, empty state and application
 * button. Pure mappings are compared directly, while the views are drawn in a test application
 * with a theme installed, then measured by element id or sampled by pixel. Scene callbacks read
 * values the tests hold, so a test changes a value, refreshes the window and draws before it
 * measures again. Time passes through the test clock, which makes the timer and animation checks
 * independent of real time.
 */
#include "app/assets/asset_source.h"
#include "app/components/controls.h"
#include "app/components/empty_state.h"
#include "app/components/tests/component_fixture.h"
#include "ui/test/fake_platform.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

// One copy button whose text and presence follow the members below. Since the label is not read
// directly, its state is told from the button's width, so a test has to store copy_width before
// its first click; left at 0, copied() would be true for a button of any width.
struct CopyButtonView : ::testing::Test {
    ui::test::TestApp t;
    std::string text = "ssh-ed25519 AAAA";
    bool shown = true;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        testing::install_theme(t.app(), WindowAppearance::Dark);
        auto h = t.open_scene(
            [this](ui::Window&) -> ui::AnyElement {
                auto root = ui::div().p(ui::px(10)).flex().items_start();
                if (shown)
                    std::move(root).child(ui::component(CopyButton { "copy-public", text, "Copy public key", false }));
                return root;
            },
            { 200, 60 });
        w = h.window(t.app());
    }
    ui::Point centre()
    {
        auto b = t.bounds_of(*w, "copy-public");
        EXPECT_TRUE(b);
        return { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 };
    }
    bool copied()
    {
        auto b = t.bounds_of(*w, "copy-public");
        // "Copied" is wider than "Copy".
        return b && b->size.width > copy_width;
    }
    float copy_width = 0;
};

// The second click comes at 1.5 s and restarts the two seconds. At 3.4 s only 1.9 s have passed
// since it, so the label still reads "Copied"; at 3.6 s it is 2.1 s and the label is back. A timer
// left running from the first click would have ended it at 2 s.
TEST_F(CopyButtonView, CopiedStaysTwoSecondsAfterTheLastClick)
{
    copy_width = t.bounds_of(*w, "copy-public")->size.width;
    t.simulate_click(*w, centre());
    EXPECT_EQ(t.platform().clipboard, text);
    EXPECT_TRUE(copied());
    t.advance_clock(std::chrono::milliseconds(1500));
    t.draw_dirty();
    t.simulate_click(*w, centre());
    t.advance_clock(std::chrono::milliseconds(1900));
    t.draw_dirty();
    EXPECT_TRUE(copied()); // 3.4 s after the first click
    t.advance_clock(std::chrono::milliseconds(200));
    t.draw_dirty();
    EXPECT_FALSE(copied());
}

TEST_F(CopyButtonView, BlankTextIsNotCopiedAndARemovedButtonsTimerIsHarmless)
{
    copy_width = t.bounds_of(*w, "copy-public")->size.width;
    // A known clipboard value makes an unwanted write visible, which an empty clipboard might
    // hide.
    t.platform().write_clipboard("before");
    text = "   ";
    w->refresh();
    t.draw(*w);
    t.simulate_click(*w, centre());
    EXPECT_EQ(t.platform().clipboard, "before");
    EXPECT_FALSE(copied());

    text = "x";
    w->refresh();
    t.draw(*w);
    t.simulate_click(*w, centre());
    EXPECT_TRUE(copied());
    // The button goes away while its two-second timer is still pending; the three seconds that
    // follow carry the clock past the moment it would have fired.
    shown = false;
    w->refresh();
    t.draw(*w);
    t.advance_clock(std::chrono::seconds(3));
    t.draw_dirty();
    EXPECT_FALSE(t.bounds_of(*w, "copy-public"));
}

TEST(Badge, VariantColours)
{
    // The pair holds the text colour first and the fill second; the red variant's fill is
    // translucent at a quarter alpha.
    const ThemeColors& c = testing::dark_theme().colors;
    EXPECT_EQ(badge_colours(0, c).first, c.foreground);
    EXPECT_EQ(badge_colours(0, c).second, c.hover_overlay);
    EXPECT_EQ(badge_colours(3, c).first, c.red);
    EXPECT_FLOAT_EQ(badge_colours(3, c).second.a, 0.25f);
    EXPECT_EQ(badge_colours(7, c).first, c.blue); // 4 and above are blue
}

TEST(HostIcon, OnlyOsNamesShowALogo)
{
    // The test is for the prefix "os/" with its slash: "os" alone falls back to "server", as does
    // a missing icon, while "os/" with nothing after it passes through unchanged.
    struct Case {
        std::optional<std::string> icon;
        const char* expected;
    } cases[] = { { "os/ubuntu", "os/ubuntu" }, { "folder", "server" }, { "os", "server" }, { std::nullopt, "server" },
                  { "os/", "os/" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon.value_or("(none)"));
        EXPECT_EQ(host_icon_name(c.icon), c.expected);
    }
}

// A system's logo is a tile in its own colours, seen on either theme (a logo drawn in the text colour of an image,
// black, vanished on the dark theme).
TEST(HostIcon, OsLogoTileKeepsItsOwnColoursOnEitherTheme)
{
    // Each appearance gets its own application, so no theme or cached frame carries over. The
    // sampled point is 4 px inside the tile, which starts at the 10 px padding.
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        SCOPED_TRACE(int(appearance));
        ui::test::TestApp t;
        install_app_asset_source(t.app());
        testing::install_theme(t.app(), appearance);
        auto h = t.open_scene(
            [&](ui::Window& w) -> ui::AnyElement {
                return ui::div().p(ui::px(10)).child(
                    HostIcon { "os/ubuntu", std::nullopt, HostIconSize::Medium }.render(w, t.app()));
            },
            { 60, 60 });
        // Near the tile's top-left corner, clear of the letters: the tile's orange.
        EXPECT_TRUE(ui::test::near(t.capture_frame(*h.window(t.app())).at(14, 14), { 0xE9, 0x54, 0x20, 0xFF }, 8));
    }
}

// The toggle does not keep its value: the callback stores it in checked and asks for a new frame,
// and the knob then slides from 20 px to 2 px. After 30 ms it must be between the two, and after
// 230 ms at rest.
TEST(Toggle, KnobStartsInPlaceAndAnimatesAfterAFlip)
{
    ui::test::TestApp t;
    testing::install_theme(t.app(), WindowAppearance::Dark);
    bool checked = true;
    int clicks = 0;
    bool listen = true;
    auto h = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            ToggleCallback cb;
            if (listen)
                cb = [&](bool v, ui::Window& win, ui::App&) {
                    ++clicks;
                    checked = v;
                    win.refresh(); // the owner keeps the value and renders again
                };
            return ui::div().p(ui::px(10)).child(ui::component(Toggle { "wrap", cb, checked }));
        },
        { 100, 60 });
    ui::Window& w = *h.window(t.app());
    auto knob_left = [&] {
        return t.bounds_of(w, "toggle-knob")->origin.x - t.bounds_of(w, "toggle-track")->origin.x - 1;
    };
    EXPECT_FLOAT_EQ(knob_left(), 20);
    auto track = *t.bounds_of(w, "toggle-track");
    // The click lands at the track's left end, well away from the knob at 20 px, so the track
    // itself has to take it.
    t.simulate_click(w, { track.origin.x + 5, track.origin.y + 5 });
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(checked);
    t.advance_clock(std::chrono::milliseconds(30));
    t.draw(w);
    float mid = knob_left();
    EXPECT_LT(mid, 20);
    EXPECT_GT(mid, 2);
    t.advance_clock(std::chrono::milliseconds(200));
    t.draw(w);
    EXPECT_FLOAT_EQ(knob_left(), 2);

    // With an empty callback the toggle must take a click without calling anything, so the count
    // stays at 1.
    listen = false;
    w.refresh();
    t.draw(w);
    t.simulate_click(w, { track.origin.x + 5, track.origin.y + 5 });
    EXPECT_EQ(clicks, 1);
}

TEST(Empty, FillsItsParentAndCentresAColumnOfAtMostTwentyRem)
{
    ui::test::TestApp t;
    testing::install_theme(t.app(), WindowAppearance::Dark);
    float width = 600;
    auto h = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            return ui::div().flex().w(ui::px(width)).h(ui::px(300)).child(
                ui::component(Empty { "plug-off", "Could not connect", "There are no files to show here." }));
        },
        { 700, 300 });
    ui::Window& w = *h.window(t.app());
    auto column = t.bounds_of(w, "empty-state");
    ASSERT_TRUE(column);
    // Twenty rem are 320 px at 16 px per rem, centred at 300 in the 600 px parent. In a 200 px
    // parent the column is narrower than its limit and takes the full width.
    EXPECT_EQ(column->size.width, 320);
    EXPECT_NEAR(column->origin.x + column->size.width / 2, 300, 1);
    EXPECT_EQ(t.bounds_of(w, "empty-state-badge")->size.width, 48);
    width = 200;
    w.refresh();
    t.draw(w);
    EXPECT_EQ(t.bounds_of(w, "empty-state")->size.width, 200);
}

} // namespace
} // namespace vh::app

#include "app/components/app_button.h"

namespace vh::app {
namespace {

TEST(AppButton, VariantsDrawTheirThemeColours)
{
    struct Case {
        WindowAppearance appearance;
        ButtonVariant variant;
        ui::test::Pixel fill;
    } cases[] = {
        { WindowAppearance::Dark, ButtonVariant::Primary, { 0xd2, 0xd2, 0xd2, 255 } },
        { WindowAppearance::Light, ButtonVariant::Primary, { 0x1f, 0x1f, 0x1f, 255 } },
    };
    // The button spans 10 to 70 across and 10 to 34 down, so (40, 22) is its centre. The resting
    // fill has to be sampled before the pointer moves there, because hovering changes it.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.appearance));
        ui::test::TestApp t;
        testing::install_theme(t.app(), c.appearance);
        auto h = t.open_scene(
            [&](ui::Window& w) -> ui::AnyElement {
                return ui::div().p(ui::px(10)).child(
                    app_button(ui::div().w(ui::px(60)).h(ui::px(24)), "b", c.variant, t.app()).render(w, t.app()));
            },
            { 100, 50 });
        ui::Window& w = *h.window(t.app());
        EXPECT_TRUE(ui::test::near(t.capture_frame(w).at(40, 22), c.fill, 2));
        // The hover step of a primary button is its opacity.
        t.simulate_mouse_move(w, { 40, 22 });
        EXPECT_FALSE(ui::test::near(t.capture_frame(w).at(40, 22), c.fill, 2));
    }
    // Without the setting the cursor rule leaves the refinement alone.
    ui::test::TestApp t;
    EXPECT_FALSE(pointer_cursor_style({}, t.app()).cursor.has_value());
    // A byte beyond the known variants maps to Destructive.
    EXPECT_EQ(button_variant_from_byte(9), ButtonVariant::Destructive);
}

} // namespace
} // namespace vh::app

namespace vh::app {
namespace {

TEST(AppButton, KeyboardFocusDrawsTheAccentBorder)
{
    ui::test::TestApp t;
    testing::install_theme(t.app(), WindowAppearance::Dark);
    auto h = t.open_scene(
        [&](ui::Window& w) -> ui::AnyElement {
            return ui::div().p(ui::px(10)).child(
                app_button(ui::div().w(ui::px(60)).h(ui::px(24)), "b", ButtonVariant::Ghost, t.app()).render(w, t.app()));
        },
        { 100, 50 });
    ui::Window& w = *h.window(t.app());
    // Taken before the focus moves, as the baseline. The later check compares how far blue exceeds
    // red, with a margin of 40, because the translucent accent mixes with what lies beneath it.
    ui::test::Pixel before = t.capture_frame(w).at(10, 22); // the left border
    w.focus_next();
    t.simulate_keystrokes(w, "right"); // keyboard input: the focus ring shows
    ui::test::Pixel after = t.capture_frame(w).at(10, 22);
    // The palette blue at alpha 0.75 over the dark background: bluer than it was.
    EXPECT_GT(int(after.b) - int(after.r), int(before.b) - int(before.r) + 40);
}

} // namespace
} // namespace vh::app
