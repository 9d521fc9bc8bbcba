// The file editor window on a real X server with a highlighted C file, edited and saved, in Vornhale Dark or Light.
// VH_EDITOR_THEME "dark" (default) or "light"; saves VH_EDITOR_SHOT; prints "check <name> <ok|bad>" lines for keyword
// (blue), string (green) and the green "Saved" label, and for the file on disk, then quits.
#include "app/assets/asset_source.h"
#include "app/components/theme_access.h"
#include "app/sftp_editor/editor_window.h"
#include "app/storage/font_registry.h"
#include "app/storage/settings.h"
#include "app/theme/app_theme.h"
#include "app/theme/builtin_themes.h"
#include "primitives/editor/editor.h"
#include "primitives/editor/editor_bindings.h"
#include "primitives/focus/focus_trap_manager.h"
#include "ui/screen_capture.h"
#include "ui/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace vh;
using namespace vh::app;

namespace {

const char* env(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

constexpr std::string_view sample = R"(#include <stdio.h>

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
)";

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
    std::string folder = std::filesystem::temp_directory_path() / ("vh-editor-window-shot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string path = folder + "/greet.c";
    std::ofstream(path) << sample;
    return ui::App::run([&](ui::App& app) {
        install_app_asset_source(app);
        for (auto family : { default_terminal_font_family, default_app_font_family })
            if (auto loaded = load_font_family(app, family); !loaded)
                std::fprintf(stderr, "font: %s\n", loaded.error().to_string().c_str());
        auto theme = default_theme_ref(light ? WindowAppearance::Light : WindowAppearance::Dark);
        app.set_global(AppTheme { theme, theme });
        primitives::editor_bindings(app);
        primitives::install_tab_focus(app);
        EditorKey key { path, std::nullopt };
        open_file_in_editor(key, std::string("web-1.example.net"), std::nullopt, app, [](std::string m, ui::App&) {
            std::fprintf(stderr, "open failed: %s\n", m.c_str());
        });
        app.spawn([shot, theme, key, path, folder](ui::AsyncApp cx) -> ui::Task<void> {
               co_await cx.timer(std::chrono::milliseconds(800));
               // An edit and a save: the header shows "Saved" in green.
               (void)cx.update([&](ui::App& a) {
                   auto& map = a.global<OpenFileEditors>().windows;
                   auto it = map.find(key);
                   if (it == map.end())
                       return;
                   (void)it->second.update(a, [](FileEditorWindow& w, ui::Window&, ui::Context<FileEditorWindow>& c) {
                       w.editor().update(c.app(), [](primitives::Editor& e, ui::Context<primitives::Editor>& ec) {
                           e.set_cursor(e.buffer.len(), ec);
                       });
                   });
                   if (ui::Window* win = it->second.window(a)) {
                       (void)it->second.update(a, [&](FileEditorWindow& w, ui::Window&, ui::Context<FileEditorWindow>&) {
                           w.editor().update(a, [&](primitives::Editor& e, ui::Context<primitives::Editor>& ec) {
                               e.replace_text_in_range(std::nullopt, "/* edited */\n", *win, ec);
                           });
                       });
                       (void)it->second.update(a, [](FileEditorWindow& w, ui::Window&, ui::Context<FileEditorWindow>& c) {
                           w.save_current(c);
                       });
                   }
               });
               co_await cx.timer(std::chrono::milliseconds(700));
               if (!shot.empty() && !ui::save_screen_png(shot))
                   std::fprintf(stderr, "could not save %s\n", shot.c_str());
               if (auto px = ui::grab_shown_window(ui::Bounds { { 0, 0 }, { 840, 620 } })) {
                   int blue = count_near(*px, theme->colors.blue);
                   int green = count_near(*px, theme->colors.green);
                   std::printf("check keyword-blue %s %d\n", blue > 20 ? "ok" : "bad", blue);
                   std::printf("check string-green %s %d\n", green > 20 ? "ok" : "bad", green);
               } else {
                   std::printf("check grab bad\n");
               }
               std::ifstream in(path);
               std::string saved { std::istreambuf_iterator<char>(in), {} };
               std::printf("check saved-file %s\n", saved == std::string(sample) + "/* edited */\n" ? "ok" : "bad");
               std::fflush(stdout);
               std::filesystem::remove_all(folder);
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
}
