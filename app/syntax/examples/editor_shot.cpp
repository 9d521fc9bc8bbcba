// A code editor with a highlighted C file in a real window, for screenshots in both default themes.
// VH_EDITOR_THEME "dark" (default) or "light"; saves VH_EDITOR_SHOT, prints "check <name> <ok|bad>" lines for
// keyword (blue) and string (green) pixels of the theme, and quits. VH_EDITOR_SCROLLED=1 fills the editor past its
// height and scrolls it just before the shot, so the scrollbar thumb shows.
#include "app/shots/programs.h"
#include "app/syntax/examples/editor_shot_setup.h"
#include "app/syntax/language_support.h"
#include "ui/div.h"
#include "ui/window.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace vh;
using namespace vh::app;

namespace {

struct EditorScene {
    ui::Entity<primitives::Editor> editor;
    ui::AnyElement render(ui::Window&, ui::Context<EditorScene>&)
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
        const char* scrolled_env = std::getenv("VH_EDITOR_SCROLLED");
        bool scrolled = scrolled_env && std::string_view(scrolled_env) == "1";
        auto editor = app.new_entity<primitives::Editor>([&] { return editor_language_support(app, EditorLanguage::C); });
        app.update_entity(editor, [scrolled](primitives::Editor& e, ui::Context<primitives::Editor>& cx) {
            std::string text;
            for (int i = 0; i < (scrolled ? 6 : 1); ++i)
                text += shots::c_sample;
            e.set_text(text, cx);
        });

        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered({ 760, 620 });
        options.title = "Vornhale editor";
        options.app_id = "vornhale-editor-shot";
        auto handle = ui::open_window<EditorScene>(app, options, [editor](ui::Window&, ui::App& a) {
            return a.new_entity<EditorScene>([editor] { return EditorScene { editor }; });
        });
        if (!handle || settings.shot.empty())
            return;
        app.spawn([settings, theme, editor, scrolled](ui::AsyncApp cx) -> ui::Task<void> {
               co_await cx.timer(std::chrono::milliseconds(1200));
               if (scrolled) {
                   (void)cx.update([&](ui::App& a) {
                       a.update_entity(editor, [](primitives::Editor& e, ui::Context<primitives::Editor>& ec) {
                           e.scroll_y = 240;
                           e.clamp_scroll();
                           ec.notify();
                       });
                   });
                   co_await cx.timer(std::chrono::milliseconds(300));
               }
               shots::save_and_check_colours(settings, *theme, { 760, 620 });
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
}
