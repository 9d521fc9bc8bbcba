// Theme scopes: the subtree reads the scope's theme and rem size while it lays out and paints; what comes after
// reads the previous ones again, also when scopes nest.
#include "app/shell/theme_scope.h"
#include "app/components/confirm.h"
#include "app/components/theme_access.h"
#include "app/context/shell_theme.h"
#include "app/theme/app_theme.h"
#include "app/theme/builtin_themes.h"
#include "ui/canvas.h"
#include "ui/div.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/focus/focus_trap_manager.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

using namespace vh;
using namespace vh::app;
using namespace vh::ui;

namespace {

TEST(LoadBuiltinTheme, NamedFileOrNothing)
{
    auto dark = load_builtin_theme("vornhale-dark.json");
    ASSERT_TRUE(dark.has_value());
    EXPECT_EQ(dark->name, "Vornhale Dark");
    EXPECT_EQ(dark->type, ThemeType::Dark);
    EXPECT_FALSE(load_builtin_theme("no-such-theme.json").has_value());
}

TEST(ThemeScope, SubtreeSeesTheScopeAndTheRestTheThemeBefore)
{
    ui::test::TestApp t;
    Theme outer = *load_builtin_theme("vornhale-dark.json");
    Theme inner = *load_builtin_theme("vornhale-light.json");
    auto shared = std::make_shared<const Theme>(outer);
    t->set_global(AppTheme { shared, shared });
    primitives::set_widget_theme(t.app(), widget_theme_for(outer, "Inter"));
    std::vector<std::string> seen;
    auto probe = [&](std::string tag) {
        return canvas([](Bounds, Window&, App&) { return 0; },
                      [&seen, tag](Bounds, int&, Window& w, App& app) {
                          seen.push_back(tag + ":" + active_theme(app).name + ":" + std::to_string(int(w.rem_size())));
                          // The widgets draw in the same theme: a dialog's panel opened inside the scope.
                          EXPECT_EQ(primitives::widget_theme(app).surface,
                                    widget_theme_for(active_theme(app), "Inter").surface) << tag;
                      })
            .w(px(10))
            .h(px(10));
    };
    auto h = t.open_scene(
        [&](Window&) -> AnyElement {
            seen.clear();
            return div()
                .size_full()
                .child(probe("before"))
                .child(ThemeScope(div().child(probe("light")).child(ThemeScope(probe("dark"), outer, 18)).child(probe("light again")),
                                  inner, 14))
                .child(probe("after"));
        },
        { 200, 200 });
    (void)h;
    std::vector<std::string> expected { "before:Vornhale Dark:16", "light:Vornhale Light:14", "dark:Vornhale Dark:18",
                                        "light again:Vornhale Light:14", "after:Vornhale Dark:16" };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(active_theme(t.app()).name, "Vornhale Dark");
}

// A question opened under the screen's theme while the application's theme is the other one (a fixed dark theme on
// a light desktop, as the sign-in screen draws, and the reverse): its panel is the screen theme's, under that theme's
// title.
TEST(ThemeScope, ADialogOpenedInTheScopeDrawsItsPanelInTheScopesTheme)
{
    Theme dark = *load_builtin_theme("vornhale-dark.json");
    Theme light = *load_builtin_theme("vornhale-light.json");
    auto pixel_of = [](const vh::app::Rgba& c) {
        return ui::test::Pixel { uint8_t(c.r * 255 + 0.5f), uint8_t(c.g * 255 + 0.5f), uint8_t(c.b * 255 + 0.5f), 255 };
    };
    for (auto [screen, app_theme, name] : { std::tuple(&light, &dark, "light"), std::tuple(&dark, &light, "dark") }) {
        SCOPED_TRACE(name);
        ui::test::TestApp t;
        auto shared = std::make_shared<const Theme>(*app_theme);
        t->set_global(AppTheme { shared, shared });
        install_widget_theme(t.app());
        primitives::install_tab_focus(t.app());
        ConfirmState state = confirm_state_new();
        auto h = t.open_scene([&](ui::Window&) -> ui::AnyElement {
            // The window's text colour is the screen's, as the root gives it.
            return div().size_full().text_color(to_hsla(screen->colors.foreground)).child(
                ThemeScope(div().size_full().child(ui::component(Confirm { state })), *screen, 16));
        }, { 800, 600 });
        ui::Window* w = h.window(t.app());
        open_confirm(state, { "Remove account?", "dora will be removed from your remembered accounts.", "Remove", true },
                     *w, t.app(), [](bool, ui::App&) {});
        t.run_until_parked();
        for (int i = 0; i < 4; ++i) {
            t.advance_clock(std::chrono::milliseconds(300));
            t.draw(*w);
        }
        auto panel = t.bounds_of(*w, "dialog-panel");
        ASSERT_TRUE(panel.has_value());
        ui::test::Image frame = t.capture_frame(*w);
        if (const char* build = std::getenv("VH_BINARY_DIR"))
            (void)frame.save_png(std::string(build) + "/test-output/theme-scope-remove-account-" + name + ".png");
        ui::test::Pixel inside = frame.at(int(panel->right() - 16), int(panel->top() + 16));
        EXPECT_TRUE(ui::test::near(inside, pixel_of(screen->colors.surface), 3))
            << int(inside.r) << "," << int(inside.g) << "," << int(inside.b);
        EXPECT_FALSE(ui::test::near(inside, pixel_of(app_theme->colors.surface), 3));
    }
}

} // namespace
