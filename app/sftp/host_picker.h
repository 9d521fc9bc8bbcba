// The host picker's list: this computer, the vault's host groups (expandable in place or entered) and its saved
// hosts, filtered and sorted, rebuilt from the vault on every render.
#pragma once

#include "app/storage/settings.h"
#include "app/vault/vault_items.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vh::app {

// What decides whether the picker's list goes back to its first row.
struct PickerQueryKey {
    std::string query; // lower-cased filter text
    std::optional<Uuid> group;
    SortMode sort = SortMode::NewToOld;
    bool operator==(const PickerQueryKey&) const = default;
};

struct HostPickerItem {
    struct Local {
        bool operator==(const Local&) const = default;
    };
    struct Group {
        std::string name;
        Uuid id;
        std::optional<HostGroupColor> color;
        bool expanded = false;
        bool operator==(const Group&) const = default;
    };
    struct Host {
        SshHost host;
        Uuid id;
        std::string address;
        uint64_t indent = 0; // 1 under an expanded group
        bool operator==(const Host&) const = default;
    };
    std::variant<Local, Group, Host> value;
    bool operator==(const HostPickerItem&) const = default;

    // The id a row is marked by: the host's or group's, the nil id for this computer.
    Uuid id() const;
};

// The second crumb while the picker is inside a group that still exists.
struct PickerGroupCrumb {
    std::string name;
    Uuid id;
    std::optional<HostGroupColor> color;
    bool operator==(const PickerGroupCrumb&) const = default;
};

struct PickerList {
    std::vector<HostPickerItem> items;
    std::optional<PickerGroupCrumb> crumb;
};

struct PickerInputs {
    std::string_view filter;
    std::optional<Uuid> group; // the group entered; none: the top level
    const std::set<Uuid>* expanded = nullptr;
    SortMode sort = SortMode::NewToOld;
};

PickerList build_picker_items(const PickerInputs& in, const VaultItems& vault);

// The identity's name for identity logins ("Unknown identity" when it is gone), else the login's username.
std::string host_auth_label(const SshHost& host, const std::unordered_map<Uuid, std::string>& identity_names);

// "host" or "host:port" (port 22 is left out).
std::string host_address(const SshHost& host);

// Stores `now` and says so when it differs from `last`: the list then scrolls back to its top.
bool picker_key_changed(std::optional<PickerQueryKey>& last, PickerQueryKey now);

} // namespace vh::app
