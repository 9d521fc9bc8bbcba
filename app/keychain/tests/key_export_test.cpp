#include "app/keychain/key_export.h"
#include "app/keychain/key_operations.h"
#include "vornhale_core/keys/tests/ssh_keygen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vh::app {
namespace {

using core::key_testing::keygen_public_line;
using core::key_testing::read_file;
using core::key_testing::TempDir;
using core::key_testing::write_file;
namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

SshKey make_key(const std::string& name, SshKeyType type = SshKeyType::Ed25519)
{
    auto pair = generate_key_pair(type).value_or_abort("key generation works in tests");
    return SshKey { .name = name,
                    .key_type = type,
                    .private_key = pair.private_key,
                    .public_key = pair.public_key,
                    .passphrase = std::nullopt,
                    .fingerprint = pair.fingerprint,
                    .is_encrypted = false };
}

SshKey bare_key(const std::string& name, const std::string& private_key = {})
{
    SshKey key;
    key.name = name;
    key.private_key = private_key;
    return key;
}

TEST(KeyFileStem, FollowsTheNamingRule)
{
    struct Case {
        std::string name;
        SshKeyType type;
        std::string expected;
    } cases[] = {
        { "Work Laptop (2024)", SshKeyType::Ed25519, "work_laptop_2024" },
        { "ID_RSA", SshKeyType::Rsa2048, "id_rsa" },
        { "Config", SshKeyType::Ed25519, "vornhale_ed25519" },
        { "known_hosts.old", SshKeyType::Rsa4096, "vornhale_rsa" },
        { "my key", SshKeyType::Ed25519, "my_key" },
        { "My_Key", SshKeyType::Ed25519, "my_key" },
        { "my-key", SshKeyType::Ed25519, "my-key" },
        { "\xF0\x9F\x94\x91", SshKeyType::Ed25519, "vornhale_ed25519" }, // one emoji
        { "__", SshKeyType::Rsa2048, "vornhale_rsa" },
        { "", SshKeyType::Ed25519, "vornhale_ed25519" },
        { "._.key.v2._", SshKeyType::Ed25519, "key.v2" },
        { "-x-", SshKeyType::Ed25519, "-x-" },
        { "caf\xC3\xA9 key", SshKeyType::Ed25519, "caf_key" },
        { std::string(80, 'A'), SshKeyType::Ed25519, std::string(64, 'a') },
        { "../../etc/passwd", SshKeyType::Ed25519, "etc_passwd" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_file_stem(c.name, c.type), c.expected);
    }
}

TEST(WriteKeyFile, AddsOneLineFeedAndKeepsPrivateFilesPrivate)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        { "no final newline", "abc", "abc\n" },
        { "final newline", "abc\n", "abc\n" },
        { "crlf kept", "a\r\nb\r\n", "a\r\nb\r\n" },
        { "empty", "", "\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.name;
        ASSERT_TRUE(write_key_file(path, c.text, KeyFileAccess::Private).has_value());
        EXPECT_EQ(read_file(path), c.expected);
        EXPECT_EQ(mode_of(path), 0600u);
    }
    // Replacing a world-readable file makes it private.
    const auto loose = dir.path() / "loose";
    write_file(loose, "old");
    fs::permissions(loose, fs::perms(0644));
    ASSERT_TRUE(write_key_file(loose, "new", KeyFileAccess::Private).has_value());
    EXPECT_EQ(mode_of(loose), 0600u);

    auto failed = write_key_file(dir.path() / "missing" / "file", "x", KeyFileAccess::Public);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "Failed to write " + (dir.path() / "missing" / "file").string());
}

