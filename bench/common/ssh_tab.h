// What the SSH-tab benchmarks share: OpenSSH's sshd on loopback with a client key allowed in, and an SSH tab's
// session to it started the way the program starts one (the server's host key trusted, key authentication).
#pragma once

#include "app/ssh/terminal_session.h"
#include "base/channel.h"
#include "terminal_ui/runtime/local_shell.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::bench {

// What a client needs to reach the server.
struct SshServerInfo {
    uint16_t port = 0;
    std::string user;
    std::filesystem::path key;      // private key file (its text is read for our client)
    std::filesystem::path host_key; // the server's public host key file
};

struct SshServed {
    std::unique_ptr<core::testing::SshdServer> server;
    core::testing::TempDir keys;
    SshServerInfo info;
};

inline std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An ed25519 server and client key; `extra_config` lines go into the server's configuration.
inline std::unique_ptr<SshServed> serve_sshd(std::vector<std::string> extra_config = {})
{
    auto out = std::make_unique<SshServed>();
    auto server = core::testing::SshdServer::start({ .host_key_types = { "ed25519" }, .extra_config = std::move(extra_config) });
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
    out->info = { out->server->port(), out->server->user(), key->private_path, out->server->dir() / "host_ed25519.pub" };
    return out;
}

// An SSH tab's session and the wake channel its view takes; the channels the program's tab would answer on are
// held open for the session's life.
struct SshTab {
    app::SshTerminalSession session;
    Receiver<term_ui::WakeSignal> wake;
    Receiver<app::SshConnectionState> updates;
    Sender<uint8_t> key_answers, companion_answers;
};

// Connects to the server at 127.0.0.1 with a terminal of `size`, remote completion on or off, and types `line`
// ahead of the prompt, as a user would.
inline std::optional<SshTab> start_ssh_tab(const SshServerInfo& info, term_ui::TerminalSize size, bool completion,
                                           const std::string& line)
{
    const std::string host = "127.0.0.1";
    auto known = core::testing::known_host_entry(info.host_key, "ssh-ed25519", host, info.port);
    if (!known.has_value()) {
        std::fprintf(stderr, "%s\n", known.error().to_string().c_str());
        return std::nullopt;
    }
    auto [updates_tx, updates_rx] = channel<app::SshConnectionState>();
    auto [key_tx, key_rx] = channel<uint8_t>();
    auto [companion_tx, companion_rx] = channel<uint8_t>();
    auto [wake_tx, wake_rx] = channel<term_ui::WakeSignal>();
    app::TerminalSessionRequest request;
    request.host = host;
    request.port = info.port;
    request.auth = core::auth::Key { info.user, core::SecretBytes::from_text(file_text(info.key)), std::nullopt,
                                     std::nullopt };
    request.known_hosts = { *known };
    request.size = size;
    request.remote_autocomplete_enabled = completion;
    request.companion_prompts_disabled = true;
    request.terminal_config = term_ui::build_engine_config(10000, true);
    request.wake = std::move(wake_tx);
    SshTab tab { app::start_terminal_session(std::move(request), std::move(updates_tx), std::move(key_rx),
                                             std::move(companion_rx)),
                 std::move(wake_rx), std::move(updates_rx), std::move(key_tx), std::move(companion_tx) };
    tab.session.runtime.backend().write(std::vector<uint8_t>(line.begin(), line.end()));
    return tab;
}

} // namespace vh::bench
