// The import of this computer's OpenSSH known_hosts into the vault: which file entries are new (the vault's known
// hosts compared by host, port, key type and fingerprint, RSA names read as one type), the toast that says why
// nothing is offered, the vault writes of the confirmed entries and the texts of the result.
#pragma once

#include "app/storage/known_hosts.h"
#include "app/vault/vault_store.h"

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vh::app {

inline constexpr std::string_view known_hosts_import_target = "vornhale::screens::app::known_hosts::import_dialog";

// The display form of ~/.ssh/known_hosts, or that literal when the home folder is unknown.
std::string known_hosts_path_text();

// The message a check ends with instead of a dialog.
struct ImportNotice {
    uint8_t kind { 0 }; // 0 information, 2 warning, 3 error
    std::string title;
    std::string message;
    bool operator==(const ImportNotice&) const = default;
};
// The entries the dialog offers, as the records they become (key types in their stored form).
using ImportCandidates = std::vector<SshKnownHost>;

// What "Import Local" does with the file as read: a notice, or the candidates in file order.
std::variant<ImportNotice, ImportCandidates> known_hosts_import_check(const Result<LocalKnownHosts>& loaded,
                                                                      std::string_view path_text,
                                                                      std::span<const VaultEntry<SshKnownHost>> vault);

// What the file held that cannot be imported, for the user: "Skipped 2 hashed or wildcard hosts and 1 unreadable
// line." (either part alone when the other is 0); nothing when every line was read.
std::optional<std::string> known_hosts_skipped_text(const LocalKnownHosts& file);

// One new-item upsert per entry, in order.
std::vector<VaultItemWrite> known_host_import_writes(std::span<const SshKnownHost> entries);

// "Import 3 known hosts" / "Import 1 known host"; "Imported 3 known hosts." / "Imported 1 known host.".
std::string import_known_hosts_title(size_t count);
std::string imported_known_hosts_message(size_t count);

// Writes every entry in one call; the error is logged here and handed back.
Result<void> import_known_hosts(VaultContext& vault, std::span<const SshKnownHost> entries);

} // namespace vh::app
