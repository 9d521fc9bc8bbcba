#include "app/theme/app_theme.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

TEST(ThemeGlobal, InstallsOnceAndNotifiesOnlyOnChange)
{
    ui::test::TestApp t;
    int notified = 0;
    auto sub = t->observe_global<AppTheme>([&](ui::App&) { ++notified; });

    ThemeChoice choice;
    EXPECT_TRUE(init_theme(t.app(), choice, WindowAppearance::Dark));
    t.run_until_parked();
    EXPECT_EQ(active_theme(t.app()).name, "Vornhale Dark");
    EXPECT_EQ(notified, 1);

    // The same choice again changes nothing and tells no one.
    EXPECT_FALSE(init_theme(t.app(), choice, WindowAppearance::VibrantDark));
    t.run_until_parked();
    EXPECT_EQ(notified, 1);

    EXPECT_TRUE(init_theme(t.app(), choice, WindowAppearance::Light));
    t.run_until_parked();
    EXPECT_EQ(active_theme(t.app()).name, "Vornhale Light");
    EXPECT_EQ(notified, 2);
}

TEST(ThemeGlobal, PreviewKeepsTheBase)
{
    ui::test::TestApp t;
    ASSERT_TRUE(init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark));
    Theme preview = *t->global<AppTheme>().base;
    preview.name = "Preview";
    set_app_theme(t.app(), preview);
    EXPECT_EQ(active_theme(t.app()).name, "Preview");
    EXPECT_EQ(t->global<AppTheme>().base->name, "Vornhale Dark");
}
