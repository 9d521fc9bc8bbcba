// The step every vault list runs before searching and sorting: its records plus the items held only by a sync
// conflict (a blocked local deletion, or a both-sides deletion shown as a placeholder), and the lookup of the
// conflict a row carries.
#pragma once

#include "app/vault/vault_context.h"
#include "app/vault/vault_items.h"
#include "base/log.h"

#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vh::app {

using ConflictsByKind = std::unordered_map<Uuid, VaultConflictEntry>;

// The entries of one item kind, keyed by item id (a later entry replaces an earlier one); user preferences never.
ConflictsByKind conflicts_of_kind(const VaultConflicts& conflicts, VaultItemKind kind);

// What a conflict whose two sides are both deletions shows ("Deleted host", port 22, ...); none for user
// preferences.
std::optional<json::Value> deleted_item_placeholder(VaultItemKind kind);

// The copy a row keeps of its item's conflict, if it has one.
std::optional<VaultConflictEntry> conflict_for(const ConflictsByKind& conflicts, const Uuid& id);

void log_unreadable_conflict(const Uuid& id, const Error& error);

// The records in order, then one record per conflicted item the list lacks (map order: the view sorts anyway),
// read from the local side, else the remote side, else the placeholder. An unreadable content is logged and left
// out.
template<typename R>
std::vector<VaultEntry<R>> conflicted_items(std::span<const VaultEntry<R>> records, const ConflictsByKind& conflicts)
{
    std::vector<VaultEntry<R>> out(records.begin(), records.end());
    if (conflicts.empty())
        return out;
    std::unordered_set<Uuid> listed;
    listed.reserve(records.size());
    for (const auto& e : records)
        listed.insert(e.id);
    for (const auto& [id, entry] : conflicts) {
        if (listed.contains(id))
            continue;
        std::optional<json::Value> placeholder;
        const json::Value* content = nullptr;
        if (entry.local)
            content = &*entry.local;
        else if (entry.remote)
            content = &*entry.remote;
        else if ((placeholder = deleted_item_placeholder(entry.kind)))
            content = &*placeholder;
        if (!content)
            continue;
        auto record = json::from_value<R>(*content);
        if (!record) {
            log_unreadable_conflict(id, record.error());
            continue;
        }
        out.push_back(VaultEntry<R> { id, std::move(*record) });
    }
    return out;
}

} // namespace vh::app
