#include "app/ssh/key_install.h"
#include "app/ssh/remote_exec.h"
#include "ssh_fixture.h"
#include "vornhale_core/testing/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::app {
namespace {

using namespace std::chrono_literals;

Uuid nth_id(uint8_t n)
{
    std::array<uint8_t, 16> bytes {};
    bytes[0] = 0xCD;
    bytes[15] = n;
    return std::move(Uuid::from_bytes(bytes)).value_or_abort("16 bytes");
}

std::string text_of(const core::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(DedicatedConnection, ExitStatusStderrAndTrust)
{
    auto sshd = test::start_sshd();
    ASSERT_TRUE(sshd);
    auto config = sshd->server->session_config(sshd->key);

    auto out = exec_on_new_connection(config, "echo out; echo err >&2; exit 3", "", 10s);
    ASSERT_TRUE(out.has_value()) << out.error().to_string();
    EXPECT_EQ(text_of(out->stdout_bytes), "out\n");
    EXPECT_EQ(text_of(out->stderr_bytes), "err\n");
    EXPECT_EQ(out->exit_status, 3u);

    out = exec_on_new_connection(config, "cat", "from stdin", 10s);
    ASSERT_TRUE(out.has_value()) << out.error().to_string();
    EXPECT_EQ(text_of(out->stdout_bytes), "from stdin");
    EXPECT_EQ(out->exit_status, 0u);

    // No trusted key for this host: refused without asking anyone.
    auto untrusted = config;
    untrusted.known_hosts.clear();
    out = exec_on_new_connection(untrusted, "true", "", 10s);
    ASSERT_FALSE(out.has_value());

    auto changed = config;
    for (auto& entry : changed.known_hosts)
        entry.fingerprint = "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    EXPECT_FALSE(exec_on_new_connection(changed, "true", "", 10s).has_value());
}

TEST(DedicatedConnection, ScriptedServerCases)
{
    auto server = core::testing::ScriptedSshServer::start();
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    auto config = (*server)->session_config();

    struct Case { const char* command; std::optional<uint32_t> status; std::string out; std::string err; };
    const Case cases[] = {
        { "eof-then-status", 7u, "out\n", "err\n" },
        { "exit-signal", std::nullopt, "bye\n", "" },
        { "refuse", std::nullopt, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto out = exec_on_new_connection(config, c.command, "", 10s);
        ASSERT_TRUE(out.has_value()) << out.error().to_string();
        EXPECT_EQ(out->exit_status, c.status);
        EXPECT_EQ(text_of(out->stdout_bytes), c.out);
        EXPECT_EQ(text_of(out->stderr_bytes), c.err);
        // Without an exit status the command did not succeed.
        if (!c.status) {
            EXPECT_EQ(exec_output_to_text(*out).status, 1);
        }
    }
}

TEST(DedicatedConnection, SilentServerTimesOut)
{
    core::testing::ScriptedServerOptions options;
    options.silent = true;
    auto server = core::testing::ScriptedSshServer::start(options);
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    auto started = std::chrono::steady_clock::now();
    auto out = exec_on_new_connection((*server)->session_config(), "true", "", 300ms);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().message(), "Timed out while installing the SSH public key after 300ms");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// A TCP port on loopback that accepts connections into its backlog and never answers; it tells whether anyone
// connected. Closing it first leaves a port that refuses connections.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd, 8) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    ~Listener() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    bool was_connected()
    {
        int peer = ::accept(fd, nullptr, nullptr);
        if (peer < 0)
            return false;
        ::close(peer);
        return true;
    }
};

core::SshSessionConfig loopback_config(uint16_t port, core::SshAuth auth)
{
    core::SshSessionConfig config;
    config.session_key = "dedicated-test";
    config.host = "127.0.0.1";
    config.port = port;
    config.auth = std::move(auth);
    config.interactive = false;
    return config;
}

TEST(DedicatedConnection, KeyThatDoesNotDecodeFailsBeforeConnecting)
{
    core::testing::TempDir dir;
    auto locked = core::testing::make_client_key(dir.path(), "ed25519", "stored nowhere");
    ASSERT_TRUE(locked.has_value()) << locked.error().to_string();
    struct Case {
        const char* name;
        std::string key;
        std::optional<std::string> passphrase;

        std::optional<core::SecretBytes> stored_passphrase() const
        {
            return passphrase ? std::optional(test::secret(*passphrase)) : std::nullopt;
        }
    };
    const Case cases[] = {
        { "encrypted, no passphrase stored", locked->private_key, std::nullopt },
        { "encrypted, wrong passphrase stored", locked->private_key, "not it" },
        { "not a key", "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Listener listener;
        ASSERT_NE(listener.port, 0);
        auto auth = core::auth::Key { "alice", test::secret(c.key), c.stored_passphrase(), test::secret("a password") };
        auto out = exec_on_new_connection(loopback_config(listener.port, std::move(auth)), "true", "", 2s);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error().message().rfind("failed to decode SSH key: ", 0), 0u) << out.error().to_string();
        EXPECT_FALSE(listener.was_connected());
    }

    // The same key with its passphrase stored logs in.
    auto sshd = test::start_sshd();
    ASSERT_TRUE(sshd);
    ASSERT_TRUE(sshd->server->authorize(*locked).has_value());
    auto config = sshd->server->session_config(sshd->key);
    config.auth = core::auth::Key { sshd->server->user(), test::secret(locked->private_key),
                                    test::secret("stored nowhere"), std::nullopt };
    auto out = exec_on_new_connection(config, "echo in", "", 10s);
    ASSERT_TRUE(out.has_value()) << out.error().to_string();
    EXPECT_EQ(text_of(out->stdout_bytes), "in\n");
}

TEST(DedicatedConnection, SessionEndingWithoutAWordIsAClosedConnection)
{
    Listener refused;
    uint16_t port = refused.port;
    refused.close();
    auto config = loopback_config(port, core::auth::Password { "alice", test::secret("pw") });
    config.session_key = "dedicated-silenced";
    config.generation = 1;
    // A newer session under the same key silences every event of the older one, so its event channel just ends.
    auto newer = config;
    newer.generation = 2;
    auto handle = core::start_ssh_session(newer, nullptr);
    (void)handle.commands.send(core::cmd::Close {});

    auto started = std::chrono::steady_clock::now();
    auto out = exec_on_new_connection(config, "true", "", 10s);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().message(), "SSH connection closed.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

struct InstallSetup {
    std::unique_ptr<test::Sshd> sshd;
    core::testing::ClientKey new_key;
    std::vector<VaultEntry<SshHost>> hosts;
    std::vector<VaultEntry<SshIdentity>> identities;
    std::vector<VaultEntry<SshKey>> keys;
    std::vector<VaultEntry<SshKnownHost>> known;
    std::string pub; // the installed line

    KeyInstallLists lists() const { return { hosts, identities, keys, known }; }
    std::filesystem::path authorized_keys() const { return sshd->server->home() / ".ssh" / "authorized_keys"; }
};

std::unique_ptr<InstallSetup> install_setup()
{
    auto s = std::make_unique<InstallSetup>();
    s->sshd = test::start_sshd();
    if (!s->sshd)
        return nullptr;
    auto dir = s->sshd->keys.path() / "new";
    std::filesystem::create_directory(dir);
    auto key = core::testing::make_client_key(dir, "ed25519");
    if (!key.has_value())
        return nullptr;
    s->new_key = std::move(*key);
    // A comment with quotes, a backslash and command substitutions must reach the host unchanged.
    s->pub = s->new_key.public_key;
    while (!s->pub.empty() && (s->pub.back() == '\n' || s->pub.back() == ' '))
        s->pub.pop_back();
    s->pub += " it's mine $(echo x) `id` \"q\" \\";
    const auto& server = *s->sshd->server;
    s->keys.push_back({ nth_id(1), SshKey { "login", SshKeyType::Ed25519, s->sshd->key.private_key, s->sshd->key.public_key, {}, "" } });
    s->keys.push_back({ nth_id(2), SshKey { "new", SshKeyType::Ed25519, s->new_key.private_key,
                                           "  " + s->pub + "\n", {}, "" } });
    s->keys.push_back({ nth_id(3), SshKey { "no public", SshKeyType::Ed25519, "x", "   ", {}, "" } });
    s->keys.push_back({ nth_id(4), SshKey { "bad public", SshKeyType::Ed25519, "x", "ssh-ed25519 AAAA\n$(touch /tmp/x)", {}, "" } });
    s->hosts.push_back({ nth_id(10), SshHost { "fixture", server.host(), server.port(), {}, {}, {}, {},
                                               { SshHostAuth::Key { nth_id(1), server.user() } } } });
    s->hosts.push_back({ nth_id(11), SshHost { "untrusted", server.host(), static_cast<uint16_t>(server.port() + 1), {},
                                               {}, {}, {}, { SshHostAuth::Key { nth_id(1), server.user() } } } });
    uint8_t n = 20;
    for (const auto& entry : server.known_hosts())
        s->known.push_back({ nth_id(n++), SshKnownHost { entry.host, entry.port, entry.key_type, entry.fingerprint } });
    return s;
}

TEST(KeyInstall, InstallsOnceThenReportsPresent)
{
    auto s = install_setup();
    ASSERT_TRUE(s);
    auto first = install_public_key_blocking(nth_id(10), nth_id(2), std::nullopt, s->lists());
    ASSERT_TRUE(first.has_value()) << first.error().to_string();
    EXPECT_EQ(*first, KeyInstallStatus::Installed);
    auto path = s->authorized_keys();
    const std::string& pub = s->pub;
    EXPECT_EQ(test::read_file(path), pub + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto second = install_public_key_blocking(nth_id(10), nth_id(2), std::nullopt, s->lists());
    ASSERT_TRUE(second.has_value()) << second.error().to_string();
    EXPECT_EQ(*second, KeyInstallStatus::AlreadyPresent);
    EXPECT_EQ(test::read_file(path), pub + "\n");
}

// A login profile that reads standard input finds it empty: the key is in the command, not on the input.
TEST(KeyInstall, LoginProfileReadingStandardInput)
{
    auto s = install_setup();
    ASSERT_TRUE(s);
    {
        std::ofstream profile(s->sshd->server->home() / ".profile");
        profile << "cat > \"$HOME/profile-read\"\n";
    }
    auto result = install_public_key_blocking(nth_id(10), nth_id(2), std::nullopt, s->lists());
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    EXPECT_EQ(*result, KeyInstallStatus::Installed);
    EXPECT_EQ(test::read_file(s->authorized_keys()), s->pub + "\n");
    EXPECT_TRUE(std::filesystem::exists(s->sshd->server->home() / "profile-read")) << "the profile did not run";
    EXPECT_EQ(test::read_file(s->sshd->server->home() / "profile-read"), "");
}

TEST(KeyInstall, LineWithOptionsOrWithoutNewlineStillGetsTheKey)
{
    auto s = install_setup();
    ASSERT_TRUE(s);
    const std::string& pub = s->pub;
    auto path = s->authorized_keys();
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary);
        out << "no-pty " << pub; // options in front, and no newline at the end
    }
    auto result = install_public_key_blocking(nth_id(10), nth_id(2), std::nullopt, s->lists());
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    EXPECT_EQ(*result, KeyInstallStatus::Installed);
    EXPECT_EQ(test::read_file(path), "no-pty " + pub + "\n" + pub + "\n");
}

TEST(KeyInstall, FailuresBeforeConnecting)
{
    auto s = install_setup();
    ASSERT_TRUE(s);
    struct Case { const char* name; Uuid host; Uuid key; std::string message; };
    const Case cases[] = {
        { "unknown host", nth_id(99), nth_id(2), "Unknown SSH host" },
        { "unknown key", nth_id(10), nth_id(98), "Unknown SSH key" },
        { "no public key", nth_id(10), nth_id(3), "This SSH key does not include a public key" },
        { "two lines", nth_id(10), nth_id(4), "This SSH key's public key is not a single OpenSSH public key line" },
        { "never trusted", nth_id(11), nth_id(2), "Save this host's key first by opening an SSH session and trusting the server" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = install_public_key_blocking(c.host, c.key, std::nullopt, s->lists());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(s->authorized_keys()));
}

TEST(KeyInstall, ScriptFailureReportsStderr)
{
    auto s = install_setup();
    ASSERT_TRUE(s);
    auto ssh_dir = s->sshd->server->home() / ".ssh";
    // A file where the folder should be: mkdir fails and set -e stops the script.
    { std::ofstream out(ssh_dir); out << "x"; }
    auto result = install_public_key_blocking(nth_id(10), nth_id(2), std::nullopt, s->lists());
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with("Could not install the SSH key: ")) << result.error().message();
}

} // namespace
} // namespace vh::app
