#include "app/keychain/key_operations.h"
#include "vornhale_core/keys/tests/ssh_keygen.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

using core::key_testing::keygen;
using core::key_testing::keygen_fingerprint;
using core::key_testing::keygen_public_line;
using core::key_testing::read_file;
using core::key_testing::TempDir;
using core::key_testing::write_file;

std::string without_comment(const std::string& line)
{
    const auto second = line.find(' ', line.find(' ') + 1);
    return second == std::string::npos ? line : line.substr(0, second);
}

TEST(InspectPrivateKey, AgreesWithSshKeygen)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* type;
        int bits;
        const char* passphrase;
        SshKeyType expected;
    } cases[] = {
        { "ed25519", "ed25519", 0, "", SshKeyType::Ed25519 },
        { "ed25519 protected", "ed25519", 0, "passphrase", SshKeyType::Ed25519 },
        { "rsa 2048", "rsa", 2048, "", SshKeyType::Rsa2048 },
        { "rsa 2048 protected", "rsa", 2048, "passphrase", SshKeyType::Rsa2048 },
        { "rsa 4096", "rsa", 4096, "", SshKeyType::Rsa4096 },
        // ssh-keygen's default RSA size; every size has a record name: up to 2048 bits rsa2048, above rsa4096.
        { "rsa default", "rsa", 0, "", SshKeyType::Rsa4096 },
        { "rsa 3072 protected", "rsa", 3072, "passphrase", SshKeyType::Rsa4096 },
        { "rsa 1024", "rsa", 1024, "", SshKeyType::Rsa2048 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.name;
        keygen(path, c.type, c.bits, c.passphrase);
        const auto reference = keygen_fingerprint(path);
        const auto line = keygen_public_line(path, c.passphrase);
        ASSERT_TRUE(reference && line);

        auto inspection = inspect_private_key(read_file(path));
        ASSERT_TRUE(inspection.has_value()) << inspection.error().to_string();
        EXPECT_EQ(inspection->key_type, c.expected);
        EXPECT_EQ(inspection->fingerprint, reference->fingerprint);
        EXPECT_EQ(inspection->is_encrypted, *c.passphrase != '\0');
        // The comment sits in the encrypted part, so only a plain key's line carries it.
        EXPECT_EQ(inspection->public_key, inspection->is_encrypted ? without_comment(*line) : *line);
    }
}

