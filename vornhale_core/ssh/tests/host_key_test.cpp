/*
 * Checks the decisions made before an SSH login, using small in-memory tables and no server. The
 * first tests compare an offered host key with stored entries, order key types for a host, and map
 * the user's answer byte to accept or reject. The last one resolves an identity or key reference
 * into the credentials to log in with, or into an error text. Most tests are tables of cases run
 * in a loop, with a trace naming the failing row.
 */
#include "vornhale_core/ssh/credentials.h"
#include "vornhale_core/ssh/host_key.h"

#include <gtest/gtest.h>

using namespace vh::core;

namespace {

SecretBytes secret(std::string_view text) { return SecretBytes::from_text(text); }

// Copies the text into a plain string so gtest can compare it, and keeps nullopt distinct from a
// secret that is present but empty.
std::optional<std::string> revealed(const std::optional<SecretBytes>& secret)
{
    return secret ? std::optional(std::string(secret->text())) : std::nullopt;
}

} // namespace

TEST(HostKey, ClassifiesAgainstKnownHosts)
{
    // 43 characters, the length of a SHA-256 digest in unpadded base64: 256 bits at 6 per
    // character, rounded up.
    const std::string f = "AbCdEf0123456789abcdefABCDEF0123456789abcde";
    // The ecdsa row of two.example comes before its ed25519 row, so a lookup that took the host's
    // first entry would report the wrong previous fingerprint.
    const std::vector<KnownHostEntry> stored = {
        { "h.example", "ssh-ed25519", "SHA256:" + f, 22 },
        { "bare.example", "ssh-ed25519", f, 22 },
        { "rsa.example", "ssh-rsa", "SHA256:old-rsa", 22 },
        { "two.example", "ecdsa-sha2-nistp256", "SHA256:ecdsa", 22 },
        { "two.example", "ssh-ed25519", "SHA256:ed-old", 22 },
    };
    struct Case {
        const char* name;
        KnownHostEntry candidate;
        HostKeyStatus status;
        std::optional<std::string> previous;
    };
    // Host, port and key type select the entry before fingerprints are compared. The nistp384 row
    // offers the very fingerprint stored under nistp256 and is still Unknown, while a differing
    // fingerprint under the same type is Changed. The row with an extra "x" fails any comparison
    // that stops at the stored length.
    const Case cases[] = {
        { "match with prefix", { "h.example", "ssh-ed25519", "SHA256:" + f, 22 }, HostKeyStatus::Trusted, {} },
        { "stored without prefix", { "bare.example", "ssh-ed25519", "SHA256:" + f, 22 }, HostKeyStatus::Trusted, {} },
        { "candidate without prefix", { "h.example", "ssh-ed25519", f, 22 }, HostKeyStatus::Trusted, {} },
        { "other port", { "h.example", "ssh-ed25519", "SHA256:" + f, 2222 }, HostKeyStatus::Unknown, {} },
        { "host is case sensitive", { "H.example", "ssh-ed25519", "SHA256:" + f, 22 }, HostKeyStatus::Unknown, {} },
        { "other fingerprint", { "h.example", "ssh-ed25519", "SHA256:zzz", 22 }, HostKeyStatus::Changed,
          "SHA256:" + f },
        { "only ssh-rsa known, rsa-sha2-512 offered", { "rsa.example", "rsa-sha2-512", "SHA256:new", 22 },
          HostKeyStatus::Unknown, {} },
        { "known only with other types", { "two.example", "ecdsa-sha2-nistp384", "SHA256:ecdsa", 22 },
          HostKeyStatus::Unknown, {} },
        { "same type preferred for previous", { "two.example", "ssh-ed25519", "SHA256:new", 22 },
          HostKeyStatus::Changed, "SHA256:ed-old" },
        { "unknown host", { "new.example", "ssh-ed25519", "SHA256:" + f, 22 }, HostKeyStatus::Unknown, {} },
        { "fingerprint length matters", { "h.example", "ssh-ed25519", "SHA256:" + f + "x", 22 },
          HostKeyStatus::Changed, "SHA256:" + f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto verdict = classify_host_key(stored, c.candidate);
        EXPECT_EQ(verdict.status, c.status);
        // The previous fingerprint is set only for Changed, in these cases, and is empty for both
        // Trusted and Unknown.
        EXPECT_EQ(verdict.previous_fingerprint, c.previous);
    }
    EXPECT_EQ(classify_host_key({}, { "h", "ssh-ed25519", "SHA256:x", 22 }).status, HostKeyStatus::Unknown);
}

TEST(HostKey, PrefersTheTypesKnownForTheHost)
{
    // For h.example on port 22 only three rows count: the ed25519 row belongs to port 2222.
    // ssh-dss is known but not among the supported types, so it must not appear in the result.
    const std::vector<KnownHostEntry> stored = {
        { "h.example", "ecdsa-sha2-nistp256", "SHA256:a", 22 },
        { "h.example", "ssh-rsa", "SHA256:b", 22 },
        { "h.example", "ssh-ed25519", "SHA256:c", 2222 },
        { "other.example", "ssh-ed25519", "SHA256:d", 22 },
        { "h.example", "ssh-dss", "SHA256:e", 22 },
    };
    const std::string all = "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,"
                            "rsa-sha2-512,rsa-sha2-256,ssh-rsa";
    struct Case {
        const char* host;
        uint16_t port;
        std::string expected;
    };
    // Known types move to the front and the others keep their default order. A stored ssh-rsa
    // entry does not pull the rsa-sha2 names forward. On port 2222 the known ed25519 already
    // leads, so the list is unchanged.
    const Case cases[] = {
        { "h.example", 22,
          "ecdsa-sha2-nistp256,ssh-rsa,ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,rsa-sha2-512,"
          "rsa-sha2-256" },
        { "h.example", 2222, all },
        { "new.example", 22, all },
        { "H.example", 22, all },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + std::string(":") + std::to_string(c.port));
        EXPECT_EQ(host_key_preference(stored, c.host, c.port), c.expected);
    }
    EXPECT_EQ(host_key_preference({}, "h.example", 22), all);
}

