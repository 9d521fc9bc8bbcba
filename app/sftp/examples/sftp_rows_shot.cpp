// The SFTP browser's rows in a real window on an X server, against the sshd fixture: the left pane shows a local
// folder, the right pane a folder of the fixture's host. The walk is played with real input by the script (the
// program writes each step, xdotool plays it): drop targets light while a drag from the other pane hovers them, also
// a file row, which takes the drop for its folder; within one pane the items' own folder stays unlit. F2 on a
// file, a folder and a dotfile opens the name box with the part a file manager selects, which typing replaces. Then the
// host's SFTP servers are stopped (SIGSTOP, and new ones wait at a gate), so the work that follows stays in flight for as long as the walk needs
// it: a folder opened in place shows a spinner in its expander, a file being opened a spinner for its icon, an
// upload into a folder its busy badge (its sibling none), and an upload over a listed file the badge on that row,
// until Delete on the row stops that upload with no question, its marks and the progress toast gone at once. The
// server goes on again; the stopped upload leaves the host's file as it was and the other arrives.
// Screenshots: VH_SFTP_ROWS_SHOT (the listing), VH_SFTP_HIGHLIGHT_SHOT (a lit row), VH_SFTP_BUSY_SHOT (the work in
// flight). VH_SFTP_THEME "dark" (default) or "light". Prints "check <name> <ok|bad>" lines.
#include "app/sftp/examples/fixture_browser.h"
#include "app/sftp/sftp_view.h"
#include "app/shots/programs.h"
#include "app/ssh/entries.h"
#include "app/testing/shot_setup.h"
#include "app/testing/xvfb_steps.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/screen_capture.h"
#include "ui/window.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every SFTP server process the fixture started (each writes its id on start), stopped or let go on.
void signal_sftp_servers(const fs::path& pids, int signal)
{
    std::ifstream in(pids);
    for (long pid = 0; in >> pid;)
        if (pid > 0)
            ::kill(pid_t(pid), signal);
}

// One pixel of the window as shown, 0xRRGGBB; none when it cannot be read.
std::optional<uint32_t> pixel_at(ui::Point p)
{
    auto strip = ui::grab_shown_window(ui::Bounds { { p.x, p.y }, { 1, 1 } });
    if (!strip || strip->width < 1)
        return std::nullopt;
    return strip->at(0, 0) & 0xFFFFFF;
}

} // namespace

