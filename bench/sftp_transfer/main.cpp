// Upload and download of one large file over loopback to a local sshd, with the engine and with OpenSSH's sftp
// client on the same server and cipher. Prints the throughput of both and their ratio.
// Usage: sftp_transfer [MiB]   (default 256)

#include "vornhale_core/ssh/session.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace vh::core;
using namespace vh::core::testing;

namespace {

constexpr const char* cipher = "chacha20-poly1305@openssh.com";

template<typename F>
double seconds_of(F&& f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool openssh_sftp(const SshdServer& server, const ClientKey& key, const std::string& command)
{
    auto batch = server.dir() / "batch";
    std::ofstream(batch) << command << "\n";
    auto out = run_program({ "sftp", "-q", "-b", batch.string(), "-i", key.private_path.string(), "-P",
                             std::to_string(server.port()), "-o", "StrictHostKeyChecking=no", "-o",
                             "UserKnownHostsFile=/dev/null", "-o", std::string("Ciphers=") + cipher,
                             server.user() + "@" + server.host() });
    if (!out.has_value())
        std::fprintf(stderr, "sftp: %s\n", out.error().message().c_str());
    return out.has_value();
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    auto server = SshdServer::start({ .host_key_types = { "ed25519" },
                                      .extra_config = { std::string("Ciphers ") + cipher } });
    if (!server.has_value()) {
        std::fprintf(stderr, "%s\n", server.error().to_string().c_str());
        return 1;
    }
    TempDir work;
    auto key = make_client_key(work.path(), "ed25519");
    if (!key.has_value() || !(*server)->authorize(*key).has_value())
        return 1;

    auto source = work.path() / "source.bin";
    {
        std::ofstream out(source, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char((i * 2654435761u) >> 13);
        for (uint64_t i = 0; i < mib; ++i)
            out.write(block.data(), std::streamsize(block.size()));
    }

    auto handle = start_ssh_session((*server)->session_config(*key), nullptr);
    auto run = [&](SftpRequest request) {
        auto reply = sftp_request_blocking(handle, std::move(request));
        if (!reply.has_value()) {
            std::fprintf(stderr, "engine: %s\n", reply.error().message().c_str());
            std::exit(1);
        }
    };
    run(sftp::Canonicalize { "." }); // connect and open the SFTP channel outside the timing

    auto remote = (work.path() / "remote").string();
    double ours_up = seconds_of([&] { run(sftp::Upload { source.string(), remote + ".ours", make_cancel_flag(), nullptr }); });
    double ours_down = seconds_of([&] { run(sftp::Download { remote + ".ours", (work.path() / "back.ours").string(), make_cancel_flag(), nullptr }); });
    double theirs_up = seconds_of([&] { openssh_sftp(**server, *key, "put " + source.string() + " " + remote + ".sftp"); });
    double theirs_down = seconds_of(
        [&] { openssh_sftp(**server, *key, "get " + remote + ".sftp " + (work.path() / "back.sftp").string()); });
    handle.commands.send(cmd::Close {});
    while (handle.events->recv()) {
    }

    auto rate = [&](double s) { return double(mib) / s; };
    std::printf("file %llu MiB, cipher %s\n", static_cast<unsigned long long>(mib), cipher);
    std::printf("upload:   engine %8.1f MiB/s   sftp %8.1f MiB/s   ratio %.2f\n", rate(ours_up), rate(theirs_up),
                theirs_up / ours_up);
    std::printf("download: engine %8.1f MiB/s   sftp %8.1f MiB/s   ratio %.2f\n", rate(ours_down), rate(theirs_down),
                theirs_down / ours_down);
    return 0;
}
