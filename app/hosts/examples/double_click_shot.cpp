// The workspace in one real window over a fresh vault file, against the sshd fixture, for double clicks made with
// real X input: a host card opens its SSH tab (the host-key question shows over the connecting tab: screenshot), a
// second double click on the card brings that tab back instead of opening another, a snippet package card opens the
// package, a host double-clicked in the SFTP host picker connects its pane and a folder double-clicked in the pane
// opens. VH_DOUBLE_THEME "dark" (default) or "light"; screenshots of the hosts view (VH_DOUBLE_HOSTS_SHOT), the
// host-key question (VH_DOUBLE_HOST_KEY_SHOT) and the new-host dialog (VH_DOUBLE_HOST_DIALOG_SHOT).
//
// The program leads the walk: each step is a file "<n>.cmd" in VH_DOUBLE_STEPS with input lines in window
// coordinates ("move x y", "double", "click", "key <keys>"); the script plays it with xdotool and answers with
// "<n>.done". It prints "check <name> <ok|bad>" lines and quits.
#include "app/hosts/hosts_view.h"
#include "app/ssh/entries.h"
#include "app/sftp/sftp_setup.h"
#include "app/sftp/sftp_view.h"
#include "app/context/app_hosts.h"
#include "app/shots/programs.h"
#include "app/snippets/snippets_view.h"
#include "app/ssh_view/ssh_terminal_view.h"
#include "app/storage/database.h"
#include "app/testing/shot_workspace.h"
#include "app/storage/settings.h"
#include "app/tabs/tab_manager.h"
#include "app/terminal/terminal_setup.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "app/workspace/main_shell.h"
#include "app/workspace/vault_view.h"
#include "app/context/workspace_views.h"
#include "app/testing/xvfb_steps.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/screen_capture.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {


} // namespace