TEST(InspectPrivateKey, RefusesWhatTheRecordCannotName)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* type;
        int bits;
        const char* format;
        const char* expected;
    } cases[] = {
        { "ecdsa", "ecdsa", 256, "", "Unsupported SSH key algorithm: ecdsa-sha2-nistp256" },
        { "ecdsa 521", "ecdsa", 521, "", "Unsupported SSH key algorithm: ecdsa-sha2-nistp521" },
        { "rsa pem", "rsa", 2048, "PEM",
          "Enter a valid OpenSSH private key: missing \"-----BEGIN OPENSSH PRIVATE KEY-----\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.name;
        keygen(path, c.type, c.bits, "", c.format);
        auto inspection = inspect_private_key(read_file(path));
        ASSERT_FALSE(inspection.has_value());
        EXPECT_EQ(inspection.error().message(), c.expected);
    }
    for (const char* junk : { "", "hello", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGx test" }) {
        SCOPED_TRACE(junk);
        auto inspection = inspect_private_key(junk);
        ASSERT_FALSE(inspection.has_value());
        EXPECT_TRUE(inspection.error().message().starts_with("Enter a valid OpenSSH private key: "));
    }
}

TEST(GenerateKeyPair, SshKeygenReadsEveryType)
{
    TempDir dir;
    struct Case {
        SshKeyType type;
        int bits;
    } cases[] = { { SshKeyType::Ed25519, 256 }, { SshKeyType::Rsa2048, 2048 }, { SshKeyType::Rsa4096, 4096 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(key_type_name(c.type));
        auto pair = generate_key_pair(c.type);
        ASSERT_TRUE(pair.has_value()) << pair.error().to_string();
        const auto path = dir.path() / key_type_name(c.type);
        write_file(path, pair->private_key);
        EXPECT_EQ(keygen_public_line(path).value_or(""), pair->public_key);
        const auto reference = keygen_fingerprint(path);
        ASSERT_TRUE(reference.has_value());
        EXPECT_EQ(reference->bits, c.bits);
        EXPECT_EQ(reference->fingerprint, pair->fingerprint);
        EXPECT_EQ(pair->fingerprint.size(), 7u + 43u);

        auto inspection = inspect_private_key(pair->private_key);
        ASSERT_TRUE(inspection.has_value());
        EXPECT_EQ(inspection->key_type, c.type);
        EXPECT_FALSE(inspection->is_encrypted);
    }
    // Two generations never give the same key.
    EXPECT_NE(generate_key_pair(SshKeyType::Ed25519)->fingerprint, generate_key_pair(SshKeyType::Ed25519)->fingerprint);
}

TEST(EncryptPrivateKey, ProtectsWhatSshKeygenThenOpens)
{
    TempDir dir;
    for (SshKeyType type : { SshKeyType::Ed25519, SshKeyType::Rsa2048 }) {
        SCOPED_TRACE(key_type_name(type));
        auto pair = generate_key_pair(type);
        ASSERT_TRUE(pair.has_value());
        auto encrypted = encrypt_private_key(pair->private_key, "pass phrase");
        ASSERT_TRUE(encrypted.has_value()) << encrypted.error().to_string();
        EXPECT_NE(*encrypted, pair->private_key);

        auto inspection = inspect_private_key(*encrypted);
        ASSERT_TRUE(inspection.has_value());
        EXPECT_TRUE(inspection->is_encrypted);
        EXPECT_EQ(inspection->fingerprint, pair->fingerprint);
        EXPECT_EQ(inspection->public_key, pair->public_key);
        EXPECT_EQ(inspection->key_type, type);

        const auto path = dir.path() / "encrypted";
        write_file(path, *encrypted);
        EXPECT_EQ(keygen_public_line(path, "pass phrase").value_or(""), pair->public_key);
        EXPECT_FALSE(keygen_public_line(path, "wrong").has_value());
        EXPECT_FALSE(keygen_public_line(path, "").has_value());

        // Already protected: returned unchanged, whatever passphrase comes with it.
        EXPECT_EQ(encrypt_private_key(*encrypted, "other").value_or(""), *encrypted);
    }
}

TEST(EncryptPrivateKey, PassesThroughOrExplains)
{
    EXPECT_EQ(encrypt_private_key("not a key at all", "").value_or("x"), "not a key at all");
    auto bad = encrypt_private_key("not a key at all", "pw");
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().message().starts_with("Enter a valid OpenSSH private key: "));
}

TEST(KeyFormSubmitValues, TakesTheKeyFromTheInspection)
{
    const KeyInspection inspection { "ssh-ed25519 AAAA", "SHA256:abc", true, SshKeyType::Ed25519 };
    struct Case {
        const char* name;
        KeyFormValues values;
        SshKey expected;
    } cases[] = {
        { "select disagrees, passphrase typed",
          { "  Work key \n", SshKeyType::Rsa4096, "pw", "ignored" },
          { "Work key", SshKeyType::Ed25519, "PRIVATE", "ssh-ed25519 AAAA", "pw", "SHA256:abc", true } },
        { "no passphrase",
          { "k", SshKeyType::Ed25519, "", "ignored" },
          { "k", SshKeyType::Ed25519, "PRIVATE", "ssh-ed25519 AAAA", std::nullopt, "SHA256:abc", true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_form_submit_values(c.values, "PRIVATE", inspection), c.expected);
    }
}

} // namespace
} // namespace vh::app