TEST(WriteKeyFile, PrivateKeyReplacesWhatIsInTheWayInsteadOfWritingThroughIt)
{
    // Another name for the target: a symbolic link to a readable file, or a hard link to the old key file. Either
    // would hand the new private key to whoever can read that other name.
    struct Case {
        const char* name;
        bool hard;
    } cases[] = { { "symbolic link", false }, { "hard link", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto other = dir.path() / "readable";
        const auto path = dir.path() / "id_key";
        write_file(other, "old\n");
        fs::permissions(other, fs::perms(0644));
        if (c.hard)
            fs::create_hard_link(other, path);
        else
            fs::create_symlink(other, path);
        ASSERT_TRUE(write_key_file(path, "secret", KeyFileAccess::Private).has_value());
        EXPECT_EQ(read_file(other), "old\n");
        EXPECT_EQ(mode_of(other), 0644u);
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ(read_file(path), "secret\n");
        EXPECT_EQ(mode_of(path), 0600u);
        // Nothing left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    }
}

TEST(ExportKeyFiles, WritesAPairSshKeygenAccepts)
{
    TempDir home;
    const auto ssh = home.path() / ".ssh";
    const SshKey key = make_key("Laptop Key");
    auto outcome = export_key_files(ssh, key, false);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
    ASSERT_TRUE(std::holds_alternative<KeyExported>(*outcome));
    const auto& paths = std::get<KeyExported>(*outcome);
    EXPECT_EQ(paths.private_path, ssh / "laptop_key");
    EXPECT_EQ(paths.public_path, ssh / "laptop_key.pub");
    EXPECT_EQ(mode_of(ssh), 0700u);
    EXPECT_EQ(mode_of(paths.private_path), 0600u);
    EXPECT_EQ(read_file(paths.private_path), key.private_key);
    EXPECT_EQ(read_file(paths.public_path), key.public_key + "\n");
    // ssh-keygen refuses private keys that others can read; this one it opens.
    EXPECT_EQ(keygen_public_line(paths.private_path).value_or(""), key.public_key);

    // Again: already there. Without its .pub: the .pub comes back, same answer.
    auto again = export_key_files(ssh, key, false);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(std::holds_alternative<KeyAlreadyExported>(*again));
    fs::remove(paths.public_path);
    again = export_key_files(ssh, key, false);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(std::holds_alternative<KeyAlreadyExported>(*again));
    EXPECT_EQ(read_file(paths.public_path), key.public_key + "\n");
    // An existing .pub is left as it is.
    write_file(paths.public_path, "something else\n");
    again = export_key_files(ssh, key, false);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(read_file(paths.public_path), "something else\n");
}

TEST(ExportKeyFiles, AsksBeforeReplacingAnotherKey)
{
    TempDir home;
    const auto ssh = home.path() / ".ssh";
    const SshKey first = make_key("my key");
    const SshKey second = make_key("My_Key", SshKeyType::Rsa2048);
    ASSERT_TRUE(export_key_files(ssh, first, false).has_value());

    auto blocked = export_key_files(ssh, second, false);
    ASSERT_TRUE(blocked.has_value());
    ASSERT_TRUE(std::holds_alternative<KeyReplaceNeeded>(*blocked));
    EXPECT_EQ(read_file(ssh / "my_key"), first.private_key); // untouched

    fs::permissions(ssh / "my_key", fs::perms(0644));
    auto replaced = export_key_files(ssh, second, true);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_TRUE(std::holds_alternative<KeyExported>(*replaced));
    EXPECT_EQ(read_file(ssh / "my_key"), second.private_key);
    EXPECT_EQ(mode_of(ssh / "my_key"), 0600u);
}

TEST(ExportKeyFiles, ConflictCases)
{
    TempDir home;
    const auto ssh = home.path() / ".ssh";
    fs::create_directories(ssh);
    SshKey key = make_key("k");

    struct Case {
        const char* name;
        std::function<void()> prepare;
        SshKey key;
    } cases[] = {
        { "only a .pub", [&] { write_file(ssh / "k.pub", "ssh-ed25519 AAAA other\n"); }, key },
        { "private file is junk", [&] { write_file(ssh / "k", "junk"); }, key },
        { "a folder of that name", [&] { fs::create_directory(ssh / "k"); }, key },
        { "a FIFO of that name", [&] { ASSERT_EQ(::mkfifo((ssh / "k").c_str(), 0600), 0); }, key },
        { "same key but no stored fingerprint",
          [&] { write_file(ssh / "k", key.private_key); },
          [&] { SshKey k = key; k.fingerprint.clear(); return k; }() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ssh / "k");
        fs::remove_all(ssh / "k.pub");
        c.prepare();
        auto outcome = export_key_files(ssh, c.key, false);
        ASSERT_TRUE(outcome.has_value());
        ASSERT_TRUE(std::holds_alternative<KeyReplaceNeeded>(*outcome));
        EXPECT_EQ(std::get<KeyReplaceNeeded>(*outcome).private_path, ssh / "k");
    }
    // Replacing a FIFO fails instead of waiting for a reader.
    fs::remove_all(ssh / "k");
    ASSERT_EQ(::mkfifo((ssh / "k").c_str(), 0600), 0);
    auto blocked = export_key_files(ssh, key, true);
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().message(), "Failed to write " + (ssh / "k").string());

    // Confirming the .pub-only case writes both files.
    fs::remove_all(ssh / "k");
    auto replaced = export_key_files(ssh, key, true);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_TRUE(std::holds_alternative<KeyExported>(*replaced));
    EXPECT_EQ(read_file(ssh / "k.pub"), key.public_key + "\n");
}

TEST(ExportKeyFiles, Errors)
{
    TempDir home;
    const auto ssh = home.path() / ".ssh";
    struct Case {
        const char* name;
        SshKey key;
        fs::path dir;
        std::string expected;
    } cases[] = {
        { "blank private key", bare_key("k", " \n"), ssh,
          "This SSH key does not include a private key" },
        { "no public key and an unreadable private key", bare_key("k", "junk"), ssh,
          "Enter a valid OpenSSH private key: missing \"-----BEGIN OPENSSH PRIVATE KEY-----\"" },
        { "folder cannot be made", make_key("k"), home.path() / "file" / ".ssh",
          "Failed to create " + (home.path() / "file" / ".ssh").string() },
    };
    write_file(home.path() / "file", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = export_key_files(c.dir, c.key, false);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().message(), c.expected);
    }
    // A key without its public line gets one derived from the private key.
    SshKey key = make_key("derived");
    const std::string expected_public = key.public_key;
    key.public_key = "  ";
    ASSERT_TRUE(export_key_files(ssh, key, false).has_value());
    EXPECT_EQ(read_file(ssh / "derived.pub"), expected_public + "\n");
}

