// A code editor with a highlighted C file in a real window, for screenshots in both default themes.
// VH_EDITOR_THEME "dark" (default) or "light"; saves VH_EDITOR_SHOT, prints "check <name> <ok|bad>" lines for
// keyword (blue) and string (green) pixels of the theme, and quits.
#include "app/assets/asset_source.h"
#include "app/storage/font_registry.h"
#include "app/storage/settings.h"
#include "app/syntax/language_support.h"
#include "app/theme/app_theme.h"
#include "app/theme/builtin_themes.h"
#include "ui/div.h"
#include "ui/screen_capture.h"
#include "ui/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vh;
using namespace vh::app;

namespace {

const char* env(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

constexpr std::string_view sample = R"(#include <stdio.h>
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

struct Scene {
    ui::Entity<primitives::Editor> editor;
    ui::AnyElement render(ui::Window&, ui::Context<Scene>&)
    {
        return ui::div().id("scene").size_full().child(ui::view_element(ui::AnyView(editor)));
    }
};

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

int main()
{
    bool light = std::strcmp(env("VH_EDITOR_THEME", "dark"), "light") == 0;
    std::string shot = env("VH_EDITOR_SHOT", "");
    return ui::App::run([&](ui::App& app) {
        install_app_asset_source(app);
        if (auto loaded = load_font_family(app, default_terminal_font_family); !loaded)
            std::fprintf(stderr, "font: %s\n", loaded.error().to_string().c_str());
        auto theme = default_theme_ref(light ? WindowAppearance::Light : WindowAppearance::Dark);
        app.set_global(AppTheme { theme, theme });
        auto editor = app.new_entity<primitives::Editor>([&] { return editor_language_support(app, EditorLanguage::C); });
        app.update_entity(editor, [](primitives::Editor& e, ui::Context<primitives::Editor>& cx) { e.set_text(sample, cx); });

        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered({ 760, 620 });
        options.title = "Vornhale editor";
        options.app_id = "vornhale-editor-shot";
        auto handle = ui::open_window<Scene>(app, options, [editor](ui::Window&, ui::App& a) {
            return a.new_entity<Scene>([editor] { return Scene { editor }; });
        });
        if (!handle || shot.empty())
            return;
        app.spawn([shot, theme](ui::AsyncApp cx) -> ui::Task<void> {
               co_await cx.timer(std::chrono::milliseconds(1200));
               if (!ui::save_screen_png(shot))
                   std::fprintf(stderr, "could not save %s\n", shot.c_str());
               if (auto px = ui::grab_shown_window(ui::Bounds { { 0, 0 }, { 760, 620 } })) {
                   int blue = count_near(*px, theme->colors.blue);
                   int green = count_near(*px, theme->colors.green);
                   std::printf("check keyword-blue %s %d\n", blue > 20 ? "ok" : "bad", blue);
                   std::printf("check string-green %s %d\n", green > 20 ? "ok" : "bad", green);
               } else {
                   std::printf("check grab bad\n");
               }
               std::fflush(stdout);
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
}
