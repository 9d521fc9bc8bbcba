// The SSH peers of the real-window SSH journey: the sshd fixture with a client key, and a server that resets each
// connection during the key exchange. Another device of the account saves both as hosts ("shell" and "broken",
// the key in the vault, the fixture's host keys trusted), then the servers run until standard input ends. Writes
// "SSHD_PORT RESET_PORT SSHD_HOME" to READY_FILE once they listen (the home: where the fixture's SFTP starts); the
// sshd daemon ends with this program. With "stranger" last, a third host "stranger" reaches the fixture by the name
// "localhost", whose host key is not among the trusted ones (the connection asks about it).
// Usage: ssh_peers BASE_URL USERNAME PASSWORD READY_FILE [stranger]
#include "app/shots/programs.h"
#include "app/vault/records.h"
#include "app/workspace/examples/other_device.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

using namespace vh;
using namespace vh::app;

int ssh_peers_main(int argc, char** argv)
{
    const bool stranger = argc == 6 && std::string(argv[5]) == "stranger";
    if (argc != 5 && !stranger) {
        std::fprintf(stderr, "usage: ssh_peers BASE_URL USERNAME PASSWORD READY_FILE [stranger]\n");
        return 2;
    }
    core::testing::SshdOptions options;
    options.sftp_in_home = true; // the real-window tests put the files the browser opens there
    auto sshd = core::testing::SshdServer::start(std::move(options));
    if (!sshd) {
        std::fprintf(stderr, "ssh_peers: sshd: %s\n", sshd.error().to_string().c_str());
        return 1;
    }
    auto key = core::testing::make_client_key((*sshd)->dir(), "ed25519");
    if (!key || !(*sshd)->authorize(*key)) {
        std::fprintf(stderr, "ssh_peers: no client key\n");
        return 1;
    }
    auto reset = core::testing::BannerResetServer::start();
    if (!reset) {
        std::fprintf(stderr, "ssh_peers: reset server: %s\n", reset.error().to_string().c_str());
        return 1;
    }

    SshKey ssh_key;
    ssh_key.name = "journey key";
    ssh_key.private_key = key->private_key;
    ssh_key.public_key = key->public_key;
    const Uuid key_id = Uuid::new_v4();
    std::vector<OtherDeviceItem> items { { VaultItemKind::SshKey, json::to_value(ssh_key), key_id } };
    auto host = [&](std::string name, uint16_t port, std::string hostname = {}) {
        SshHost h;
        h.name = std::move(name);
        h.hostname = hostname.empty() ? (*sshd)->host() : std::move(hostname);
        h.port = port;
        h.auth.value = SshHostAuth::Key { key_id, (*sshd)->user() };
        return OtherDeviceItem { VaultItemKind::SshHost, json::to_value(h), std::nullopt };
    };
    items.push_back(host("shell", (*sshd)->port()));
    items.push_back(host("broken", (*reset)->port()));
    if (stranger)
        items.push_back(host("stranger", (*sshd)->port(), "localhost"));
    for (const auto& entry : (*sshd)->known_hosts())
        items.push_back({ VaultItemKind::SshKnownHost,
                          json::to_value(SshKnownHost { (*sshd)->host(), (*sshd)->port(), entry.key_type,
                                                        entry.fingerprint }),
                          std::nullopt });
    if (int pushed = push_as_other_device(argv[1], argv[2], argv[3], std::move(items)); pushed != 0)
        return pushed;
    {
        std::ofstream ready(std::string(argv[4]) + ".tmp");
        ready << (*sshd)->port() << " " << (*reset)->port() << " " << (*sshd)->home().string() << "\n";
    }
    std::rename((std::string(argv[4]) + ".tmp").c_str(), argv[4]);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
