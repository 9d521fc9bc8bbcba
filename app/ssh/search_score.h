// Ranking of list items against a search query: the best weighted match level over an item's fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vh::app {

struct SearchField {
    std::string_view text;
    uint32_t weight = 1;
};

// 4 equal, 3 prefix, 2 a word starts with it, 1 substring, 0 none. `lower_query` is already lower-cased.
uint32_t search_match_level(std::string_view text, std::string_view lower_query);
uint32_t search_match_score(std::string_view query, std::span<const SearchField> fields);
// The same over texts already lower-cased, as lists that keep their items' lower-cased fields between keystrokes
// hold them.
uint32_t lowered_match_level(std::string_view lower_text, std::string_view lower_query);
uint32_t lowered_match_score(std::string_view lower_query, std::span<const SearchField> lowered_fields);

} // namespace vh::app
