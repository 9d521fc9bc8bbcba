// The hosts section of the workspace in one real window over a fresh vault file: three groups (one cyan, one
// magenta, one without a colour) and hosts in and out of them. VH_HOSTS_THEME "dark" (default) or "light".
//
// Prints "ready X1 Y1 X2 Y2": where the loose host "build-runner" and the group "Production servers" are drawn,
// in window coordinates. The driver presses on the first, carries the pointer over the second and creates the file
// VH_HOSTS_GO; once the drag shows, the program saves the screen as VH_HOSTS_SHOT_DRAG, creates VH_HOSTS_GO with
// ".shot" appended and waits for the drop. Then it saves VH_HOSTS_SHOT, prints "check <name> <ok|bad>" lines and
// quits.
#include "app/hosts/hosts_view.h"
#include "app/context/app_hosts.h"
#include "app/shots/programs.h"
#include "app/storage/database.h"
#include "app/testing/shot_workspace.h"
#include "app/storage/settings.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "app/workspace/main_shell.h"
#include "app/context/workspace_views.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/screen_capture.h"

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


SshHost host(std::string name, std::string hostname, std::optional<Uuid> group, std::optional<std::string> icon,
             std::string user = "deploy")
{
    SshHost h;
    h.name = std::move(name);
    h.hostname = std::move(hostname);
    h.port = 22;
    h.group_id = group;
    h.icon = std::move(icon);
    h.auth.value = SshHostAuth::Password { std::move(user), SecretString("") };
    return h;
}

struct Library {
    Uuid production;
    Uuid runner;
};

Library fill(VaultContext& vault)
{
    Library out;
    out.production = testing::put_shot_item(vault, VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "Production servers", HostGroupColor::Cyan }));
    Uuid staging = testing::put_shot_item(vault, VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "Staging", HostGroupColor::Magenta }));
    Uuid lab = testing::put_shot_item(vault, VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "Lab", std::nullopt }));
    testing::put_shot_item(vault, VaultItemKind::SshHost, json::to_value(host("web-01", "10.0.1.11", out.production, "os/ubuntu")));
    testing::put_shot_item(vault, VaultItemKind::SshHost, json::to_value(host("web-02", "10.0.1.12", out.production, "os/ubuntu")));
    testing::put_shot_item(vault, VaultItemKind::SshHost, json::to_value(host("stage-01", "10.0.2.11", staging, "os/debian")));
    (void)lab;
    testing::put_shot_item(vault, VaultItemKind::SshHost, json::to_value(host("backup", "backup.example.org", std::nullopt, "os/freebsd", "root")));
    testing::put_shot_item(vault, VaultItemKind::SshHost, json::to_value(host("bastion", "bastion.example.org", std::nullopt, std::nullopt)));
    out.runner = testing::put_shot_item(vault, VaultItemKind::SshHost, json::to_value(host("build-runner", "ci.example.org", std::nullopt, "os/fedora", "ci")));
    return out;
}

std::optional<Uuid> group_of(ui::App& app, const Uuid& host_id)
{
    for (const auto& e : app_vault_context(app).items().hosts())
        if (e.id == host_id)
            return e.record.group_id;
    return std::nullopt;
}

} // namespace