TEST(ExportNotice, ReportsEachOutcome)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const fs::path ssh = fs::path(home) / ".ssh";
    const KeyExportPaths paths { ssh / "k", ssh / "k.pub" };
    const Result<KeyExportOutcome> exported = KeyExportOutcome(KeyExported { paths });
    const Result<KeyExportOutcome> already = KeyExportOutcome(KeyAlreadyExported { paths });
    const Result<KeyExportOutcome> blocked = KeyExportOutcome(KeyReplaceNeeded { paths });
    const Result<KeyExportOutcome> failed = Error("Failed to write /x");
    struct Case {
        const char* name;
        const Result<KeyExportOutcome>* outcome;
        bool after_replace;
        KeychainNotice expected;
    } cases[] = {
        { "exported", &exported, false, { NoticeKind::Success, "SSH key exported", "Saved to ~/.ssh/k." } },
        { "already", &already, false,
          { NoticeKind::Information, "SSH key already exported", "~/.ssh/k already has this key." } },
        { "already after replace", &already, true, { NoticeKind::Success, "SSH key exported", "Saved to ~/.ssh/k." } },
        { "still blocked", &blocked, true,
          { NoticeKind::Error, "SSH key export failed", "Could not replace the existing local key." } },
        { "error", &failed, false, { NoticeKind::Error, "SSH key export failed", "Failed to write /x" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(export_notice(*c.outcome, c.after_replace), c.expected);
    }
    const auto prompt = replace_prompt(KeyReplaceNeeded { paths }, bare_key("Laptop"));
    EXPECT_EQ(prompt.title, "Replace local SSH key?");
    EXPECT_EQ(prompt.message, "~/.ssh/k already exists and is a different key. Replace it with Laptop?");
    EXPECT_EQ(prompt.confirm_label, "Replace");
}

} // namespace
} // namespace vh::app
