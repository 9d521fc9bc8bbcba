// What the snippets section shows, worked out from the vault on each draw: the package cards (top level, not
// searching), the snippet cards (an open package's, every snippet while searching with scores, or the loose ones
// and those whose package is gone), and the list's entries: section headers and grid rows.
#pragma once

#include "app/storage/settings.h"
#include "app/vault/vault_context.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/row_data.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vh::app {

struct SnippetCard {
    std::string name;
    std::string text;
    std::optional<Uuid> package_id;
    std::optional<std::string> package_name;
    std::string subtitle;        // the preview
    std::string search_subtitle; // while searching at the top level: the package's name first, when it has one
    std::optional<VaultConflictEntry> conflict;
    Uuid id;
    std::array<std::string, 3> lowered; // name, package name and text, lower-cased for the search
};

// A shown snippet: its card (kept by the page's catalogue) and what this query made of it.
struct SnippetRow {
    const SnippetCard* card { nullptr };
    uint32_t score { 0 };
    bool names_package { false };
    std::string_view subtitle() const { return names_package ? card->search_subtitle : card->subtitle; }
};
inline std::string_view sort_name_key(const SnippetRow& r) { return r.card->name; }
inline const Uuid& sort_id_key(const SnippetRow& r) { return r.card->id; }

struct SnippetsPageInput {
    std::string query; // lower-cased, not trimmed
    std::optional<Uuid> current_package;
    SortMode sort { SortMode::NewToOld };
    uint16_t columns { 1 };
    bool operator==(const SnippetsPageInput&) const = default;
};

// What the list is worked out from for one version of the vault: the listed packages and snippets with their
// conflicts, names and counts, and every snippet's card. Kept while the vault stays as it is.
struct SnippetsCatalogue {
    std::vector<VaultEntry<SnippetPackage>> packages;
    std::vector<SnippetCard> cards; // one per listed snippet, in vault order
    std::unordered_map<Uuid, std::string> package_names;
    std::unordered_map<Uuid, uint64_t> counts;
    ConflictsByKind package_conflicts;
};
std::shared_ptr<const SnippetsCatalogue> snippets_catalogue(const VaultItems& items, const VaultConflicts& conflicts);

struct SnippetsPage {
    std::shared_ptr<const SnippetsCatalogue> catalogue;
    std::string query;
    std::optional<Uuid> scope;     // the open package the snippets were matched in
    std::vector<uint32_t> matches; // the shown snippets, as indices in the catalogue's order
    std::vector<PackageCardData> packages;
    std::vector<SnippetRow> snippets;
    std::vector<VaultListRow> entries;
    std::optional<VaultEntry<SnippetPackage>> open_package;
    bool open_package_gone { false }; // the open package is no longer listed: the view goes back to the top
};

// The text on one line: ends trimmed, each line feed a space (carriage returns stay).
std::string snippet_preview(std::string_view text);
// "{} will be removed from your vault. This action cannot be undone." with the name cut to 48 characters.
std::string delete_snippet_message(std::string_view name);
std::string delete_package_message(std::string_view name);

SnippetsPage snippets_page(const VaultItems& items, const VaultConflicts& conflicts, const ThemeColors& theme,
                           SnippetsPageInput input);
// From a kept catalogue; `previous` (the last page) lends its matches when the catalogue and the open package are
// the same and the query only grew.
SnippetsPage snippets_page(std::shared_ptr<const SnippetsCatalogue> catalogue, const ThemeColors& theme,
                           SnippetsPageInput input, const SnippetsPage* previous);

// The writes of a drop: the snippet rewritten with the package, none when it is gone or already there.
std::optional<std::vector<VaultItemWrite>> move_snippet_writes(std::span<const VaultEntry<Snippet>> snippets,
                                                               const Uuid& snippet_id, const Uuid& package_id);

} // namespace vh::app
