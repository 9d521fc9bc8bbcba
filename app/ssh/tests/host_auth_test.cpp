#include "app/ssh/host_auth.h"
#include "app/ssh/key_install.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

Uuid id(uint8_t n)
{
    std::array<uint8_t, 16> bytes {};
    bytes[0] = 0xAB;
    bytes[15] = n;
    return std::move(Uuid::from_bytes(bytes)).value_or_abort("16 bytes");
}

core::SecretBytes auth_secret(std::string_view text) { return core::SecretBytes::from_text(text); }

SshHost host_with(SshHostAuth auth) { return SshHost { "h", "example.org", 22, {}, {}, {}, {}, std::move(auth) }; }

TEST(HostAuth, Resolution)
{
    std::vector<VaultEntry<SshKey>> keys { { id(1), SshKey { "k", SshKeyType::Ed25519, "PRIVATE", "pub", "pp", "fp", true } } };
    std::vector<VaultEntry<SshIdentity>> identities {
        { id(10), SshIdentity { "both", "ida", "idpw", id(1) } },
        { id(11), SshIdentity { "missing key", "idb", "pw", id(9) } },
        { id(12), SshIdentity { "nothing", "idc", std::nullopt, std::nullopt } },
        { id(13), SshIdentity { "password", "idd", "", std::nullopt } },
    };
    struct Case { const char* name; SshHostAuth auth; std::variant<core::SshAuth, std::string> expected; };
    const Case cases[] = {
        { "password", { SshHostAuth::Password { "u", "" } }, core::SshAuth(core::auth::Password { "u", {} }) },
        { "key", { SshHostAuth::Key { id(1), "u" } },
          core::SshAuth(core::auth::Key { "u", auth_secret("PRIVATE"), auth_secret("pp"), std::nullopt }) },
        { "deleted key", { SshHostAuth::Key { id(2), "u" } },
          "SSH key reference " + id(2).to_string() + " was not found" },
        { "identity with key and password", { SshHostAuth::Identity { id(10) } },
          core::SshAuth(core::auth::Key { "ida", auth_secret("PRIVATE"), auth_secret("pp"), auth_secret("idpw") }) },
        { "identity whose key is gone", { SshHostAuth::Identity { id(11) } },
          "SSH key reference " + id(9).to_string() + " was not found" },
        { "identity without auth", { SshHostAuth::Identity { id(12) } },
          "SSH identity " + id(12).to_string() + " has no password or key" },
        { "identity with password", { SshHostAuth::Identity { id(13) } }, core::SshAuth(core::auth::Password { "idd", {} }) },
        { "unknown identity", { SshHostAuth::Identity { id(14) } },
          "SSH identity reference " + id(14).to_string() + " was not found" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = resolve_host_auth(host_with(c.auth), identities, keys);
        if (auto* error = std::get_if<std::string>(&c.expected)) {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().message(), *error);
            continue;
        }
        ASSERT_TRUE(got.has_value()) << got.error().to_string();
        const auto& want = std::get<core::SshAuth>(c.expected);
        ASSERT_EQ(got->index(), want.index());
        if (auto* p = std::get_if<core::auth::Password>(&want)) {
            EXPECT_EQ(std::get<core::auth::Password>(*got).user, p->user);
            EXPECT_EQ(std::get<core::auth::Password>(*got).password.text(), p->password.text());
        } else {
            const auto& k = std::get<core::auth::Key>(want);
            const auto& g = std::get<core::auth::Key>(*got);
            EXPECT_EQ(g.user, k.user);
            EXPECT_EQ(g.private_key.text(), k.private_key.text());
            EXPECT_TRUE(g.passphrase == k.passphrase);
            EXPECT_TRUE(g.fallback_password == k.fallback_password);
        }
    }
}

TEST(HostAuth, IdentityLabels)
{
    std::vector<VaultEntry<SshKey>> keys { { id(1), SshKey {} } };
    struct Case { SshIdentity identity; const char* label; };
    const Case cases[] = {
        { { "a", "u", "pw", id(1) }, "Key + password" },
        { { "a", "u", std::nullopt, id(1) }, "Key only" },
        { { "a", "u", "pw", id(2) }, "Password only" },
        { { "a", "u", std::nullopt, id(2) }, "No auth configured" },
        { { "a", "u", "", std::nullopt }, "Password only" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(host_auth_summary_label(c.identity, keys), c.label);
    }
}

TEST(HostAuth, KnownHostEntriesMatchHostAndPortExactly)
{
    std::vector<VaultEntry<SshKnownHost>> known {
        { id(1), { "example.org", 22, "ssh-ed25519", "SHA256:a" } },
        { id(2), { "Example.org", 22, "ssh-ed25519", "SHA256:b" } },
        { id(3), { "example.org", 2222, "ssh-ed25519", "SHA256:c" } },
        { id(4), { "example.org", 22, "ssh-rsa", "SHA256:d" } },
    };
    auto entries = known_host_entries(known, "example.org", 22);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].fingerprint, "SHA256:a");
    EXPECT_EQ(entries[1].fingerprint, "SHA256:d");
}

TEST(KeyInstall, SwitchHostsToInstalledKey)
{
    const Uuid installed = id(50);
    std::vector<VaultEntry<SshHost>> hosts {
        { id(1), host_with({ SshHostAuth::Password { "pw-user", "secret" } }) },
        { id(2), host_with({ SshHostAuth::Key { id(49), "key-user" } }) },
        { id(3), host_with({ SshHostAuth::Key { installed, "same" } }) },
        { id(4), host_with({ SshHostAuth::Identity { id(70) } }) },
        { id(5), host_with({ SshHostAuth::Password { "not-listed", "x" } }) },
    };
    const Uuid listed[] = { id(1), id(2), id(3), id(4) };
    std::vector<VaultItemWrite> seen;
    int calls = 0;
    auto count = switch_hosts_to_installed_key(hosts, listed, installed, [&](std::vector<VaultItemWrite>& batch) -> Result<void> {
        ++calls;
        seen = batch;
        return ok();
    });
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(seen.size(), 2u);
    const std::string users[] = { "pw-user", "key-user" };
    for (size_t i = 0; i < 2; ++i) {
        auto& upsert = std::get<VaultItemWrite::Upsert>(seen[i].change);
        EXPECT_EQ(upsert.id, hosts[i].id);
        auto record = json::from_value<SshHost>(upsert.content);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->auth, (SshHostAuth { SshHostAuth::Key { installed, users[i] } }));
    }

    // Nothing to change: no write at all.
    const Uuid only_identity[] = { id(4) };
    calls = 0;
    EXPECT_EQ(switch_hosts_to_installed_key(hosts, only_identity, installed,
                                            [&](std::vector<VaultItemWrite>&) -> Result<void> { ++calls; return ok(); }),
              0u);
    EXPECT_EQ(calls, 0);

    // A failed write changes nothing and counts nothing.
    EXPECT_EQ(switch_hosts_to_installed_key(hosts, listed, installed,
                                            [](std::vector<VaultItemWrite>&) -> Result<void> { return fail("disk full"); }),
              0u);
}

} // namespace
} // namespace vh::app
