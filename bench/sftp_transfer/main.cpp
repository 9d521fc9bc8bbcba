// Upload and download of one large file over loopback to a local sshd, with the engine and with OpenSSH's sftp
// client on the same server and cipher. Prints the throughput of both and their ratio.
// Usage: sftp_transfer [MiB] [rounds]   (default 256 MiB, 3 rounds)

#include "bench/common/openssh_sftp.h"
#include "bench/programs.h"
#include "vornhale_core/ssh/session.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>
#include <fstream>
#include <string>

namespace sftp_transfer {

using namespace vh::core;
using namespace vh::core::testing;
using namespace vh::bench;

namespace {

} // namespace

int run(int argc, char** argv)
{
    uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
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
    // A failure ends the run through main's return, so the work folder (a large file or two) is removed.
    bool engine_failed = false;
    auto run = [&](SftpRequest request) {
        if (engine_failed)
            return;
        auto reply = sftp_request_blocking(handle, std::move(request));
        if (!reply.has_value()) {
            std::fprintf(stderr, "engine: %s\n", reply.error().message().c_str());
            engine_failed = true;
        }
    };
    run(sftp::Canonicalize { "." }); // connect and open the SFTP channel outside the timing
    if (engine_failed)
        return 1;

    // Rounds alternate the two clients so that load from elsewhere on the machine hits both alike; the median
    // ratio of the rounds is the figure.
    namespace fs = std::filesystem;
    auto remote = (work.path() / "remote").string();
    std::vector<double> up_ratios, down_ratios;
    double ours_up_best = 1e9, ours_down_best = 1e9, theirs_up_best = 1e9, theirs_down_best = 1e9;
    bool verified = true;
    for (int round = 0; round < rounds; ++round) {
        std::error_code ec;
        for (const char* name : { "remote.ours", "back.ours", "remote.sftp", "back.sftp" })
            fs::remove(work.path() / name, ec);
        double ours_up = seconds_of(
            [&] { run(sftp::Upload { source.string(), remote + ".ours", make_cancel_flag(), nullptr }); });
        double theirs_up = seconds_of(
            [&] { openssh_sftp(**server, *key, "put " + source.string() + " " + remote + ".sftp"); });
        double ours_down = seconds_of([&] {
            run(sftp::Download { remote + ".ours", (work.path() / "back.ours").string(), make_cancel_flag(), nullptr });
        });
        if (engine_failed)
            return 1;
        double theirs_down = seconds_of(
            [&] { openssh_sftp(**server, *key, "get " + remote + ".sftp " + (work.path() / "back.sftp").string()); });
        // sftp's own start, connection and login are no part of the transfer: timed with a batch that moves
        // nothing and taken off, as the engine connects before its timing starts.
        double theirs_setup = seconds_of([&] { openssh_sftp(**server, *key, "pwd"); });
        theirs_up = std::max(theirs_up - theirs_setup, 1e-3);
        theirs_down = std::max(theirs_down - theirs_setup, 1e-3);
        up_ratios.push_back(theirs_up / ours_up);
        down_ratios.push_back(theirs_down / ours_down);
        ours_up_best = std::min(ours_up_best, ours_up);
        ours_down_best = std::min(ours_down_best, ours_down);
        theirs_up_best = std::min(theirs_up_best, theirs_up);
        theirs_down_best = std::min(theirs_down_best, theirs_down);
        for (const auto& copy : { fs::path(remote + ".ours"), work.path() / "back.ours", fs::path(remote + ".sftp"),
                                  work.path() / "back.sftp" }) {
            if (!same_content(source, copy)) {
                std::fprintf(stderr, "round %d: %s differs from the source\n", round, copy.c_str());
                verified = false;
            }
        }
        std::printf("round %d: upload ratio %.2f, download ratio %.2f\n", round, up_ratios.back(),
                    down_ratios.back());
    }
    handle.commands.send(cmd::Close {});
    while (handle.events->recv()) {
    }

    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    auto rate = [&](double s) { return double(mib) / s; };
    std::printf("file %llu MiB, cipher %s, %d rounds\n", static_cast<unsigned long long>(mib), sftp_cipher, rounds);
    std::printf("upload:   engine %8.1f MiB/s   sftp %8.1f MiB/s (best)   median ratio %.2f\n", rate(ours_up_best),
                rate(theirs_up_best), median(up_ratios));
    std::printf("download: engine %8.1f MiB/s   sftp %8.1f MiB/s (best)   median ratio %.2f\n",
                rate(ours_down_best), rate(theirs_down_best), median(down_ratios));
    std::printf("content: %s\n", verified ? "every copy matches the source" : "MISMATCH");
    return verified ? 0 : 1;
}

} // namespace sftp_transfer

int sftp_transfer_main(int argc, char** argv)
{
    return sftp_transfer::run(argc, argv);
}