int sftp_rows_shot_main(int, char**)
{
    WindowAppearance appearance = testing::appearance_from_env("VH_SFTP_THEME");
    std::string rows_shot = testing::env_or("VH_SFTP_ROWS_SHOT", "");
    std::string highlight_shot = testing::env_or("VH_SFTP_HIGHLIGHT_SHOT", "");
    std::string busy_shot = testing::env_or("VH_SFTP_BUSY_SHOT", "");
    auto steps = std::make_shared<testing::XvfbSteps>(testing::XvfbSteps { testing::env_or("VH_SFTP_STEPS", "") });

    fs::path root = fs::temp_directory_path() / ("vh-sftp-rows-" + std::to_string(::getpid()));
    fs::create_directories(root);
    fs::path pids = root / "sftp.pids";
    // While the gate file exists a new server waits before it starts, so work on a channel opened meanwhile stays
    // in flight too.
    fs::path gate = root / "sftp.gate";
    auto sshd = core::testing::start_sshd_with_sftp_command(
        root, "while [ -e " + gate.string() + " ]; do sleep 0.05; done\necho $$ >> " + pids.string()
            + "\nexec /usr/lib/openssh/sftp-server");
    if (!sshd) {
        std::fprintf(stderr, "sshd: %s\n", sshd.error().to_string().c_str());
        return 1;
    }
    fs::path local = root / "local", remote = root / "remote";
    for (const char* folder : { "projects", "Downloads", ".ssh", "payload" })
        fs::create_directories(local / folder);
    std::ofstream(local / "notes.md") << "# notes\n";
    std::ofstream(local / "busy.txt") << "from this computer\n";
    std::ofstream(local / "payload" / "a.txt") << "payload\n";
    std::ofstream(local / "archive.tar.gz") << "archive\n";
    std::ofstream(local / ".bashrc") << "# shell\n";
    for (const char* folder : { "data/inner", "data2", "home" })
        fs::create_directories(remote / folder);
    std::ofstream(remote / "busy.txt") << "the host's own\n";
    std::ofstream(remote / "remote.log") << "remote log\n";
    setenv("HOME", local.c_str(), 1);

    auto made = testing::fixture_vault(**sshd, root);
    if (!made)
        return 1;
    testing::FixtureVault vault = std::move(*made);
    VaultItems& items = vault.items;
    Uuid host_id = vault.host_id;

    int status = 0;
    ui::App::run([&](ui::App& app) {
        testing::set_up_browser_app(app, appearance, std::move(items));

        auto handle = testing::open_browser_window(app, "SFTP rows", host_id);
        if (!handle) {
            status = 1;
            app.quit();
            return;
        }
        ui::WindowHandle<testing::BrowserRoot> win = *handle;
        ui::Entity<SftpView> view = win.root_entity()->read(app).view;

        app.spawn([=, &status](ui::AsyncApp cx) -> ui::Task<void> {
               auto bounds = [&](const std::string& id) {
                   auto b = cx.update([&](ui::App& a) -> std::optional<ui::Bounds> {
                       ui::Window* w = win.window(a);
                       return w ? w->bounds_of(id) : std::nullopt;
                   });
                   return b ? *b : std::nullopt;
               };
               auto left_row = [&](const char* name) { return "sftp-left-row-" + (local / name).string(); };
               auto right_row = [&](const char* name) { return "sftp-right-row-" + (remote / name).string(); };
               auto step = [&](std::string lines) { return testing::play_step(cx, steps.get(), std::move(lines)); };
               auto save = [](const std::string& path) {
                   if (!path.empty() && !ui::save_screen_png(path))
                       std::fprintf(stderr, "could not save %s\n", path.c_str());
               };
               auto dragging = [&](bool active) {
                   return testing::wait_for(cx, [=](ui::App& a) {
                       ui::Window* w = win.window(a);
                       return w && w->has_active_drag() == active;
                   });
               };
               auto toasts = [&] {
                   auto n = cx.update([](ui::App& a) {
                       auto* l = a.try_global<primitives::ToastLayerGlobal>();
                       return l ? l->layer.read(a).live_count() : size_t(0);
                   });
                   return n ? *n : size_t(0);
               };

               bool ready = co_await testing::wait_for(cx, [&](ui::App& a) {
                   return view.read(a).connection(1).state.status == SftpPaneStatus::Ready;
               }, 300);
               (void)cx.update([&](ui::App& a) {
                   view.update(a, [&](SftpView& v, ui::Context<SftpView>& c) { v.navigate(1, remote.string(), c); });
               });
               bool listed = ready && co_await testing::wait_for(cx, [&](ui::App&) {
                   return bounds(right_row("remote.log")) && bounds(left_row("notes.md"));
               }, 300);
               testing::print_check("listings", listed, status);
               if (!listed || steps->dir.empty()) {
                   (void)cx.update([](ui::App& a) { a.quit(); });
                   co_return;
               }
               co_await cx.timer(300ms);
               save(rows_shot);

               // A row's own fill, sampled in its left inset where nothing is drawn on it.
               auto fill_of = [&](const std::string& id) -> std::optional<uint32_t> {
                   auto b = bounds(id);
                   if (!b)
                       return std::nullopt;
                   return pixel_at({ b->origin.x + 4, b->center().y });
               };
               auto body = bounds("sftp-left-pane-body");
               auto empty_spot = [&]() -> std::optional<uint32_t> {
                   // Near the body's left edge: the drag preview is centred on the pointer, and its shadow reaches below it.
                   return body ? pixel_at({ body->origin.x + 8, body->origin.y + body->size.height - 20 }) : std::nullopt;
               };
               auto data_before = fill_of(right_row("data"));
               auto log_before = fill_of(right_row("remote.log"));
               auto projects_before = fill_of(left_row("projects"));
               auto body_before = empty_spot();

               // From the left pane over the host's folder row, then over its file row: both lit; dropped there,
               // the file lands in the file's folder.
               auto notes = bounds(left_row("notes.md"));
               auto data = bounds(right_row("data"));
               auto log = bounds(right_row("remote.log"));
               bool lit = false, file_lit = false;
               if (notes && data && log) {
                   int x = int(notes->origin.x + 60), y = int(notes->center().y);
                   (void)co_await step("move " + std::to_string(x) + " " + std::to_string(y) + "\npress\nmove "
                                       + std::to_string(x + 20) + " " + std::to_string(y + 10) + "\n"
                                       + "move " + std::to_string(int(data->center().x)) + " " + std::to_string(int(data->center().y)) + "\n");
                   bool active = co_await dragging(true);
                   co_await cx.timer(300ms);
                   auto during = fill_of(right_row("data"));
                   lit = active && during && data_before && *during != *data_before;
                   save(highlight_shot);
                   (void)co_await step(testing::centre_of(*log));
                   co_await cx.timer(300ms);
                   auto log_during = fill_of(right_row("remote.log"));
                   file_lit = log_during && log_before && *log_during != *log_before;
                   (void)co_await step("release\n");
               }
               testing::print_check("other-pane-folder-row-lit", lit, status);
               testing::print_check("other-pane-file-row-lit", file_lit, status);
               bool landed = co_await testing::wait_for(cx, [&](ui::App&) { return slurp(remote / "notes.md") == "# notes\n"; }, 300);
               testing::print_check("file-row-drop-lands-in-its-folder", landed, status);
               (void)co_await testing::wait_for(cx, [&](ui::App&) { return toasts() == 0; }, 150);

               // Within the left pane: over its own folder (the empty body) nothing lights; over another folder
               // the row does. Escape ends the drag before anything is dropped.
               notes = bounds(left_row("notes.md"));
               auto projects = bounds(left_row("projects"));
               bool own_unlit = false, other_lit = false;
               if (notes && projects && body) {
                   int x = int(notes->origin.x + 60), y = int(notes->center().y);
                   (void)co_await step("move " + std::to_string(x) + " " + std::to_string(y) + "\npress\nmove "
                                       + std::to_string(x + 20) + " " + std::to_string(y + 10) + "\nmove "
                                       + std::to_string(int(body->center().x)) + " " + std::to_string(int(body->origin.y + body->size.height - 40)) + "\n");
                   bool active = co_await dragging(true);
                   co_await cx.timer(300ms);
                   auto during = empty_spot();
                   own_unlit = active && during && body_before && *during == *body_before;
                   (void)co_await step(testing::centre_of(*projects));
                   co_await cx.timer(300ms);
                   auto over = fill_of(left_row("projects"));
                   other_lit = over && projects_before && *over != *projects_before;
                   (void)co_await step("key Escape\nrelease\n");
                   (void)co_await dragging(false);
               }
               testing::print_check("same-pane-own-folder-unlit", own_unlit, status);
               testing::print_check("same-pane-other-folder-lit", other_lit, status);
               bool stayed = fs::exists(local / "notes.md") && !fs::exists(local / "projects" / "notes.md");
               testing::print_check("escape-drops-nothing", stayed, status);

               // F2 on a row opens its name box with the name selected as file managers select it: what is typed
               // replaces a file's name up to its last extension, a folder's whole name, a dotfile's whole name.
               // Bounds are read off the last frame: each change waits for the frame that shows it.
               (void)cx.update([&](ui::App& a) {
                   view.update(a, [&](SftpView& v, ui::Context<SftpView>& c) { v.toggle_hidden_files(0, c); });
               });
               (void)co_await testing::wait_for(cx, [&](ui::App&) { return bounds(left_row(".ssh")).has_value(); });
               struct Rename {
                   const char* name;
                   const char* typed;
                   const char* becomes;
               };
               for (const Rename& r : { Rename { "archive.tar.gz", "bundle", "bundle.gz" },
                                        Rename { "projects", "work", "work" },
                                        Rename { ".bashrc", ".zshrc", ".zshrc" } }) {
                   bool shown = co_await testing::wait_for(cx, [&](ui::App&) { return bounds(left_row(r.name)).has_value(); });
                   auto row = bounds(left_row(r.name));
                   bool renamed = false;
                   if (shown && row) {
                       (void)co_await step(testing::centre_of(*row) + "click\nkey F2\n");
                       (void)co_await testing::wait_for(cx, [&](ui::App& a) { return view.read(a).pane(0).rename_target.has_value(); });
                       (void)co_await step(std::string("type ") + r.typed + "\nkey Return\n");
                       renamed = co_await testing::wait_for(cx, [&](ui::App&) {
                           return fs::exists(local / r.becomes) && !fs::exists(local / r.name)
                               && bounds(left_row(r.becomes)) && !bounds(left_row(r.name));
                       });
                   }
                   if (!renamed) {
                       std::error_code ec;
                       for (const auto& e : fs::directory_iterator(local, ec))
                           std::fprintf(stderr, "rename %s: left %s\n", r.name, e.path().filename().c_str());
                   }
                   testing::print_check((std::string("rename-replaces-the-name-of-") + r.name).c_str(), renamed, status);
               }
               (void)cx.update([&](ui::App& a) {
                   view.update(a, [&](SftpView& v, ui::Context<SftpView>& c) { v.toggle_hidden_files(0, c); });
               });
               (void)co_await testing::wait_for(cx, [&](ui::App&) { return !bounds(left_row(".ssh")); });

               // The host's SFTP servers stopped, and new ones held at the gate: what starts now stays in flight.
               std::ofstream(gate).close();
               signal_sftp_servers(pids, SIGSTOP);
               auto pane1 = [&](ui::App& a) -> const SftpPane& { return view.read(a).pane(1); };
               std::string data_path = (remote / "data").string(), busy_path = (remote / "busy.txt").string();

               // An upload over a listed file: its row is busy; Delete on it stops it without a question.
               auto busy_local = bounds(left_row("busy.txt"));
               auto right_body = bounds("sftp-right-pane-body");
               bool marked = false;
               if (busy_local && right_body) {
                   int x = int(busy_local->origin.x + 60), y = int(busy_local->center().y);
                   (void)co_await step("move " + std::to_string(x) + " " + std::to_string(y) + "\npress\nmove "
                                       + std::to_string(x + 20) + " " + std::to_string(y + 10) + "\nmove "
                                       + std::to_string(int(right_body->center().x)) + " "
                                       + std::to_string(int(right_body->origin.y + right_body->size.height - 30)) + "\nrelease\n");
                   marked = co_await testing::wait_for(cx, [&](ui::App&) { return bounds("sftp-right-busy-" + busy_path).has_value(); });
               }
               testing::print_check("arriving-row-busy", marked, status);
               bool toast_up = toasts() > 0;
               auto busy_row = bounds(right_row("busy.txt"));
               bool stopped = false;
               if (marked && busy_row) {
                   (void)co_await step(testing::centre_of(*busy_row) + "click\nkey Delete\n");
                   stopped = co_await testing::wait_for(cx, [&](ui::App& a) {
                       const auto& p = pane1(a);
                       auto flag = view.read(a).running_transfers().find(busy_path);
                       return !p.incoming_entries.contains(busy_path) && !bounds("sftp-right-busy-" + busy_path)
                           && flag != view.read(a).running_transfers().end() && flag->second->load() && toasts() == 0;
                   });
               }
               testing::print_check("delete-stops-the-arriving-upload", toast_up && stopped, status);

               // A folder opened in place waits for its listing: a spinner in its expander.
               auto expander = bounds("sftp-right-expand-" + (remote / "data2").string());
               if (expander)
                   (void)co_await step(testing::centre_of(*expander) + "click\n");
               bool loading = co_await testing::wait_for(cx, [&](ui::App& a) {
                   return pane1(a).model.loading_folders().contains((remote / "data2").string());
               });
               testing::print_check("folder-loading", loading, status);

               // An upload into "data": the folder is busy, its sibling "home" (and "data2") not.
               auto payload = bounds(left_row("payload"));
               data = bounds(right_row("data"));
               bool folder_busy = false;
               if (payload && data) {
                   int x = int(payload->origin.x + 60), y = int(payload->center().y);
                   (void)co_await step("move " + std::to_string(x) + " " + std::to_string(y) + "\npress\nmove "
                                       + std::to_string(x + 20) + " " + std::to_string(y + 10) + "\n" + testing::centre_of(*data) + "release\n");
                   folder_busy = co_await testing::wait_for(cx, [&](ui::App&) { return bounds("sftp-right-busy-" + data_path).has_value(); });
               }
               bool siblings_idle = !bounds("sftp-right-busy-" + (remote / "data2").string()) && !bounds("sftp-right-busy-" + (remote / "home").string());
               testing::print_check("folder-with-upload-inside-busy", folder_busy && siblings_idle, status);

               // A file being opened: a spinner for its icon while the host does not answer.
               log = bounds(right_row("remote.log"));
               if (log)
                   (void)co_await step(testing::centre_of(*log) + "double\n");
               bool opening = co_await testing::wait_for(cx, [&](ui::App& a) {
                   return pane1(a).opening_files.contains((remote / "remote.log").string());
               });
               testing::print_check("file-opening", opening, status);
               (void)co_await step("move 5 5\n");
               co_await cx.timer(400ms);
               save(busy_shot);

               // The server goes on: the stopped upload left the host's file, the other arrives and its marks go.
               fs::remove(gate);
               signal_sftp_servers(pids, SIGCONT);
               bool arrived = co_await testing::wait_for(cx, [&](ui::App& a) {
                   return slurp(remote / "data" / "payload" / "a.txt") == "payload\n" && pane1(a).incoming_entries.empty()
                       && !bounds("sftp-right-busy-" + data_path);
               }, 300);
               testing::print_check("upload-arrives-and-marks-go", arrived, status);
               bool kept = co_await testing::wait_for(cx, [&](ui::App& a) { return view.read(a).running_transfers().empty(); }, 300)
                   && slurp(remote / "busy.txt") == "the host's own\n";
               testing::print_check("stopped-upload-leaves-the-hosts-file", kept, status);
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
    std::error_code gone;
    fs::remove(gate, gone);
    signal_sftp_servers(pids, SIGCONT);
    (*sshd).reset();
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
