#include "app/vault_lists/conflicted.h"

namespace vh::app {

ConflictsByKind conflicts_of_kind(const VaultConflicts& conflicts, VaultItemKind kind)
{
    ConflictsByKind out;
    if (kind == VaultItemKind::UserPreferences)
        return out;
    for (const auto& entry : conflicts.entries)
        if (entry.kind == kind)
            out.insert_or_assign(entry.item_id, entry);
    return out;
}

std::optional<json::Value> deleted_item_placeholder(VaultItemKind kind)
{
    json::Value v = json::Value::object();
    switch (kind) {
    case VaultItemKind::SshHost: {
        v["name"] = "Deleted host";
        v["hostname"] = "";
        v["port"] = uint64_t(22);
        v["os"] = nullptr;
        v["icon"] = nullptr;
        v["group_id"] = nullptr;
        json::Value auth = json::Value::object();
        auth["type"] = "Password";
        auth["username"] = "";
        auth["password"] = "";
        v["auth"] = std::move(auth);
        return v;
    }
    case VaultItemKind::SshHostGroup:
        v["name"] = "Deleted group";
        v["color"] = nullptr;
        return v;
    case VaultItemKind::SshIdentity:
        v["name"] = "Deleted identity";
        v["username"] = "";
        v["password"] = nullptr;
        v["key_id"] = nullptr;
        return v;
    case VaultItemKind::SshKey:
        v["name"] = "Deleted key";
        v["key_type"] = "ed25519";
        v["private_key"] = "";
        v["public_key"] = "";
        v["passphrase"] = nullptr;
        v["fingerprint"] = "";
        v["is_encrypted"] = false;
        return v;
    case VaultItemKind::SshKnownHost:
        v["hostname"] = "Deleted known host";
        v["port"] = uint64_t(0);
        v["key_type"] = "";
        v["fingerprint"] = "";
        return v;
    case VaultItemKind::Snippet:
        v["name"] = "Deleted snippet";
        v["text"] = "";
        v["package_id"] = nullptr;
        return v;
    case VaultItemKind::SnippetPackage:
        v["name"] = "Deleted package";
        v["color"] = nullptr;
        return v;
    case VaultItemKind::UserPreferences: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<VaultConflictEntry> conflict_for(const ConflictsByKind& conflicts, const Uuid& id)
{
    if (conflicts.empty())
        return std::nullopt;
    auto it = conflicts.find(id);
    if (it == conflicts.end())
        return std::nullopt;
    return it->second;
}

void log_unreadable_conflict(const Uuid& id, const Error& error)
{
    log::error("vornhale::screens::app::shared", "failed to parse conflicted vault item {}: {}", id.to_string(),
               error.to_string());
}

} // namespace vh::app
