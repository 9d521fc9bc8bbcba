#include "app/keychain/local_keys.h"
#include "app/keychain/key_operations.h"
#include "vornhale_core/keys/tests/ssh_keygen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace vh::app {
namespace {

using core::key_testing::keygen;
using core::key_testing::read_file;
using core::key_testing::TempDir;
using core::key_testing::write_file;
namespace fs = std::filesystem;

class RecordingView final : public LocalKeyScanView {
public:
    void show_notice(KeychainNotice n) override { notices.push_back(std::move(n)); }
    void open_import_dialog(std::vector<LocalKeyCandidate> c) override { opened = std::move(c); }

    std::vector<KeychainNotice> notices;
    std::optional<std::vector<LocalKeyCandidate>> opened;
};

// Points HOME at a fresh folder for one test (each test runs in its own process).
class LocalKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("HOME");
        m_old_home = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("HOME", m_home.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_old_home)
            ::setenv("HOME", m_old_home->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    fs::path home() const { return m_home.path(); }
    fs::path ssh() const { return m_home.path() / ".ssh"; }

private:
    TempDir m_home;
    std::optional<std::string> m_old_home;
};

std::vector<std::string> names(const std::vector<LocalKeyCandidate>& candidates)
{
    std::vector<std::string> out;
    for (const auto& c : candidates)
        out.push_back(c.file_name);
    return out;
}

TEST_F(LocalKeysTest, FindsKeysAmongTheUsualFiles)
{
    fs::create_directory(ssh());
    keygen(ssh() / "id_ed25519", "ed25519");
    keygen(ssh() / "work_rsa", "rsa", 2048, "passphrase");
    keygen(ssh() / "old_rsa_pem", "rsa", 2048, "", "PEM"); // not OpenSSH format: skipped
    keygen(ssh() / "id_ecdsa", "ecdsa", 256);             // algorithm we do not keep: skipped
    keygen(ssh() / "id_rsa", "rsa");                      // ssh-keygen's default size (3072 bits): an rsa4096
    fs::copy_file(ssh() / "id_ed25519", ssh() / "Config"); // same key again, and "Config" is not "config"
    write_file(ssh() / "known_hosts", "example.com ssh-ed25519 AAAA\n");
    fs::copy_file(ssh() / "id_ed25519", ssh() / "config"); // reserved name: never read
    write_file(ssh() / "junk", "hello\n");
    write_file(ssh() / "binary", std::string("\xff\xfe\x00\x01", 4));
    fs::create_directory(ssh() / "folder");
    fs::create_symlink(ssh() / "work_rsa", ssh() / "link_to_key");
    ASSERT_EQ(::mkfifo((ssh() / "fifo").c_str(), 0600), 0); // would block a plain open
    fs::copy_file(ssh() / "id_ed25519", ssh() / ".hidden_key");

    std::vector<LocalKeySkipped> skipped;
    auto found = find_local_ssh_keys(ssh(), &skipped);
    ASSERT_TRUE(found.has_value()) << found.error().to_string();
    // One of id_ed25519 and Config, whichever the listing gave first, then id_rsa and work_rsa; sorted by name.
    ASSERT_EQ(found->size(), 3u);
    EXPECT_TRUE((*found)[0].file_name == "Config" || (*found)[0].file_name == "id_ed25519");
    EXPECT_EQ((*found)[1].file_name, "id_rsa");
    EXPECT_EQ((*found)[1].key.key_type, SshKeyType::Rsa4096);
    EXPECT_EQ((*found)[2].file_name, "work_rsa");
    // Only the private keys it cannot take are named, with the reason; junk, folders and the rest pass unsaid.
    EXPECT_EQ(skipped, (std::vector<LocalKeySkipped> {
                           { "id_ecdsa", "Unsupported SSH key algorithm: ecdsa-sha2-nistp256" },
                           { "old_rsa_pem",
                             "Enter a valid OpenSSH private key: missing \"-----BEGIN OPENSSH PRIVATE KEY-----\"" } }));

    const auto& rsa = (*found)[2].key;
    EXPECT_EQ(rsa.name, "work_rsa");
    EXPECT_EQ(rsa.key_type, SshKeyType::Rsa2048);
    EXPECT_TRUE(rsa.is_encrypted);
    EXPECT_FALSE(rsa.passphrase.has_value());
    EXPECT_EQ(rsa.private_key, read_file(ssh() / "work_rsa"));
    EXPECT_EQ(rsa.fingerprint, inspect_private_key(rsa.private_key)->fingerprint);
    EXPECT_EQ((*found)[0].key.key_type, SshKeyType::Ed25519);
}

TEST_F(LocalKeysTest, SizeLimitIsExactly64KiB)
{
    fs::create_directory(ssh());
    keygen(ssh() / "key", "ed25519");
    const std::string key = read_file(ssh() / "key");
    fs::remove(ssh() / "key");
    // Trailing blank lines keep the text a valid key of a chosen size.
    write_file(ssh() / "at_limit", key + std::string(max_local_key_file_size - key.size(), '\n'));
    auto other = generate_key_pair(SshKeyType::Ed25519);
    ASSERT_TRUE(other.has_value());
    write_file(ssh() / "over_limit",
               other->private_key + std::string(max_local_key_file_size + 1 - other->private_key.size(), '\n'));
    auto found = find_local_ssh_keys(ssh());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(names(*found), std::vector<std::string> { "at_limit" });
}

TEST_F(LocalKeysTest, ScanReportsEachOutcome)
{
    // No folder at all.
    {
        RecordingView view;
        scan_local_ssh_keys(view, {});
        ASSERT_EQ(view.notices.size(), 1u);
        EXPECT_EQ(view.notices[0], (KeychainNotice { NoticeKind::Warning, "Nothing to import",
                                                     "No OpenSSH private keys found in ~/.ssh." }));
    }
    // Only files that are never keys.
    fs::create_directory(ssh());
    keygen(ssh() / "id_ed25519", "ed25519");
    fs::remove(ssh() / "id_ed25519");
    write_file(ssh() / "known_hosts", "");
    write_file(ssh() / "config", "Host *\n");
    {
        RecordingView view;
        scan_local_ssh_keys(view, {});
        ASSERT_EQ(view.notices.size(), 1u);
        EXPECT_EQ(view.notices[0].title, "Nothing to import");
        EXPECT_FALSE(view.opened.has_value());
    }
    // Two keys: both offered, then one of them already in the vault, then both.
    keygen(ssh() / "b_key", "ed25519");
    keygen(ssh() / "a_key", "rsa", 4096);
    auto found = find_local_ssh_keys(ssh());
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(names(*found), (std::vector<std::string> { "a_key", "b_key" }));
    {
        RecordingView view;
        scan_local_ssh_keys(view, {});
        ASSERT_TRUE(view.opened.has_value());
        EXPECT_EQ(names(*view.opened), (std::vector<std::string> { "a_key", "b_key" }));
        EXPECT_EQ((*view.opened)[0].key.key_type, SshKeyType::Rsa4096);
        EXPECT_TRUE(view.notices.empty());
    }
    // A key file it cannot take is named, beside the dialog and beside "Nothing to import" alike.
    keygen(ssh() / "c_ecdsa", "ecdsa");
    const KeychainNotice skipped_notice { NoticeKind::Warning, "Some SSH keys were skipped",
                                          "c_ecdsa (Unsupported SSH key algorithm: ecdsa-sha2-nistp256)" };
    {
        RecordingView view;
        scan_local_ssh_keys(view, {});
        ASSERT_TRUE(view.opened.has_value());
        EXPECT_EQ(names(*view.opened), (std::vector<std::string> { "a_key", "b_key" }));
        EXPECT_EQ(view.notices, std::vector<KeychainNotice> { skipped_notice });
    }
    fs::rename(ssh() / "a_key", home() / "a_key");
    fs::rename(ssh() / "b_key", home() / "b_key");
    {
        RecordingView view;
        scan_local_ssh_keys(view, {});
        ASSERT_EQ(view.notices.size(), 2u);
        EXPECT_EQ(view.notices[0], skipped_notice);
        EXPECT_EQ(view.notices[1].title, "Nothing to import");
    }
    fs::remove(ssh() / "c_ecdsa");
    fs::rename(home() / "a_key", ssh() / "a_key");
    fs::rename(home() / "b_key", ssh() / "b_key");
    SshKey in_vault = (*found)[1].key;
    SshKey no_fingerprint;
    {
        RecordingView view;
        const SshKey vault[] = { in_vault, no_fingerprint };
        scan_local_ssh_keys(view, vault);
        ASSERT_TRUE(view.opened.has_value());
        EXPECT_EQ(names(*view.opened), std::vector<std::string> { "a_key" });
    }
    {
        RecordingView view;
        const SshKey vault[] = { in_vault, (*found)[0].key };
        scan_local_ssh_keys(view, vault);
        ASSERT_EQ(view.notices.size(), 1u);
        EXPECT_EQ(view.notices[0], (KeychainNotice { NoticeKind::Information, "Nothing new to import",
                                                     "All local SSH keys already exist in your keychain." }));
    }
}

TEST_F(LocalKeysTest, AFolderThatCannotBeListedFailsTheScan)
{
    write_file(ssh(), "a file where the folder should be\n");
    RecordingView view;
    scan_local_ssh_keys(view, {});
    ASSERT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(view.notices[0],
              (KeychainNotice { NoticeKind::Error, "SSH key import failed", "Failed to read " + ssh().string() }));
    EXPECT_FALSE(view.opened.has_value());
}

TEST(DisplayLocalPath, ShortensPathsInTheHomeFolder)
{
    struct Case {
        const char* path;
        const char* home;
        const char* expected;
    } cases[] = {
        { "/home/ann/.ssh/id_ed25519", "/home/ann", "~/.ssh/id_ed25519" },
        { "/home/ann/.ssh", "/home/ann/", "~/.ssh" },
        { "/home/anna/.ssh", "/home/ann", "/home/anna/.ssh" },
        { "/etc/ssh/key", "/home/ann", "/etc/ssh/key" },
        { "/home/ann/.ssh", "", "/home/ann/.ssh" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(display_local_path(c.path, c.home), c.expected);
    }
}

} // namespace
} // namespace vh::app
