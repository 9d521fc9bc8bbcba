// The file editor window on a real X server with a highlighted C file, edited and saved, in Vornhale Dark or Light.
// VH_EDITOR_THEME "dark" (default) or "light"; saves VH_EDITOR_SHOT; prints "check <name> <ok|bad>" lines for keyword
// (blue), string (green) and the green "Saved" label, and for the file on disk, then quits. With VH_EDITOR_CONTROLS set
// it only edits, prints "edited" and waits for the title bar's and the header's controls to be clicked from outside;
// the window's close ends it, printing "check saved-file" first.
// VH_EDITOR_QUIT=1 instead opens the file and waits for the user (xdotool): the program's own Quit action and its
// key are installed, and every change of the discard question, the unsaved state and the text's marker is printed
// ("state question=<0|1> dirty=<0|1> typed=<0|1>", and while the question is open " buttons <x y of Cancel> <x y of
// Discard>" in window coordinates); "exit" is printed when the program ends.
#include "app/actions/action_types.h"
#include "app/context/shell_theme.h"
#include "app/keybindings/app_menus.h"
#include "app/keybindings/global_actions.h"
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

namespace {

// The quit journey: the window waits for typed text and the user's quit.
int quit_journey(const std::string& path, const std::string& folder, const shots::ShotSettings& settings)
{
    int code = ui::App::run([&](ui::App& app) {
        (void)shots::set_up_shot_app(app, settings);
        install_widget_theme(app); // the question's panel in the window's theme, as the program draws it
        primitives::editor_bindings(app);
        primitives::install_tab_focus(app);
        register_window_actions(app);
        std::vector<ui::KeyBinding> quit;
        quit.push_back(ui::bind<actions::Quit>(quit_keystroke));
        app.bind_keys(std::move(quit));
        EditorKey key { path, std::nullopt, std::nullopt };
        open_file_in_editor(key, std::string("web-1.example.net"), std::nullopt, app, [](std::string m, ui::App&) {
            std::fprintf(stderr, "open failed: %s\n", m.c_str());
        });
        app.spawn([key](ui::AsyncApp cx) -> ui::Task<void> {
               std::string last;
               for (;;) {
                   co_await cx.timer(std::chrono::milliseconds(50));
                   std::string now;
                   auto alive = cx.update([&](ui::App& a) {
                       auto& map = a.global<OpenFileEditors>().windows;
                       auto it = map.find(key);
                       if (it == map.end())
                           return;
                       (void)it->second.update(a, [&](FileEditorWindow& w, ui::Window& win, ui::Context<FileEditorWindow>& c) {
                           bool question = confirm_is_open(w.discard_confirm(), c.app());
                           bool typed = w.editor().read(c.app()).text().find("typed-by-x") != std::string::npos;
                           now = std::string("state question=") + (question ? "1" : "0") + " dirty=" + (w.is_dirty(c.app()) ? "1" : "0")
                               + " typed=" + (typed ? "1" : "0");
                           // Where the question's buttons are, in window coordinates, for the script's clicks.
                           auto cancel = win.bounds_of("confirm-cancel");
                           auto accept = win.bounds_of("confirm-accept");
                           if (question && cancel && accept)
                               now += " buttons " + std::to_string(int(cancel->center().x)) + " " + std::to_string(int(cancel->center().y)) + " "
                                   + std::to_string(int(accept->center().x)) + " " + std::to_string(int(accept->center().y));
                       });
                   });
                   if (!alive)
                       co_return;
                   if (!now.empty() && now != last) {
                       std::printf("%s\n", now.c_str());
                       std::fflush(stdout);
                       last = now;
                   }
               }
           })
            .detach();
    });
    std::printf("exit\n");
    std::fflush(stdout);
    std::filesystem::remove_all(folder);
    return code;
}

} // namespace

int editor_window_shot_main(int, char**)
{
    shots::ShotSettings settings = shots::shot_settings();
    std::string folder = std::filesystem::temp_directory_path() / ("vh-editor-window-shot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string path = folder + "/greet.c";
    std::ofstream(path) << shots::c_sample;
    if (const char* quit = std::getenv("VH_EDITOR_QUIT"); quit && std::string(quit) == "1")
        return quit_journey(path, folder, settings);
    bool controls = std::getenv("VH_EDITOR_CONTROLS") != nullptr;
    int code = ui::App::run([&](ui::App& app) {
        auto theme = shots::set_up_shot_app(app, settings);
        primitives::editor_bindings(app);
        primitives::install_tab_focus(app);
        EditorKey key { path, std::nullopt, std::nullopt };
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
