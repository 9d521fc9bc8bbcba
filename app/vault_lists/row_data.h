// What the vault lists draw per row, made from the records of `VaultItems`: name lookups, group and package card
// data with their count labels and colours, identity and key rows with their search texts, the SFTP picker's
// group entries and the known-hosts rows. Every output is a copy; nothing points back into the lists.
#pragma once

#include "app/theme/theme.h"
#include "app/vault/vault_store.h"
#include "app/vault_lists/conflicted.h"
#include "base/utf8.h"
#include "ui/text_system.h"

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vh::app {

// Item id -> name; a later record with the same id replaces the earlier name.
template<typename R>
void name_by_id_map(std::span<const VaultEntry<R>> records, std::unordered_map<Uuid, std::string>& map)
{
    for (const auto& e : records)
        map.insert_or_assign(e.id, e.record.name);
}

// The card colour of a group or package and the alpha its background takes.
struct ColourPair {
    Rgba colour;
    float factor { 0 };
    bool operator==(const ColourPair&) const = default;
};
// The palette colour of the same name at 0.25; without a colour the foreground at 0.175.
ColourPair collection_colour_pair(const std::optional<HostGroupColor>& color, const ThemeColors& theme);
const Rgba& palette_colour(HostGroupColor color, const ThemeColors& theme);

// "1 host" / "N hosts", "1 snippet" / "N snippets".
std::string host_count_label(uint64_t count);
std::string snippet_count_label(uint64_t count);
// "Ed25519", "RSA 2048", "RSA 4096".
std::string_view key_type_label(SshKeyType type);

struct GroupCardData {
    std::string name;
    std::optional<HostGroupColor> color;
    std::string count_label;
    std::optional<VaultConflictEntry> conflict;
    Uuid id;
    ColourPair colours;
};
using PackageCardData = GroupCardData;

struct IdentityRowData {
    SshIdentity record;
    std::string search_text; // empty while no search is active
    std::string auth_label;
    std::optional<VaultConflictEntry> conflict;
    Uuid id;
};

struct KeyRowData {
    SshKey record;
    std::string search_text;
    std::optional<VaultConflictEntry> conflict;
    Uuid id;
};

struct SftpGroupEntry {
    std::string name;
    Uuid id;
    ColourPair colours;
};

std::vector<GroupCardData> group_card_data(std::span<const VaultEntry<SshHostGroup>> groups,
                                           const std::unordered_map<Uuid, uint64_t>& host_counts,
                                           const ConflictsByKind& conflicts, const ThemeColors& theme);
std::vector<PackageCardData> package_card_data(std::span<const VaultEntry<SnippetPackage>> packages,
                                               const std::unordered_map<Uuid, uint64_t>& snippet_counts,
                                               const ConflictsByKind& conflicts, const ThemeColors& theme);
// `search_lower` is the lower-cased search text; with it empty the search texts stay empty.
std::vector<IdentityRowData> identity_row_data(std::span<const VaultEntry<SshIdentity>> identities,
                                               std::span<const VaultEntry<SshKey>> keys, std::string_view search_lower,
                                               const ConflictsByKind& conflicts);
// The lower-cased texts a keychain search looks in: name, username and auth label; name, type label and fingerprint.
std::string identity_search_text(const SshIdentity& identity, std::string_view auth_label);
std::string key_search_text(const SshKey& key);
std::vector<KeyRowData> key_row_data(std::span<const VaultEntry<SshKey>> keys, std::string_view search_lower,
                                     const ConflictsByKind& conflicts);
std::vector<SftpGroupEntry> sftp_group_entries(std::span<const VaultEntry<SshHostGroup>> groups,
                                               const ThemeColors& theme);

// A row of the known-hosts list: "host:port", "key type — fingerprint", and the raw JSON stored for the item.
struct KnownHostRow {
    std::string hostname;
    std::string address;
    std::string detail;
    uint16_t port { 0 };
    std::optional<json::Value> raw_item;
    Uuid id;
};
std::vector<KnownHostRow> known_host_rows(std::span<const VaultEntry<SshKnownHost>> known_hosts,
                                          const std::unordered_map<Uuid, json::Value>& raw_items);

// ASCII letters and digits kept, every other character (per Unicode scalar value) becomes "_".
std::string ascii_name(std::string_view text);

// A label of a listing's header or crumb bar; a label of kind 2 carries the listing's extra width (a badge).
struct ColumnLabel {
    std::string text;
    uint8_t kind { 0 };
};
// Each label's width: its text shaped at weight 400 in `font` and `font_size`, plus `padding`, plus `extra_width`
// for a label of kind 2.
std::vector<float> column_label_widths(const std::vector<ColumnLabel>& labels, ui::TextSystem& text, ui::Font font,
                                       float font_size, float extra_width, float padding);

// Deleting a collection: the hosts of the group written again without it, the snippets of the package without
// it, each keeping its id; one write per item, in list order.
std::vector<VaultItemWrite> group_delete_rewrites(std::span<const VaultEntry<SshHost>> hosts, const Uuid& group_id);
std::vector<VaultItemWrite> package_delete_rewrites(std::span<const VaultEntry<Snippet>> snippets,
                                                    const Uuid& package_id);

} // namespace vh::app
