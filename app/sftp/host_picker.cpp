/*
 * Builds the picker's rows from the vault in one of three shapes. The top level without a filter
 * lists groups, with hosts nested under the expanded ones; a filter at the top level drops the
 * group rows and searches the hosts of the whole vault; an entered group lists its own hosts
 * alone. Hosts pass through as candidates that borrow vault records, are filtered and sorted, and
 * are copied into rows last, so the finished list holds its own data.
 */
#include "app/sftp/host_picker.h"

#include "app/ssh/entries.h"
#include "app/vault_lists/sorting.h"

#include <map>

namespace vh::app {

namespace {

// The record is borrowed from the vault, so a candidate must not outlive the build call; host_item
// copies it into the row.
struct HostCandidate {
    Uuid id;
    const SshHost* record;
    std::string address;
};
std::string_view sort_name_key(const HostCandidate& c) { return c.record->name; }

struct GroupCandidate {
    Uuid id;
    const SshHostGroup* record;
};
std::string_view sort_name_key(const GroupCandidate& c) { return c.record->name; }

template<typename E>
void sort_rows(std::vector<E>& rows, SortMode mode)
{
    if (rows.size() < 2)
        return;
    // The time orders compare ids alone, so they hold only as far as ids grow with creation.
    // Descending swaps the operands instead of negating the result: equal names then compare as
    // equal, as std::stable_sort requires, and keep their vault order.
    std::stable_sort(rows.begin(), rows.end(), [mode](const E& a, const E& b) {
        switch (mode) {
        case SortMode::NewToOld: return b.id < a.id;
        case SortMode::OldToNew: return a.id < b.id;
        case SortMode::AlphabeticalAsc: return compare_name_bytes(sort_name_key(a), sort_name_key(b)) < 0;
        case SortMode::AlphabeticalDesc: return compare_name_bytes(sort_name_key(b), sort_name_key(a)) < 0;
        }
        return false;
    });
}

HostPickerItem host_item(const HostCandidate& c, uint64_t indent)
{
    return HostPickerItem { HostPickerItem::Host { *c.record, c.id, c.address, indent } };
}

} // namespace

Uuid HostPickerItem::id() const
{
    if (const auto* g = std::get_if<Group>(&value))
        return g->id;
    if (const auto* h = std::get_if<Host>(&value))
        return h->id;
    return Uuid {};
}

std::string host_address(const SshHost& host)
{
    // Port 0 counts as unset and is left out like 22; port 2222 on "web" gives "web:2222".
    if (host.port == 22 || host.port == 0)
        return host.hostname;
    return host.hostname + ":" + std::to_string(host.port);
}

std::string host_auth_label(const SshHost& host, const std::unordered_map<Uuid, std::string>& identity_names)
{
    if (const auto* identity = std::get_if<SshHostAuth::Identity>(&host.auth.value)) {
        auto it = identity_names.find(identity->identity_id);
        return it != identity_names.end() ? it->second : std::string("Unknown identity");
    }
    if (const auto* password = std::get_if<SshHostAuth::Password>(&host.auth.value))
        return password->username;
    // std::get throws if the login is not a Key, so a new kind of login needs its own branch
    // above.
    return std::get<SshHostAuth::Key>(host.auth.value).username;
}

PickerList build_picker_items(const PickerInputs& in, const VaultItems& vault)
{
    PickerList out;
    std::string query = lower_case(in.filter);
    bool top = !in.group;

    std::unordered_map<Uuid, std::string> group_names;
    for (const auto& g : vault.host_groups())
        group_names.insert_or_assign(g.id, g.record.name);
    std::unordered_map<Uuid, std::string> identity_names;
    for (const auto& i : vault.identities())
        identity_names.insert_or_assign(i.id, i.record.name);

    // When the entered group is gone the crumb stays empty, yet hosts that still carry its id are
    // listed.
    if (in.group)
        for (const auto& g : vault.host_groups())
            if (g.id == *in.group) {
                out.crumb = PickerGroupCrumb { g.record.name, g.id, g.record.color };
                break;
            }

    std::vector<GroupCandidate> groups;
    if (top && query.empty())
        for (const auto& g : vault.host_groups())
            groups.push_back({ g.id, &g.record });
    sort_rows(groups, in.sort);

    std::unordered_map<Uuid, std::vector<HostCandidate>> buckets;
    std::vector<HostCandidate> flat;
    for (const auto& h : vault.hosts()) {
        const SshHost& host = h.record;
        if (in.group && host.group_id != in.group)
            continue;
        auto group_name = host.group_id ? group_names.find(*host.group_id) : group_names.end();
        bool known_group = group_name != group_names.end();
        if (!query.empty()) {
            // The fields are joined by spaces, so a filter can span two neighbours: "2222 admin"
            // finds port 2222 with the username admin. The port is searchable even when it is 22
            // and not displayed.
            std::string text = host.name + " " + host.hostname + " " + std::to_string(host.port) + " "
                + host_auth_label(host, identity_names) + " " + host.os.value_or("") + " "
                + (known_group ? group_name->second : std::string());
            if (lower_case(text).find(query) == std::string::npos)
                continue;
        }
        HostCandidate c { h.id, &host, host_address(host) };
        if (in.group) {
            flat.push_back(std::move(c));
        } else if (query.empty()) {
            // A host whose group no longer exists goes with the ungrouped ones, because no group
            // row would show it.
            if (known_group)
                buckets[*host.group_id].push_back(std::move(c));
            else
                flat.push_back(std::move(c));
        } else {
            // No group rows appear while filtering, so the address names the group instead, as in
            // "Servers · web:2222".
            if (known_group)
                c.address = group_name->second + " \u00b7 " + c.address;
            flat.push_back(std::move(c));
        }
    }
    sort_rows(flat, in.sort);

    // A filter keeps this row when it is a part of "local", such as "loc" or "cal".
    if (top && (query.empty() || std::string_view("local").find(query) != std::string_view::npos))
        out.items.push_back(HostPickerItem { HostPickerItem::Local {} });
    for (const auto& g : groups) {
        bool expanded = in.expanded && in.expanded->contains(g.id);
        out.items.push_back(HostPickerItem { HostPickerItem::Group { g.record->name, g.id, g.record->color, expanded } });
        auto bucket = buckets.find(g.id);
        if (!expanded || bucket == buckets.end())
            continue;
        sort_rows(bucket->second, in.sort);
        for (const auto& c : bucket->second)
            out.items.push_back(host_item(c, 1));
    }
    for (const auto& c : flat)
        out.items.push_back(host_item(c, 0));
    return out;
}

bool picker_key_changed(std::optional<PickerQueryKey>& last, PickerQueryKey now)
{
    // An empty `last` differs from every key, so the first call reports a change.
    if (last == now)
        return false;
    last = std::move(now);
    return true;
}

} // namespace vh::app
