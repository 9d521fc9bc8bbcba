// The SFTP browser against the loopback sshd on the transfer benchmark's cipher, in two parts.
// Listing: the real SftpView in a 1100×640 headless window (scale 1) with its right pane connected to the fixture
// host; the time from navigating into a folder of N entries until the sorted rows are laid out in a frame (goal
// ≤ 1 s), then whole frames while the listing is wheel-scrolled 40 px at a time (goal ≤ 8 ms, median and 95th
// percentile).
// Download: through the browser's own path (planning, the batch worker, its progress read by a ticker every 100 ms
// as the toast does) against OpenSSH's sftp on the same server, rounds alternating.
// Usage: sftp_browser [MiB] [rounds] [entries]   (default 1024 MiB, 3 rounds, 10000 entries; VH_BENCH_SMOKE keeps
// it to 4 MiB, 1 round, 500 entries)

#include "app/assets/asset_source.h"
#include "app/sftp/sftp_view.h"
#include "app/sftp/sftp_view_parts.h"
#include "app/sftp/transfer.h"
#include "app/storage/font_registry.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_items.h"
#include "bench/common/openssh_sftp.h"
#include "bench/programs.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/test/test_app.h"
#include "vornhale_core/ssh/session.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace sftp_browser {

using namespace vh;
using namespace vh::core;
using namespace vh::core::testing;
using namespace vh::bench;
namespace fs = std::filesystem;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Stat {
    double median { 0 }, p95 { 0 };
};

Stat summarise(std::vector<double> times)
{
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    return { times[times.size() / 2], times[std::min(times.size() - 1, size_t(double(times.size()) * 0.95))] };
}

