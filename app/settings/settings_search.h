// The settings search: which pages, sections, rows and shown children of the catalogue match a search text, and
// which page matches best. Computed afresh on every render of the settings view; it holds no index.
#pragma once

#include "app/keybindings/settings_pages.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vh::app {

struct SectionMatch {
    bool heading_matched { false };
    std::set<size_t> rows;                        // entries of the section whose own texts matched
    std::map<size_t, std::set<size_t>> children;  // a conditional row → its matching children in the shown branch
    bool has_matches() const { return heading_matched || !rows.empty() || !children.empty(); }
};

struct PageMatch {
    std::vector<std::pair<std::string, std::string>> extras; // (label, name) from the search hooks
    std::map<size_t, SectionMatch> sections;                  // by the heading's entry index
    bool has_matches() const;
};

struct SettingsSearchResult {
    std::optional<size_t> best_page;
    std::map<size_t, PageMatch> pages;
    bool active() const { return !pages.empty() || best_page.has_value(); }
};

// Unicode white space trimmed, then lower-cased; an empty result means the search is off.
std::string settings_search_query(std::string_view text);

// Scores: 10 per token in the page title, 5 per token in a matching heading (or the page title), 3 per token for a
// matching row, 2 per token for a matching child; ties go to the later page. Entries before a page's first heading
// never match, though their search hooks still run.
SettingsSearchResult search_settings(const std::vector<SettingsPage>& pages, std::string_view text, ui::App& app);

} // namespace vh::app