int hosts_window_shot_main(int, char**)
{
    WindowAppearance appearance = testing::appearance_from_env("VH_HOSTS_THEME");
    std::string shot = testing::env_or("VH_HOSTS_SHOT", "");
    std::string drag_shot = testing::env_or("VH_HOSTS_SHOT_DRAG", "");
    std::string go = testing::env_or("VH_HOSTS_GO", "");

    fs::path folder = fs::temp_directory_path() / ("vh-hosts-shot-" + Uuid::new_v7().to_string());
    fs::create_directories(folder);
    const Uuid vault_id = Uuid::new_v7();
    auto opened = testing::open_shot_database(folder, vault_id);
    if (!opened)
        return 1;
    AppDatabase database = std::move(*opened);
    // Settings kept in memory (the program's vault holds no preferences); the theme stays the one set here.
    test::QuietSettingsHost settings_host;
    int status = 0;

    ui::App::run([&](ui::App& app) {
        VaultContext& vault = testing::install_shot_workspace(app, database, settings_host, vault_id, appearance);
        Library library = fill(vault);
        install_hosts_view(app);

        auto handle = testing::open_shot_workspace(app, { 1280, 800 }, "Vornhale hosts", "vornhale-hosts-shot");
        if (!handle) {
            status = 1;
            return;
        }
        ui::WindowHandle<MainShell> win = *handle;
        app.spawn([=, &status](ui::AsyncApp cx) -> ui::Task<void> {
               auto check = [&](const char* name, bool good) { testing::print_check(name, good, status); };
               // Both cards drawn, at the same places in two samples a frame or more apart: where they are.
               std::optional<std::pair<ui::Bounds, ui::Bounds>> spots;
               std::optional<std::pair<ui::Bounds, ui::Bounds>> last;
               for (int i = 0; i < 100 && !spots; ++i) {
                   co_await cx.timer(100ms);
                   auto found = cx.update_window(win, [&](MainShell&, ui::Window& w, ui::Context<MainShell>&)
                                                     -> std::optional<std::pair<ui::Bounds, ui::Bounds>> {
                       auto card = w.bounds_of(library.runner.to_string());
                       auto group = w.bounds_of(library.production.to_string());
                       if (card && group)
                           return std::make_pair(*card, *group);
                       return std::nullopt;
                   });
                   if (found && *found && last && **found == *last)
                       spots = *found;
                   last = found ? *found : std::nullopt;
               }
               check("cards", spots.has_value());
               if (!spots) {
                   (void)cx.update([](ui::App& a) { a.quit(); });
                   co_return;
               }
               auto [card, group] = *spots;
               std::printf("ready %d %d %d %d\n", int(card.origin.x + 40), int(card.center().y), int(group.center().x),
                           int(group.center().y));
               std::fflush(stdout);

               // The driver holds the card over the group: the preview follows the pointer, the group is tinted.
               // The shot waits until the window has seen the pointer over the group as drawn now.
               bool dragging = false;
               std::string seen;
               for (int i = 0; i < 600 && !dragging; ++i) {
                   co_await cx.timer(50ms);
                   auto active = cx.update_window(win, [&](MainShell&, ui::Window& w, ui::Context<MainShell>&) {
                       auto now = w.bounds_of(library.production.to_string());
                       ui::Point p = w.mouse_position();
                       seen = "pointer " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + " drag "
                           + (w.has_active_drag() ? "yes" : "no");
                       return fs::exists(go) && w.has_active_drag() && now && now->contains(p);
                   });
                   dragging = active && *active;
               }
               if (!dragging)
                   std::fprintf(stderr, "before the drop: %s\n", seen.c_str());
               check("drag", dragging);
               co_await cx.timer(500ms);
               if (!drag_shot.empty() && !ui::save_screen_png(drag_shot))
                   std::fprintf(stderr, "could not save %s\n", drag_shot.c_str());

               // The drop moves the host into the group with one write.
               uint64_t before = 0;
               if (auto n = cx.update([](ui::App& a) { return app_vault_context(a).items_changes(); }))
                   before = *n;
               std::ofstream(go + ".shot") << "taken\n";
               bool moved = false;
               for (int i = 0; i < 200 && !moved; ++i) {
                   co_await cx.timer(50ms);
                   auto in = cx.update([&](ui::App& a) { return group_of(a, library.runner) == library.production; });
                   moved = in && *in;
               }
               if (!moved)
                   (void)cx.update_window(win, [&](MainShell&, ui::Window& w, ui::Context<MainShell>&) {
                       ui::Point p = w.mouse_position();
                       std::fprintf(stderr, "after the drop: pointer %d,%d, drag %s\n", int(p.x), int(p.y),
                                    w.has_active_drag() ? "still active" : "ended");
                       return 0;
                   });
               check("moved", moved);
               co_await cx.timer(600ms);
               auto writes = cx.update([](ui::App& a) { return app_vault_context(a).items_changes(); });
               check("one-write", writes && *writes == before + 1);
               if (!shot.empty() && !ui::save_screen_png(shot))
                   std::fprintf(stderr, "could not save %s\n", shot.c_str());
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
