// A download through the SFTP browser's own path (planning, the batch worker, its progress read by a ticker every
// 100 ms as the toast does) against OpenSSH's sftp on the same loopback server and cipher, rounds alternating.
// Usage: sftp_browser [MiB] [rounds]   (default 1024 MiB, 3 rounds; VH_BENCH_SMOKE keeps it to 4 MiB, 1 round)

#include "app/sftp/transfer.h"
#include "bench/common/openssh_sftp.h"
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

} // namespace

int main(int argc, char** argv)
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
                    last = std::max(last, progress->fraction());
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
