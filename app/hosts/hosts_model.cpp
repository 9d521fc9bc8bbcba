#include "app/hosts/hosts_model.h"

#include "app/hosts/host_key_prompt_dialog.h"
#include "app/ssh/search_score.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/sorting.h"

#include <algorithm>
#include <array>

namespace vh::app {

namespace {

std::string auth_label(const SshHost& host, const std::unordered_map<Uuid, std::string>& identities)
{
    return std::visit(
        [&](const auto& a) -> std::string {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, SshHostAuth::Identity>) {
                auto it = identities.find(a.identity_id);
                return it == identities.end() ? std::string("Unknown identity") : it->second;
            } else {
                return a.username;
            }
        },
        host.auth.value);
}

} // namespace

uint32_t host_search_score(const SshHost& host, std::string_view group_name, std::string_view auth_label,
                           std::string_view query_lower)
{
    std::string port = std::to_string(host.port);
    std::string_view os = host.os ? std::string_view(*host.os) : std::string_view();
    std::array<SearchField, 6> fields { SearchField { host.name, 100 }, SearchField { host.hostname, 80 },
                                        SearchField { group_name, 40 },  SearchField { auth_label, 20 },
                                        SearchField { os, 20 },          SearchField { port, 10 } };
    return search_match_score(query_lower, fields);
}

std::optional<HostCardData> host_card_data(const VaultEntry<SshHost>& host, const HostFilter& filter)
{
    static const std::unordered_map<Uuid, std::string> none;
    const auto& groups = filter.group_names ? *filter.group_names : none;
    const auto& identities = filter.identity_names ? *filter.identity_names : none;
    const bool searching = !filter.query.empty();
    const auto& group_id = host.record.group_id;
    if (filter.open_group && (!group_id || *group_id != *filter.open_group))
        return std::nullopt;
    const std::string* group_name = nullptr;
    if (group_id)
        if (auto it = groups.find(*group_id); it != groups.end())
            group_name = &it->second;
    if (!filter.open_group && !searching && group_name)
        return std::nullopt;
    std::string label = auth_label(host.record, identities);
    uint32_t score = 0;
    if (searching) {
        score = host_search_score(host.record, group_name ? std::string_view(*group_name) : std::string_view(), label,
                                  filter.query);
        if (score == 0)
            return std::nullopt;
    }
    HostCardData card { host, {}, std::nullopt, score };
    if (searching && !filter.open_group && group_name)
        card.subtitle = *group_name + " \u00b7 " + label;
    else
        card.subtitle = std::move(label);
    if (filter.conflicts)
        card.conflict = conflict_for(*filter.conflicts, host.id);
    return card;
}

std::vector<HostListItem> host_list_items(size_t group_cards, size_t host_cards, uint16_t columns)
{
    size_t per_row = std::max<size_t>(1, columns);
    bool headers = group_cards > 0 && host_cards > 0;
    std::vector<HostListItem> items;
    items.reserve((group_cards + host_cards) / per_row + 4);
    if (headers)
        items.push_back({ HostListItem::Kind::SectionHeader, "Groups", 0, 0 });
    for (size_t s = 0; s < group_cards; s += per_row)
        items.push_back({ HostListItem::Kind::GroupRow, {}, s, std::min(s + per_row, group_cards) });
    if (headers)
        items.push_back({ HostListItem::Kind::SectionHeader, "Hosts", 0, 0 });
    for (size_t s = 0; s < host_cards; s += per_row)
        items.push_back({ HostListItem::Kind::HostRow, {}, s, std::min(s + per_row, host_cards) });
    return items;
}

uint16_t host_columns(float viewport_width) { return card_grid_columns(viewport_width); }

float host_card_width(float list_width, uint16_t columns)
{
    float gaps = 8.0f * static_cast<float>(std::max<uint16_t>(columns, 1) - 1);
    if (list_width > gaps)
        return (list_width - gaps) / static_cast<float>(std::max<uint16_t>(columns, 1));
    return 320;
}

