#include "app/snippets/snippets_model.h"

#include "app/vault_lists/row_data.h"
#include "app/vault_lists/host_key_prompt_dialog.h"
#include "app/ssh/search_score.h"
#include "app/vault_lists/conflicted.h"
#include "app/vault_lists/list_search.h"
#include "app/vault_lists/sorting.h"
#include "base/utf8.h"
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
    return truncate_with_ellipsis(name, 48) + " will be removed from your vault. This action cannot be undone.";
}

std::string delete_package_message(std::string_view name)
{
    return truncate_with_ellipsis(name, 48)
           + " will be removed from your vault. This action cannot be undone. Any assigned snippets will be moved back "
             "to All Snippets.";
}

std::shared_ptr<const SnippetsCatalogue> snippets_catalogue(const VaultItems& items, const VaultConflicts& conflicts)
{
    auto c = std::make_shared<SnippetsCatalogue>();
    c->package_conflicts = conflicts_of_kind(conflicts, VaultItemKind::SnippetPackage);
    ConflictsByKind snippet_conflicts = conflicts_of_kind(conflicts, VaultItemKind::Snippet);
    c->packages = conflicted_items<SnippetPackage>(items.snippet_packages(), c->package_conflicts);
    name_by_id_map<SnippetPackage>(c->packages, c->package_names);
    auto snippets = conflicted_items<Snippet>(items.snippets(), snippet_conflicts);
    c->cards.reserve(snippets.size());
    for (auto& s : snippets) {
        const std::optional<Uuid>& pid = s.record.package_id;
        if (pid)
            ++c->counts[*pid];
        SnippetCard card { std::move(s.record.name), std::move(s.record.text), pid, std::nullopt, {}, {},
                           conflict_for(snippet_conflicts, s.id), s.id, {} };
        card.subtitle = snippet_preview(card.text);
        card.search_subtitle = card.subtitle;
        if (pid)
            if (auto it = c->package_names.find(*pid); it != c->package_names.end()) {
                card.package_name = it->second;
                card.search_subtitle = it->second + " \xC2\xB7 " + card.subtitle;
            }
        card.lowered = { lower_unicode(card.name), lower_unicode(card.package_name ? *card.package_name : ""),
                         lower_unicode(card.text) };
        c->cards.push_back(std::move(card));
    }
    return c;
}

SnippetsPage snippets_page(const VaultItems& items, const VaultConflicts& conflicts, const ThemeColors& theme,
                           SnippetsPageInput input)
{
    return snippets_page(snippets_catalogue(items, conflicts), theme, std::move(input), nullptr);
}

SnippetsPage snippets_page(std::shared_ptr<const SnippetsCatalogue> catalogue, const ThemeColors& theme,
                           SnippetsPageInput input, const SnippetsPage* previous)
{
    SnippetsPage page;
    page.catalogue = std::move(catalogue);
    const SnippetsCatalogue& c = *page.catalogue;
    page.query = input.query;
    bool searching = !input.query.empty();

    if (input.current_package) {
        auto it = std::find_if(c.packages.begin(), c.packages.end(), [&](const auto& p) { return p.id == *input.current_package; });
        if (it == c.packages.end()) {
            page.open_package_gone = true;
            input.current_package.reset();
        } else {
            page.open_package = *it;
        }
    }
    page.scope = input.current_package;

    if (!searching && !input.current_package) {
        page.packages = package_card_data(c.packages, c.counts, c.package_conflicts, theme);
        sort_by_mode(page.packages, input.sort);
    }

    bool narrows = previous && previous->catalogue == page.catalogue && previous->scope == page.scope
                   && query_narrows(previous->query, input.query);
    std::vector<uint32_t> candidates = search_candidates(narrows, narrows ? std::span(previous->matches)
                                                                          : std::span<const uint32_t>(),
                                                         c.cards.size());
    for (uint32_t i : candidates) {
        const SnippetCard& card = c.cards[i];
        const std::optional<Uuid>& pid = card.package_id;
        if (input.current_package) {
            if (pid != input.current_package)
                continue;
        } else if (!searching && card.package_name) {
            continue;
        }
        SnippetRow row { &card, 0, false };
        if (searching) {
            const SearchField fields[] = { { card.lowered[0], 100 }, { card.lowered[1], 40 }, { card.lowered[2], 10 } };
            row.score = lowered_match_score(input.query, fields);
            if (row.score == 0)
                continue;
            row.names_package = !input.current_package;
        }
        page.matches.push_back(i);
        page.snippets.push_back(row);
    }
    sort_by_mode(page.snippets, input.sort, input.query, [](const SnippetRow& r) { return r.score; });

    bool both = !page.packages.empty() && !page.snippets.empty();
    size_t columns = std::max<size_t>(input.columns, 1);
    auto rows = [&](size_t count, VaultListRow::Kind kind) {
        for (size_t s = 0; s < count; s += columns)
            page.entries.push_back({ kind, {}, s, std::min(s + columns, count) });
    };
    if (both)
        page.entries.push_back({ VaultListRow::Kind::Heading, "Packages", 0, 0 });
    rows(page.packages.size(), VaultListRow::Kind::FirstSectionCards);
    if (both)
        page.entries.push_back({ VaultListRow::Kind::Heading, "Snippets", 0, 0 });
    rows(page.snippets.size(), VaultListRow::Kind::SecondSectionCards);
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