TEST(HostKey, OnlyTheTwoAcceptValuesAccept)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int answer = 0; answer < 256; ++answer) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(host_key_answer_accepts(uint8_t(answer)), answer == 0 || answer == 1);
    }
}

TEST(HostKey, FingerprintIsUnpaddedBase64OfSha256)
{
    // SHA-256 of the empty string, as OpenSSH would print it.
    EXPECT_EQ(sha256_fingerprint({}), "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
}

TEST(Credentials, ResolvesReferences)
{
    // One identity for each outcome: key plus password, password only, neither, and a key id that
    // is absent from the key list.
    const std::vector<SshIdentityRef> identities = {
        { "id-key", "ann", secret("pw"), "k1" },
        { "id-pass", "bob", secret("bobpw"), std::nullopt },
        { "id-none", "cy", std::nullopt, std::nullopt },
        { "id-missing-key", "dee", std::nullopt, "nope" },
    };
    const std::vector<SshKeyRef> keys = { { "k1", secret("KEYTEXT"), secret("phrase") } };

    auto by_identity = resolve_ssh_identity(auth_ref::Identity { "id-key" }, identities, keys);
    ASSERT_TRUE(by_identity.has_value());
    // std::get throws if another alternative is held, so this also proves that the key wins when
    // an identity has a password too. The password is then kept as the fallback.
    auto& key = std::get<auth::Key>(*by_identity);
    EXPECT_EQ(key.user, "ann");
    EXPECT_EQ(key.private_key.text(), "KEYTEXT");
    EXPECT_EQ(revealed(key.passphrase), "phrase");
    EXPECT_EQ(revealed(key.fallback_password), "pw");

    auto by_password_identity = resolve_ssh_identity(auth_ref::Identity { "id-pass" }, identities, keys);
    ASSERT_TRUE(by_password_identity.has_value());
    EXPECT_EQ(std::get<auth::Password>(*by_password_identity).password.text(), "bobpw");

    // A direct key reference carries its own user and involves no identity, so there is no
    // password to fall back on.
    auto by_key = resolve_ssh_identity(auth_ref::Key { "eve", "k1" }, identities, keys);
    ASSERT_TRUE(by_key.has_value());
    EXPECT_FALSE(std::get<auth::Key>(*by_key).fallback_password.has_value());

    struct Failure {
        SshAuthRef ref;
        const char* text;
    };
    // The message names the reference that failed: id-missing-key exists, so its error quotes the
    // key id "nope" instead.
    const Failure failures[] = {
        { auth_ref::Identity { "nobody" }, "SSH identity reference nobody was not found" },
        { auth_ref::Identity { "id-none" }, "SSH identity id-none has no password or key" },
        { auth_ref::Identity { "id-missing-key" }, "SSH key reference nope was not found" },
        { auth_ref::Key { "eve", "k9" }, "SSH key reference k9 was not found" },
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.text);
        auto resolved = resolve_ssh_identity(f.ref, identities, keys);
        // Must stop the test here, since reading error() from a result that holds a value is
        // undefined.
        ASSERT_FALSE(resolved.has_value());
        EXPECT_EQ(resolved.error().message(), f.text);
    }
}
