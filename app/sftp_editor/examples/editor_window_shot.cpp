// The file editor window on a real X server with a highlighted C file, edited and saved, in Vornhale Dark or Light.
// VH_EDITOR_THEME "dark" (default) or "light"; saves VH_EDITOR_SHOT; prints "check <name> <ok|bad>" lines for keyword
// (blue), string (green) and the green "Saved" label, and for the file on disk, then quits. With VH_EDITOR_CONTROLS set
// it only edits, prints "edited" and waits for the title bar's and the header's controls to be clicked from outside;
// the window's close ends it, printing "check saved-file" first.
// VH_EDITOR_QUIT=1 instead opens the file and waits for the user (xdotool): the program's own Quit action and its
// key are installed, and every change of the discard question, the unsaved state and the text's marker is printed
// ("state question=<0|1> dirty=<0|1> typed=<0|1>", and while the question is open " buttons <x y of Cancel> <x y of
// Discard>" in window coordinates); "exit" is printed when the program ends.
// VH_EDITOR_MACHINES=1 runs the SFTP browser against two sshd fixtures that serve this computer's files, for a save
// that must reach only the machine its file was read from. It prints "row <x y>" (the remote todo.txt's row in the
// window "Editor machines") for a double click; once the file's window is open, the host edited to the second
// fixture, the left pane connected there and the first fixture stopped, "editor ready" for the text and ctrl+s to be
// typed into it; then "check" lines (the save refused in red, the text kept, the file as it was) and, with the first
// fixture back and the host pointing at it again, "same machine" for another ctrl+s, which must save.
#include "app/actions/action_types.h"
#include "app/context/shell_theme.h"
#include "app/keybindings/app_menus.h"
#include "app/keybindings/global_actions.h"
#include "app/sftp/examples/fixture_browser.h"
#include "app/ssh/entries.h"
#include "app/sftp_editor/editor_window.h"
#include "app/shots/programs.h"
#include "app/syntax/examples/editor_shot_setup.h"
#include "app/testing/xvfb_steps.h"
#include "primitives/actions/register_actions.h"
#include "primitives/editor/editor.h"
#include "primitives/editor/editor_bindings.h"
#include "primitives/focus/focus_trap_manager.h"
#include "ui/screen_capture.h"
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

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void check(const char* name, bool good)
{
    say(std::string("check ") + name + (good ? " ok" : " bad"));
}

