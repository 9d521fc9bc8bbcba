// List rules of the workspace's views that are the program's own: the conflicted item ids each vault list marks
// as blocked, the known hosts an import offers, the keymap editor's text filter and the entries of a remote folder
// listing.
#pragma once

#include "app/keybindings/command_registry.h"
#include "app/storage/known_hosts.h"
#include "app/vault/vault_context.h"
#include "base/uuid.h"
#include "vornhale_core/ssh/sftp_types.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vh::app {

// The ids of the conflicts of one kind; user preferences belong to no list and never match.
std::unordered_set<Uuid> conflicted_ids(const VaultConflicts& conflicts, VaultItemKind kind);

// A known host's identity for the import: host name, port, key type and fingerprint joined with NUL characters.
std::string known_host_key(std::string_view host, uint16_t port, std::string_view key_type, std::string_view fingerprint);
// The candidates whose key is not among the existing ones, in their order; candidates are not compared with one
// another, so a line the file repeats is offered twice.
std::vector<LocalKnownHost> new_known_hosts(std::vector<LocalKnownHost> candidates,
                                            const std::unordered_set<std::string>& existing_keys);

// The commands whose lowercased title, description or category contains the (lowercased) filter; all of them
// for an empty filter. The id is not searched.
std::vector<const CommandDefinition*> filter_keymap_rows(std::span<const CommandDefinition> rows, std::string_view filter);

// One entry of a remote folder as the browser lists it.
struct ListingEntry {
    std::string name;
    std::string path; // the folder's path and the name joined with "/"
    core::SftpEntry entry;
};

// One entry per listed name, in order. "." and "..", and names holding "/" or NUL (a hostile server's), are left
// out: joined to the folder they would name another path than a child of it.
std::vector<ListingEntry> listing_entries(const std::vector<core::SftpEntry>& listing, std::string_view folder);

} // namespace vh::app
