#include "vornhale_core/keys/openssh_key.h"
#include "vornhale_core/keys/ssh_wire.h"
#include "vornhale_core/keys/tests/ssh_keygen.h"

#include <gtest/gtest.h>

namespace vh::core {
namespace {

using key_testing::keygen;
using key_testing::keygen_fingerprint;
using key_testing::keygen_public_line;
using key_testing::read_file;
using key_testing::TempDir;
using key_testing::write_file;

// The first two fields of a public key line ("<type> <base64>").
std::string without_comment(const std::string& line)
{
    const auto first = line.find(' ');
    const auto second = line.find(' ', first + 1);
    return second == std::string::npos ? line : line.substr(0, second);
}

struct KeygenCase {
    const char* name;
    const char* type;
    int bits;
    const char* passphrase;
    KeyAlgorithm kind;
};

const KeygenCase openssh_cases[] = {
    { "ed25519", "ed25519", 0, "", KeyAlgorithm::Ed25519 },
    { "ed25519 protected", "ed25519", 0, "correct horse", KeyAlgorithm::Ed25519 },
    { "rsa 2048", "rsa", 2048, "", KeyAlgorithm::Rsa },
    { "rsa 3072 protected", "rsa", 3072, "pw", KeyAlgorithm::Rsa },
    { "rsa 4096", "rsa", 4096, "", KeyAlgorithm::Rsa },
    { "ecdsa 256", "ecdsa", 256, "", KeyAlgorithm::Ecdsa },
    { "ecdsa 384 protected", "ecdsa", 384, "pw", KeyAlgorithm::Ecdsa },
    { "ecdsa 521", "ecdsa", 521, "", KeyAlgorithm::Ecdsa },
};

TEST(OpensshKey, ReadsWhatSshKeygenWrites)
{
    TempDir dir;
    for (const auto& c : openssh_cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.type;
        std::filesystem::remove(path);
        std::filesystem::remove(path.string() + ".pub");
        keygen(path, c.type, c.bits, c.passphrase);
        const auto reference = keygen_fingerprint(path);
        const auto reference_line = keygen_public_line(path, c.passphrase);
        ASSERT_TRUE(reference && reference_line);

        auto file = parse_openssh_private_key(read_file(path));
        ASSERT_TRUE(file.has_value()) << file.error().to_string();
        EXPECT_EQ(file->is_encrypted(), *c.passphrase != '\0');
        EXPECT_EQ(file->public_key.kind(), c.kind);
        EXPECT_EQ(fingerprint_sha256(file->public_key), reference->fingerprint);
        EXPECT_EQ(key_bits(file->public_key).value_or(0), reference->bits);
        EXPECT_EQ(public_key_line(file->public_key), without_comment(*reference_line));

        auto key = decrypt_private_key(*file, c.passphrase);
        ASSERT_TRUE(key.has_value()) << key.error().to_string();
        EXPECT_EQ(key->comment, "test");
        EXPECT_EQ(public_key_line(key->public_key, key->comment), *reference_line);

        if (file->is_encrypted()) {
            auto wrong = decrypt_private_key(*file, "not the passphrase");
            ASSERT_FALSE(wrong.has_value());
            EXPECT_EQ(wrong.error().message(), "incorrect passphrase");
        }
    }
}

TEST(OpensshKey, SshKeygenReadsWhatWeWrite)
{
    TempDir dir;
    auto ed25519 = generate_ed25519_key();
    auto rsa = generate_rsa_key(2048);
    ASSERT_TRUE(ed25519 && rsa);
    // A key read from ssh-keygen keeps its comment through our writer.
    keygen(dir.path() / "theirs", "ecdsa", 256, "", "", "their comment");
    auto theirs = parse_openssh_private_key(read_file(dir.path() / "theirs"));
    ASSERT_TRUE(theirs.has_value());
    auto ecdsa = decrypt_private_key(*theirs, "");
    ASSERT_TRUE(ecdsa.has_value());

    struct Case {
        const char* name;
        const PrivateKey* key;
        int bits;
    } cases[] = { { "ed25519", &*ed25519, 256 }, { "rsa", &*rsa, 2048 }, { "ecdsa", &*ecdsa, 256 } };
    for (const auto& c : cases) {
        for (const std::string passphrase : { "", "s3cret passphrase" }) {
            SCOPED_TRACE(std::string(c.name) + " passphrase=" + passphrase);
            std::optional<KeyEncryption> encryption;
            if (!passphrase.empty())
                encryption = KeyEncryption { .passphrase = passphrase };
            auto text = encode_openssh_private_key(*c.key, encryption);
            ASSERT_TRUE(text.has_value()) << text.error().to_string();
            EXPECT_EQ(text->find('\r'), std::string::npos);
            const auto path = dir.path() / "ours";
            write_file(path, *text);

            const auto line = keygen_public_line(path, passphrase);
            ASSERT_TRUE(line.has_value());
            EXPECT_EQ(*line, public_key_line(c.key->public_key, c.key->comment));
            const auto reference = keygen_fingerprint(path);
            ASSERT_TRUE(reference.has_value());
            EXPECT_EQ(reference->fingerprint, fingerprint_sha256(c.key->public_key));
            EXPECT_EQ(reference->bits, c.bits);
            if (!passphrase.empty()) {
                EXPECT_FALSE(keygen_public_line(path, "wrong").has_value());
            }

            // And we read it back: same key, same fields.
            auto again = parse_openssh_private_key(*text);
            ASSERT_TRUE(again.has_value());
            EXPECT_EQ(again->is_encrypted(), !passphrase.empty());
            if (!passphrase.empty()) {
                EXPECT_EQ(again->cipher_name, "aes256-ctr");
                EXPECT_EQ(again->kdf_name, "bcrypt");
            }
            auto decrypted = decrypt_private_key(*again, passphrase);
            ASSERT_TRUE(decrypted.has_value()) << decrypted.error().to_string();
            EXPECT_EQ(decrypted->fields, c.key->fields);
            EXPECT_EQ(decrypted->public_key, c.key->public_key);
        }
    }
}

TEST(OpensshKey, EncryptionUsesFreshSaltAndCheckIntegers)
{
    auto key = generate_ed25519_key();
    ASSERT_TRUE(key.has_value());
    auto a = encode_openssh_private_key(*key, KeyEncryption { .passphrase = "pw" });
    auto b = encode_openssh_private_key(*key, KeyEncryption { .passphrase = "pw" });
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    auto fa = parse_openssh_private_key(*a);
    auto fb = parse_openssh_private_key(*b);
    ASSERT_TRUE(fa && fb);
    EXPECT_NE(fa->kdf_options, fb->kdf_options);
    // salt string (4 + 16) then the round count.
    ASSERT_EQ(fa->kdf_options.size(), 24u);
    EXPECT_EQ(fa->kdf_options[3], 16);
    EXPECT_EQ(fa->kdf_options[23], 16);
}

TEST(OpensshKey, ReadsThePublicHalfOfPemAndPkcs8Keys)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* type;
        int bits;
        const char* passphrase;
        const char* format;
    } cases[] = {
        { "rsa pem", "rsa", 2048, "", "PEM" },
        { "rsa pem protected", "rsa", 2048, "pem passphrase", "PEM" },
        { "rsa pkcs8 protected", "rsa", 3072, "pkcs8 passphrase", "PKCS8" },
        { "ecdsa pem", "ecdsa", 256, "", "PEM" },
        { "ecdsa pkcs8", "ecdsa", 384, "", "PKCS8" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.name;
        keygen(path, c.type, c.bits, c.passphrase, c.format);
        const auto text = read_file(path);
        ASSERT_EQ(text.find("OPENSSH"), std::string::npos);
        const auto reference = keygen_fingerprint(path);
        ASSERT_TRUE(reference.has_value());

        auto key = read_pem_public_key(text, c.passphrase);
        ASSERT_TRUE(key.has_value()) << key.error().to_string();
        EXPECT_EQ(fingerprint_sha256(*key), reference->fingerprint);
        EXPECT_EQ(key_bits(*key).value_or(0), reference->bits);

        // Not an OpenSSH key file, whatever it holds.
        EXPECT_FALSE(parse_openssh_private_key(text).has_value());
        if (*c.passphrase != '\0') {
            EXPECT_FALSE(read_pem_public_key(text, "").has_value());
            EXPECT_FALSE(read_pem_public_key(text, "wrong").has_value());
        }
    }
}

TEST(OpensshKey, AcceptsSurroundingWhiteSpaceAndCrLf)
{
    auto key = generate_ed25519_key();
    ASSERT_TRUE(key.has_value());
    auto text = encode_openssh_private_key(*key, std::nullopt);
    ASSERT_TRUE(text.has_value());
    std::string crlf;
    for (char c : *text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    for (const std::string& variant : { "\n\n  " + *text + "\n\t", crlf }) {
        auto file = parse_openssh_private_key(variant);
        ASSERT_TRUE(file.has_value()) << file.error().to_string();
        EXPECT_EQ(file->public_key, key->public_key);
    }
}

TEST(OpensshKey, RejectsMalformedText)
{
    auto key = generate_ed25519_key();
    ASSERT_TRUE(key.has_value());
    const std::string good = encode_openssh_private_key(*key, std::nullopt).value_or("");
    const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    const std::string end = "-----END OPENSSH PRIVATE KEY-----\n";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        { "empty", "" },
        { "public key line", public_key_line(key->public_key) },
        { "no end marker", good.substr(0, good.size() - end.size()) },
        { "empty body", begin + end },
        { "not base64", begin + "!!!!\n" + end },
        { "wrong magic", begin + vh::base64_encode("openssh-key-v2") + "\n" + end },
        { "truncated", good.substr(0, begin.size() + 80) + "\n" + end },
        { "rsa pem", "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = parse_openssh_private_key(c.text);
        EXPECT_FALSE(file.has_value());
        if (!file.has_value()) {
            EXPECT_FALSE(file.error().message().empty());
        }
    }
}

// A protected key file whose private section is empty (a hostile or truncated file) fails to decrypt, cleanly.
TEST(OpensshKey, EmptyEncryptedSectionIsAnError)
{
    auto key = generate_ed25519_key();
    ASSERT_TRUE(key.has_value());
    wire::Writer options;
    options.string(std::string_view("0123456789abcdef"));
    options.u32(1);
    wire::Writer out;
    out.bytes(wire::as_bytes(std::string_view("openssh-key-v1\0", 15)));
    out.string(std::string_view("aes256-ctr"));
    out.string(std::string_view("bcrypt"));
    out.string(options.buffer().bytes());
    out.u32(1);
    out.string(key->public_key.blob);
    out.string(std::span<const uint8_t>());
    const std::string text = "-----BEGIN OPENSSH PRIVATE KEY-----\n" + vh::base64_encode(out.buffer().bytes())
        + "\n-----END OPENSSH PRIVATE KEY-----\n";
    auto file = parse_openssh_private_key(text);
    if (!file)
        return; // refused when read: as good as refused when decrypted
    EXPECT_TRUE(file->private_section.bytes().empty());
    auto decrypted = decrypt_private_key(*file, "pw");
    EXPECT_FALSE(decrypted.has_value());
}

// Every single-byte change of a plain key file either fails cleanly or still yields a consistent key.
TEST(OpensshKey, SurvivesEveryByteCorruption)
{
    auto key = generate_ed25519_key();
    ASSERT_TRUE(key.has_value());
    const auto text = encode_openssh_private_key(*key, std::nullopt).value_or("");
    const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const std::string end = "-----END OPENSSH PRIVATE KEY-----";
    std::string body;
    for (char c : text.substr(begin.size(), text.size() - begin.size() - end.size() - 1)) {
        if (c != '\n')
            body += c;
    }
    auto raw = wire::base64_decode(body);
    ASSERT_TRUE(raw.has_value());
    for (size_t i = 0; i < raw->size(); ++i) {
        for (uint8_t flip : { uint8_t(0x01), uint8_t(0x80), uint8_t(0xff) }) {
            SecretBytes bad = *raw;
            bad.data()[i] ^= flip;
            const auto mutated = begin + "\n" + vh::base64_encode(bad.bytes()) + "\n" + end;
            auto file = parse_openssh_private_key(mutated);
            if (!file)
                continue;
            auto decrypted = decrypt_private_key(*file, "");
            if (decrypted) {
                EXPECT_EQ(decrypted->public_key, file->public_key);
            }
        }
    }
}

} // namespace
} // namespace vh::core
