/*
 * Turns an item's decrypted JSON into a typed record and files it in the list for its type. An
 * upsert goes through read_vault_record and read_as before put_record picks the list from the
 * record's type, while a removal picks it from the kind. List::put and List::remove are the two
 * places that change a list, and between calls they keep index[entries[i].id] equal to i for every
 * entry.
 */
#include "app/vault/vault_items.h"

#include "base/log.h"

namespace vh::app {
namespace {

constexpr std::string_view types_target = "vornhale::services::vault::types";

template<typename R>
Result<VaultRecord> read_as(const Uuid& id, const json::Value& content)
{
    auto record = json::from_value<R>(content);
    if (!record) {
        // Logged before the return below moves the error out of the result, since the message is
        // taken from it.
        log::error(types_target, "failed to deserialize {} (id={}): {}", record_type_name<R>(), id.to_string(),
                   record.error().message());
        return std::move(record).error();
    }
    return VaultRecord(std::move(*record));
}

} // namespace

Result<VaultRecord> read_vault_record(VaultItemKind kind, const Uuid& id, const json::Value& content)
{
    switch (kind) {
    case VaultItemKind::SshHost: return read_as<SshHost>(id, content);
    case VaultItemKind::SshHostGroup: return read_as<SshHostGroup>(id, content);
    case VaultItemKind::SshIdentity: return read_as<SshIdentity>(id, content);
    case VaultItemKind::SshKey: return read_as<SshKey>(id, content);
    case VaultItemKind::SshKnownHost: return read_as<SshKnownHost>(id, content);
    case VaultItemKind::Snippet: return read_as<Snippet>(id, content);
    case VaultItemKind::SnippetPackage: return read_as<SnippetPackage>(id, content);
    case VaultItemKind::UserPreferences: break;
    }
    // Reached for user preferences, which read successfully as the empty alternative. A kind added
    // without its own case would end here too and put nothing in the lists.
    return VaultRecord();
}

template<typename R>
void VaultItems::List<R>::put(const Uuid& id, R record)
{
    // A known id keeps its position: with entries A, B, C, putting B again overwrites slot 1 and
    // the index needs no change.
    if (auto it = index.find(id); it != index.end()) {
        entries[it->second].record = std::move(record);
        return;
    }
    // The size before the append is the new entry's position, for example 3 when three entries are
    // stored. With these two lines swapped the index would point one past it.
    index.emplace(id, entries.size());
    entries.push_back({ id, std::move(record) });
}

template<typename R>
void VaultItems::List<R>::remove(const Uuid& id)
{
    auto it = index.find(id);
    if (it == index.end())
        return;
    // The position is copied out first, since erasing the index entry invalidates the iterator.
    size_t at = it->second;
    index.erase(it);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
    // Entries behind the gap moved down by one, so their positions are written again. Removing B
    // from A, B, C, D gives at = 1, then C becomes 1 and D becomes 2; removing the last entry
    // leaves the loop nothing to do.
    for (size_t i = at; i < entries.size(); ++i)
        index[entries[i].id] = i;
}

VaultItems::VaultItems() = default;
// Member-wise copying is enough because the index holds positions, not pointers or iterators, so a
// copied index fits the copied entries.
VaultItems::VaultItems(const VaultItems&) = default;
VaultItems::VaultItems(VaultItems&&) noexcept = default;
VaultItems& VaultItems::operator=(const VaultItems&) = default;
VaultItems& VaultItems::operator=(VaultItems&&) noexcept = default;
VaultItems::~VaultItems() = default;

bool VaultItems::all_empty() const
{
    return size() == 0;
}

size_t VaultItems::size() const
{
    // Preferences have no list, so a vault that holds nothing else counts as empty.
    return m_hosts.entries.size() + m_host_groups.entries.size() + m_identities.entries.size() + m_keys.entries.size()
        + m_known_hosts.entries.size() + m_snippets.entries.size() + m_snippet_packages.entries.size();
}

void VaultItems::put_record(const Uuid& id, VaultRecord record)
{
    // The empty record matches no branch and is dropped here, so callers can pass preferences
    // without a check. The id is looked up only in the list of the record's own type.
    std::visit(
        [&](auto&& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, SshHost>) m_hosts.put(id, std::move(r));
            else if constexpr (std::is_same_v<R, SshHostGroup>) m_host_groups.put(id, std::move(r));
            else if constexpr (std::is_same_v<R, SshIdentity>) m_identities.put(id, std::move(r));
            else if constexpr (std::is_same_v<R, SshKey>) m_keys.put(id, std::move(r));
            else if constexpr (std::is_same_v<R, SshKnownHost>) m_known_hosts.put(id, std::move(r));
            else if constexpr (std::is_same_v<R, Snippet>) m_snippets.put(id, std::move(r));
            else if constexpr (std::is_same_v<R, SnippetPackage>) m_snippet_packages.put(id, std::move(r));
        },
        std::move(record));
}

Result<void> VaultItems::upsert_item(VaultItemKind kind, const Uuid& id, json::Value content)
{
    if (kind == VaultItemKind::UserPreferences)
        return ok();
    auto record = read_vault_record(kind, id, content);
    if (!record)
        return std::move(record).error();
    put_record(id, std::move(*record));
    return ok();
}

void VaultItems::remove_item(VaultItemKind kind, const Uuid& id)
{
    // The kind alone picks the list, so it must be the one the item was stored under; with another
    // kind the search runs in the wrong list and the entry stays.
    switch (kind) {
    case VaultItemKind::SshHost: m_hosts.remove(id); break;
    case VaultItemKind::SshHostGroup: m_host_groups.remove(id); break;
    case VaultItemKind::SshIdentity: m_identities.remove(id); break;
    case VaultItemKind::SshKey: m_keys.remove(id); break;
    case VaultItemKind::SshKnownHost: m_known_hosts.remove(id); break;
    case VaultItemKind::Snippet: m_snippets.remove(id); break;
    case VaultItemKind::SnippetPackage: m_snippet_packages.remove(id); break;
    case VaultItemKind::UserPreferences: break;
    }
}

} // namespace vh::app
