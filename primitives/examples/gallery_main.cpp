// The widget gallery: one window showing a scene of the widget library. VH_GALLERY_SCENE picks the scene ("core"
// by default), VH_GALLERY_THEME "dark" (default) or "light". With VH_GALLERY_SCREENSHOT=path it saves a screenshot
// after a moment and quits. With VH_GALLERY_PROBE=1 it prints "ready ..." once the window shows, then a "state
// ..." line whenever the scene's probe changes, and quits on Escape: the real-window test drives it so.
#include "primitives/examples/gallery_support.h"
#include "primitives/examples/scenes.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/icon/asset_overlay.h"
#include "primitives/overlay/layer_container.h"
#include "primitives/overlay/toast_layer.h"
#include "primitives/overlay/tooltip_overlay.h"
#include "primitives/theme/widget_theme.h"
#include "ui/div.h"
#include "ui/screen_capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using namespace vh;
using namespace vh::primitives;
using namespace vh::primitives::gallery;

namespace {

// Pairs the name accepted in VH_GALLERY_SCENE with the function that builds the scene. The build
// function needs a live window, so main calls it while the window is being opened.
struct SceneEntry {
    const char* name;
    GalleryScene (*build)(ui::Window&, ui::App&);
};

// A new scene needs a row here to be selectable; the list printed for an unknown name comes from
// the same table. Names must stay distinct, because the lookup in main keeps the last match.
const SceneEntry scene_table[] = {
    { "core", core_scene },
    { "fields", fields_scene },
    { "dialog", dialog_scene },
    { "overlays", overlays_scene },
    { "combobox", combobox_scene },
    { "palette", palette_scene },
    { "editor", editor_scene },
};

// Treats an empty variable like an unset one. The result points into the environment or at the
// fallback and is not owned by the caller; main copies it into a string or compares it at once.
const char* env(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The root view of the window. It owns the built scene, including the probe that probe_loop calls
// and the before_screenshot step that main calls.
struct GalleryRoot {
    GalleryScene scene;
    bool probe { false };

    // Sets the font, size and text colour around the scene; the overlays scene sets none on its
    // own outer div. The toast and tooltip layers come after the scene so that they are painted
    // over it.
    ui::AnyElement render(ui::Window&, ui::Context<GalleryRoot>& cx)
    {
        const WidgetTheme& theme = widget_theme(cx.app());
        return ui::div()
            .size_full()
            .bg(theme.background)
            .text_color(theme.text)
            .font_family(theme.font_family)
            .text_size(ui::px(14))
            .child(ui::view_element(scene.view))
            .child(toast_layer_root_element())
            .child(tooltip_overlay_root_element());
    }
};

// Both parameters are taken by value, so they live in the coroutine's frame across the waits. The
// loop has no stop flag: it ends when the window can no longer be updated.
ui::Task<void> probe_loop(ui::WindowHandle<GalleryRoot> handle, ui::AsyncApp cx)
{
    std::string last;
    bool ready = false;
    for (;;) {
        co_await cx.timer(std::chrono::milliseconds(50));
        // A scene without a probe yields an empty string, which is a valid state; a missing value
        // means the window update itself failed.
        auto line = cx.update_window(handle, [](GalleryRoot& root, ui::Window& w, ui::Context<GalleryRoot>& rcx) {
            return root.scene.probe ? root.scene.probe(w, rcx.app()) : std::string();
        });
        if (!line.has_value())
            co_return;
        std::string state = std::move(line).value();
        if (!ready) {
            ready = true;
            std::printf("ready %s\n", state.c_str());
        }
        // Because last starts out empty, the first non-empty state is printed twice, once as ready
        // and once as state. After that a line appears only on a change, so a reader can wait for
        // the next line instead of polling.
        if (state != last) {
            last = state;
            std::printf("state %s\n", state.c_str());
            // Standard output is block-buffered when it goes to a pipe, so without the flush a
            // test reading it would wait for a line already printed.
            std::fflush(stdout);
        }
    }
}

} // namespace

int main()
{
    // The scene is looked up before the application starts, so a wrong name ends with exit code 2
    // and a list of valid names without opening a window.
    std::string scene_name = env("VH_GALLERY_SCENE", "core");
    const SceneEntry* entry = nullptr;
    for (const auto& e : scene_table)
        if (scene_name == e.name)
            entry = &e;
    if (!entry) {
        std::fprintf(stderr, "unknown scene \"%s\"; scenes:", scene_name.c_str());
        for (const auto& e : scene_table)
            std::fprintf(stderr, " %s", e.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // Any value other than light selects the dark theme.
    bool light = std::strcmp(env("VH_GALLERY_THEME", "dark"), "light") == 0;
    // Presence alone counts here, unlike the variables read through env: even an empty value turns
    // the probe on.
    bool probe = std::getenv("VH_GALLERY_PROBE") != nullptr;
    std::string screenshot = env("VH_GALLERY_SCREENSHOT", "");

    // Escape quits a probed gallery. Watched before dispatch: a key listener on the root would count every key
    // as handled, and typed text would never reach the focused field.
    std::optional<ui::Subscription> escape;
    return ui::App::run([&](ui::App& app) {
        if (probe)
            escape = app.intercept_keystrokes([](const ui::KeyDownEvent& e, ui::Window&, ui::App& a) {
                // The flag is read at each key press, not when the interceptor is installed,
                // because the scene that sets it is built later. With it set, Ctrl+Q quits and
                // Escape is left to the scene.
                bool quit_key = scene_keeps_escape ? e.keystroke.key == "q" && e.keystroke.modifiers.control
                                                   : e.keystroke.key == "escape";
                if (!quit_key)
                    return true;
                a.quit();
                return false;
            });
        // Must come before the window opens: scenes copy theme colours into their fields and style
        // hooks while they are being built.
        set_widget_theme(app, light ? light_widget_theme() : dark_widget_theme());
        // The overlay is asked first, so an asset found there wins over the gallery's own icon of
        // the same path. A path known to neither gives nullopt, and the listing callback reports
        // no entries.
        app.set_asset_source({ [](std::string_view path) -> std::optional<std::string> {
                                  if (auto bytes = asset_overlay_get(path))
                                      return std::string(*bytes);
                                  if (auto bytes = gallery_asset(path))
                                      return std::string(*bytes);
                                  return std::nullopt;
                              },
                               [](std::string_view) { return std::vector<std::string> {}; } });
        install_tab_focus(app);
        (void)TooltipOverlay::install(app, presence_animation(tooltip_presence_values()));
        (void)ToastLayer::install(app, presence_animation(toast_presence_values()));

        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered({ 900, 660 });
        options.title = "Vornhale widget gallery";
        options.app_id = "vornhale-widget-gallery";
        auto handle = ui::open_window<GalleryRoot>(app, options, [&](ui::Window& w, ui::App& a) {
            GalleryScene scene = entry->build(w, a);
            return a.new_entity<GalleryRoot>([&] { return GalleryRoot { std::move(scene), probe }; });
        });
        if (!handle)
            return;
        // Copied into the tasks by value, since they go on running after this setup callback and
        // its locals are gone.
        ui::WindowHandle<GalleryRoot> h = *handle;
        if (probe)
            app.spawn([h](ui::AsyncApp cx) { return probe_loop(h, cx); }).detach();
        // Staging comes first and the capture 1.5 seconds later, so the image shows frames drawn
        // after before_screenshot. A failed save is reported on stderr and the gallery quits all
        // the same.
        if (!screenshot.empty()) {
            (void)h.update(app, [](GalleryRoot& root, ui::Window& w, ui::Context<GalleryRoot>& cx) {
                if (root.scene.before_screenshot)
                    root.scene.before_screenshot(w, cx.app());
            });
            app.spawn([screenshot](ui::AsyncApp cx) -> ui::Task<void> {
                   co_await cx.timer(std::chrono::milliseconds(1500));
                   if (!ui::save_screen_png(screenshot))
                       std::fprintf(stderr, "could not save %s\n", screenshot.c_str());
                   (void)cx.update([](ui::App& a) { a.quit(); });
               })
                .detach();
        }
    });
}
