// Ranking of the command palette's items against the query: every item goes through the matcher, the matches stay
// in item order and are then sorted by score, highest first, with a stable sort so equal scores keep that order.
#pragma once

#include <algorithm>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vh::primitives {

// match(Item, query) -> optional<Match>, where Match has an unsigned `score`.
template<typename Item, typename Matcher>
auto rank_cmdk_items(std::vector<Item> items, std::string_view query, Matcher&& match)
{
    using Match = typename std::invoke_result_t<Matcher&, Item, std::string_view>::value_type;
    std::vector<Match> matches;
    matches.reserve(items.size());
    for (auto& item : items)
        if (auto m = match(std::move(item), query))
            matches.push_back(std::move(*m));
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.score > b.score; });
    return matches;
}

// The same over borrowed items, each copied before it is matched.
template<typename Item, typename Matcher>
auto rank_cmdk_items_cloned(const std::vector<Item>& items, std::string_view query, Matcher&& match)
{
    return rank_cmdk_items(std::vector<Item>(items), query, std::forward<Matcher>(match));
}

} // namespace vh::primitives
