// The SFTP browser in a real window on an X server, against the sshd fixture: the left pane shows a local folder
// with "drag-me.txt", the right pane a folder of the fixture's host over SFTP. Once both listings are drawn it writes
// the window positions of the file's row and of the remote pane's body to VH_SFTP_DRAG_POINTS ("x1 y1 x2 y2"), so
// the script can drag the row across with xdotool, after the divider's hit area ("x3 y3") to 40 % of the width ("x4"). When the file has arrived and the toast is up it saves
// VH_SFTP_SHOT, prints "check <name> <ok|bad>" lines and quits. VH_SFTP_THEME "dark" (default) or "light".
#include "app/sftp/examples/fixture_browser.h"
#include "app/sftp/sftp_view.h"
#include "app/sftp_editor/editor_window.h"
#include "app/shots/programs.h"
#include "app/ssh/entries.h"
#include "app/testing/shot_setup.h"
#include "app/testing/xvfb_steps.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/drawn_texts.h"
#include "ui/screen_capture.h"
#include "ui/window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A path that cannot be opened gives an empty string, so a caller
// polling for a file that has not arrived yet just sees contents that differ.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Prepares the server, folders and vault, then runs the app with the whole scenario as one
// coroutine, and removes the folders once the app has quit. The checks lean on each other's
// leftovers: the drag-me.txt that the script drops is opened by the double click near the end, and
// the folder docs becomes papers before it is deleted. Moving a check can therefore break later
// ones.
int sftp_browser_shot_main(int, char**)
{
    WindowAppearance appearance = testing::appearance_from_env("VH_SFTP_THEME");
    // An unset variable leaves the path empty, and the code tests for that before saving, so each
    // screenshot is optional.
    std::string shot = testing::env_or("VH_SFTP_SHOT", "");
    std::string points_file = testing::env_or("VH_SFTP_DRAG_POINTS", "");
    std::string picker_shot = testing::env_or("VH_SFTP_PICKER_SHOT", "");
    std::string toast_shot = testing::env_or("VH_SFTP_TOAST_SHOT", "");
    std::string delete_shot = testing::env_or("VH_SFTP_DELETE_SHOT", "");
    std::string drag_shot = testing::env_or("VH_SFTP_DRAG_SHOT", "");
    // Shared ownership lets the coroutine keep the steps object through its own copy of the
    // pointer; every play_step call gets the same object.
    auto steps = std::make_shared<testing::XvfbSteps>(testing::XvfbSteps { testing::env_or("VH_SFTP_STEPS", "") });

    auto sshd = core::testing::SshdServer::start();
    if (!sshd) {
        std::fprintf(stderr, "sshd: %s\n", sshd.error().to_string().c_str());
        return 1;
    }
    // The process id in the name keeps runs that overlap in time out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("vh-sftp-shot-" + std::to_string(::getpid()));
    fs::path local = root / "local", remote = root / "remote";
    fs::create_directories(local);
    fs::create_directories(remote);
    // Each of these streams is a temporary, closed at the end of its statement, so the files are
    // complete on disk before the browser lists them.
    std::ofstream(local / "drag-me.txt") << "dragged across\n";
    std::ofstream(local / "notes.md") << "# notes\n";
    fs::create_directories(local / "projects");
    std::ofstream(remote / "remote.log") << "remote log\n";
    // The last argument replaces a HOME that is already set. Otherwise the left pane would list
    // the real home folder, and the wait for the row of drag-me.txt would run out.
    setenv("HOME", local.c_str(), 1); // the left pane starts in the home folder

    auto made = testing::fixture_vault(**sshd, root);
    if (!made)
        return 1;
    testing::FixtureVault vault = std::move(*made);
    // A reference into vault, not a copy. Every record has to be put before the items are moved
    // into the app below; the ids are copied out because they are needed long after that move.
    VaultItems& items = vault.items;
    Uuid key_id = vault.key_id, host_id = vault.host_id;
    // A group with a host of its own, for the host picker's shot with the group opened in place.
    Uuid lab_id = Uuid::new_v4(), lab_box_id = Uuid::new_v4();
    items.put_record(lab_id, SshHostGroup { "Lab", HostGroupColor::Green });
    SshHost lab_box;
    lab_box.name = "lab-box";
    // The scenario looks for this host's row but does not connect to it, so a name under the
    // reserved .test domain need not resolve.
    lab_box.hostname = "lab.example.test";
    lab_box.port = 2022;
    lab_box.group_id = lab_id;
    lab_box.auth.value = SshHostAuth::Key { key_id, "lab" };
    items.put_record(lab_box_id, lab_box);

    // Declared outside the callback because the coroutine writes to it through a reference and it
    // is read after run has returned.
    int status = 0;
    ui::App::run([&](ui::App& app) {
        testing::set_up_browser_app(app, appearance, std::move(items));
        auto theme = default_theme_ref(appearance);

        auto handle = testing::open_browser_window(app, "SFTP browser", host_id);
        // Returning is not enough here: the coroutine that normally quits the app has not been
        // spawned yet, so the app must be told to quit as well.
        if (!handle) {
            status = 1;
            app.quit();
            return;
        }
        ui::WindowHandle<testing::BrowserRoot> win = *handle;
        ui::Entity<SftpView> view = win.root_entity()->read(app).view;
        if (ui::Window* w = win.window(app))
            ui::set_records_drawn_texts(*w, true); // the walk reads the menus' entries off the screen

        // Handles, paths and ids are captured by value, since the enclosing callback has returned
        // by the time the timers fire. Only status is a reference, and it belongs to the function
        // still waiting in run.
        app.spawn([=, &status](ui::AsyncApp cx) -> ui::Task<void> {
               auto ready = [&] {
                   auto r = cx.update([&](ui::App& a) {
                       const auto& v = view.read(a);
                       return v.connection(1).state.status == SftpPaneStatus::Ready;
                   });
                   // The first test asks whether the update ran at all, the second what it
                   // returned, so a failed update counts as not ready. The same pair of tests
                   // follows the other updates that return a value.
                   return r && *r;
               };
               // Waits at most about 20 seconds, 200 turns of 100 ms. Running out is not reported
               // here; a pane that did not connect shows up as a bad listings check below.
               for (int i = 0; i < 200 && !ready(); ++i)
                   co_await cx.timer(100ms);
               (void)cx.update([&](ui::App& a) {
                   view.update(a, [&](SftpView& v, ui::Context<SftpView>& c) { v.navigate(1, remote.string(), c); });
               });
               // Both listings drawn: where the local file's row and the remote pane's body are.
               std::optional<std::pair<ui::Bounds, ui::Bounds>> spots;
               // Another limit of about 20 seconds. Each turn sleeps before it looks, which gives
               // the navigation just requested time to start.
               for (int i = 0; i < 200 && !spots; ++i) {
                   co_await cx.timer(100ms);
                   auto found = cx.update([&](ui::App& a) -> std::optional<std::pair<ui::Bounds, ui::Bounds>> {
                       ui::Window* w = win.window(a);
                       if (!w)
                           return std::nullopt;
                       const auto& v = view.read(a);
                       // The remote pane counts only once it has settled on the folder with
                       // nothing pending. Positions taken earlier could belong to the listing it
                       // is about to replace.
                       if (v.pane(1).model.folder() != remote.string() || v.pane(1).model.pending_folder())
                           return std::nullopt;
                       // The pane may have no row list yet, so the loop condition tests the
                       // pointer before it asks for the size.
                       auto rows = v.pane(0).rows;
                       for (size_t r = 0; rows && r < rows->size(); ++r)
                           if ((*rows)[r].entry.name == "drag-me.txt") {
                               // A row in the list need not be on screen yet. Both rectangles must
                               // come from the same look at the window, or the loop goes round
                               // again.
                               auto row = w->bounds_of("sftp-left-row-" + display_name((*rows)[r].entry.path));
                               auto body = w->bounds_of("sftp-right-pane-body");
                               if (row && body)
                                   return std::make_pair(*row, *body);
                           }
                       return std::nullopt;
                   });
                   // An optional within an optional: the outer one says whether the update ran,
                   // the inner one whether both rectangles were found.
                   if (found && *found)
                       spots = *found;
               }
               // A failure here does not end the run. The later checks still print their lines,
               // but no points file is written, so the script has no positions to drag between.
               if (!spots) {
                   std::printf("check listings bad\n");
                   status = 1;
               } else {
                   std::printf("check listings ok\n");
                   auto [row, body] = *spots;
                   auto divider = cx.update([&](ui::App& a) -> std::optional<std::pair<ui::Bounds, ui::Bounds>> {
                       ui::Window* w = win.window(a);
                       auto hit = w ? w->bounds_of("sftp-split-hit") : std::nullopt;
                       auto split = w ? w->bounds_of("sftp-split") : std::nullopt;
                       if (hit && split)
                           return std::make_pair(*hit, *split);
                       return std::nullopt;
                   });
                   // One write, so the script never reads half a line.
                   std::string line = std::to_string(int(row.origin.x + 60)) + " " + std::to_string(int(row.origin.y + row.size.height / 2))
                                      + " " + std::to_string(int(body.origin.x + body.size.width / 2)) + " "
                                      + std::to_string(int(body.origin.y + body.size.height * 0.75f));
                   // The line holds four numbers, or seven when the divider's hit area and the
                   // split are both drawn. The seventh is where the divider should go: for a split
                   // starting at x 0 and 1100 px wide it is 440.
                   if (divider && *divider) {
                       auto [hit, split] = **divider;
                       line += " " + std::to_string(int(hit.origin.x + hit.size.width / 2)) + " "
                               + std::to_string(int(hit.origin.y + hit.size.height / 2)) + " "
                               + std::to_string(int(split.origin.x + split.size.width * 0.4f));
                   }
                   // The stream is a temporary, so the file is closed at the end of this
                   // statement, before the wait for the dropped file begins.
                   std::ofstream(points_file) << line << "\n";
               }
               std::fflush(stdout);
               // The script drags the row over; the file arrives under its own name.
               bool arrived = false;
               // The script has about 30 seconds, 300 turns of 100 ms, to do its drag and for the
               // transfer to finish.
               for (int i = 0; i < 300 && !arrived; ++i) {
                   co_await cx.timer(100ms);
                   // Comparing the full contents, not just whether the file exists, keeps a partly
                   // written upload from counting as arrived.
                   arrived = read_file(remote / "drag-me.txt") == "dragged across\n";
               }
               std::printf("check file-arrived %s\n", arrived ? "ok" : "bad");
               bool toast = false;
               // Skipped when the file did not arrive, which leaves the check bad. Here the look
               // comes before the sleep, so a toast that is already up is caught at once; the
               // limit is 2.5 seconds.
               for (int i = 0; i < 50 && arrived && !toast; ++i) {
                   auto drawn = cx.update([&](ui::App& a) {
                       auto* l = a.try_global<primitives::ToastLayerGlobal>();
                       return l && l->layer.read(a).live_count() > 0;
                   });
                   toast = drawn && *drawn;
                   if (!toast)
                       co_await cx.timer(50ms);
               }
               std::printf("check toast %s\n", toast ? "ok" : "bad");
               // The remote pane lists the new file.
               bool listed = false;
               // Up to 5 seconds for the pane's own model to hold the new name. Finding the file
               // on disk would not show that the browser refreshed its listing.
               for (int i = 0; i < 50 && !listed; ++i) {
                   co_await cx.timer(100ms);
                   auto r = cx.update([&](ui::App& a) {
                       for (const auto& e : view.read(a).pane(1).model.folder_listing())
                           if (e.name == "drag-me.txt")
                               return true;
                       return false;
                   });
                   listed = r && *r;
               }
               std::printf("check remote-listed %s\n", listed ? "ok" : "bad");
               // A split width that has a value is taken as the sign that the divider was dragged.
               // The result is printed and does not affect the exit status.
               auto moved = cx.update([&](ui::App& a) { return view.read(a).split_width().has_value(); });
               std::printf("check divider-moved %s\n", moved && *moved ? "ok" : "bad");
               std::fflush(stdout);

               // The walk with real input: the filter, a new folder named in place, an expanded folder renamed,
               // permissions saved, and a double click that opens the file clicked.
               auto bounds = [&](const std::string& id) {
                   // Looks the element up afresh on each call. A rectangle kept from before a
                   // layout change may be stale, which is why the steps below ask again for rows
                   // they have used already. No window, no such element and a failed update all
                   // give nothing.
                   auto b = cx.update([&](ui::App& a) -> std::optional<ui::Bounds> {
                       ui::Window* w = win.window(a);
                       return w ? w->bounds_of(id) : std::nullopt;
                   });
                   return b ? *b : std::nullopt;
               };
               // Returns a reference into the live view, so it is for use inside the callback that
               // supplied the app, not for keeping across a co_await.
               auto pane1 = [&](ui::App& a) -> const SftpPane& { return view.read(a).pane(1); };
               // Row ids carry the full path, which keeps rows of the same name in different
               // expanded folders apart.
               auto row_id = [&](const fs::path& p) { return "sftp-right-row-" + p.string(); };
               // Without a steps directory there is no real input, and the run goes straight on to
               // the final screenshot and the host picker.
               bool walked = !steps->dir.empty();
               if (walked) {
                   // A press on a row outside the selection selects it; the drag from there shows its preview,
                   // centred on the pointer with its top 14 px above it. Escape ends the drag.
                   auto notes_row = bounds("sftp-left-row-" + (local / "notes.md").string());
                   // Both stay false when the row is not found, so the two checks below come out
                   // bad instead of being left out.
                   bool pressed = false, previewed = false;
                   if (notes_row) {
                       int x = int(notes_row->origin.x + 60), y = int(notes_row->origin.y + notes_row->size.height / 2);
                       // Where the pointer rests while the preview is examined. For a row at x 0,
                       // y 100 and 28 px high, the press is at 60, 114 and the drag ends at 120,
                       // 154. The later examples use these numbers.
                       int px = x + 60, py = y + 40;
                       walked = co_await testing::play_step(cx, steps.get(), "move " + std::to_string(x) + " " + std::to_string(y) + "\npress\n");
                       // The button is still down at this point, so a selection of exactly this
                       // one path was made by the press and not by a completed click.
                       pressed = co_await testing::wait_for(cx, [&](ui::App& a) {
                           return view.read(a).pane(0).model.selection() == std::set<std::string> { (local / "notes.md").string() };
                       });
                       (void)co_await testing::play_step(cx, steps.get(), "move " + std::to_string(x + 20) + " " + std::to_string(y + 10) + "\nmove "
                                                                       + std::to_string(px) + " " + std::to_string(py) + "\n");
                       bool dragging = co_await testing::wait_for(cx, [&](ui::App& a) {
                           ui::Window* w = win.window(a);
                           return w && w->has_active_drag();
                       });
                       // The active drag is a state of the window and says nothing about pixels.
                       // The pause gives the preview time to appear on screen before the screen is
                       // read.
                       co_await cx.timer(300ms);
                       if (!drag_shot.empty() && !ui::save_screen_png(drag_shot))
                           std::fprintf(stderr, "could not save %s\n", drag_shot.c_str());
                       // Two pixels below the preview's top edge (inside its padding): the run of its background
                       // is centred on the pointer and narrow; left of its icon, the pill is 28 px high.
                       auto strip = ui::grab_shown_window(ui::Bounds { { 0, float(py - 14 + 2) }, { 1100, 1 } });
                       // The strip starts at x 0 and is one pixel high, so px serves directly as
                       // its column once the width is known to reach that far. With py at 154 it
                       // is row 142 of the window.
                       if (dragging && strip && strip->width > px) {
                           auto fill = to_rgb8(theme->colors.surface);
                           // Compares the three colour channels and ignores alpha. Each may be up
                           // to 5 off, so a channel of 32 matches 27 to 37, which absorbs small
                           // differences in rendering.
                           auto like = [&](int at) {
                               uint32_t argb = strip->at(at, 0);
                               int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
                               return std::abs(r - fill[0]) < 6 && std::abs(g - fill[1]) < 6 && std::abs(b - fill[2]) < 6;
                           };
                           // Grows a run outwards from the pointer's column while the colour
                           // matches, stopping at the strip's edges. The start column itself is
                           // not tested here, which is why the verdict below also asks for
                           // like(px).
                           int left = px, right = px;
                           while (left > 0 && like(left - 1))
                               --left;
                           while (right + 1 < strip->width && like(right + 1))
                               ++right;
                           int centre = (left + right) / 2;
                           int top = py - 14 + 2, bottom = top;
                           if (auto column = ui::grab_shown_window(ui::Bounds { { float(left + 4), float(py - 40) }, { 1, 80 } })) {
                               // Takes a y in window coordinates and turns it into a row of the
                               // column, which covers the 80 px from py - 40. With py at 154 that
                               // is 114 to 193, and y 142 is row 28.
                               auto filled = [&](int y) {
                                   uint32_t argb = column->at(0, y - (py - 40));
                                   int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
                                   return std::abs(r - fill[0]) < 6 && std::abs(g - fill[1]) < 6 && std::abs(b - fill[2]) < 6;
                               };
                               while (top > py - 40 && filled(top - 1))
                                   --top;
                               while (bottom + 1 < py + 40 && filled(bottom + 1))
                                   ++bottom;
                           }
                           // Both ends are inclusive, hence the added 1: a pill from 140 to 167 is
                           // 28 px high. If the column could not be grabbed, top and bottom are
                           // still equal, the height is 1 and the check fails.
                           int height = bottom - top + 1;
                           // The limit of 300 px on the width rules out a wide area that happens
                           // to have the same colour as the preview, such as a whole pane, which
                           // could otherwise pass as centred.
                           previewed = like(px) && std::abs(centre - px) <= 3 && right - left < 300 && std::abs(height - 28) <= 1;
                           std::printf("preview run %d..%d around %d, %d px high\n", left, right, px, height);
                       }
                       (void)co_await testing::play_step(cx, steps.get(), "key Escape\nrelease\n");
                       (void)co_await testing::wait_for(cx, [&](ui::App& a) {
                           // Escape was sent ahead of the release, so the button comes up with no
                           // drag left to drop. Waiting for the window to agree keeps the next
                           // steps from running into the old drag.
                           ui::Window* w = win.window(a);
                           return w && !w->has_active_drag();
                       });
                   }
                   testing::print_check("press-selects-the-row", pressed, status);
                   testing::print_check("drag-preview-above-the-pointer", previewed, status);

                   auto filter = bounds("sftp-right-filter");
                   // The filter is 68 px wide when folded and 168 px when open. The half pixel of
                   // slack here and in the tests below allows for rounding in the layout.
                   bool folded = filter && filter->size.width < 68.5f;
                   walked = filter && co_await testing::play_step(cx, steps.get(), testing::centre_of(*filter) + "click\n");
                   bool unfolded = co_await testing::wait_for(cx, [&](ui::App&) { auto b = bounds("sftp-right-filter"); return b && b->size.width > 167.5f; });
                   testing::print_check("filter-unfolds", folded && unfolded, status);
                   (void)co_await testing::play_step(cx, steps.get(), "type zzz\n");
                   // No file in the folder has zzz in its name, so the row of remote.log leaving
                   // the index shows that the typed text reached the filter.
                   bool filtered = co_await testing::wait_for(cx, [&](ui::App& a) { return !pane1(a).row_index.contains((remote / "remote.log").string()); });
                   (void)co_await testing::play_step(cx, steps.get(), "key Escape\n");
                   // Escape has to do two things, and both are required: the row comes back
                   // because the text is gone, and the box is narrow again.
                   bool cleared = co_await testing::wait_for(cx, [&](ui::App& a) {
                       auto b = bounds("sftp-right-filter");
                       return pane1(a).row_index.contains((remote / "remote.log").string()) && b && b->size.width < 68.5f;
                   });
                   testing::print_check("filter-escape", filtered && cleared, status);

                   // The menus with real right clicks, their entries read off the screen: a host's row next to this
                   // computer offers both downloads, and with the other pane picking a host still "Download…".
                   auto shown_text = [&](ui::App& a, const std::string& text) {
                       ui::Window* w = win.window(a);
                       if (!w)
                           return false;
                       // The match is on the whole text, so "Download" is not found in
                       // "Download…". The check beside the host picker depends on telling these
                       // two apart.
                       for (const auto& t : ui::drawn_texts(*w))
                           if (t.text == text)
                               return true;
                       return false;
                   };
                   // Looks once, without waiting, which suits asking whether an entry is absent.
                   // That answer means something only after menu_shows has seen the menu on
                   // screen; before then everything is absent.
                   auto shown_now = [&](const std::string& text) {
                       auto r = cx.update([&](ui::App& a) { return shown_text(a, text); });
                       return r && *r;
                   };
                   // Named lists: GCC 12 cannot build an initializer list inside a co_await.
                   using Texts = std::vector<std::string>;
                   auto menu_shows = [&](Texts present) {
                       // The texts are captured by copy because menu_shows has returned by the
                       // time the wait polls. The reference to shown_text is fine, as that lambda
                       // lives in the coroutine's own frame.
                       return testing::wait_for(cx, [=, &shown_text](ui::App& a) {
                           for (const auto& t : present)
                               if (!shown_text(a, t))
                                   return false;
                           return true;
                       });
                   };
                   // Saves a screenshot to the path in the named variable, or does nothing when it
                   // is not set. A failed save is reported on stderr and leaves the checks alone.
                   auto save_as = [](const char* var) {
                       std::string path = testing::env_or(var, "");
                       if (!path.empty() && !ui::save_screen_png(path))
                           std::fprintf(stderr, "could not save %s\n", path.c_str());
                   };
                   auto log_row = bounds(row_id(remote / "remote.log"));
                   if (log_row)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*log_row) + "click\nrclick\n");
                   Texts wanted1 { "Download", "Download…", "Copy Address", "Permissions…" };
                   bool both = co_await menu_shows(wanted1);
                   co_await cx.timer(300ms);
                   save_as("VH_SFTP_ROW_MENU_SHOT");
                   // The absence of the reveal entry is part of the check: that entry belongs to
                   // rows of this computer, as the parent row's menu shows further down.
                   testing::print_check("row-menu-offers-both-downloads", both && !shown_now("Reveal in file manager"), status);
                   (void)co_await testing::play_step(cx, steps.get(), "key Escape\n");
                   (void)co_await testing::wait_for(cx, [&](ui::App& a) { return !shown_text(a, "Download…"); });

                   auto left_title = bounds("sftp-left-title");
                   if (left_title)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*left_title) + "click\n");
                   // The picker's filter box exists only while the pane shows the picker, so its
                   // presence tells that the title click took effect.
                   bool picking = co_await testing::wait_for(cx, [&](ui::App&) { return bounds("sftp-left-picker-filter").has_value(); });
                   log_row = bounds(row_id(remote / "remote.log"));
                   if (picking && log_row)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*log_row) + "rclick\n");
                   Texts wanted2 { "Download…", "Permissions…" };
                   // If the picker did not open there is no point in waiting for a menu; the short
                   // circuit makes the check bad straight away.
                   bool asked_for = picking && co_await menu_shows(wanted2);
                   testing::print_check("row-menu-beside-a-picker-asks-for-a-folder", asked_for && !shown_now("Download"), status);
                   (void)co_await testing::play_step(cx, steps.get(), "key Escape\n");
                   (void)co_await testing::wait_for(cx, [&](ui::App& a) { return !shown_text(a, "Download…"); });

                   // The host picker's filter is the listing's: folded, open while used, Escape empties and leaves it.
                   auto picker_filter = bounds("sftp-left-picker-filter");
                   bool picker_folded = picker_filter && std::abs(picker_filter->size.width - 68) < 0.5f;
                   if (picker_filter)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*picker_filter) + "click\n");
                   bool picker_open = co_await testing::wait_for(cx, [&](ui::App&) {
                       auto b = bounds("sftp-left-picker-filter");
                       return b && b->size.width > 167.5f;
                   });
                   (void)co_await testing::play_step(cx, steps.get(), "type lab\n");
                   // The host lab-box sits in a group that no step has opened so far, yet typing
                   // must bring out its row. The row of this computer has to go, which shows that
                   // the list was narrowed and not merely added to.
                   bool picker_filtered = co_await testing::wait_for(cx, [&](ui::App& a) {
                       ui::Window* w = win.window(a);
                       return w && w->bounds_of("sftp-left-picker-host-" + lab_box_id.to_string()) && !w->bounds_of("sftp-left-picker-local");
                   });
                   co_await cx.timer(300ms);
                   save_as("VH_SFTP_PICKER_FILTER_SHOT");
                   (void)co_await testing::play_step(cx, steps.get(), "key Escape\n");
                   // Three separate signs are needed: the box is narrow again, the row of this
                   // computer is back because the text was emptied, and nothing in the window has
                   // the focus.
                   bool picker_cleared = co_await testing::wait_for(cx, [&](ui::App& a) {
                       ui::Window* w = win.window(a);
                       auto b = bounds("sftp-left-picker-filter");
                       return w && b && b->size.width < 68.5f && w->bounds_of("sftp-left-picker-local")
                           && !w->focused();
                   });
                   testing::print_check("picker-filter-folds-opens-and-escapes",
                                        picker_folded && picker_open && picker_filtered && picker_cleared, status);
                   // The title works as a toggle, so the click that opened the picker also closes
                   // it. The next check needs the left pane's listing back.
                   left_title = bounds("sftp-left-title");
                   if (left_title)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*left_title) + "click\n");
                   (void)co_await testing::wait_for(cx, [&](ui::App&) { return !bounds("sftp-left-picker-filter"); });

                   // This computer's ".." row can be shown in the file manager; the host's pane copies its address.
                   std::string up = local.parent_path().string();
                   // The ".." row has the parent folder's path in its id, which here is the run's
                   // root folder.
                   auto parent_row = bounds("sftp-left-row-" + up);
                   if (parent_row)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*parent_row) + "rclick\n");
                   Texts wanted3 { "Open", "Copy Path", "Reveal in file manager" };
                   bool reveal = parent_row && co_await menu_shows(wanted3);
                   co_await cx.timer(300ms);
                   save_as("VH_SFTP_PARENT_MENU_SHOT");
                   testing::print_check("parent-menu-reveals-on-this-computer", reveal, status);
                   (void)co_await testing::play_step(cx, steps.get(), "key Escape\n");
                   (void)co_await testing::wait_for(cx, [&](ui::App& a) { return !shown_text(a, "Reveal in file manager"); });
                   // The right click goes 30 px above the bottom edge of the body, where so short
                   // a listing leaves empty space. On a row it would open that row's menu and not
                   // the pane's.
                   auto right_body = bounds("sftp-right-pane-body");
                   if (right_body)
                       (void)co_await testing::play_step(cx, steps.get(),
                                                         "move " + std::to_string(int(right_body->center().x)) + " "
                                                             + std::to_string(int(right_body->origin.y + right_body->size.height - 30))
                                                             + "\nrclick\n");
                   Texts wanted4 { "Upload…", "Copy Address", "Show Hidden Files" };
                   bool pane_menu = co_await menu_shows(wanted4);
                   co_await cx.timer(300ms);
                   save_as("VH_SFTP_PANE_MENU_SHOT");
                   // The expected text is worked out from the connection's own host, so the check
                   // does not depend on the port the fixture was given.
                   auto address = cx.update([&](ui::App& a) {
                       const auto& conn = view.read(a).connection(1);
                       return conn.host ? sftp_host_address(*conn.host) : std::string();
                   });
                   // Finds the entry by the text drawn on screen, so the click lands on it
                   // wherever it stands in the menu.
                   auto copy_entry = cx.update([&](ui::App& a) -> std::optional<ui::Bounds> {
                       ui::Window* w = win.window(a);
                       if (w)
                           for (const auto& t : ui::drawn_texts(*w))
                               if (t.text == "Copy Address")
                                   return t.bounds;
                       return std::nullopt;
                   });
                   if (pane_menu && copy_entry && *copy_entry)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(**copy_entry) + "click\n");
                   // The toast alone would not prove the copy, so the clipboard is read back and
                   // compared with the expected address.
                   bool copied = co_await testing::wait_for(cx, [&](ui::App& a) {
                       return shown_text(a, "Address copied") && address && a.platform().read_clipboard() == *address;
                   });
                   testing::print_check("pane-menu-copies-the-address", pane_menu && copied, status);

                   // New folder: the actions menu, then the name typed into its box.
                   auto trigger = bounds("sftp-right-actions-trigger");
                   // walked holds the outcome of the latest step stored in it, and this is the
                   // last such step. Its value decides whether the narrow-window part at the end
                   // runs.
                   walked = trigger && co_await testing::play_step(cx, steps.get(), testing::centre_of(*trigger) + "click\n");
                   bool menu = co_await testing::wait_for(cx, [&](ui::App&) { return bounds("context-menu-entry#1").has_value(); });
                   if (menu)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*bounds("context-menu-entry#1")) + "click\n");
                   std::string fresh = (remote / "New Folder").string();
                   // Typing must wait for this: the box has to be open on the new folder, focused
                   // and filled with the default name, or the keys would go elsewhere.
                   bool boxed = co_await testing::wait_for(cx, [&](ui::App& a) {
                       const auto& p = pane1(a);
                       ui::Window* w = win.window(a);
                       return p.rename_target == fresh && w && p.name_input.read(a).focus_handle.is_focused(*w)
                           && p.name_input.read(a).text.str() == "New Folder";
                   });
                   // The default name is selected, so the typed name replaces it: the server gets exactly "docs".
                   (void)co_await testing::play_step(cx, steps.get(), "type docs\nkey Return\n");
                   // Asks both sides, since the folder could be renamed on the server while the
                   // pane still shows the old row.
                   bool named = co_await testing::wait_for(cx, [&](ui::App& a) {
                       return fs::is_directory(remote / "docs") && pane1(a).row_index.contains((remote / "docs").string());
                   });
                   // Collects every folder in the remote directory; files such as remote.log are
                   // passed over. The set must be exactly docs, so a "New Folder" left behind next
                   // to it fails the check.
                   std::set<std::string> made;
                   for (const auto& e : fs::directory_iterator(remote))
                       if (e.is_directory())
                           made.insert(e.path().filename().string());
                   testing::print_check("new-folder-named-in-place", menu && boxed && named && made == std::set<std::string> { "docs" }, status);

                   // An expanded folder renamed with F2 stays expanded and selected.
                   std::ofstream(remote / "docs" / "inside.txt") << "inside\n";
                   // The file inside.txt was written straight to disk, not through the browser.
                   // Its row can appear only if expanding the folder lists what is in it.
                   auto expander = bounds("sftp-right-expand-" + (remote / "docs").string());
                   if (expander)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*expander) + "click\n");
                   bool expanded = co_await testing::wait_for(cx, [&](ui::App& a) { return pane1(a).row_index.contains((remote / "docs" / "inside.txt").string()); });
                   auto docs_row = bounds(row_id(remote / "docs"));
                   if (docs_row)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*docs_row) + "click\nkey F2\n");
                   // Here the box must hold the folder's present name, unlike the new folder's
                   // default above, and have the focus before any key is sent.
                   bool filled = co_await testing::wait_for(cx, [&](ui::App& a) {
                       ui::Window* w = win.window(a);
                       const auto& p = pane1(a);
                       return w && p.rename_target && p.name_input.read(a).text.str() == "docs"
                           && p.name_input.read(a).focus_handle.is_focused(*w);
                   });
                   testing::print_check("f2-fills-the-name", filled, status);
                   (void)co_await testing::play_step(cx, steps.get(), "key ctrl+a\ntype papers\nkey Return\n");
                   std::string papers = (remote / "papers").string();
                   // The pane keeps expanded folders, selection and rows by path, so a rename has
                   // to carry all three over to the new path. The child's row under papers shows
                   // that the folder is still open.
                   bool renamed = co_await testing::wait_for(cx, [&](ui::App& a) {
                       const auto& p = pane1(a);
                       return fs::is_directory(papers) && p.row_index.contains(papers + "/inside.txt")
                           && p.model.expanded_folders().contains(papers) && p.model.selection().contains(papers);
                   });
                   testing::print_check("rename-keeps-expanded-and-selected", expanded && renamed, status);

                   // Delete: the question opens with its Delete button focused (shown in the screenshot), and Enter
                   // answers it: the folder goes on the server.
                   auto papers_row = bounds(row_id(remote / "papers"));
                   // papers still holds inside.txt, so this deletes a folder that is not empty.
                   if (papers_row)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*papers_row) + "click\nkey Delete\n");
                   bool asked = co_await testing::wait_for(cx, [&](ui::App&) { return bounds("confirm-accept").has_value(); });
                   co_await cx.timer(400ms);
                   if (asked && !delete_shot.empty() && !ui::save_screen_png(delete_shot))
                       std::fprintf(stderr, "could not save %s\n", delete_shot.c_str());
                   // Return is sent only when the question is up; otherwise the key would go to
                   // the listing.
                   if (asked)
                       (void)co_await testing::play_step(cx, steps.get(), "key Return\n");
                   // The folder must be gone from disk, its row from the pane, and the question
                   // from the window.
                   bool deleted = co_await testing::wait_for(cx, [&](ui::App& a) {
                       return !fs::exists(papers) && !pane1(a).row_index.contains(papers) && !bounds("confirm-accept");
                   });
                   testing::print_check("enter-answers-the-delete-question", asked && deleted, status);

                   // Permissions: the row menu, one bit, save; the toast on screen and the mode on disk.
                   fs::permissions(remote / "remote.log", fs::perms(0644), fs::perm_options::replace);
                   log_row = bounds(row_id(remote / "remote.log"));
                   if (log_row)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*log_row) + "click\nrclick\n");
                   size_t entry = 0;
                   (void)cx.update([&](ui::App& a) {
                       // Finds the entry's position by its label in the entries for the current
                       // selection, because the element ids carry only the index, counted from 0.
                       // A fixed number would break as soon as an entry is added above it.
                       view.update(a, [&](SftpView& v, ui::Context<SftpView>&) {
                           auto entries = row_menu_entries(v.menu_input(1));
                           for (size_t i = 0; i < entries.size(); ++i)
                               if (entries[i].label == "Permissions…")
                                   entry = i;
                       });
                   });
                   std::string entry_id = "context-menu-entry#" + std::to_string(entry);
                   bool row_menu = co_await testing::wait_for(cx, [&](ui::App&) { return bounds(entry_id).has_value(); });
                   if (row_menu)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*bounds(entry_id)) + "click\n");
                   bool dialog = co_await testing::wait_for(cx, [&](ui::App&) { return bounds("perm-Execute-0").has_value(); });
                   if (dialog) {
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*bounds("perm-Execute-0")) + "click\n");
                       co_await cx.timer(200ms);
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*bounds("perm-save")) + "click\n");
                   }
                   // Polls the file itself, so this passes only when the change has reached the
                   // server's disk. The mask leaves just the permission bits to compare.
                   bool on_disk = co_await testing::wait_for(cx, [&](ui::App&) {
                       return (fs::status(remote / "remote.log").permissions() & fs::perms::mask) == fs::perms(0744);
                   });
                   bool toast_up = co_await testing::wait_for(cx, [&](ui::App& a) {
                       // The screenshot below shows which toast it is.
                       auto* l = a.try_global<primitives::ToastLayerGlobal>();
                       return l && l->layer.read(a).live_count() > 0;
                   });
                   co_await cx.timer(400ms);
                   if (!toast_shot.empty() && !ui::save_screen_png(toast_shot))
                       std::fprintf(stderr, "could not save %s\n", toast_shot.c_str());
                   testing::print_check("permissions-saved-with-toast", dialog && on_disk && toast_up, status);

                   // Two files selected, the focus on the second: a control-double-click on it only toggles it
                   // twice and opens nothing; a double click on the first opens that one, not the focused one.
                   std::string dragged = (remote / "drag-me.txt").string(), log = (remote / "remote.log").string();
                   auto dragged_row = bounds(row_id(dragged));
                   log_row = bounds(row_id(remote / "remote.log"));
                   // Escape first, so that no earlier state is carried in. After the control click
                   // both files are selected; the control double click takes remote.log out and
                   // puts it back, so both are selected again when the plain double click comes.
                   if (dragged_row && log_row) {
                       (void)co_await testing::play_step(cx, steps.get(), "key Escape\n" + testing::centre_of(*dragged_row) + "click\n" + testing::centre_of(*log_row) + "ctrlclick\n");
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*log_row) + "ctrldouble\n");
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*dragged_row) + "double\n");
                   }
                   // The global may not exist, which counts as not open. An entry for the path is
                   // not enough either: its window handle must still lead to a window.
                   auto editor_open = [&](ui::App& a, const std::string& path) {
                       auto* open = a.try_global<OpenFileEditors>();
                       if (!open)
                           return false;
                       for (const auto& [key, handle] : open->windows)
                           if (key.path == path && handle.window(a))
                               return true;
                       return false;
                   };
                   bool clicked_opened = co_await testing::wait_for(cx, [&](ui::App& a) { return editor_open(a, dragged); }, 200);
                   // Asked only after the wait for the other file's editor. The control double
                   // click came earlier, so an editor it had wrongly opened would have had time to
                   // appear.
                   auto other = cx.update([&](ui::App& a) { return editor_open(a, log); });
                   // A failed update must not pass as "not open", so the outer optional has to
                   // hold a value too.
                   testing::print_check("double-click-opens-the-clicked-file", clicked_opened && other && !*other, status);
               }
               co_await cx.timer(300ms);
               if (!shot.empty() && !ui::save_screen_png(shot))
                   std::fprintf(stderr, "could not save %s\n", shot.c_str());
               // The left pane's host picker: its own row marked, the group opened in place.
               (void)cx.update([&](ui::App& a) {
                   // Calls the view directly and not through input steps, so the picker is also
                   // checked and photographed when there is no steps directory.
                   view.update(a, [&](SftpView& v, ui::Context<SftpView>& c) {
                       v.toggle_host_picker(0, c);
                       v.toggle_picker_group(0, lab_id, c);
                   });
               });
               co_await cx.timer(400ms);
               auto picker_drawn = cx.update([&](ui::App& a) {
                   ui::Window* w = win.window(a);
                   // Both rows have to be on screen together: the host inside the opened group,
                   // and the row of this computer, which shows that the list is not filtered.
                   return w && w->bounds_of("sftp-left-picker-host-" + lab_box_id.to_string()).has_value()
                       && w->bounds_of("sftp-left-picker-local").has_value();
               });
               bool picker = picker_drawn && *picker_drawn;
               std::printf("check picker %s\n", picker ? "ok" : "bad");
               if (!picker_shot.empty() && !ui::save_screen_png(picker_shot))
                   std::fprintf(stderr, "could not save %s\n", picker_shot.c_str());

               // Both panes at 800 px: the script narrows the window (the program cannot under a bare X server).
               // Each pane's header keeps its filter, its actions menu and its title inside the pane, folded and
               // with the right pane's filter open.
               if (walked) {
                   (void)cx.update([&](ui::App& a) {
                       // Closes the picker opened just above. The checks below measure the left
                       // pane's own filter, which needs its listing to be showing.
                       view.update(a, [&](SftpView& v, ui::Context<SftpView>& c) { v.toggle_host_picker(0, c); });
                   });
                   (void)co_await testing::play_step(cx, steps.get(), "size 800 640\nraise\nmove 0 0\n");
                   // The window's new size is not enough; the right pane's edge must have moved
                   // inside it as well, which shows that the layout has followed.
                   bool narrow = co_await testing::wait_for(cx, [&](ui::App& a) {
                       ui::Window* w = win.window(a);
                       auto right = bounds("sftp-right");
                       return w && w->viewport_size().width < 800.5f && right && right->right() < 800.5f;
                   });
                   co_await cx.timer(400ms);
                   // Checks one pane's header from left to right: title, filter, actions trigger,
                   // none overlapping the next, with the trigger inside the pane and the pane
                   // inside the window. Half a pixel is allowed at each edge, so with a pane
                   // ending at 800 a trigger ending at 800.4 passes and one ending at 801 does
                   // not.
                   auto inside = [&](const char* side, float filter_width) {
                       std::string sid = side;
                       auto pane = bounds(sid), filter = bounds(sid + "-filter"), trigger = bounds(sid + "-actions-trigger"),
                            title = bounds(sid + "-title");
                       return pane && filter && trigger && title && std::abs(filter->size.width - filter_width) < 0.5f
                           && trigger->right() <= pane->right() + 0.5f && pane->right() <= 800.5f
                           && title->right() <= filter->origin.x + 0.5f && filter->right() <= trigger->origin.x + 0.5f;
                   };
                   testing::print_check("narrow-headers-fit", narrow && inside("sftp-left", 68) && inside("sftp-right", 68), status);
                   std::string narrow_shot = testing::env_or("VH_SFTP_NARROW_SHOT", "");
                   if (!narrow_shot.empty() && !ui::save_screen_png(narrow_shot))
                       std::fprintf(stderr, "could not save %s\n", narrow_shot.c_str());
                   auto filter = bounds("sftp-right-filter");
                   if (filter)
                       (void)co_await testing::play_step(cx, steps.get(), testing::centre_of(*filter) + "click\n");
                   bool open = co_await testing::wait_for(cx, [&](ui::App&) { auto b = bounds("sftp-right-filter"); return b && b->size.width > 167.5f; });
                   co_await cx.timer(300ms);
                   // The left pane is measured again with its folded width, so opening one pane's
                   // filter must not open or squeeze the other's.
                   testing::print_check("narrow-open-filter-fits", open && inside("sftp-right", 168) && inside("sftp-left", 68), status);
                   std::string narrow_filter_shot = testing::env_or("VH_SFTP_NARROW_FILTER_SHOT", "");
                   if (!narrow_filter_shot.empty() && !ui::save_screen_png(narrow_filter_shot))
                       std::fprintf(stderr, "could not save %s\n", narrow_filter_shot.c_str());
               }
               // These four results were printed without touching status, so they are gathered
               // here. A 1 set earlier stays, since nothing puts it back to 0.
               if (!arrived || !toast || !listed || !picker)
                   status = 1;
               // Standard output is usually buffered when it goes to a pipe or file, so the check
               // lines are pushed out before the app is asked to quit.
               std::fflush(stdout);
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
    // With an error code passed in, remove_all reports failure through it and not by an exception
    // for a file system error. A folder that cannot be removed therefore does not change the
    // result of the run.
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
