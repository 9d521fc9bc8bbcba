// ssh_tab_cat: a window with one SSH tab's terminal on a 200×60 grid, connected to OpenSSH's sshd on loopback,
// runs `cat` of a generated mixed file. Prints the wall time from the start of the session to the session's end
// reaching the view, and the frames the window drew in each full second meanwhile.
// Usage:
//   ssh_tab_cat --make FILE MB       writes the corpus (the terminal view benchmark's mix)
//   ssh_tab_cat --serve DIR          starts the server, writes its port, user and key files into DIR, serves until
//                                    standard input closes (run_under_xvfb.sh shares one server between clients)
//   ssh_tab_cat --tab DIR FILE       one timed tab against that server
// Under VH_BENCH_SMOKE it serves and cats a 1 MB file itself, offscreen when there is no display.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

#include "app/ssh/terminal_session.h"
#include "bench/common/terminal_cat.h"
#include "terminal_ui/runtime/local_shell.h"
#include "terminal_ui/runtime/runtime.h"
#include "vornhale_core/testing/sshd_fixture.h"

using namespace vh;
using namespace vh::term_ui;
namespace fs = std::filesystem;

namespace {

// Both clients are held to one cipher by the server.
constexpr const char* bench_cipher = "chacha20-poly1305@openssh.com";

// What a client needs to reach the server; written by --serve as one value per file.
struct ServerInfo {
    uint16_t port = 0;
    std::string user;
    fs::path key;      // private key file (its text is read for our client)
    fs::path host_key; // the server's public host key file
};

struct Served {
    std::unique_ptr<core::testing::SshdServer> server;
    core::testing::TempDir keys;
    ServerInfo info;
};

std::unique_ptr<Served> serve()
{
    auto out = std::make_unique<Served>();
    auto server = core::testing::SshdServer::start(
        { .host_key_types = { "ed25519" }, .extra_config = { std::string("Ciphers ") + bench_cipher } });
    if (!server.has_value()) {
        std::fprintf(stderr, "%s\n", server.error().to_string().c_str());
        return nullptr;
    }
    auto key = core::testing::make_client_key(out->keys.path(), "ed25519");
    if (!key.has_value() || !(*server)->authorize(*key).has_value()) {
        std::fprintf(stderr, "client key failed\n");
        return nullptr;
    }
    out->server = std::move(*server);
    out->info = { out->server->port(), out->server->user(), key->private_path,
                  out->server->dir() / "host_ed25519.pub" };
    return out;
}

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_info(const fs::path& dir, const ServerInfo& info)
{
    std::ofstream(dir / "port") << info.port;
    std::ofstream(dir / "user") << info.user;
    std::ofstream(dir / "key") << info.key.string();
    std::ofstream(dir / "host_key") << info.host_key.string();
}

ServerInfo read_info(const fs::path& dir)
{
    return { uint16_t(std::stoul(read_text(dir / "port"))), read_text(dir / "user"), read_text(dir / "key"),
             read_text(dir / "host_key") };
}

int run_tab(const ServerInfo& info, const std::string& file)
{
    const std::string host = "127.0.0.1";
    auto known = core::testing::known_host_entry(info.host_key, "ssh-ed25519", host, info.port);
    if (!known.has_value()) {
        std::fprintf(stderr, "%s\n", known.error().to_string().c_str());
        return 1;
    }
    auto [updates_tx, updates_rx] = channel<app::SshConnectionState>();
    auto [key_tx, key_rx] = channel<uint8_t>();
    auto [companion_tx, companion_rx] = channel<uint8_t>();
    auto [wake_tx, wake_rx] = channel<WakeSignal>();
    app::TerminalSessionRequest request;
    request.host = host;
    request.port = info.port;
    request.auth = core::auth::Key { info.user, core::SecretBytes::from_text(read_text(info.key)), std::nullopt,
                                     std::nullopt };
    request.known_hosts = { *known };
    request.size = bench::cat_grid;
    request.remote_autocomplete_enabled = false;
    request.companion_prompts_disabled = true;
    request.terminal_config = build_engine_config(10000, true);
    request.wake = std::move(wake_tx);

    bench::CatRun run;
    run.start = std::chrono::steady_clock::now();
    app::SshTerminalSession session = app::start_terminal_session(std::move(request), std::move(updates_tx),
                                                                  std::move(key_rx), std::move(companion_rx));
    // Typed ahead of the prompt, as a user would; the shell's end closes the session and so the tab.
    const std::string line = "exec cat '" + file + "'\n";
    session.runtime.backend().write(std::vector<uint8_t>(line.begin(), line.end()));
    const int code = bench::run_cat_window(TerminalView(std::move(session.runtime), std::move(wake_rx), bench::cat_appearance()),
                                           "ssh_tab_cat", run);
    if (!run.end)
        return code == 0 ? 1 : code;
    bench::print_cat_result("vornhale ssh", run);
    // The session's threads end with the connection; the process ends here without waiting on them.
    (void)session.handle;
    session.helper.detach();
    session.bridge.detach();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--make") {
        bench::write_mixed_corpus(args[1], std::stoul(args[2]));
        return 0;
    }
    if (args.size() == 2 && args[0] == "--serve") {
        auto served = serve();
        if (!served)
            return 1;
        write_info(args[1], served->info);
        std::printf("ready\n");
        std::fflush(stdout);
        char buffer[256];
        while (::read(0, buffer, sizeof buffer) > 0) {
        }
        return 0;
    }
    if (args.size() == 3 && args[0] == "--tab") {
        const int code = run_tab(read_info(args[1]), args[2]);
        ::_exit(code);
    }
    if (std::getenv("VH_BENCH_SMOKE")) {
        auto served = serve();
        if (!served)
            return 1;
        const fs::path corpus = served->keys.path() / "corpus.txt";
        bench::write_mixed_corpus(corpus, 1);
        if (!std::getenv("DISPLAY"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const int code = run_tab(served->info, corpus.string());
        served.reset(); // stops the server and removes its folders
        ::_exit(code);
    }
    std::fprintf(stderr, "usage: ssh_tab_cat --make FILE MB | --serve DIR | --tab DIR FILE\n");
    return 2;
}
