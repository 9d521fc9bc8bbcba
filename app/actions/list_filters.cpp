#include "app/actions/list_filters.h"

#include "ui/unicode.h"

namespace vh::app {

std::unordered_set<Uuid> conflicted_ids(const VaultConflicts& conflicts, VaultItemKind kind)
{
    std::unordered_set<Uuid> ids;
    if (kind == VaultItemKind::UserPreferences)
        return ids;
    for (const auto& entry : conflicts.entries)
        if (entry.kind == kind)
            ids.insert(entry.item_id);
    return ids;
}

std::string known_host_key(std::string_view host, uint16_t port, std::string_view key_type, std::string_view fingerprint)
{
    std::string key;
    key.reserve(host.size() + key_type.size() + fingerprint.size() + 9);
    key.append(host).push_back('\0');
    key.append(std::to_string(port)).push_back('\0');
    key.append(key_type).push_back('\0');
    key.append(fingerprint);
    return key;
}

std::vector<LocalKnownHost> new_known_hosts(std::vector<LocalKnownHost> candidates,
                                            const std::unordered_set<std::string>& existing_keys)
{
    std::erase_if(candidates, [&](const LocalKnownHost& c) {
        return existing_keys.contains(known_host_key(c.host, c.port, c.key_type, c.fingerprint));
    });
    return candidates;
}

std::vector<const CommandDefinition*> filter_keymap_rows(std::span<const CommandDefinition> rows, std::string_view filter)
{
    std::vector<const CommandDefinition*> out;
    for (const auto& row : rows) {
        bool keep = filter.empty();
        for (std::string_view text : { row.title, row.description, row.category }) {
            if (keep)
                break;
            keep = ui::unicode::to_lower(text).find(filter) != std::string::npos;
        }
        if (keep)
            out.push_back(&row);
    }
    return out;
}

std::vector<ListingEntry> listing_entries(const std::vector<core::SftpEntry>& listing, std::string_view folder)
{
    std::vector<ListingEntry> out;
    out.reserve(listing.size());
    for (const auto& e : listing) {
        const std::string& name = e.name;
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
            || name.find('\0') != std::string::npos)
            continue;
        std::string path(folder);
        if (path.empty() || path.back() != '/')
            path += '/';
        path += name;
        out.push_back({ name, std::move(path), e });
    }
    return out;
}

} // namespace vh::app
