#include "app/vault_lists/row_data.h"

#include "app/ssh/host_auth.h"
#include "base/utf8.h"
#include "terminal_ui/text/text_utils.h"

namespace vh::app {

const Rgba& palette_colour(HostGroupColor color, const ThemeColors& theme)
{
    switch (color) {
    case HostGroupColor::Red: return theme.red;
    case HostGroupColor::Green: return theme.green;
    case HostGroupColor::Yellow: return theme.yellow;
    case HostGroupColor::Blue: return theme.blue;
    case HostGroupColor::Magenta: return theme.magenta;
    case HostGroupColor::Cyan: return theme.cyan;
    }
    return theme.foreground;
}

ColourPair collection_colour_pair(const std::optional<HostGroupColor>& color, const ThemeColors& theme)
{
    if (color)
        return { palette_colour(*color, theme), 0.25f };
    return { theme.foreground, 0.175f };
}

std::string host_count_label(uint64_t count) { return count == 1 ? "1 host" : std::to_string(count) + " hosts"; }
std::string snippet_count_label(uint64_t count)
{
    return count == 1 ? "1 snippet" : std::to_string(count) + " snippets";
}

std::string_view key_type_label(SshKeyType type)
{
    switch (type) {
    case SshKeyType::Ed25519: return "Ed25519";
    case SshKeyType::Rsa2048: return "RSA 2048";
    case SshKeyType::Rsa4096: return "RSA 4096";
    }
    return "Ed25519";
}

namespace {
template<typename R>
std::vector<GroupCardData> collection_cards(std::span<const VaultEntry<R>> records,
                                            const std::unordered_map<Uuid, uint64_t>& counts,
                                            const ConflictsByKind& conflicts, const ThemeColors& theme,
                                            std::string (*label)(uint64_t))
{
    std::vector<GroupCardData> out;
    out.reserve(records.size());
    for (const auto& e : records) {
        auto it = counts.find(e.id);
        out.push_back(GroupCardData { e.record.name, e.record.color, label(it == counts.end() ? 0 : it->second),
                                      conflict_for(conflicts, e.id), e.id,
                                      collection_colour_pair(e.record.color, theme) });
    }
    return out;
}
} // namespace

std::vector<GroupCardData> group_card_data(std::span<const VaultEntry<SshHostGroup>> groups,
                                           const std::unordered_map<Uuid, uint64_t>& host_counts,
                                           const ConflictsByKind& conflicts, const ThemeColors& theme)
{
    return collection_cards(groups, host_counts, conflicts, theme, host_count_label);
}

std::vector<PackageCardData> package_card_data(std::span<const VaultEntry<SnippetPackage>> packages,
                                               const std::unordered_map<Uuid, uint64_t>& snippet_counts,
                                               const ConflictsByKind& conflicts, const ThemeColors& theme)
{
    return collection_cards(packages, snippet_counts, conflicts, theme, snippet_count_label);
}

std::string identity_search_text(const SshIdentity& identity, std::string_view auth_label)
{
    return lower_unicode(identity.name + " " + identity.username + " " + std::string(auth_label));
}

std::string key_search_text(const SshKey& key)
{
    return lower_unicode(key.name + " " + std::string(key_type_label(key.key_type)) + " " + key.fingerprint);
}

std::vector<IdentityRowData> identity_row_data(std::span<const VaultEntry<SshIdentity>> identities,
                                               std::span<const VaultEntry<SshKey>> keys, std::string_view search_lower,
                                               const ConflictsByKind& conflicts)
{
    // The label asks whether the identity's key exists: looked up once here rather than by a walk over every key
    // per identity.
    std::unordered_map<Uuid, size_t> key_at;
    key_at.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        key_at.try_emplace(keys[i].id, i);
    std::vector<IdentityRowData> out;
    out.reserve(identities.size());
    for (const auto& e : identities) {
        std::span<const VaultEntry<SshKey>> its_key;
        if (e.record.key_id)
            if (auto it = key_at.find(*e.record.key_id); it != key_at.end())
                its_key = keys.subspan(it->second, 1);
        IdentityRowData row { e.record, {}, host_auth_summary_label(e.record, its_key), conflict_for(conflicts, e.id),
                              e.id };
        if (!search_lower.empty())
            row.search_text = identity_search_text(e.record, row.auth_label);
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<KeyRowData> key_row_data(std::span<const VaultEntry<SshKey>> keys, std::string_view search_lower,
                                     const ConflictsByKind& conflicts)
{
    std::vector<KeyRowData> out;
    out.reserve(keys.size());
    for (const auto& e : keys) {
        KeyRowData row { e.record, {}, conflict_for(conflicts, e.id), e.id };
        if (!search_lower.empty())
            row.search_text = key_search_text(e.record);
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<SftpGroupEntry> sftp_group_entries(std::span<const VaultEntry<SshHostGroup>> groups,
                                               const ThemeColors& theme)
{
    std::vector<SftpGroupEntry> out;
    out.reserve(groups.size());
    for (const auto& e : groups)
        out.push_back({ e.record.name, e.id, collection_colour_pair(e.record.color, theme) });
    return out;
}

std::vector<KnownHostRow> known_host_rows(std::span<const VaultEntry<SshKnownHost>> known_hosts,
                                          const std::unordered_map<Uuid, json::Value>& raw_items)
{
    std::vector<KnownHostRow> out;
    out.reserve(known_hosts.size());
    for (const auto& e : known_hosts) {
        KnownHostRow row;
        row.hostname = e.record.hostname;
        row.address = e.record.hostname + ":" + std::to_string(e.record.port);
        row.detail = host_key_type_label(e.record.key_type) + " \xE2\x80\x94 " + e.record.fingerprint;
        row.port = e.record.port;
        if (auto it = raw_items.find(e.id); it != raw_items.end())
            row.raw_item = it->second;
        row.id = e.id;
        out.push_back(std::move(row));
    }
    return out;
}

std::string ascii_name(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : term_ui::chars_vec(text)) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += keep ? char(c) : '_';
    }
    return out;
}

std::vector<float> column_label_widths(const std::vector<ColumnLabel>& labels, ui::TextSystem& text, ui::Font font,
                                       float font_size, float extra_width, float padding)
{
    font.weight = 400;
    std::vector<float> widths;
    widths.reserve(labels.size());
    for (const auto& label : labels)
        widths.push_back((label.kind == 2 ? extra_width : 0.0f) + text.measure_width(label.text, font, font_size) + padding);
    return widths;
}

std::vector<VaultItemWrite> group_delete_rewrites(std::span<const VaultEntry<SshHost>> hosts, const Uuid& group_id)
{
    std::vector<VaultItemWrite> out;
    for (const auto& e : hosts) {
        if (e.record.group_id != group_id)
            continue;
        SshHost copy = e.record;
        copy.group_id.reset();
        out.push_back(VaultItemWrite { VaultItemWrite::Upsert { VaultItemKind::SshHost, e.id, to_json(copy) } });
    }
    return out;
}

std::vector<VaultItemWrite> package_delete_rewrites(std::span<const VaultEntry<Snippet>> snippets,
                                                    const Uuid& package_id)
{
    std::vector<VaultItemWrite> out;
    for (const auto& e : snippets) {
        if (e.record.package_id != package_id)
            continue;
        Snippet copy { e.record.name, e.record.text, std::nullopt };
        out.push_back(VaultItemWrite { VaultItemWrite::Upsert { VaultItemKind::Snippet, e.id, to_json(copy) } });
    }
    return out;
}

} // namespace vh::app
