// Export of a key as a pair of files into the local .ssh folder: the file names, the check against a key file that
// is already there, and the writing. Runs on the UI thread; writes nothing to the vault.
#pragma once

#include "app/vault/records.h"
#include "app/keychain/local_keys.h"
#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace vh::app {

struct KeyExportPaths {
    std::filesystem::path private_path;
    std::filesystem::path public_path;

    friend bool operator==(const KeyExportPaths&, const KeyExportPaths&) = default;
};

struct KeyExported : KeyExportPaths {};        // both files were written
struct KeyAlreadyExported : KeyExportPaths {}; // the private file holds this key (the .pub may have been restored)
struct KeyReplaceNeeded : KeyExportPaths {};   // another file is in the way and replacing was not allowed

using KeyExportOutcome = std::variant<KeyExported, KeyAlreadyExported, KeyReplaceNeeded>;

// The file name for a key: its name lowered to [a-z0-9.-] with other runs as one underscore, trimmed of underscores
// and full stops, at most 64 characters; "vornhale_ed25519" or "vornhale_rsa" when that leaves nothing usable.
std::string key_file_stem(std::string_view name, SshKeyType type);

// Exports into local_ssh_directory().
Result<KeyExportOutcome> export_key_files(const SshKey& key, bool allow_replace);
Result<KeyExportOutcome> export_key_files(const std::filesystem::path& ssh_dir, const SshKey& key, bool allow_replace);

enum class KeyFileAccess : uint8_t {
    Private, // 0600 whatever the file had: OpenSSH refuses private keys others can read
    Public,  // a new file gets 0644 less the umask; an existing one keeps its mode
};

// Writes the text unchanged, adding one LF when it is empty or does not end with one: a private key into a 0600
// temporary file in the same folder, then renamed over the path; a public key by creating or truncating the file.
// Fails with "Failed to write <path>".
Result<void> write_key_file(const std::filesystem::path& path, std::string_view text, KeyFileAccess access);

// The toast that reports an export of "Export to this computer"; an error is logged here, where it is handled.
// `after_replace` is set for the export run by a confirmed replace prompt.
KeychainNotice export_notice(const Result<KeyExportOutcome>& outcome, bool after_replace);

struct ReplacePrompt {
    std::string title;
    std::string message;
    std::string confirm_label;
    std::string cancel_label;
};
ReplacePrompt replace_prompt(const KeyReplaceNeeded& outcome, const SshKey& key);

} // namespace vh::app
