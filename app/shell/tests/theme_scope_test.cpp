// Theme scopes: the subtree reads the scope's theme and rem size while it lays out and paints; what comes after
// reads the previous ones again, also when scopes nest.
#include "app/shell/theme_scope.h"
#include "app/theme/app_theme.h"
#include "app/theme/builtin_themes.h"
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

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
    std::vector<std::string> seen;
    auto probe = [&](std::string tag) {
        return canvas([](Bounds, Window&, App&) { return 0; },
                      [&seen, tag](Bounds, int&, Window& w, App& app) {
                          seen.push_back(tag + ":" + active_theme(app).name + ":" + std::to_string(int(w.rem_size())));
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

} // namespace
