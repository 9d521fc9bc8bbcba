#include "app/snippets/snippets_model.h"

#include "app/hosts/host_key_prompt_dialog.h"
#include "app/ssh/search_score.h"
#include "app/vault_lists/conflicted.h"
#include "app/vault_lists/sorting.h"
#include "terminal_ui/text/text_utils.h"

#include <algorithm>
#include <unordered_map>

namespace vh::app {

std::string snippet_preview(std::string_view text)
{
    std::string out(term_ui::trim(text));
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

std::string delete_snippet_message(std::string_view name)
{
    return host_key_host_label(name) + " will be removed from your vault. This action cannot be undone.";
}

std::string delete_package_message(std::string_view name)
{
    return host_key_host_label(name)
           + " will be removed from your vault. This action cannot be undone. Any assigned snippets will be moved back "
             "to All Snippets.";
}

SnippetsPage snippets_page(const VaultItems& items, const VaultConflicts& conflicts, const ThemeColors& theme,
                           SnippetsPageInput input)
{
    SnippetsPage page;
    ConflictsByKind package_conflicts = conflicts_of_kind(conflicts, VaultItemKind::SnippetPackage);
    ConflictsByKind snippet_conflicts = conflicts_of_kind(conflicts, VaultItemKind::Snippet);
    auto packages = conflicted_items<SnippetPackage>(items.snippet_packages(), package_conflicts);
    auto snippets = conflicted_items<Snippet>(items.snippets(), snippet_conflicts);
    bool searching = !input.query.empty();

    std::unordered_map<Uuid, std::string> names;
    name_by_id_map<SnippetPackage>(packages, names);
    if (input.current_package) {
        auto it = std::find_if(packages.begin(), packages.end(), [&](const auto& p) { return p.id == *input.current_package; });
        if (it == packages.end()) {
            page.open_package_gone = true;
            input.current_package.reset();
        } else {
            page.open_package = *it;
        }
    }

    if (!searching && !input.current_package) {
        std::unordered_map<Uuid, uint64_t> counts;
        for (const auto& s : snippets)
            if (s.record.package_id)
                ++counts[*s.record.package_id];
        page.packages = package_card_data(packages, counts, package_conflicts, theme);
        sort_by_mode(page.packages, input.sort);
    }

    for (const auto& s : snippets) {
        const std::optional<Uuid>& pid = s.record.package_id;
        if (input.current_package) {
            if (pid != input.current_package)
                continue;
        } else if (!searching && pid && names.contains(*pid)) {
            continue;
        }
        SnippetCard card { s.record.name, s.record.text, pid, std::nullopt, snippet_preview(s.record.text),
                           conflict_for(snippet_conflicts, s.id), s.id, 0 };
        if (pid)
            if (auto it = names.find(*pid); it != names.end())
                card.package_name = it->second;
        if (searching) {
            const SearchField fields[] = { { card.name, 100 },
                                           { card.package_name ? std::string_view(*card.package_name) : "", 40 },
                                           { card.text, 10 } };
            card.score = search_match_score(input.query, fields);
            if (card.score == 0)
                continue;
            if (card.package_name && !input.current_package)
                card.subtitle = *card.package_name + " \xC2\xB7 " + card.subtitle;
        }
        page.snippets.push_back(std::move(card));
    }
    sort_by_mode(page.snippets, input.sort, input.query, [](const SnippetCard& c) { return c.score; });

    bool both = !page.packages.empty() && !page.snippets.empty();
    size_t columns = std::max<size_t>(input.columns, 1);
    auto rows = [&](size_t count, SnippetListEntry::Kind kind) {
        for (size_t s = 0; s < count; s += columns)
            page.entries.push_back({ kind, {}, s, std::min(s + columns, count) });
    };
    if (both)
        page.entries.push_back({ SnippetListEntry::Kind::Header, "Packages", 0, 0 });
    rows(page.packages.size(), SnippetListEntry::Kind::PackageRow);
    if (both)
        page.entries.push_back({ SnippetListEntry::Kind::Header, "Snippets", 0, 0 });
    rows(page.snippets.size(), SnippetListEntry::Kind::SnippetRow);
    return page;
}

std::optional<std::vector<VaultItemWrite>> move_snippet_writes(std::span<const VaultEntry<Snippet>> snippets,
                                                               const Uuid& snippet_id, const Uuid& package_id)
{
    for (const auto& s : snippets) {
        if (s.id != snippet_id)
            continue;
        if (s.record.package_id == package_id)
            return std::nullopt;
        Snippet moved = s.record;
        moved.package_id = package_id;
        return std::vector<VaultItemWrite> { { VaultItemWrite::Upsert { VaultItemKind::Snippet, s.id, to_json(moved) } } };
    }
    return std::nullopt;
}

} // namespace vh::app
