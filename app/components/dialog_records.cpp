/*
 * Holds the logic behind three dialogs without drawing anything. Each state starts in a create
 * function that copies what it needs from the request or the vault, is changed while the dialog is
 * open, and ends in a step that gathers the outcome and calls back into the caller: submit for
 * permissions, finish_install for an install on several hosts. The free functions do the parsing,
 * matching and counting those steps rely on.
 */
#include "app/components/dialog_records.h"

#include "terminal_ui/text/text_utils.h"

#include <algorithm>
#include <cstdio>

namespace vh::app {

// The length is checked after trimming and before the digits, so the result cannot exceed 07777
// and the arithmetic cannot overflow. "755" goes 7, 7 * 8 + 5 = 61, 61 * 8 + 5 = 493, which is
// 0755; "75" and "789" give no value.
std::optional<uint32_t> parse_mode_text(std::string_view text)
{
    std::string_view t = term_ui::trim(text);
    if (t.size() != 3 && t.size() != 4)
        return std::nullopt;
    uint32_t mode = 0;
    for (char c : t) {
        if (c < '0' || c > '7')
            return std::nullopt;
        mode = mode * 8 + uint32_t(c - '0');
    }
    return mode;
}

// Zero-padded, so the text can be parsed back by parse_mode_text: 8 becomes "010", and 01755
// becomes "1755".
std::string mode_text(uint32_t mode)
{
    char text[16];
    mode &= 07777; // type bits above the permissions neither show nor pick the width
    std::snprintf(text, sizeof text, mode >= 01000 ? "%04o" : "%03o", mode);
    return text;
}

namespace {
// Finds the position of the first option with this id. No id, or an id that is not among the
// options, leaves the picker without a choice.
std::optional<size_t> choice_of(const std::vector<AccountOption>& choices, std::optional<uint32_t> id)
{
    if (!id)
        return std::nullopt;
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].id == *id)
            return i;
    return std::nullopt;
}
} // namespace

PermissionsDialogState PermissionsDialogState::create(PermissionsRequest request)
{
    PermissionsDialogState s;
    s.mode = request.initial_mode & 07777;
    s.mode_field = mode_text(s.mode);
    s.owner_choice = choice_of(request.owner_choices, request.current_owner);
    s.group_choice = choice_of(request.group_choices, request.current_group);
    // Moved last, because the lines above still read the choices and current ids from the request.
    s.request = std::move(request);
    return s;
}

// While the text is incomplete the last valid mode stays: after "755", typing "75" changes the
// field but leaves the mode at 0755.
void PermissionsDialogState::edit_mode_text(std::string text)
{
    if (auto parsed = parse_mode_text(text))
        mode = *parsed;
    mode_field = std::move(text);
}

// Flips the bit in the last valid mode, then replaces the field, so a half-typed text is dropped.
// 0755 with bit 0020 becomes 0775.
void PermissionsDialogState::toggle_mode_bit(uint32_t bit)
{
    mode = (mode ^ bit) & 07777;
    mode_field = mode_text(mode);
}

// An invalid field falls back to the last valid mode. Owner and group are filled in just when a
// choice is set and within its list; otherwise their ids and names stay empty. An option without a
// name passes on its id alone.
PermissionsChange PermissionsDialogState::submit(ui::App& app)
{
    if (auto parsed = parse_mode_text(mode_field))
        mode = *parsed;
    PermissionsChange change;
    change.mode = mode;
    if (owner_choice && *owner_choice < request.owner_choices.size()) {
        const AccountOption& o = request.owner_choices[*owner_choice];
        change.owner_id = o.id;
        if (!o.name.empty())
            change.owner_name = o.name;
    }
    if (group_choice && *group_choice < request.group_choices.size()) {
        const AccountOption& g = request.group_choices[*group_choice];
        change.group_id = g.id;
        if (!g.name.empty())
            change.group_name = g.name;
    }
    if (request.on_submit)
        request.on_submit(change, request.targets, app);
    // Set after the callback, so on_submit runs while the state still counts as open.
    closed = true;
    return change;
}

