#include "app/known_hosts/known_hosts_import.h"

#include "app/actions/list_filters.h"
#include "app/ssh/host_auth.h"
#include "base/log.h"

#include <unordered_set>

namespace vh::app {

std::string known_hosts_path_text()
{
    auto path = known_hosts_path();
    return path ? path->string() : std::string("~/.ssh/known_hosts");
}

std::variant<ImportNotice, ImportCandidates> known_hosts_import_check(const Result<LocalKnownHosts>& loaded,
                                                                      std::string_view path_text,
                                                                      std::span<const VaultEntry<SshKnownHost>> vault)
{
    // The whole text, what failed first: "Failed to read <path>: open: No such file or directory".
    if (!loaded)
        return ImportNotice { 3, "Known hosts import failed", loaded.error().to_string() };
    std::optional<std::string> skipped = known_hosts_skipped_text(*loaded);
    if (loaded->entries.empty())
        return ImportNotice { 2, "Nothing to import", "No parsable entries found in " + std::string(path_text) + "."
                                                          + (skipped ? " " + *skipped : std::string()) };
    // A file's "ssh-rsa" is the key the engine names "rsa-sha2-512": both sides compare in the stored form.
    std::unordered_set<std::string> existing;
    existing.reserve(vault.size());
    for (const auto& e : vault)
        existing.insert(known_host_key(e.record.hostname, e.record.port, canonical_host_key_type(e.record.key_type),
                                       e.record.fingerprint));
    std::vector<LocalKnownHost> entries = loaded->entries;
    for (auto& e : entries)
        e.key_type = canonical_host_key_type(e.key_type);
    entries = new_known_hosts(std::move(entries), existing);
    if (entries.empty())
        return ImportNotice { 0, "Nothing new to import", "All local known hosts already exist in your vault." };
    ImportCandidates out;
    out.reserve(entries.size());
    for (auto& e : entries)
        out.push_back(SshKnownHost { std::move(e.host), e.port, std::move(e.key_type), std::move(e.fingerprint) });
    return out;
}

std::optional<std::string> known_hosts_skipped_text(const LocalKnownHosts& file)
{
    auto count = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text;
    if (file.skipped_patterns > 0)
        text = count(file.skipped_patterns, "hashed or wildcard host", "hashed or wildcard hosts");
    if (file.unreadable_lines > 0)
        text += (text.empty() ? "" : " and ") + count(file.unreadable_lines, "unreadable line", "unreadable lines");
    if (text.empty())
        return std::nullopt;
    return "Skipped " + text + ".";
}

std::vector<VaultItemWrite> known_host_import_writes(std::span<const SshKnownHost> entries)
{
    std::vector<VaultItemWrite> out;
    out.reserve(entries.size());
    for (const auto& e : entries)
        out.push_back(VaultItemWrite { VaultItemWrite::Upsert { VaultItemKind::SshKnownHost, std::nullopt, to_json(e) } });
    return out;
}

std::string import_known_hosts_title(size_t count)
{
    return "Import " + std::to_string(count) + " known host" + (count == 1 ? "" : "s");
}

std::string imported_known_hosts_message(size_t count)
{
    return "Imported " + std::to_string(count) + " known host" + (count == 1 ? "" : "s") + ".";
}

Result<void> import_known_hosts(VaultContext& vault, std::span<const SshKnownHost> entries)
{
    std::vector<VaultItemWrite> batch = known_host_import_writes(entries);
    auto written = write_vault_item(vault, batch);
    if (!written)
        log::error(known_hosts_import_target, "failed to import known hosts: {}", written.error().to_string());
    return written;
}

} // namespace vh::app
