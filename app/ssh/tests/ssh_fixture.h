// A real sshd with one authorized client key, and terminal tabs opened against it, for the SSH session tests.
#pragma once

#include "app/ssh/terminal_session.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vh::app::test {

struct Sshd {
    std::unique_ptr<core::testing::SshdServer> server;
    core::testing::TempDir keys;
    core::testing::ClientKey key;
};

inline std::unique_ptr<Sshd> start_sshd(core::testing::SshdOptions options = {})
{
    auto out = std::make_unique<Sshd>();
    auto server = core::testing::SshdServer::start(std::move(options));
    if (!server.has_value()) {
        ADD_FAILURE() << server.error().to_string();
        return nullptr;
    }
    out->server = std::move(*server);
    auto key = core::testing::make_client_key(out->keys.path(), "ed25519");
    if (!key.has_value()) {
        ADD_FAILURE() << key.error().to_string();
        return nullptr;
    }
    out->key = std::move(*key);
    if (auto done = out->server->authorize(out->key); !done.has_value()) {
        ADD_FAILURE() << done.error().to_string();
        return nullptr;
    }
    return out;
}

inline core::SecretBytes secret(std::string_view text) { return core::SecretBytes::from_text(text); }

inline core::SshAuth key_auth(const Sshd& sshd)
{
    return core::auth::Key { sshd.server->user(), secret(sshd.key.private_key), std::nullopt, std::nullopt };
}

// A tab's request for the server, signing in with its key and trusting `known`.
inline TerminalSessionRequest terminal_request(const Sshd& sshd, std::vector<core::KnownHostEntry> known)
{
    TerminalSessionRequest request;
    request.host = sshd.server->host();
    request.port = sshd.server->port();
    request.auth = key_auth(sshd);
    request.known_hosts = std::move(known);
    return request;
}

// A terminal tab as its view holds it: the state updates it reads and the two answer channels it keeps.
struct TerminalTab {
    Receiver<SshConnectionState> updates;
    Sender<uint8_t> host_key_answers;
    Sender<uint8_t> companion_answers;
    std::optional<SshTerminalSession> session;

    // Ends the tab as the view does: the runtime first, then the threads that feed it.
    void finish()
    {
        if (!session)
            return;
        session->runtime.backend().shutdown();
        if (session->bridge.joinable())
            session->bridge.join();
        { auto runtime = std::move(session->runtime); } // drops the last job senders, so the helper ends
        if (session->helper.joinable())
            session->helper.join();
        session.reset();
    }
    ~TerminalTab() { finish(); }
};

inline std::unique_ptr<TerminalTab> open_terminal_tab(TerminalSessionRequest request)
{
    auto tab = std::make_unique<TerminalTab>();
    auto [updates_tx, updates_rx] = channel<SshConnectionState>();
    auto [key_tx, key_rx] = channel<uint8_t>();
    auto [companion_tx, companion_rx] = channel<uint8_t>();
    tab->updates = std::move(updates_rx);
    tab->host_key_answers = std::move(key_tx);
    tab->companion_answers = std::move(companion_tx);
    tab->session.emplace(start_terminal_session(std::move(request), std::move(updates_tx), std::move(key_rx),
                                                std::move(companion_rx)));
    return tab;
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace vh::app::test