double ms_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Lists a remote folder of `entries` files in the real view and scrolls it. False when a step never happened.
bool listing_series(const SshdServer& server, const ClientKey& key, const fs::path& work, uint64_t entries, int rounds)
{
    fs::path folder = work / "listing";
    fs::create_directories(folder);
    for (uint64_t i = 0; i < entries; ++i) {
        // Names out of order and sizes that differ, so sorting has work to do.
        uint64_t n = (i * 7919) % entries;
        std::ofstream(folder / ("file-" + std::to_string(n) + ".txt")) << std::string(size_t(n % 64), 'x');
    }

    app::VaultItems items;
    Uuid key_id = Uuid::new_v4(), host_id = Uuid::new_v4();
    app::SshKey k;
    k.name = "bench key";
    k.private_key = key.private_key;
    items.put_record(key_id, k);
    app::SshHost host;
    host.name = "bench";
    host.hostname = server.host();
    host.port = server.port();
    host.auth.value = app::SshHostAuth::Key { key_id, server.user() };
    items.put_record(host_id, host);
    for (const auto& e : server.known_hosts())
        items.put_record(Uuid::new_v4(), app::SshKnownHost { e.host, e.port, e.key_type, e.fingerprint });

    ui::test::TestApp t { ui::test::RealTime {} };
    ui::App& a = t.app();
    app::install_app_asset_source(a);
    if (auto loaded = app::load_font_family(a, app::default_app_font_family); !loaded)
        std::fprintf(stderr, "font: %s\n", loaded.error().to_string().c_str());
    app::init_theme(a, app::ThemeChoice {}, app::WindowAppearance::Dark);
    a.set_global(std::move(items));
    primitives::ToastLayer::install(a, std::nullopt);
    std::optional<ui::Entity<app::SftpView>> view;
    auto h = t.open_window<app::SftpView>({ 1100, 640 }, [&](ui::Window& w, ui::App& app) {
        view = app::SftpView::create(w, app);
        return *view;
    });
    ui::Window& w = *h.window(a);
    w.set_active(true);
    view->update(a, [&](app::SftpView& v, ui::Context<app::SftpView>& cx) { v.connect_pane(1, host_id, cx); });
    if (!t.wait_until([&] { return view->read(a).connection(1).state.status == app::SftpPaneStatus::Ready; },
                      std::chrono::seconds(30))) {
        std::fprintf(stderr, "the remote pane never connected\n");
        return false;
    }
    t.pump_for(std::chrono::milliseconds(200));

    std::vector<double> lists;
    std::vector<double> frames;
    std::vector<double> selected_frames;
    for (int round = 0; round < rounds; ++round) {
        // From the folder above, so each round lists it afresh.
        std::string target = folder.string();
        view->update(a, [&](app::SftpView& v, ui::Context<app::SftpView>& cx) { v.navigate(1, work.string(), cx); });
        if (!t.wait_until([&] { return view->read(a).pane(1).model.folder() == work.string(); }, std::chrono::seconds(30)))
            return false;
        t.draw_dirty();
        auto t0 = std::chrono::steady_clock::now();
        view->update(a, [&](app::SftpView& v, ui::Context<app::SftpView>& cx) { v.navigate(1, target, cx); });
        // Rows are built while the list lays out: once they are all there, a frame has shown them sorted.
        bool shown = t.wait_until(
            [&] {
                const auto& p = view->read(a).pane(1);
                return p.model.folder() == target && !p.model.pending_folder() && p.rows && p.rows->size() >= entries;
            },
            std::chrono::seconds(60));
        if (!shown) {
            std::fprintf(stderr, "the listing of %llu entries never showed\n", static_cast<unsigned long long>(entries));
            return false;
        }
        lists.push_back(ms_since(t0));
        std::printf("listing round %d: %.0f ms\n", round, lists.back());

        auto body = t.bounds_of(w, "sftp-right-pane-body");
        if (!body) {
            std::fprintf(stderr, "the remote pane's body was not laid out\n");
            return false;
        }
        ui::Point at { body->origin.x + body->size.width / 2, body->origin.y + body->size.height / 2 };
        int steps = int(std::min<uint64_t>(entries / 2, 600));
        // Down and back up, with nothing selected and then with every row selected (the rows, menus and drags
        // of a selected row must not walk the whole selection each frame).
        for (bool all_selected : { false, true }) {
            if (all_selected) {
                view->update(a, [&](app::SftpView& v, ui::Context<app::SftpView>& cx) { v.select_all(1, cx); });
                t.draw_dirty();
                // Selecting all brings the focus, the last row, into view: start again from the top.
                ui::ListState list = view->read(a).pane(1).list;
                list.scroll_to({});
                w.refresh();
                t.draw_dirty();
            }
            for (int dir : { 1, -1 }) {
                for (int i = 0; i < steps; ++i) {
                    auto f0 = std::chrono::steady_clock::now();
                    t.simulate_scroll(w, at, { 0, float(-40 * dir) });
                    t.draw_dirty();
                    (all_selected ? selected_frames : frames).push_back(ms_since(f0));
                }
                // A wheel that moved nothing would time empty frames.
                size_t top = view->read(a).pane(1).list.logical_scroll_top().item_ix;
                if ((dir == 1) != (top > 0)) {
                    std::fprintf(stderr, "the listing did not scroll (top row %zu)\n", top);
                    return false;
                }
            }
        }
        if (view->read(a).pane(1).model.selection().size() < entries) {
            std::fprintf(stderr, "select all left rows out\n");
            return false;
        }
    }
    view->update(a, [&](app::SftpView& v, ui::Context<app::SftpView>& cx) { v.reset_all(cx); });
    t.pump_for(std::chrono::milliseconds(200));

    Stat scroll = summarise(frames);
    // The first round meets a folder nobody has read yet, so the worst round is the one the goal is about.
    std::printf("listing %llu entries: shown sorted in %.0f ms at worst, median %.0f ms of %zu (goal <= 1000)\n",
                static_cast<unsigned long long>(entries), *std::max_element(lists.begin(), lists.end()), median(lists),
                lists.size());
    std::printf("scrolling: %zu frames, median %.2f ms, p95 %.2f ms (goal <= 8)\n", frames.size(), scroll.median,
                scroll.p95);
    Stat selected = summarise(selected_frames);
    std::printf("scrolling, every row selected: %zu frames, median %.2f ms, p95 %.2f ms (goal <= 8)\n",
                selected_frames.size(), selected.median, selected.p95);
    return true;
}

} // namespace

