// The vault view's hosts, known hosts and snippets sections, each its own view offscreen at 1920×1080 over the
// vault's item lists: 10,000 hosts in 200 groups, 10,000 known hosts, 10,000 snippets in 100 packages. One search
// keystroke per frame and one card row of wheel scrolling per frame, as in the list page series. The application
// database is a real one in a temporary folder (the views' settings live there).
#include "bench/vault_lists/sections_bench.h"
#include "bench/vault_lists/view_series.h"

#include "app/context/app_hosts.h"
#include "app/hosts/hosts_view.h"
#include "app/known_hosts/known_hosts_view.h"
#include "app/snippets/snippets_view.h"
#include "app/storage/database.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "primitives/actions/register_actions.h"
#include "primitives/text/text_bindings.h"
#include "ui/test/test_app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace vault_lists_bench {

using namespace vh;
using namespace vh::app;

namespace {

const char* const words[] = { "deploy", "build", "web", "prod", "staging", "backup", "db", "admin" };

void fill_items(VaultItems& items, size_t count)
{
    size_t groups = std::max<size_t>(count / 50, 1);
    std::vector<Uuid> group_ids;
    for (size_t i = 0; i < groups; ++i) {
        group_ids.push_back(Uuid::new_v7_at(100000 + i));
        items.put_record(group_ids.back(), SshHostGroup { std::string(words[i % 8]) + " group " + std::to_string(i),
                                                         HostGroupColor::Cyan });
    }
    size_t packages = std::max<size_t>(count / 100, 1);
    std::vector<Uuid> package_ids;
    for (size_t i = 0; i < packages; ++i) {
        package_ids.push_back(Uuid::new_v7_at(200000 + i));
        items.put_record(package_ids.back(), SnippetPackage { std::string(words[i % 8]) + " tools " + std::to_string(i),
                                                             HostGroupColor::Magenta });
    }
    for (size_t i = 0; i < count; ++i) {
        SshHost host;
        host.name = std::string(words[i % 8]) + "-" + std::to_string(i);
        host.hostname = "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "."
                        + std::to_string(i % 256);
        host.port = uint16_t(22 + i % 3);
        host.group_id = i % 2 == 0 ? std::optional(group_ids[i % groups]) : std::nullopt;
        host.auth.value = SshHostAuth::Password { "root", SecretString("") };
        items.put_record(Uuid::new_v7_at(300000 + i), host);
        items.put_record(Uuid::new_v7_at(500000 + i),
                         SshKnownHost { host.hostname, host.port, "ssh-ed25519",
                                        "SHA256:" + std::to_string(1000000007ull * (i + 1)) });
        items.put_record(Uuid::new_v7_at(700000 + i),
                         Snippet { std::string(words[(i + 2) % 8]) + " snippet " + std::to_string(i),
                                   "systemctl restart " + std::string(words[i % 8]) + "-" + std::to_string(i),
                                   i % 3 == 0 ? std::nullopt : std::optional(package_ids[i % packages]) });
    }
}

// One view's two series, typing `word`; false when a frame missed the goal.
template<typename View>
bool run_view(const char* name, ui::test::TestApp& t, std::string_view word, bool quick, double goal_ms)
{
    std::optional<ui::Entity<View>> view;
    auto h = t.open_window<View>({ 1920, 1080 }, [&](ui::Window&, ui::App& app) {
        view = app.new_entity<View>([&](ui::Context<View>& cx) { return View(cx); });
        return *view;
    });
    ui::Window& w = *h.window(t.app());
    w.set_active(true);
    t.draw(w);
    auto search = view->read(t.app()).search_input();

    bool met = run_series(name, t, w, search, word, 72, quick, goal_ms);
    // Closed, or the next view's frames would draw this window too.
    w.remove_window();
    t.run_until_parked();
    return met;
}

} // namespace

bool run_sections_bench(bool quick, double goal_ms)
{
    return run_with_vault_app("sections", [&](ui::test::TestApp& t) {
        bool met = true;
        t->update_global<VaultItems>([&](VaultItems& items, ui::App&) { fill_items(items, quick ? 500 : 10000); });

        met = run_view<HostsView>("hosts", t, "prod-1", quick, goal_ms) && met;
        // Known hosts are found by their address: the hosts' names would match none of them.
        met = run_view<KnownHostsView>("known hosts", t, "10.0.1", quick, goal_ms) && met;
        met = run_view<SnippetsView>("snippets", t, "prod-1", quick, goal_ms) && met;
        return met;
    });
}

} // namespace vault_lists_bench
