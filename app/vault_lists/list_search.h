// What a vault list keeps between keystrokes of its search: its matches for the last query, which the next query
// narrows when it only grew (every list matches by containment, so a longer query matches a subset).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vh::app {

// True when the matches for `previous` hold every match for `query` (both lower-cased): the query repeats or
// extends a non-empty previous one.
inline bool query_narrows(std::string_view previous, std::string_view query)
{
    return !previous.empty() && query.starts_with(previous);
}

// The items a search looks at, as indices into the list in its own order: the previous matches when the query
// narrows them, else every item below `count`.
inline std::vector<uint32_t> search_candidates(bool narrows, std::span<const uint32_t> previous_matches, size_t count)
{
    if (narrows)
        return { previous_matches.begin(), previous_matches.end() };
    std::vector<uint32_t> all(count);
    for (size_t i = 0; i < count; ++i)
        all[i] = static_cast<uint32_t>(i);
    return all;
}

} // namespace vh::app
