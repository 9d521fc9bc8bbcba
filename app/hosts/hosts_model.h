// What the hosts list shows, worked out from the vault's lists: which hosts are visible (open group, search), their
// subtitles and scores, the group cards with their host counts, the order of both, the rows of cards the list draws
// and the key that sends the list back to its top. Also the writes of a drop onto a group and of a group delete.
#pragma once

#include "app/storage/settings.h"
#include "app/vault/vault_store.h"
#include "app/vault_lists/conflicted.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/list_page.h"
#include "app/vault_lists/row_data.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vh::app {

struct HostCardData {
    VaultEntry<SshHost> host;
    std::string subtitle;
    std::optional<VaultConflictEntry> conflict;
    uint32_t score { 0 };
};
// The keys the list's sorting reads.
inline std::string_view sort_name_key(const HostCardData& c) { return c.host.record.name; }
inline const Uuid& sort_id_key(const HostCardData& c) { return c.host.id; }

// What every host of one draw is checked against.
struct HostFilter {
    std::optional<Uuid> open_group;
    std::string query; // lower-cased; not empty = searching (blanks count)
    const std::unordered_map<Uuid, std::string>* group_names { nullptr };
    const std::unordered_map<Uuid, std::string>* identity_names { nullptr };
    const ConflictsByKind* conflicts { nullptr };
};

// What a host shows and is searched by, worked out once per version of the vault: its auth label, its group's name
// (when the group is listed) and the six scored fields lower-cased (name, hostname, group, auth label, os, port).
struct HostSearchKeys {
    std::string auth_label;
    std::optional<std::string> group_name;
    std::array<std::string, 6> lowered;
};
HostSearchKeys host_search_keys(const SshHost& host, const std::unordered_map<Uuid, std::string>& group_names,
                                const std::unordered_map<Uuid, std::string>& identity_names);

// The card of a visible host; none when the open group, its group's card or the search hides it.
std::optional<HostCardData> host_card_data(const VaultEntry<SshHost>& host, const HostFilter& filter);
// The same from the host's keys worked out beforehand.
std::optional<HostCardData> host_card_data(const VaultEntry<SshHost>& host, const HostSearchKeys& keys,
                                           const HostFilter& filter);

// The best of name ×100, hostname ×80, group name ×40, auth label ×20, os ×20 and port digits ×10.
uint32_t host_search_score(const SshHost& host, std::string_view group_name, std::string_view auth_label,
                           std::string_view query_lower);

struct HostListLayoutKey {
    uint16_t columns { 1 };
    std::optional<Uuid> open_group;
    std::string search;
    SortMode sort { SortMode::NewToOld };
    bool operator==(const HostListLayoutKey&) const = default;
};

// Headers only when both lists have cards; each list cut into rows of `columns`, the last one maybe short.
std::vector<VaultListRow> host_list_items(size_t group_cards, size_t host_cards, uint16_t columns);

// What the list is worked out from for one version of the vault (and its conflicts): the listed groups and hosts,
// the look-ups, each host's search keys and each group's host count. Kept while the vault stays as it is, so a
// keystroke only filters and sorts.
struct HostsCatalogue {
    std::vector<VaultEntry<SshHostGroup>> groups;
    std::vector<VaultEntry<SshHost>> hosts;
    std::vector<HostSearchKeys> keys; // one per host
    std::unordered_map<Uuid, std::string> group_names;
    std::unordered_map<Uuid, std::string> identity_names;
    std::unordered_map<Uuid, uint64_t> group_counts;
    ConflictsByKind group_conflicts;
    ConflictsByKind host_conflicts;
};
std::shared_ptr<const HostsCatalogue> hosts_catalogue(const VaultItems& items, const VaultConflicts& conflicts);

// A visible host of a page: its index in the catalogue and its score (0 when not searching).
struct HostHit {
    uint32_t index { 0 };
    uint32_t score { 0 };
};

// The list in one state of the view, for one version of the vault.
struct HostsPage {
    std::shared_ptr<const HostsCatalogue> catalogue;
    std::string query;                  // lower-cased
    std::optional<Uuid> scope;          // the open group the hosts were matched in
    std::vector<uint32_t> matches;      // the visible hosts, as indices in the catalogue's order
    std::vector<GroupCardData> groups;
    // The visible hosts in the list's order. Their cards are made by host_card_at as they are drawn, so a keystroke
    // copies no host records.
    std::vector<HostHit> hosts;
    std::vector<VaultListRow> items;
    std::optional<SshHostGroup> open_group; // the open group's record, when it still exists
    bool open_group_gone { false };         // a group was asked for that is no longer listed
};

struct HostsPageInput {
    std::optional<Uuid> open_group;
    std::string search; // as typed
    SortMode sort { SortMode::NewToOld };
    uint16_t columns { 1 };
    bool operator==(const HostsPageInput&) const = default;
};
HostsPage hosts_page(const VaultItems& items, const VaultConflicts& conflicts, const ThemeColors& theme,
                     const HostsPageInput& input);
// From a kept catalogue; `previous` (the last page) lends its matches when the catalogue and the open group are
// the same and the query only grew.
HostsPage hosts_page(std::shared_ptr<const HostsCatalogue> catalogue, const ThemeColors& theme,
                     const HostsPageInput& input, const HostsPage* previous);

// The card of the page's visible host `i` (below hosts.size()).
HostCardData host_card_at(const HostsPage& page, size_t i);

// The empty state the list shows when it has no items.
EmptyState hosts_empty_state(bool group_open, bool searching);

std::string delete_host_message(std::string_view name);
std::string delete_group_message(std::string_view name);

// The host written again in `group_id`: none when the host is gone or already in that group.
std::optional<std::vector<VaultItemWrite>> move_host_writes(std::span<const VaultEntry<SshHost>> hosts,
                                                            const Uuid& host_id, const Uuid& group_id);
// Every host of the group written without it, then the group's delete: one batch.
std::vector<VaultItemWrite> delete_group_writes(std::span<const VaultEntry<SshHost>> hosts, const Uuid& group_id);

} // namespace vh::app
