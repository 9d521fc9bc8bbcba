/*
 * Gives the screenshot programs a repeatable scene and a rough automatic verdict on it. The
 * environment chooses theme and output path, the application gets its assets, fonts and theme, and
 * after the window is shown its pixels are counted against the blue and green of that same theme.
 */
#include "app/syntax/examples/editor_shot_setup.h"

#include "app/assets/asset_source.h"
#include "app/storage/font_registry.h"
#include "app/storage/settings.h"
#include "app/theme/app_theme.h"
#include "app/theme/builtin_themes.h"
#include "app/testing/shot_setup.h"
#include "ui/app.h"
#include "ui/screen_capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vh::app::shots {
namespace {

// Alpha is ignored and each channel may differ by at most 15, so a wanted red of 100 accepts 85 to
// 115. All three channels must fit at once.
int count_near(const ui::ScreenPixels& px, const Rgba& colour)
{
    auto want = to_rgb8(colour);
    int n = 0;
    for (uint32_t argb : px.argb) {
        int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
        if (std::abs(r - want[0]) < 16 && std::abs(g - want[1]) < 16 && std::abs(b - want[2]) < 16)
            ++n;
    }
    return n;
}

} // namespace

// The checks need more than 20 pixels in each colour, so the sample must keep enough keywords and
// string literals in view.
const std::string_view c_sample = R"(#include <stdio.h>
#include <stdlib.h>

/* Prints the configured greeting a few times. */
struct config {
    const char *name;
    int count;
};

static int greet(const struct config *cfg)
{
    int total = 0;
    for (int i = 0; i < cfg->count; ++i) {
        printf("hello, %s (%d)\n", cfg->name, i);
        total += 42;
    }
    return total; // the sum of the answers
}

int main(void)
{
    struct config cfg = { "world", 3 };
    if (greet(&cfg) > 100)
        return EXIT_FAILURE;
    return 0;
}
)";

ShotSettings shot_settings()
{
    // Only the exact value "light" selects the light theme; "Light" or a misspelling gives dark.
    return { std::strcmp(testing::env_or("VH_EDITOR_THEME", "dark"), "light") == 0, testing::env_or("VH_EDITOR_SHOT", "") };
}

std::shared_ptr<const Theme> set_up_shot_app(ui::App& app, const ShotSettings& settings)
{
    install_app_asset_source(app);
    // A font that fails to load is reported and skipped; the run goes on.
    for (auto family : { default_terminal_font_family, default_app_font_family })
        if (auto loaded = load_font_family(app, family); !loaded)
            std::fprintf(stderr, "font: %s\n", loaded.error().to_string().c_str());
    auto theme = default_theme_ref(settings.light ? WindowAppearance::Light : WindowAppearance::Dark);
    app.set_global(AppTheme { theme, theme });
    return theme;
}

void save_and_check_colours(const ShotSettings& settings, const Theme& theme, ui::Size window)
{
    // A failed save does not stop the colour checks.
    if (!settings.shot.empty() && !ui::save_screen_png(settings.shot))
        std::fprintf(stderr, "could not save %s\n", settings.shot.c_str());
    if (auto px = ui::grab_shown_window(ui::Bounds { { 0, 0 }, window })) {
        int blue = count_near(*px, theme.colors.blue);
        int green = count_near(*px, theme.colors.green);
        std::printf("check keyword-blue %s %d\n", blue > 20 ? "ok" : "bad", blue);
        std::printf("check string-green %s %d\n", green > 20 ? "ok" : "bad", green);
    } else {
        std::printf("check grab bad\n");
    }
    // Piped output is buffered, so flush before the program quits.
    std::fflush(stdout);
}

} // namespace vh::app::shots