int run(int argc, char** argv)
{
    const bool smoke = std::getenv("VH_BENCH_SMOKE") != nullptr;
    auto number = [&](int i, uint64_t fallback) {
        return argc > i && std::isdigit(static_cast<unsigned char>(argv[i][0])) ? std::strtoull(argv[i], nullptr, 10)
                                                                                : fallback;
    };
    uint64_t mib = number(1, smoke ? 4 : 1024);
    int rounds = int(std::max<uint64_t>(1, number(2, smoke ? 1 : 3)));
    auto server = SshdServer::start({ .host_key_types = { "ed25519" },
                                      .extra_config = { std::string("Ciphers ") + sftp_cipher } });
    if (!server.has_value()) {
        std::fprintf(stderr, "%s\n", server.error().to_string().c_str());
        return 1;
    }
    TempDir work;
    auto key = make_client_key(work.path(), "ed25519");
    if (!key.has_value() || !(*server)->authorize(*key).has_value())
        return 1;
    auto source = work.path() / "source.bin";
    write_pattern_file(source, mib);
    uint64_t entries = std::max<uint64_t>(1, number(3, smoke ? 500 : 10000));
    if (!listing_series(**server, *key, work.path(), entries, smoke ? 1 : 3))
        return 1;

    auto handle = start_ssh_session((*server)->session_config(*key), nullptr);
    if (!sftp_request_blocking(handle, sftp::Canonicalize { "." }).has_value())
        return 1;

    std::vector<double> ratios;
    bool verified = true;
    double ours_best = 1e9, theirs_best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        auto ours_dir = work.path() / "ours";
        auto theirs = work.path() / "theirs.bin";
        std::error_code ec;
        fs::remove_all(ours_dir, ec);
        fs::remove(theirs, ec);
        fs::create_directory(ours_dir);
        double ours = seconds_of([&] {
            auto plan = app::plan_transfers({ { source.string(), false } }, 0, ours_dir.string(),
                                            app::route::Download { handle }, false);
            for (auto& t : plan.transfers)
                t.cancel_flag = make_cancel_flag();
            auto progress = std::make_shared<app::TransferProgress>(plan.transfers.size());
            std::atomic<bool> done { false };
            std::thread ticker([&] {
                double last = 0;
                while (!done) {
                    last = std::max(last, double(app::transfer_progress_fraction(*progress)));
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
            auto outcome = app::run_transfer_batch(std::move(plan.transfers), progress);
            done = true;
            ticker.join();
            if (outcome.failure_message) {
                std::fprintf(stderr, "browser: %s\n", outcome.failure_message->c_str());
                std::exit(1);
            }
        });
        double theirs_time = seconds_of([&] { openssh_sftp(**server, *key, "get " + source.string() + " " + theirs.string()); });
        double setup = seconds_of([&] { openssh_sftp(**server, *key, "pwd"); });
        theirs_time = std::max(theirs_time - setup, 1e-3);
        ratios.push_back(theirs_time / ours);
        ours_best = std::min(ours_best, ours);
        theirs_best = std::min(theirs_best, theirs_time);
        if (!same_content(source, ours_dir / "source.bin") || !same_content(source, theirs)) {
            std::fprintf(stderr, "round %d: a copy differs from the source\n", round);
            verified = false;
        }
        std::printf("round %d: download ratio %.2f\n", round, ratios.back());
    }
    handle.commands.send(cmd::Close {});
    while (handle.events->recv()) {
    }
    std::printf("file %llu MiB, cipher %s, %d rounds\n", static_cast<unsigned long long>(mib), sftp_cipher, rounds);
    std::printf("browser download: %8.1f MiB/s   sftp %8.1f MiB/s (best)   median ratio %.2f\n",
                double(mib) / ours_best, double(mib) / theirs_best, median(ratios));
    std::printf("content: %s\n", verified ? "every copy matches the source" : "MISMATCH");
    return verified ? 0 : 1;
}

} // namespace sftp_browser

int sftp_browser_main(int argc, char** argv)
{
    return sftp_browser::run(argc, argv);
}
