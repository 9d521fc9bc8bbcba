// The file editor window on a real X server with a highlighted C file, edited and saved, in Vornhale Dark or Light.
// VH_EDITOR_THEME "dark" (default) or "light"; saves VH_EDITOR_SHOT; prints "check <name> <ok|bad>" lines for keyword
// (blue), string (green) and the green "Saved" label, and for the file on disk, then quits. With VH_EDITOR_CONTROLS set
// it only edits, prints "edited" and waits for the title bar's and the header's controls to be clicked from outside;
// the window's close ends it, printing "check saved-file" first.
#include "app/sftp_editor/editor_window.h"
#include "app/shots/programs.h"
#include "app/syntax/examples/editor_shot_setup.h"
#include "primitives/editor/editor.h"
#include "primitives/editor/editor_bindings.h"
#include "primitives/focus/focus_trap_manager.h"
#include "ui/window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace vh;
using namespace vh::app;

int editor_window_shot_main(int, char**)
{
    shots::ShotSettings settings = shots::shot_settings();
    std::string folder = std::filesystem::temp_directory_path() / ("vh-editor-window-shot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string path = folder + "/greet.c";
    std::ofstream(path) << shots::c_sample;
    bool controls = std::getenv("VH_EDITOR_CONTROLS") != nullptr;
    int code = ui::App::run([&](ui::App& app) {
        auto theme = shots::set_up_shot_app(app, settings);
        primitives::editor_bindings(app);
        primitives::install_tab_focus(app);
        EditorKey key { path, std::nullopt };
        open_file_in_editor(key, std::string("web-1.example.net"), std::nullopt, app, [](std::string m, ui::App&) {
            std::fprintf(stderr, "open failed: %s\n", m.c_str());
        });
        app.spawn([settings, theme, key, path, folder, controls](ui::AsyncApp cx) -> ui::Task<void> {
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
                       if (!controls)
                           (void)it->second.update(a, [](FileEditorWindow& w, ui::Window&, ui::Context<FileEditorWindow>& c) {
                               w.save_current(c);
                           });
                   }
               });
               if (controls) {
                   std::printf("edited\n");
                   std::fflush(stdout);
                   co_return;
               }
               co_await cx.timer(std::chrono::milliseconds(700));
               shots::save_and_check_colours(settings, *theme, { 840, 620 });
               std::ifstream in(path);
               std::string saved { std::istreambuf_iterator<char>(in), {} };
               std::printf("check saved-file %s\n", saved == std::string(shots::c_sample) + "/* edited */\n" ? "ok" : "bad");
               std::fflush(stdout);
               std::filesystem::remove_all(folder);
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
    if (controls) {
        std::ifstream in(path);
        std::string saved { std::istreambuf_iterator<char>(in), {} };
        std::printf("check saved-file %s\n", saved == std::string(shots::c_sample) + "/* edited */\n" ? "ok" : "bad");
        std::filesystem::remove_all(folder);
    }
    return code;
}
