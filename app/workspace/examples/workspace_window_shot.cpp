// The workspace shell in one real window with a conflicted host: the "Hosts" entry carries its badge, and the
// conflict dialog opens from the host's "Resolve". VH_WORKSPACE_THEME "dark" (default) or "light". With
// VH_WORKSPACE_SHOT=path the program prints "ready resolve X Y" (where the button is), waits until the file named by
// VH_WORKSPACE_GO exists (the test clicks the button first), saves the screen as a PNG, prints what it sees and
// quits.
#include "app/assets/asset_source.h"
#include "app/context/shell_theme.h"
#include "app/context/workspace_views.h"
#include "app/shots/programs.h"
#include "app/testing/shot_setup.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "app/vault_lists/conflict_dialog.h"
#include "app/workspace/main_shell.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/icon/icon_root.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/div.h"
#include "ui/screen_capture.h"
#include "ui/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace vh;
using namespace vh::app;

namespace {

// Both sides keep the name "web" and differ in hostname, port (22 locally, 2222 on the server) and
// password, which gives the dialog several differences to show. The parse results are dereferenced
// unchecked because the texts are constants, so an edit must leave them valid JSON.
VaultConflictEntry host_conflict()
{
    VaultConflictEntry e;
    e.item_id = Uuid::new_v4();
    e.kind = VaultItemKind::SshHost;
    e.local = *json::parse(R"({"name":"web","hostname":"local.example.org","port":22,"auth":{"type":"Password","username":"deploy","password":"hunter2"}})");
    e.remote = *json::parse(R"({"name":"web","hostname":"remote.example.org","port":2222,"auth":{"type":"Password","username":"deploy","password":"hunter3"}})");
    e.remote_version = 7;
    return e;
}

// Stands in for the hosts list: one conflicted host with its "Resolve" and the dialog's anchor.
class ConflictedHosts {
public:
    explicit ConflictedHosts(VaultConflictEntry entry) : m_entry(std::move(entry)) {}
    ui::AnyElement render(ui::Window& window, ui::Context<ConflictedHosts>& cx)
    {
        return ui::div()
            .size_full()
            .flex()
            .flex_col()
            .gap(ui::px(12))
            .p(ui::px(16))
            .child(ui::div().flex().items_center().justify_between().child(ui::text("web")).child(
                ui::div().id("resolve-slot").child(conflict_resolve_button(m_state, m_entry, window, cx.app()))))
            .child(conflict_dialog_anchor(m_state));
    }

private:
    VaultConflictEntry m_entry;
    // The button and the dialog's anchor must be given this same state, or a click on one would
    // not reach the other. It is a member rather than a local of render so that it lasts from
    // frame to frame.
    ConflictDialogState m_state = new_conflict_dialog_state();
};

} // namespace

int workspace_window_shot_main(int, char**)
{
    // Only the exact word "light" selects the light theme; any other value gives the dark one.
    bool light = std::strcmp(testing::env_or("VH_WORKSPACE_THEME", "dark"), "light") == 0;
    std::string shot = testing::env_or("VH_WORKSPACE_SHOT", "");
    std::string go = testing::env_or("VH_WORKSPACE_GO", "");
    return ui::App::run([&](ui::App& app) {
        install_app_asset_source(app);
        primitives::set_icon_root("icons");
        primitives::register_widget_actions();
        primitives::install_tab_focus(app);
        init_theme(app, ThemeChoice {}, light ? WindowAppearance::Light : WindowAppearance::Dark);
        install_widget_theme(app);
        VaultConflictEntry entry = host_conflict();
        // The count has to agree with the list in VaultConflicts below: one conflict, one entry.
        // Both are set before the window opens, so the first frame already finds them.
        app.set_global(SyncStatus::conflicts(1));
        app.set_global(Vault { "Personal", Uuid::new_v4(), {} });
        app.set_global(VaultConflicts { { entry } });
        (void)primitives::ToastLayer::install(app, std::nullopt);
        // Replaced before the window opens, because MainShell::create builds the vault view then.
        // The entry is captured by value since the constructor outlives this callback, and it
        // carries the same item id as the one in VaultConflicts.
        workspace_view_constructors(app).sections[0] = [entry](ui::Window&, ui::App& a) {
            return ui::AnyView(a.new_entity<ConflictedHosts>([&] { return ConflictedHosts(entry); }));
        };

        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered({ 1100, 720 });
        options.title = "Vornhale workspace";
        options.app_id = "vornhale-workspace-shot";
        auto handle = ui::open_window<MainShell>(app, options, [](ui::Window& w, ui::App& a) { return MainShell::create(w, a); });
        // With no shot path nothing is scheduled, and the window stays open for use by hand.
        if (!handle || shot.empty())
            return;
        ui::WindowHandle<MainShell> h = *handle;
        // The task goes on after this callback has returned, so it takes the paths and the window
        // handle by value.
        app.spawn([shot, go, h](ui::AsyncApp cx) -> ui::Task<void> {
               // Bounds exist only for what has been drawn, so the window first gets time for its
               // opening frames.
               co_await cx.timer(std::chrono::milliseconds(800));
               // Gives the centre of the button's slot in whole units, fractions cut off: a centre
               // at 980.5, 74.0 becomes "980 74". "0 0" means that the slot was not drawn or the
               // window could not be reached.
               auto where = cx.update_window(h, [](MainShell&, ui::Window& w, ui::Context<MainShell>&) {
                   auto b = w.bounds_of("resolve-slot");
                   return b ? std::to_string(int(b->center().x)) + " " + std::to_string(int(b->center().y))
                            : std::string("0 0");
               });
               std::printf("ready resolve %s\n", where.has_value() ? where.value().c_str() : "0 0");
               // Output to a pipe is buffered: without the flush the test would wait for this line
               // while the loop below waits for the test.
               std::fflush(stdout);
               // At most 600 waits of 50 ms, 30 seconds in all; after that the shot is taken even
               // without the file. An empty VH_WORKSPACE_GO skips the wait.
               for (int i = 0; i < 600 && !go.empty() && !std::filesystem::exists(go); ++i)
                   co_await cx.timer(std::chrono::milliseconds(50));
               // Leaves the dialog time to open after the test's click, before the screen is
               // saved.
               co_await cx.timer(std::chrono::milliseconds(600));
               if (!ui::save_screen_png(shot))
                   std::fprintf(stderr, "could not save %s\n", shot.c_str());
               // Judges by the ids that have bounds in the window, independently of the PNG: with
               // the badge drawn and the dialog open the line reads "seen badge dialog".
               auto seen = cx.update_window(h, [](MainShell&, ui::Window& w, ui::Context<MainShell>&) {
                   std::string out;
                   out += w.bounds_of("sidebar-badge#0") ? "badge " : "no-badge ";
                   out += w.bounds_of("dialog-panel") ? "dialog" : "no-dialog";
                   return out;
               });
               std::printf("seen %s\n", seen.has_value() ? seen.value().c_str() : "nothing");
               std::fflush(stdout);
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
}
