// What the snippets section shows, worked out from the vault on each draw: the package cards (top level, not
// searching), the snippet cards (an open package's, every snippet while searching with scores, or the loose ones
// and those whose package is gone), and the list's entries: section headers and grid rows.
#pragma once

#include "app/storage/settings.h"
#include "app/vault/vault_context.h"
#include "app/vault_lists/row_data.h"

#include <optional>
#include <string>
#include <vector>

namespace vh::app {

struct SnippetCard {
    std::string name;
    std::string text;
    std::optional<Uuid> package_id;
    std::optional<std::string> package_name;
    std::string subtitle;
    std::optional<VaultConflictEntry> conflict;
    Uuid id;
    uint32_t score { 0 };
};

struct SnippetListEntry {
    enum class Kind : uint8_t { Header, PackageRow, SnippetRow };
    Kind kind { Kind::Header };
    std::string_view header;
    size_t start { 0 };
    size_t end { 0 };
    bool operator==(const SnippetListEntry&) const = default;
};

struct SnippetsPageInput {
    std::string query; // lower-cased, not trimmed
    std::optional<Uuid> current_package;
    SortMode sort { SortMode::NewToOld };
    uint16_t columns { 1 };
    bool operator==(const SnippetsPageInput&) const = default;
};

struct SnippetsPage {
    std::vector<PackageCardData> packages;
    std::vector<SnippetCard> snippets;
    std::vector<SnippetListEntry> entries;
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

// The writes of a drop: the snippet rewritten with the package, none when it is gone or already there.
std::optional<std::vector<VaultItemWrite>> move_snippet_writes(std::span<const VaultEntry<Snippet>> snippets,
                                                               const Uuid& snippet_id, const Uuid& package_id);

} // namespace vh::app
