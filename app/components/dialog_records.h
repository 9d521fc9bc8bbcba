// The state of three dialogs other screens render (permissions of remote files, installing a key's public half on
// a host or on several hosts) and small routines those screens call. The records and their rules live here; the
// SFTP, hosts and keychain screens draw them.
#pragma once

#include "app/ssh/key_install.h"
#include "app/vault/vault_items.h"
#include "primitives/combobox/combobox_view.h"
#include "primitives/overlay/toast_layer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vh::app {

// --- permissions ----------------------------------------------------------------------------------------------
// A remote account or group as the pickers show it.
using primitives::AccountOption;

// Three or four octal digits after trimming (leading zeros count as digits); anything else is not a mode.
std::optional<uint32_t> parse_mode_text(std::string_view text);
// The mode in octal, at least 3 digits, 4 from 0o1000 on.
std::string mode_text(uint32_t mode);

// The SFTP browser's permissions dialog runs this state; the dialog's view draws it and keeps the pickers.
struct PermissionsTarget {
    std::string path;
    uint8_t flag { 0 }; // 1 for a folder
};

struct PermissionsChange {
    std::optional<std::string> owner_name;
    std::optional<std::string> group_name;
    std::optional<uint32_t> owner_id;
    std::optional<uint32_t> group_id;
    uint32_t mode { 0 };
    bool operator==(const PermissionsChange&) const = default;
};

struct PermissionsRequest {
    std::vector<PermissionsTarget> targets {};
    std::vector<AccountOption> owner_choices {};
    std::vector<AccountOption> group_choices {};
    std::optional<uint32_t> current_owner {};
    std::optional<uint32_t> current_group {};
    std::function<void(const PermissionsChange&, const std::vector<PermissionsTarget>&, ui::App&)> on_submit {};
    std::string name {}; // the item the dialog's subtitle names
    uint32_t initial_mode { 0 };
    bool is_directory { false };
};

struct PermissionsDialogState {
    PermissionsRequest request;
    std::optional<size_t> owner_choice; // index into owner_choices
    std::optional<size_t> group_choice;
    std::string mode_field;
    uint32_t mode { 0 };
    bool closed { false };

    // The mode kept to its twelve permission bits, the field in octal, the current owner and group picked.
    static PermissionsDialogState create(PermissionsRequest request);
    // A field edit: a valid text sets the mode (the field keeps the text as typed).
    void edit_mode_text(std::string text);
    // A switch of the render flips one bit and rewrites the field.
    void toggle_mode_bit(uint32_t bit);
    // Reads the field once more, hands the change to on_submit exactly once and closes; never refuses.
    PermissionsChange submit(ui::App& app);
};

// --- installing a public key on one host ------------------------------------------------------------------------
struct InstallableKeyOption {
    std::string name;
    std::string fingerprint;
    Uuid key_id;
    bool operator==(const InstallableKeyOption&) const = default;
};

struct InstallSshKeyState {
    VaultEntry<SshHost> host;
    std::vector<InstallableKeyOption> key_options;
    std::optional<Uuid> selected_key;
    std::optional<std::string> message;
    bool link_after_install { true };
    bool installing { false };

    // Offers the vault's keys in vault order and preselects the key the host already uses, else the first key.
    static InstallSshKeyState create(VaultEntry<SshHost> host, const VaultItems& items);
};

// --- installing a public key on several hosts -------------------------------------------------------------------
struct InstallHostRow {
    SshHost host;
    Uuid host_id;
    bool has_known_host { false };
};

struct HostInstallFailed {
    std::string error;
};
struct HostInstallSkipped {};
using HostInstallResult = std::variant<KeyInstallStatus, HostInstallFailed, HostInstallSkipped>;

// One row per vault host, marked when a known host has the same hostname (byte for byte) and port, sorted by name
// byte-wise (stable).
std::vector<InstallHostRow> install_host_rows(const VaultItems& items);

struct InstallCounts {
    uint64_t installed { 0 };
    uint64_t already_present { 0 };
    uint64_t failed { 0 };
    std::vector<Uuid> switch_ids; // installed or already present, in row order
};
InstallCounts count_install_results(const std::vector<InstallHostRow>& rows, const std::map<Uuid, HostInstallResult>& results);

struct InstallOnHostsState {
    VaultEntry<SshKey> install_key;
    std::vector<InstallHostRow> rows;
    std::optional<std::string> message;
    std::set<Uuid> selected;
    std::map<Uuid, HostInstallResult> results;
    bool switch_to_key { true };
    bool installing { false };

    static InstallOnHostsState create(VaultEntry<SshKey> key, const VaultItems& items);

    struct Outcome {
        InstallSummary summary;
        bool close { false }; // nothing failed
        uint64_t switched { 0 };
    };
    // Ends an install run: counts, switches the hosts when asked (through `switch_hosts`, which returns how many
    // it switched), keeps the summary as the message when something failed.
    Outcome finish_install(const std::function<uint64_t(std::span<const VaultEntry<SshHost>>, std::span<const Uuid>,
                                                        const Uuid&)>& switch_hosts);
};

// --- small routines -----------------------------------------------------------------------------------------------
// Drops the entries whose path the pane's set (or map keyed by path) holds, keeping the others in order: the
// browser's delete leaves out what is still being transferred in.
template<typename Entry, typename PanePaths>
std::vector<Entry> retain_paths_not_in_pane_set(std::vector<Entry> entries, const PanePaths& pane_paths)
{
    std::erase_if(entries, [&](const Entry& e) { return pane_paths.contains(e.path); });
    return entries;
}

// The parts of a data: URL header (split at ";", empty parts kept): one part is exactly "base64", any letter case.
bool data_url_header_is_base64(const std::vector<std::string_view>& parts);

} // namespace vh::app