std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The save through a session to another machine: see the header.
int machines_journey(const std::string& folder)
{
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    auto first = core::testing::SshdServer::start();
    auto second = core::testing::SshdServer::start();
    if (!first || !second) {
        std::fprintf(stderr, "sshd: %s\n", (!first ? first.error() : second.error()).to_string().c_str());
        return 1;
    }
    fs::path remote = fs::path(folder) / "remote";
    fs::create_directories(remote);
    fs::path file = remote / "todo.txt";
    std::ofstream(file) << "keep\n";
    fs::create_directories(fs::path(folder) / "k1");
    fs::create_directories(fs::path(folder) / "k2");
    auto at_first = testing::fixture_vault(**first, fs::path(folder) / "k1");
    auto at_second = testing::fixture_vault(**second, fs::path(folder) / "k2");
    if (!at_first || !at_second)
        return 1;
    // The host as the user edits it to reach the second machine: its port, key and trusted host keys.
    const Uuid host_id = at_first->host_id;
    SshHost first_host = at_first->items.hosts().front().record;
    SshHost second_host = at_second->items.hosts().front().record;
    VaultItems items = std::move(at_first->items);
    for (const auto& e : at_second->items.keys())
        items.put_record(e.id, e.record);
    for (const auto& e : at_second->items.known_hosts())
        items.put_record(e.id, e.record);

    int status = 0;
    ui::App::run([&](ui::App& app) {
        testing::set_up_browser_app(app, WindowAppearance::Dark, std::move(items));
        primitives::editor_bindings(app);
        auto handle = testing::open_browser_window(app, "Editor machines", host_id);
        if (!handle) {
            status = 1;
            app.quit();
            return;
        }
        ui::WindowHandle<testing::BrowserRoot> win = *handle;
        ui::Entity<SftpView> view = win.root_entity()->read(app).view;
        app.spawn([&, win, view](ui::AsyncApp cx) -> ui::Task<void> {
               auto pane_is = [view](PaneIndex pane, SftpPaneStatus s) {
                   return [view, pane, s](ui::App& a) { return view.read(a).connection(pane).state.status == s; };
               };
               auto editor = [&](ui::App& a) -> std::optional<ui::WindowHandle<FileEditorWindow>> {
                   if (!a.has_global<OpenFileEditors>())
                       return std::nullopt;
                   for (const auto& [key, h] : a.global<OpenFileEditors>().windows)
                       if (key.path == file.string() && h.window(a))
                           return h;
                   return std::nullopt;
               };
               auto status_of = [&](ui::App& a) -> std::optional<StatusLabel> {
                   auto e = editor(a);
                   return e ? e->root_entity()->read(a).status_label(a) : std::nullopt;
               };
               auto connect_left = [&](const SshHost& host) {
                   (void)cx.update([&](ui::App& a) {
                       a.global<VaultItems>().put_record(host_id, host);
                       view.update(a, [&](SftpView& v, ui::Context<SftpView>& c) {
                           v.disconnect_pane(0, c);
                           v.connect_pane(0, host_id, c);
                       });
                   });
               };
               auto finish = [&] {
                   (void)cx.update([](ui::App& a) { a.quit(); });
               };
               if (!co_await testing::wait_for(cx, pane_is(1, SftpPaneStatus::Ready), 300)) {
                   check("connected", false);
                   co_return finish();
               }
               (void)cx.update([&](ui::App& a) {
                   view.update(a, [&](SftpView& v, ui::Context<SftpView>& c) { v.navigate(1, remote.string(), c); });
               });
               std::optional<ui::Bounds> row;
               for (int i = 0; i < 200 && !row; ++i) {
                   co_await cx.timer(100ms);
                   auto found = cx.update([&](ui::App& a) -> std::optional<ui::Bounds> {
                       ui::Window* w = win.window(a);
                       const auto& v = view.read(a);
                       if (!w || v.pane(1).model.folder() != remote.string() || v.pane(1).model.pending_folder())
                           return std::nullopt;
                       return w->bounds_of("sftp-right-row-" + display_name(file.string()));
                   });
                   if (found && *found)
                       row = *found;
               }
               if (!row) {
                   check("listed", false);
                   co_return finish();
               }
               co_await cx.timer(300ms); // the listing settles before the row is aimed at
               say("row " + std::to_string(int(row->origin.x + 60)) + " " + std::to_string(int(row->center().y)));
               bool opened = co_await testing::wait_for(cx, [&](ui::App& a) { return editor(a).has_value(); }, 300);
               check("editor-opened", opened);
               if (!opened)
                   co_return finish();

               // Another machine behind the host, and the window's own session ended with its server.
               connect_left(second_host);
               bool other = co_await testing::wait_for(cx, pane_is(0, SftpPaneStatus::Ready), 300);
               check("other-machine-connected", other);
               (*first)->stop();
               bool ended = co_await testing::wait_for(cx, pane_is(1, SftpPaneStatus::Failed), 300);
               check("own-session-ended", ended);
               if (!other || !ended)
                   co_return finish();
               say("editor ready");
               bool over = co_await testing::wait_for(cx, [&](ui::App& a) {
                   auto s = status_of(a);
                   return s && s->tone == StatusLabel::Tone::Red;
               }, 300);
               auto refused = cx.update([&](ui::App& a) {
                   auto s = status_of(a);
                   auto e = editor(a);
                   return std::make_tuple(s ? s->text : std::string(), e && e->root_entity()->read(a).is_dirty(a),
                                          e ? e->root_entity()->read(a).editor().read(a).text() : std::string());
               });
               check("save-refused", over && refused && std::get<0>(*refused).find("SSH session") != std::string::npos);
               check("text-kept", refused && std::get<1>(*refused) && std::get<2>(*refused) == "new keep\n");
               check("other-machine-file-unchanged", file_bytes(file) == "keep\n");
               if (refused)
                   say("status " + std::get<0>(*refused));

               // The first machine back and the host pointing at it again: the retry is sound, the save goes through.
               check("first-machine-back", (*first)->start_again().has_value());
               connect_left(first_host);
               bool back = co_await testing::wait_for(cx, pane_is(0, SftpPaneStatus::Ready), 300);
               check("same-machine-connected", back);
               if (!back)
                   co_return finish();
               say("same machine");
               bool saved = co_await testing::wait_for(cx, [&](ui::App& a) {
                   auto s = status_of(a);
                   return s && s->text == "Saved";
               }, 300);
               check("saved-same-machine", saved && file_bytes(file) == "new keep\n");
               if (!saved)
                   (void)cx.update([&](ui::App& a) {
                       auto s = status_of(a);
                       say("status " + (s ? s->text : std::string("none")));
                   });
               finish();
           })
            .detach();
    });
    std::filesystem::remove_all(folder);
    return status;
}

