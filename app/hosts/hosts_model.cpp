#include "app/hosts/hosts_model.h"

#include "app/vault_lists/row_data.h"
#include "app/vault_lists/host_key_prompt_dialog.h"
#include "app/ssh/search_score.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/list_search.h"
#include "app/vault_lists/sorting.h"
#include "base/utf8.h"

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

namespace {

std::array<std::string, 6> lowered_fields(const SshHost& host, std::string_view group_name, std::string_view auth_label)
{
    return { lower_unicode(host.name),   lower_unicode(host.hostname),
             lower_unicode(group_name),  lower_unicode(auth_label),
             lower_unicode(host.os ? std::string_view(*host.os) : std::string_view()),
             std::to_string(host.port) };
}

uint32_t lowered_host_score(const std::array<std::string, 6>& lowered, std::string_view query_lower)
{
    static constexpr uint32_t weights[] = { 100, 80, 40, 20, 20, 10 };
    std::array<SearchField, 6> fields;
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i] = SearchField { lowered[i], weights[i] };
    return lowered_match_score(query_lower, fields);
}

} // namespace

uint32_t host_search_score(const SshHost& host, std::string_view group_name, std::string_view auth_label,
                           std::string_view query_lower)
{
    return lowered_host_score(lowered_fields(host, group_name, auth_label), lower_unicode(query_lower));
}

HostSearchKeys host_search_keys(const SshHost& host, const std::unordered_map<Uuid, std::string>& group_names,
                                const std::unordered_map<Uuid, std::string>& identity_names)
{
    HostSearchKeys keys;
    keys.auth_label = auth_label(host, identity_names);
    if (host.group_id)
        if (auto it = group_names.find(*host.group_id); it != group_names.end())
            keys.group_name = it->second;
    keys.lowered = lowered_fields(host, keys.group_name ? std::string_view(*keys.group_name) : std::string_view(),
                                  keys.auth_label);
    return keys;
}

std::optional<HostCardData> host_card_data(const VaultEntry<SshHost>& host, const HostFilter& filter)
{
    static const std::unordered_map<Uuid, std::string> none;
    return host_card_data(host,
                          host_search_keys(host.record, filter.group_names ? *filter.group_names : none,
                                           filter.identity_names ? *filter.identity_names : none),
                          filter);
}

namespace {

// The score of a host the filter lets through (0 when not searching); none when it hides the host.
std::optional<uint32_t> visible_host_score(const VaultEntry<SshHost>& host, const HostSearchKeys& keys,
                                           const HostFilter& filter)
{
    const bool searching = !filter.query.empty();
    const auto& group_id = host.record.group_id;
    if (filter.open_group && (!group_id || *group_id != *filter.open_group))
        return std::nullopt;
    if (!filter.open_group && !searching && keys.group_name)
        return std::nullopt;
    if (!searching)
        return 0u;
    uint32_t score = lowered_host_score(keys.lowered, filter.query);
    if (score == 0)
        return std::nullopt;
    return score;
}

HostCardData visible_host_card(const VaultEntry<SshHost>& host, const HostSearchKeys& keys, const HostFilter& filter,
                               uint32_t score)
{
    const bool searching = !filter.query.empty();
    HostCardData card { host, {}, std::nullopt, score };
    if (searching && !filter.open_group && keys.group_name)
        card.subtitle = *keys.group_name + " \u00b7 " + keys.auth_label;
    else
        card.subtitle = keys.auth_label;
    if (filter.conflicts)
        card.conflict = conflict_for(*filter.conflicts, host.id);
    return card;
}

// A visible host while the page is sorted, with the keys the sorting reads at hand.
struct SortedHit {
    const VaultEntry<SshHost>* host;
    HostHit hit;
};
std::string_view sort_name_key(const SortedHit& h) { return h.host->record.name; }
const Uuid& sort_id_key(const SortedHit& h) { return h.host->id; }

HostFilter page_filter(const HostsPage& page)
{
    const HostsCatalogue& c = *page.catalogue;
    return HostFilter { page.scope, page.query, &c.group_names, &c.identity_names, &c.host_conflicts };
}

} // namespace

std::optional<HostCardData> host_card_data(const VaultEntry<SshHost>& host, const HostSearchKeys& keys,
                                           const HostFilter& filter)
{
    std::optional<uint32_t> score = visible_host_score(host, keys, filter);
    if (!score)
        return std::nullopt;
    return visible_host_card(host, keys, filter, *score);
}

