#include "app/storage/settings_state.h"
#include "app/storage/tests/test_db.h"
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

namespace {

// The application's side of the settings as the set-up wires it: the theme follows the settings global and the
// platform's appearance; the vault holds no preferences item.
class AppSettingsHost : public SettingsHost {
public:
    explicit AppSettingsHost(ui::App& app) : m_app(app) {}
    Result<void> load_font_family(std::string_view) override { return ok(); }
    Result<std::optional<PreferencesPayload>> read_user_preferences() override
    {
        return std::optional<PreferencesPayload>();
    }
    Result<void> write_user_preferences(const json::Value&) override { return ok(); }
    WindowAppearance window_appearance() override { return m_app.platform().appearance(); }
    void apply_theme(const AppSettings&, WindowAppearance appearance) override { init_theme(m_app, appearance); }
    void refresh_windows() override { m_app.refresh_windows(); }

private:
    ui::App& m_app;
};

} // namespace

// The theme reads the live settings global: a theme chosen in the settings is on screen once the settings
// operation returns, and the theme's observers hear of it once.
TEST(ThemeGlobal, FollowsTheSettingsGlobal)
{
    app::testing::TestDatabase db;
    ui::test::TestApp t;
    t->set_global(db.database());
    AppSettingsHost host(t.app());
    init_app_settings(t.app(), host);
    ASSERT_TRUE(init_theme(t.app(), t->platform().appearance()));
    EXPECT_EQ(active_theme(t.app()).name, "Vornhale Dark");

    int notified = 0;
    auto sub = t->observe_global<AppTheme>([&](ui::App&) { ++notified; });
    ASSERT_TRUE(AppSettingsState::set_theme_name(t.app(), "Nord Dark").has_value());
    t.run_until_parked();
    EXPECT_EQ(app_settings(t.app()).theme.dark_theme_name, "Nord Dark");
    EXPECT_EQ(active_theme(t.app()).name, "Nord Dark");
    EXPECT_EQ(notified, 1);

    // A settings change that leaves the theme alone does not touch it.
    ASSERT_TRUE(update_app_settings(t.app(), [](AppSettings& s) { s.allow_auto_updates = false; }).has_value());
    t.run_until_parked();
    EXPECT_EQ(notified, 1);
}
