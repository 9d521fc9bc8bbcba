// The local .ssh folder: where it is, how its paths are shown, and the scan for OpenSSH private keys that the
// keychain can import. The scan runs on the UI thread (small files only) and reports through LocalKeyScanView.
#pragma once

#include "app/vault/records.h"
#include "base/result.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vh::app {

// The home folder joined with ".ssh"; never created here. Fails with "Failed to resolve the local home directory".
Result<std::filesystem::path> local_ssh_directory();

// "~/" and the rest when the path lies in the home folder, else the path as the system shows it.
std::string display_local_path(const std::filesystem::path& path);
std::string display_local_path(const std::filesystem::path& path, const std::filesystem::path& home);

enum class NoticeKind : uint8_t { Information, Success, Warning, Error };

// A toast's content; the view decides how it looks.
struct KeychainNotice {
    NoticeKind kind { NoticeKind::Information };
    std::string title;
    std::string message;

    friend bool operator==(const KeychainNotice&, const KeychainNotice&) = default;
};

struct LocalKeyCandidate {
    std::string file_name;
    SshKey key; // as it would be imported
};

// Files larger than this are never opened (their size comes from the listing).
constexpr uintmax_t max_local_key_file_size = 65536;

// A file that holds a private key the keychain cannot take, and why (the inspection's message).
struct LocalKeySkipped {
    std::string file_name;
    std::string reason;

    friend bool operator==(const LocalKeySkipped&, const LocalKeySkipped&) = default;
};

// Reads the folder (not recursively) and returns the private keys it holds, one per fingerprint, sorted by file
// name. A missing folder gives an empty list; a folder that cannot be listed fails with "Failed to read <folder>".
// Files whose text is a private key that cannot be imported (another format or algorithm) are added to `skipped`,
// sorted by file name; other files are passed over without a word.
Result<std::vector<LocalKeyCandidate>> find_local_ssh_keys(const std::filesystem::path& ssh_dir,
                                                           std::vector<LocalKeySkipped>* skipped = nullptr);

// The warning that names the skipped key files: "Some SSH keys were skipped" / "<file> (<reason>); ...".
KeychainNotice skipped_keys_notice(const std::vector<LocalKeySkipped>& skipped);

// Drops the candidates whose fingerprint equals the non-empty fingerprint of a key already in the vault.
std::vector<LocalKeyCandidate> drop_known_keys(std::vector<LocalKeyCandidate> candidates,
                                               std::span<const SshKey> vault_keys);

// What the keychain view does with a scan's outcome.
class LocalKeyScanView {
public:
    virtual ~LocalKeyScanView() = default;
    virtual void show_notice(KeychainNotice notice) = 0;
    // Stores the list as the view's pending import list and opens the local keys import dialog.
    virtual void open_import_dialog(std::vector<LocalKeyCandidate> candidates) = 0;
};

// The "Import Local" handler: scans the local .ssh folder and reports. `vault_keys` are all keys of the vault.
void scan_local_ssh_keys(LocalKeyScanView& view, std::span<const SshKey> vault_keys);

} // namespace vh::app
