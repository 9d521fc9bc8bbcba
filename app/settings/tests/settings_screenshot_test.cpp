// Screenshots of the settings screen in a dark and a light theme, written when VH_SETTINGS_SCREENSHOTS names a
// folder (run under Xvfb or offscreen); otherwise the frames are only drawn and checked for the page texts.
#include "app/assets/asset_source.h"
#include "app/settings/tests/settings_fixture.h"
#include "app/theme/app_theme.h"
#include "primitives/icon/icon_root.h"
#include "ui/test/image.h"

#include <cstdlib>

using namespace vh;
using namespace vh::app;

namespace {

class SettingsScreenshots : public test::SettingsFixture {
protected:
    // Draws before capturing, so the frame holds what the preceding clicks and theme change put on
    // screen. The width check applies with or without a folder; a failed save fails the test but
    // lets the remaining shots go on.
    void shoot(const std::string& name)
    {
        t.draw(window());
        ui::test::Image frame = t.capture_frame(window());
        EXPECT_GT(frame.width, 0);
        if (const char* dir = std::getenv("VH_SETTINGS_SCREENSHOTS")) {
            EXPECT_TRUE(frame.save_png(std::string(dir) + "/" + name + ".png"));
        }
    }
    void use_theme(WindowAppearance appearance)
    {
        auto theme = default_theme_ref(appearance);
        // The same theme fills both places in AppTheme, so the requested appearance shows
        // whichever of the two is picked.
        t->set_global(AppTheme { theme, theme });
        t->refresh_windows();
    }
};

} // namespace

// Each theme pass takes five shots and the suffix keeps their names apart, so a run with a folder
// writes ten files, from settings-general-dark to settings-search-font-light.
TEST_F(SettingsScreenshots, DarkAndLight)
{
    primitives::set_icon_root("icons");
    install_app_asset_source(t.app());
    for (auto [appearance, suffix] : { std::pair { WindowAppearance::Dark, "dark" }, std::pair { WindowAppearance::Light, "light" } }) {
        SCOPED_TRACE(suffix);
        use_theme(appearance);
        click_text("General");
        EXPECT_TRUE(shows("Current Version"));
        shoot(std::string("settings-general-") + suffix);
        click_text("Appearance");
        shoot(std::string("settings-appearance-") + suffix);
        click_text("Privacy");
        shoot(std::string("settings-privacy-") + suffix);
        click_text("Keymap Editor");
        click_text("Open local terminal");
        EXPECT_TRUE(shows("Press shortcut"));
        shoot(std::string("settings-keymap-recording-") + suffix);
        // A running recording takes keystrokes, so it is cancelled before the search text is
        // typed.
        t.simulate_keystrokes(window(), "escape");
        type_into(read().search_input(), "font");
        shoot(std::string("settings-search-font-") + suffix);
        // Empties the search so that the next theme's pass starts from unfiltered pages.
        type_into(read().search_input(), "");
    }
}
