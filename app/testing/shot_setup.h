// What every example program behind a real-window test starts with: its settings from the environment, its checks
// printed for the script, the bundled assets with the two font families, and the theme it was asked for.
#pragma once

#include "app/assets/asset_source.h"
#include "app/storage/font_registry.h"
#include "app/theme/app_theme.h"
#include "ui/app.h"
#include "ui/screen_capture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vh::app::testing {

// The variable's value, or `fallback` when it is unset or empty.
inline const char* env_or(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The window size the variable gives as "<width>x<height>"; `fallback` (in the same form) when it is unset.
inline ui::Size window_size_from_env(const char* name, const char* fallback)
{
    int w = 0, h = 0;
    if (std::sscanf(env_or(name, fallback), "%dx%d", &w, &h) != 2)
        (void)std::sscanf(fallback, "%dx%d", &w, &h);
    return { float(w), float(h) };
}

// Whether the variable asks for the light theme ("light"; anything else is the dark one).
inline WindowAppearance appearance_from_env(const char* name)
{
    return std::strcmp(env_or(name, "dark"), "light") == 0 ? WindowAppearance::Light : WindowAppearance::Dark;
}

// "check <name> <ok|bad>" for the script, flushed at once; a bad check makes the program fail.
inline void print_check(const char* name, bool ok, int& status)
{
    std::printf("check %s %s\n", name, ok ? "ok" : "bad");
    std::fflush(stdout);
    if (!ok)
        status = 1;
}

// The bundled assets and the terminal's and the application's font families; a font that fails is reported and
// the example goes on with the fallback.
inline void load_shot_assets(ui::App& app)
{
    install_app_asset_source(app);
    for (auto family : { default_terminal_font_family, default_app_font_family })
        if (auto loaded = load_font_family(app, family); !loaded)
            std::fprintf(stderr, "font: %s\n", loaded.error().to_string().c_str());
}

// "check background <ok|bad> r g b" for the script: whether the shown window's pixel at `at` is the theme's
// background.
inline void print_background_check(const Theme& theme, ui::Point at)
{
    auto px = ui::grab_shown_window(ui::Bounds { { at.x - 1, at.y - 1 }, { 4, 4 } });
    if (!px)
        return;
    uint32_t argb = px->at(1, 1);
    int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
    auto rgb = to_rgb8(theme.colors.background);
    bool ok = std::abs(r - rgb[0]) < 3 && std::abs(g - rgb[1]) < 3 && std::abs(b - rgb[2]) < 3;
    std::printf("check background %s %d %d %d\n", ok ? "ok" : "bad", r, g, b);
}

} // namespace vh::app::testing
