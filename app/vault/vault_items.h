// VaultItems: the decrypted records of the current vault in seven lists, one per kind except user preferences,
// each an (item id, record) list in the order ids first arrived. Changed only through upsert_item and remove_item.
#pragma once

#include "app/vault/payload.h"
#include "app/vault/records.h"
#include "base/uuid.h"

#include <unordered_map>
#include <variant>
#include <vector>

namespace vh::app {

template<typename R>
struct VaultEntry {
    Uuid id;
    R record;
};

// A record read from an item's content, ready to be put into the lists (monostate: user preferences).
using VaultRecord = std::variant<std::monostate, SshHost, SshHostGroup, SshIdentity, SshKey, SshKnownHost, Snippet,
                                 SnippetPackage>;

// Reads the content as the kind's record. A failure is logged (type name, id, reader's error; never the content)
// and returned.
Result<VaultRecord> read_vault_record(VaultItemKind kind, const Uuid& id, const json::Value& content);

class VaultItems {
public:
    // Copies and moves are out of line: seven lists of records are a lot of code to compile into every user.
    VaultItems();
    VaultItems(const VaultItems&);
    VaultItems(VaultItems&&) noexcept;
    VaultItems& operator=(const VaultItems&);
    VaultItems& operator=(VaultItems&&) noexcept;
    ~VaultItems();

    const std::vector<VaultEntry<SshHost>>& hosts() const { return m_hosts.entries; }
    const std::vector<VaultEntry<SshHostGroup>>& host_groups() const { return m_host_groups.entries; }
    const std::vector<VaultEntry<SshIdentity>>& identities() const { return m_identities.entries; }
    const std::vector<VaultEntry<SshKey>>& keys() const { return m_keys.entries; }
    const std::vector<VaultEntry<SshKnownHost>>& known_hosts() const { return m_known_hosts.entries; }
    const std::vector<VaultEntry<Snippet>>& snippets() const { return m_snippets.entries; }
    const std::vector<VaultEntry<SnippetPackage>>& snippet_packages() const { return m_snippet_packages.entries; }

    bool all_empty() const;
    size_t size() const;

    // Reads the content as the kind's record, then replaces the entry with that id in place or appends one.
    // User preferences change nothing. A content that does not read leaves the lists unchanged.
    Result<void> upsert_item(VaultItemKind kind, const Uuid& id, json::Value content);
    // Removes the entries of that kind with that id; user preferences and unknown ids change nothing.
    void remove_item(VaultItemKind kind, const Uuid& id);

    // The second half of upsert_item, for callers that read the record before committing to the change.
    void put_record(const Uuid& id, VaultRecord record);

private:
    template<typename R>
    struct List {
        std::vector<VaultEntry<R>> entries;
        std::unordered_map<Uuid, size_t> index; // id -> position, so loading stays linear

        void put(const Uuid& id, R record);
        void remove(const Uuid& id);
    };

    List<SshHost> m_hosts;
    List<SshHostGroup> m_host_groups;
    List<SshIdentity> m_identities;
    List<SshKey> m_keys;
    List<SshKnownHost> m_known_hosts;
    List<Snippet> m_snippets;
    List<SnippetPackage> m_snippet_packages;
};

} // namespace vh::app