std::vector<VaultListRow> host_list_items(size_t group_cards, size_t host_cards, uint16_t columns)
{
    size_t per_row = std::max<size_t>(1, columns);
    bool headers = group_cards > 0 && host_cards > 0;
    std::vector<VaultListRow> items;
    items.reserve((group_cards + host_cards) / per_row + 4);
    if (headers)
        items.push_back({ VaultListRow::Kind::Heading, "Groups", 0, 0 });
    for (size_t s = 0; s < group_cards; s += per_row)
        items.push_back({ VaultListRow::Kind::FirstSectionCards, {}, s, std::min(s + per_row, group_cards) });
    if (headers)
        items.push_back({ VaultListRow::Kind::Heading, "Hosts", 0, 0 });
    for (size_t s = 0; s < host_cards; s += per_row)
        items.push_back({ VaultListRow::Kind::SecondSectionCards, {}, s, std::min(s + per_row, host_cards) });
    return items;
}

std::shared_ptr<const HostsCatalogue> hosts_catalogue(const VaultItems& items, const VaultConflicts& conflicts)
{
    auto c = std::make_shared<HostsCatalogue>();
    c->group_conflicts = conflicts_of_kind(conflicts, VaultItemKind::SshHostGroup);
    c->host_conflicts = conflicts_of_kind(conflicts, VaultItemKind::SshHost);
    c->groups = conflicted_items<SshHostGroup>(items.host_groups(), c->group_conflicts);
    c->hosts = conflicted_items<SshHost>(items.hosts(), c->host_conflicts);
    name_by_id_map<SshHostGroup>(c->groups, c->group_names);
    name_by_id_map<SshIdentity>(items.identities(), c->identity_names);
    c->keys.reserve(c->hosts.size());
    for (const auto& h : c->hosts) {
        c->keys.push_back(host_search_keys(h.record, c->group_names, c->identity_names));
        if (h.record.group_id)
            ++c->group_counts[*h.record.group_id];
    }
    return c;
}

HostsPage hosts_page(const VaultItems& items, const VaultConflicts& conflicts, const ThemeColors& theme,
                     const HostsPageInput& input)
{
    return hosts_page(hosts_catalogue(items, conflicts), theme, input, nullptr);
}

HostsPage hosts_page(std::shared_ptr<const HostsCatalogue> catalogue, const ThemeColors& theme,
                     const HostsPageInput& input, const HostsPage* previous)
{
    HostsPage page;
    page.catalogue = std::move(catalogue);
    const HostsCatalogue& c = *page.catalogue;
    page.query = lower_unicode(input.search);
    bool searching = !page.query.empty();
    std::optional<Uuid> open = input.open_group;
    if (open) {
        auto it = std::find_if(c.groups.begin(), c.groups.end(), [&](const auto& g) { return g.id == *open; });
        if (it == c.groups.end()) {
            open.reset();
            page.open_group_gone = true;
        } else {
            page.open_group = it->record;
        }
    }
    page.scope = open;

    if (!searching && !open) {
        page.groups = group_card_data(c.groups, c.group_counts, c.group_conflicts, theme);
        sort_by_mode(page.groups, input.sort);
    }

    bool narrows = previous && previous->catalogue == page.catalogue && previous->scope == open
                   && query_narrows(previous->query, page.query);
    HostFilter filter = page_filter(page);
    std::vector<uint32_t> candidates = search_candidates(narrows, narrows ? std::span(previous->matches)
                                                                          : std::span<const uint32_t>(),
                                                         c.hosts.size());
    std::vector<SortedHit> hits;
    hits.reserve(candidates.size());
    for (uint32_t i : candidates)
        if (std::optional<uint32_t> score = visible_host_score(c.hosts[i], c.keys[i], filter)) {
            page.matches.push_back(i);
            hits.push_back({ &c.hosts[i], { i, *score } });
        }
    sort_by_mode(hits, input.sort, page.query, [](const SortedHit& h) { return h.hit.score; });
    page.hosts.reserve(hits.size());
    for (const SortedHit& h : hits)
        page.hosts.push_back(h.hit);
    page.items = host_list_items(page.groups.size(), page.hosts.size(), input.columns);
    return page;
}

HostCardData host_card_at(const HostsPage& page, size_t i)
{
    const HostsCatalogue& c = *page.catalogue;
    const HostHit& hit = page.hosts[i];
    return visible_host_card(c.hosts[hit.index], c.keys[hit.index], page_filter(page), hit.score);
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

std::string delete_host_message(std::string_view name)
{
    return truncate_with_ellipsis(name, 48) + " will be removed from your vault. This action cannot be undone.";
}

std::string delete_group_message(std::string_view name)
{
    constexpr std::string_view tail =
        " will be removed from your vault. This action cannot be undone. Any assigned hosts will be moved back to All Hosts.";
    return truncate_with_ellipsis(name, 48) + std::string(tail);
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