// The window's Edit menu used with the pointer: a click on ☰, the pointer onto Edit, then Select All, Copy, Cut and Paste, each clicked on
// the row that lies over the text. Each must act on the text (not move its caret) and close the menu. The steps go
// to VH_EDITOR_MENU_STEPS; once the last has pasted, "clipboard-ready" asks the script to read the X clipboard, and
// the program quits when the file "clipboard-read" appears there.
int menu_journey(const std::string& path, const std::string& folder, const shots::ShotSettings& settings)
{
    using namespace std::chrono_literals;
    auto steps = std::make_shared<testing::XvfbSteps>(testing::XvfbSteps { std::getenv("VH_EDITOR_MENU_STEPS") });
    const std::string shots_dir = std::getenv("VH_EDITOR_MENU_SHOTS") ? std::getenv("VH_EDITOR_MENU_SHOTS") : "";
    int code = ui::App::run([&](ui::App& app) {
        (void)shots::set_up_shot_app(app, settings);
        install_widget_theme(app);
        // The key map and the menus as the program sets them up.
        primitives::register_widget_actions();
        primitives::install_tab_focus(app);
        init_keybinding_service(app, &apply_keybindings_and_menus);
        register_window_actions(app);
        register_text_edit_fallbacks(app);
        apply_keybindings_and_menus(app);
        EditorKey key { path, std::nullopt, std::nullopt };
        open_file_in_editor(key, std::string("web-1.example.net"), std::nullopt, app, [](std::string m, ui::App&) {
            std::fprintf(stderr, "open failed: %s\n", m.c_str());
        });
        app.spawn([key, steps, shots_dir, folder](ui::AsyncApp cx) -> ui::Task<void> {
               co_await cx.timer(800ms);
               // Runs fn(editor, window) inside an update of the editor window; false once it is gone.
               auto with_editor = [&](auto fn) {
                   auto r = cx.update([&](ui::App& a) {
                       auto& map = a.global<OpenFileEditors>().windows;
                       auto it = map.find(key);
                       if (it == map.end())
                           return false;
                       (void)it->second.update(a, [&](FileEditorWindow& w, ui::Window& win, ui::Context<FileEditorWindow>& c) {
                           fn(w.editor().read(c.app()), win, c.app());
                       });
                       return true;
                   });
                   return r && *r;
               };
               auto bounds = [&](const std::string& id) {
                   std::optional<ui::Bounds> b;
                   (void)with_editor([&](const primitives::Editor&, ui::Window& win, ui::App&) { b = win.bounds_of(id); });
                   return b;
               };
               // Where an element rests: the same bounds twice 100 ms apart.
               auto settled = [&](const std::string& id) -> ui::Task<std::optional<ui::Bounds>> {
                   std::optional<ui::Bounds> last;
                   for (int i = 0; i < 40; ++i) {
                       co_await cx.timer(100ms);
                       auto now = bounds(id);
                       if (now && last && *now == *last)
                           co_return now;
                       last = now;
                   }
                   co_return std::nullopt;
               };
               auto text = [&] {
                   std::string t;
                   (void)with_editor([&](const primitives::Editor& e, ui::Window&, ui::App&) { t = e.text(); });
                   return t;
               };
               auto clipboard = [&] {
                   auto r = cx.update([](ui::App& a) { return a.platform().read_clipboard().value_or(""); });
                   return r ? *r : std::string();
               };
               const std::string sample(shots::c_sample);
               (void)with_editor([](const primitives::Editor&, ui::Window& win, ui::App&) { win.activate(); });
               (void)co_await testing::play_step(cx, steps.get(), "raise\n");
               // The caret at the text's start, where no click on a row lies.
               (void)cx.update([&](ui::App& a) {
                   auto& map = a.global<OpenFileEditors>().windows;
                   if (auto it = map.find(key); it != map.end())
                       (void)it->second.update(a, [](FileEditorWindow& w, ui::Window& win, ui::Context<FileEditorWindow>& c) {
                           w.editor().update(c.app(), [&](primitives::Editor& e, ui::Context<primitives::Editor>& ec) {
                               e.set_cursor(0, ec);
                           });
                           w.editor().read(c.app()).focus_handle.focus(win);
                       });
               });
               // ☰, then Edit, then the entry: the Edit menu's rows are Undo, Redo, Cut (#3), Copy, Paste, Select All (#7).
               auto choose = [&](const std::string& name, int entry, bool shoot) -> ui::Task<bool> {
                   auto product = co_await settled("application-menu-trigger-0");
                   if (!product || !co_await testing::play_step(cx, steps.get(), testing::centre_of(*product) + "click\n"))
                       co_return false;
                   // With a menu open, the pointer onto another trigger opens that one.
                   auto edit = co_await settled("application-menu-trigger-2");
                   if (!edit || !co_await testing::play_step(cx, steps.get(), testing::centre_of(*edit)))
                       co_return false;
                   auto row = co_await settled("context-menu-entry#" + std::to_string(entry));
                   if (!row)
                       co_return false;
                   if (!co_await testing::play_step(cx, steps.get(), testing::centre_of(*row)))
                       co_return false;
                   if (shoot && !shots_dir.empty()) {
                       co_await cx.timer(300ms);
                       (void)ui::save_screen_png(shots_dir + "/editor-edit-menu.png");
                   }
                   if (!co_await testing::play_step(cx, steps.get(), "click\n"))
                       co_return false;
                   // The menu closes after its choice.
                   for (int i = 0; i < 30 && bounds("context-menu-entry#" + std::to_string(entry)); ++i)
                       co_await cx.timer(100ms);
                   bool closed = !bounds("context-menu-entry#" + std::to_string(entry));
                   check(("menu-closes-after-" + name).c_str(), closed);
                   co_return closed;
               };
               auto wait_text = [&](auto good) -> ui::Task<bool> {
                   for (int i = 0; i < 30; ++i) {
                       if (good())
                           co_return true;
                       co_await cx.timer(100ms);
                   }
                   co_return good();
               };
               (void)co_await choose("select-all", 7, true);
               check("select-all-selects-the-text", co_await wait_text([&] {
                   bool all = false;
                   (void)with_editor([&](const primitives::Editor& e, ui::Window&, ui::App&) {
                       all = e.buffer.selection().start == 0 && e.buffer.selection().end == e.buffer.len() && e.buffer.len() > 0;
                   });
                   return all;
               }));
               (void)co_await choose("copy", 4, false);
               check("copy-copies-the-selection", co_await wait_text([&] { return clipboard() == sample; }));
               check("copy-keeps-the-text", text() == sample);
               (void)cx.update([](ui::App& a) { a.platform().write_clipboard("cut-over-this"); });
               (void)co_await choose("cut", 3, false);
               check("cut-empties-the-text", co_await wait_text([&] { return text().empty(); }));
               check("cut-copies-what-it-took", clipboard() == sample);
               (void)co_await choose("paste", 5, false);
               check("paste-puts-it-back", co_await wait_text([&] { return text() == sample; }));
               say("clipboard-ready");
               for (int i = 0; i < 150 && !std::filesystem::exists(steps->dir + "/clipboard-read"); ++i)
                   co_await cx.timer(100ms);
               std::filesystem::remove_all(folder);
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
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
    if (const char* machines = std::getenv("VH_EDITOR_MACHINES"); machines && std::string(machines) == "1")
        return machines_journey(folder);
    if (std::getenv("VH_EDITOR_MENU_STEPS"))
        return menu_journey(path, folder, settings);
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