int double_click_shot_main(int, char**)
{
    WindowAppearance appearance = app::testing::appearance_from_env("VH_DOUBLE_THEME");
    std::string host_key_shot = app::testing::env_or("VH_DOUBLE_HOST_KEY_SHOT", "");
    std::string hosts_shot = app::testing::env_or("VH_DOUBLE_HOSTS_SHOT", "");
    std::string host_dialog_shot = app::testing::env_or("VH_DOUBLE_HOST_DIALOG_SHOT", "");
    auto steps = std::make_shared<app::testing::XvfbSteps>(app::testing::XvfbSteps { app::testing::env_or("VH_DOUBLE_STEPS", "") });

    auto sshd = core::testing::SshdServer::start();
    if (!sshd) {
        std::fprintf(stderr, "sshd: %s\n", sshd.error().to_string().c_str());
        return 1;
    }
    fs::path folder = fs::temp_directory_path() / ("vh-double-click-" + std::to_string(::getpid()));
    fs::path remote = folder / "remote";
    fs::create_directories(remote / "inner");
    std::ofstream(remote / "inner" / "inside.txt") << "inside\n";
    auto key = core::testing::make_client_key(folder, "ed25519");
    if (!key || !(*sshd)->authorize(*key)) {
        std::fprintf(stderr, "client key failed\n");
        return 1;
    }
    const Uuid vault_id = Uuid::new_v7();
    auto opened = app::testing::open_shot_database(folder, vault_id);
    if (!opened)
        return 1;
    AppDatabase database = std::move(*opened);
    test::QuietSettingsHost settings_host;
    int status = 0;

    ui::App::run([&](ui::App& app) {
        VaultContext& vault = app::testing::install_shot_workspace(app, database, settings_host, vault_id, appearance);

        SshKey k;
        k.name = "fixture key";
        k.private_key = key->private_key;
        Uuid key_id = app::testing::put_shot_item(vault, VaultItemKind::SshKey, json::to_value(k));
        SshHost host;
        host.name = "fixture";
        host.hostname = (*sshd)->host();
        host.port = (*sshd)->port();
        host.auth.value = SshHostAuth::Key { key_id, (*sshd)->user() };
        Uuid host_id = app::testing::put_shot_item(vault, VaultItemKind::SshHost, json::to_value(host));
        Uuid package_id = app::testing::put_shot_item(vault, VaultItemKind::SnippetPackage, json::to_value(SnippetPackage { "Deploy", HostGroupColor::Cyan }));
        app::testing::put_shot_item(vault, VaultItemKind::Snippet, json::to_value(Snippet { "restart", "systemctl restart web", package_id }));

        install_sftp_browser(app);
        install_terminal_tabs(app);
        install_hosts_view(app);
        install_snippets_view(app);

        auto handle = app::testing::open_shot_workspace(app, { 1100, 700 }, "Vornhale double click", "vornhale-double-click-shot");
        if (!handle) {
            status = 1;
            return;
        }
        ui::WindowHandle<MainShell> win = *handle;
        app.spawn([=, &status](ui::AsyncApp cx) -> ui::Task<void> {
               auto check = [&](const char* name, bool good) { app::testing::print_check(name, good, status); };
               auto shell = [&](ui::App& a) -> const MainShell& { return win.root_entity()->read(a); };
               auto tabs = [&](ui::App& a) -> const TabManager& { return shell(a).tab_manager().read(a); };
               auto bounds = [&](const std::string& id) { return app::testing::drawn_bounds(cx, win, id); };
               auto settled = [&](const std::string& id) { return app::testing::settled_bounds(cx, win, id); };
               auto quit = [&] { (void)cx.update([](ui::App& a) { a.quit(); }); };
               auto save = [](const std::string& path) {
                   if (!path.empty() && !ui::save_screen_png(path))
                       std::fprintf(stderr, "could not save %s\n", path.c_str());
               };

               // A host card: a double click opens the host's tab, which asks about the fixture's unknown key.
               auto card = co_await settled(host_id.to_string());
               check("host-card", card.has_value());
               if (!card) {
                   quit();
                   co_return;
               }
               save(hosts_shot);
               (void)co_await app::testing::play_step(cx, steps.get(), app::testing::centre_of(*card) + "double\n");
               bool opened = co_await app::testing::wait_for(cx, [&](ui::App& a) {
                   const Tab* tab = tabs(a).active_tab();
                   return tabs(a).tabs().size() == 3 && tab && tab->title == "fixture";
               });
               check("host-double-click-opens-its-tab", opened);
               bool asked = opened && (co_await settled("host-key-accept-save")).has_value();
               check("host-key-question", asked);
               co_await cx.timer(400ms); // the dialog's entrance
               save(host_key_shot);
               // "Accept & Save" keeps the key, so the SFTP pane later connects without asking.
               if (auto accept = bounds("host-key-accept-save"))
                   (void)co_await app::testing::play_step(cx, steps.get(), app::testing::centre_of(*accept) + "click\n");
               bool connected = co_await app::testing::wait_for(cx, [&](ui::App& a) {
                   const Tab* tab = tabs(a).active_tab();
                   auto view = tab ? tab->view.downcast<SshTerminalView>() : std::nullopt;
                   return view && view->read(a).progress().connected();
               }, 300);
               check("host-connected", connected);

               // Back on the vault tab, a second double click brings the open tab to the front: no second tab.
               (void)cx.update([&](ui::App& a) {
                   shell(a).tab_manager().update(a, [](TabManager& m, ui::Context<TabManager>& c) { m.activate_tab(m.tabs()[0].id, c); });
               });
               card = co_await settled(host_id.to_string());
               if (card)
                   (void)co_await app::testing::play_step(cx, steps.get(), app::testing::centre_of(*card) + "double\n");
               bool focused = card && co_await app::testing::wait_for(cx, [&](ui::App& a) {
                   const Tab* tab = tabs(a).active_tab();
                   return tab && tab->title == "fixture";
               });
               co_await cx.timer(300ms);
               auto count = cx.update([&](ui::App& a) { return tabs(a).tabs().size(); });
               check("second-double-click-focuses-the-open-tab", focused && count && *count == 3);

               // A snippet package card: a double click opens the package.
               (void)cx.update_window(win, [&](MainShell& s, ui::Window& w, ui::Context<MainShell>& c) {
                   s.tab_manager().update(c.app(), [](TabManager& m, ui::Context<TabManager>& tc) { m.activate_tab(m.tabs()[0].id, tc); });
                   s.vault_view().update(c.app(), [&](VaultView& v, ui::Context<VaultView>& vc) { v.select_section(3, w, vc); });
               });
               auto package = co_await settled(package_id.to_string());
               if (package)
                   (void)co_await app::testing::play_step(cx, steps.get(), app::testing::centre_of(*package) + "double\n");
               bool package_open = package && co_await app::testing::wait_for(cx, [&](ui::App& a) {
                   auto view = shell(a).vault_view().read(a).section_view().downcast<SnippetsView>();
                   return view && view->read(a).current_package() == package_id;
               });
               check("package-double-click-opens-the-package", package_open);

               // The SFTP tab: its right pane starts on the host picker; a double click on the host connects it.
               (void)cx.update([&](ui::App& a) {
                   shell(a).tab_manager().update(a, [](TabManager& m, ui::Context<TabManager>& c) { m.activate_tab(m.tabs()[1].id, c); });
               });
               auto sftp = [&](ui::App& a) { return shell(a).sftp_view().downcast<SftpView>(); };
               auto picker_row = co_await settled("sftp-right-picker-host-" + host_id.to_string());
               if (picker_row)
                   (void)co_await app::testing::play_step(cx, steps.get(), app::testing::centre_of(*picker_row) + "double\n");
               bool pane_ready = picker_row && co_await app::testing::wait_for(cx, [&](ui::App& a) {
                   auto v = sftp(a);
                   return v && v->read(a).connection(1).host_id == host_id
                          && v->read(a).connection(1).state.status == SftpPaneStatus::Ready;
               }, 300);
               check("picker-double-click-connects", pane_ready);

               // A folder of the pane: a double click opens it.
               (void)cx.update([&](ui::App& a) {
                   if (auto v = sftp(a))
                       v->update(a, [&](SftpView& s, ui::Context<SftpView>& c) { s.navigate(1, remote.string(), c); });
               });
               std::string row_id = "sftp-right-row-" + display_name((remote / "inner").string());
               auto folder_row = pane_ready ? co_await settled(row_id) : std::nullopt;
               if (folder_row)
                   (void)co_await app::testing::play_step(cx, steps.get(), app::testing::centre_of(*folder_row) + "double\n");
               bool folder_open = folder_row && co_await app::testing::wait_for(cx, [&](ui::App& a) {
                   auto v = sftp(a);
                   return v && v->read(a).pane(1).model.folder() == (remote / "inner").string();
               }, 100);
               check("folder-double-click-opens-it", folder_open);

               // The new-host dialog over the hosts view.
               (void)cx.update_window(win, [&](MainShell& s, ui::Window& w, ui::Context<MainShell>& c) {
                   s.tab_manager().update(c.app(), [](TabManager& m, ui::Context<TabManager>& tc) { m.activate_tab(m.tabs()[0].id, tc); });
                   s.vault_view().update(c.app(), [&](VaultView& v, ui::Context<VaultView>& vc) { v.select_section(0, w, vc); });
               });
               co_await cx.timer(300ms);
               (void)cx.update_window(win, [&](MainShell& s, ui::Window& w, ui::Context<MainShell>& c) {
                   if (auto hosts = s.vault_view().read(c.app()).section_view().downcast<HostsView>())
                       hosts->update(c.app(), [&](HostsView& v, ui::Context<HostsView>& hc) { v.open_create_host(w, hc.app()); });
               });
               check("host-dialog", (co_await settled("host-dialog-content")).has_value());
               co_await cx.timer(300ms);
               save(host_dialog_shot);
               quit();
           })
            .detach();
    });
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
