// A code editor with a highlighted C file in a real window, for screenshots in both default themes.
// VH_EDITOR_THEME "dark" (default) or "light"; saves VH_EDITOR_SHOT, prints "check <name> <ok|bad>" lines for
// keyword (blue) and string (green) pixels of the theme, and quits.
#include "app/shots/programs.h"
#include "app/syntax/examples/editor_shot_setup.h"
#include "app/syntax/language_support.h"
#include "ui/div.h"
#include "ui/window.h"

using namespace vh;
using namespace vh::app;

namespace {

struct Scene {
    ui::Entity<primitives::Editor> editor;
    ui::AnyElement render(ui::Window&, ui::Context<Scene>&)
    {
        return ui::div().id("scene").size_full().child(ui::view_element(ui::AnyView(editor)));
    }
};

} // namespace

int editor_shot_main(int, char**)
{
    shots::ShotSettings settings = shots::shot_settings();
    return ui::App::run([&](ui::App& app) {
        auto theme = shots::set_up_shot_app(app, settings);
        auto editor = app.new_entity<primitives::Editor>([&] { return editor_language_support(app, EditorLanguage::C); });
        app.update_entity(editor,
                          [](primitives::Editor& e, ui::Context<primitives::Editor>& cx) { e.set_text(shots::c_sample, cx); });

        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered({ 760, 620 });
        options.title = "Vornhale editor";
        options.app_id = "vornhale-editor-shot";
        auto handle = ui::open_window<Scene>(app, options, [editor](ui::Window&, ui::App& a) {
            return a.new_entity<Scene>([editor] { return Scene { editor }; });
        });
        if (!handle || settings.shot.empty())
            return;
        app.spawn([settings, theme](ui::AsyncApp cx) -> ui::Task<void> {
               co_await cx.timer(std::chrono::milliseconds(1200));
               shots::save_and_check_colours(settings, *theme, { 760, 620 });
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
}