InstallSshKeyState InstallSshKeyState::create(VaultEntry<SshHost> host, const VaultItems& items)
{
    InstallSshKeyState s;
    const auto& keys = items.keys();
    // Stays empty when the host uses neither an identity nor a key, or when its identity is not
    // found in the vault.
    std::optional<Uuid> current;
    if (auto* identity = std::get_if<SshHostAuth::Identity>(&host.record.auth.value)) {
        for (const auto& entry : items.identities())
            if (entry.id == identity->identity_id) {
                current = entry.record.key_id;
                break;
            }
    } else if (auto* key = std::get_if<SshHostAuth::Key>(&host.record.auth.value)) {
        current = key->key_id;
    }
    for (const auto& entry : keys)
        s.key_options.push_back({ entry.record.name, entry.record.fingerprint, entry.id });
    // The host may refer to a key that the vault does not hold. Such an id must not be
    // preselected, since no option would match it; the first key is taken instead, or none if the
    // vault has no keys.
    bool current_in_vault = current && std::any_of(keys.begin(), keys.end(), [&](const auto& e) { return e.id == *current; });
    if (current_in_vault)
        s.selected_key = current;
    else if (!keys.empty())
        s.selected_key = keys.front().id;
    // Moved last, because `identity` and `key` above point into the host's record.
    s.host = std::move(host);
    return s;
}

std::vector<InstallHostRow> install_host_rows(const VaultItems& items)
{
    std::vector<InstallHostRow> rows;
    for (const auto& entry : items.hosts()) {
        bool known = std::any_of(items.known_hosts().begin(), items.known_hosts().end(), [&](const auto& k) {
            return k.record.hostname == entry.record.hostname && k.record.port == entry.record.port;
        });
        rows.push_back({ entry.record, entry.id, known });
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const InstallHostRow& a, const InstallHostRow& b) { return a.host.name < b.host.name; });
    return rows;
}

// Walks the rows rather than the results, so switch_ids follows row order and results for hosts
// without a row are ignored. Rows with no result and skipped hosts add to no count.
InstallCounts count_install_results(const std::vector<InstallHostRow>& rows, const std::map<Uuid, HostInstallResult>& results)
{
    InstallCounts counts;
    for (const auto& row : rows) {
        auto it = results.find(row.host_id);
        if (it == results.end())
            continue;
        if (auto* status = std::get_if<KeyInstallStatus>(&it->second)) {
            if (*status == KeyInstallStatus::Installed)
                ++counts.installed;
            else
                ++counts.already_present;
            counts.switch_ids.push_back(row.host_id);
        } else if (std::holds_alternative<HostInstallFailed>(it->second)) {
            ++counts.failed;
        }
    }
    return counts;
}

InstallOnHostsState InstallOnHostsState::create(VaultEntry<SshKey> key, const VaultItems& items)
{
    InstallOnHostsState s;
    s.install_key = std::move(key);
    s.rows = install_host_rows(items);
    return s;
}

// Ends the run in a fixed order: count, switch, summarise, since the summary includes the number
// switched. With two hosts installed and one failed, two ids go to switch_hosts, the summary's
// body becomes the message and `close` is false.
InstallOnHostsState::Outcome InstallOnHostsState::finish_install(
    const std::function<uint64_t(std::span<const VaultEntry<SshHost>>, std::span<const Uuid>, const Uuid&)>& switch_hosts)
{
    installing = false;
    InstallCounts counts = count_install_results(rows, results);
    uint64_t switched = 0;
    if (switch_to_key && switch_hosts) {
        std::vector<VaultEntry<SshHost>> hosts;
        hosts.reserve(rows.size());
        // Passes every row as a host, failed ones included; the separate id list says which of
        // them to switch.
        for (const auto& row : rows)
            hosts.push_back({ row.host_id, row.host });
        switched = switch_hosts(hosts, counts.switch_ids, install_key.id);
    }
    InstallSummary summary = install_results_summary(counts.installed, counts.already_present, counts.failed, switched);
    if (counts.failed != 0)
        message = summary.body;
    return { std::move(summary), counts.failed == 0, switched };
}

// The length test comes first so that the loop compares exactly six characters. ASCII capitals are
// lowered by hand, independent of the locale: "BASE64" matches, while " base64" with its leading
// space has seven characters and does not.
bool data_url_header_is_base64(const std::vector<std::string_view>& parts)
{
    for (std::string_view part : parts) {
        if (part.size() != 6)
            continue;
        bool same = true;
        for (size_t i = 0; i < 6; ++i) {
            char c = part[i];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            same = same && c == "base64"[i];
        }
        if (same)
            return true;
    }
    return false;
}

} // namespace vh::app