HostsPage hosts_page(const VaultItems& items, const VaultConflicts& conflicts, const ThemeColors& theme,
                     const HostsPageInput& input)
{
    HostsPage page;
    ConflictsByKind group_conflicts = conflicts_of_kind(conflicts, VaultItemKind::SshHostGroup);
    ConflictsByKind host_conflicts = conflicts_of_kind(conflicts, VaultItemKind::SshHost);
    std::vector<VaultEntry<SshHostGroup>> groups = conflicted_items<SshHostGroup>(items.host_groups(), group_conflicts);
    std::vector<VaultEntry<SshHost>> hosts = conflicted_items<SshHost>(items.hosts(), host_conflicts);

    std::unordered_map<Uuid, std::string> group_names;
    name_by_id_map<SshHostGroup>(groups, group_names);
    std::unordered_map<Uuid, std::string> identity_names;
    name_by_id_map<SshIdentity>(items.identities(), identity_names);
    for (const auto& k : items.known_hosts())
        page.trusted.emplace(k.record.hostname, k.record.port);
    page.vault_has_keys = !items.keys().empty();

    std::string query = lower_case_text(input.search);
    bool searching = !query.empty();
    std::optional<Uuid> open = input.open_group;
    if (open) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == *open; });
        if (it == groups.end()) {
            open.reset();
            page.open_group_gone = true;
        } else {
            page.open_group = it->record;
        }
    }

    if (!searching && !open) {
        std::unordered_map<Uuid, uint64_t> counts;
        for (const auto& h : hosts)
            if (h.record.group_id)
                ++counts[*h.record.group_id];
        page.groups = group_card_data(groups, counts, group_conflicts, theme);
        sort_by_mode(page.groups, input.sort);
    }

    HostFilter filter { open, query, &group_names, &identity_names, &host_conflicts };
    page.hosts.reserve(hosts.size());
    for (const auto& h : hosts)
        if (auto card = host_card_data(h, filter))
            page.hosts.push_back(std::move(*card));
    sort_by_mode(page.hosts, input.sort, query, [](const HostCardData& c) { return c.score; });
    page.items = host_list_items(page.groups.size(), page.hosts.size(), input.columns);
    return page;
}

EmptyState hosts_empty_state(bool group_open, bool searching)
{
    if (group_open)
        return searching ? EmptyState { "server", "No hosts in this group match",
                                        "Try a different search to find a host in this group." }
                         : EmptyState { "server", "No hosts in this group yet",
                                        "Add a host to this group and it will show up here." };
    if (searching)
        return { "server", "No hosts match", "Try a different search \u2014 names, hostnames, groups, and auth all count." };
    return { "server", "No hosts or groups yet", "Hosts and groups you save to your vault will show up here." };
}

std::string cut_host_label(std::string_view name) { return host_key_host_label(name); }

std::string delete_host_message(std::string_view name)
{
    return cut_host_label(name) + " will be removed from your vault. This action cannot be undone.";
}

std::string delete_group_message(std::string_view name)
{
    return cut_host_label(name)
           + " will be removed from your vault. This action cannot be undone. Any assigned hosts will be moved back to "
             "All Hosts.";
}

std::optional<std::vector<VaultItemWrite>> move_host_writes(std::span<const VaultEntry<SshHost>> hosts,
                                                            const Uuid& host_id, const Uuid& group_id)
{
    auto it = std::find_if(hosts.begin(), hosts.end(), [&](const auto& h) { return h.id == host_id; });
    if (it == hosts.end() || it->record.group_id == group_id)
        return std::nullopt;
    SshHost moved = it->record;
    moved.group_id = group_id;
    std::vector<VaultItemWrite> batch;
    batch.push_back({ VaultItemWrite::Upsert { VaultItemKind::SshHost, host_id, to_json(moved) } });
    return batch;
}

std::vector<VaultItemWrite> delete_group_writes(std::span<const VaultEntry<SshHost>> hosts, const Uuid& group_id)
{
    std::vector<VaultItemWrite> batch = group_delete_rewrites(hosts, group_id);
    batch.push_back({ VaultItemWrite::Delete { VaultItemKind::SshHostGroup, group_id } });
    return batch;
}

} // namespace vh::app
