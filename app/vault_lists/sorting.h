// The order of every vault list: newest or oldest first by item id (ids are time-ordered), or A-Z / Z-A by the
// name's bytes, always stable; while a host or snippet search is active, the search score decides instead.
#pragma once

#include "app/storage/settings.h"
#include "app/vault/vault_items.h"

#include <algorithm>
#include <compare>
#include <cstring>
#include <string_view>
#include <vector>

namespace vh::app {

// Byte-wise, no case folding or locale: "Zeta" sorts before "alpha", a prefix before the longer text.
inline std::strong_ordering compare_name_bytes(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (c != 0)
        return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.size() <=> b.size();
}

// The name a list sorts a record by: its `name`, a known host's `hostname`.
template<typename R>
std::string_view record_sort_name(const R& record)
{
    return record.name;
}
inline std::string_view record_sort_name(const SshKnownHost& record) { return record.hostname; }

// The keys of the entry kinds the lists sort: vault entries, pointers to them, and row data carrying `id` and a
// `name` (or a `record` to take the name from).
template<typename R>
std::string_view sort_name_key(const VaultEntry<R>& e)
{
    return record_sort_name(e.record);
}
template<typename R>
std::string_view sort_name_key(const VaultEntry<R>* e)
{
    return record_sort_name(e->record);
}
template<typename E>
    requires requires(const E& e) { e.record; }
std::string_view sort_name_key(const E& e)
{
    return record_sort_name(e.record);
}
template<typename E>
    requires(requires(const E& e) { e.name; } && !requires(const E& e) { e.record; })
std::string_view sort_name_key(const E& e)
{
    return e.name;
}

template<typename R>
const Uuid& sort_id_key(const VaultEntry<R>* e)
{
    return e->id;
}
// Pointers to row data, which lists keep between keystrokes and sort instead of the rows themselves.
template<typename E>
std::string_view sort_name_key(const E* e)
{
    return sort_name_key(*e);
}
template<typename E>
const Uuid& sort_id_key(const E* e)
{
    return sort_id_key(*e);
}
template<typename E>
const Uuid& sort_id_key(const E& e)
{
    return e.id;
}

// Reorders in place, stably in every mode: a descending mode does not reverse equal entries.
template<typename E>
void sort_by_mode(std::vector<E>& entries, SortMode mode)
{
    if (entries.size() < 2)
        return;
    auto by = [mode](const E& a, const E& b) {
        switch (mode) {
        case SortMode::NewToOld: return sort_id_key(b) < sort_id_key(a);
        case SortMode::OldToNew: return sort_id_key(a) < sort_id_key(b);
        case SortMode::AlphabeticalAsc: return compare_name_bytes(sort_name_key(a), sort_name_key(b)) < 0;
        case SortMode::AlphabeticalDesc: return compare_name_bytes(sort_name_key(b), sort_name_key(a)) < 0;
        }
        return false;
    };
    std::stable_sort(entries.begin(), entries.end(), by);
}

// The host and snippet lists: with a search text (lower-cased) the entries go by score, highest first, ties by
// name A-Z, and the mode is ignored; without one, as above. `score_of(entry)` is the view's unsigned score.
template<typename E, typename ScoreOf>
void sort_by_mode(std::vector<E>& entries, SortMode mode, std::string_view search_lower, ScoreOf&& score_of)
{
    if (search_lower.empty()) {
        sort_by_mode(entries, mode);
        return;
    }
    if (entries.size() < 2)
        return;
    std::stable_sort(entries.begin(), entries.end(), [&](const E& a, const E& b) {
        uint32_t sa = score_of(a), sb = score_of(b);
        if (sa != sb)
            return sa > sb;
        return compare_name_bytes(sort_name_key(a), sort_name_key(b)) < 0;
    });
}

// Pointers to the entries, in their order, for sorting without copying the records.
template<typename R>
std::vector<const VaultEntry<R>*> entry_pointers(const std::vector<VaultEntry<R>>& entries)
{
    std::vector<const VaultEntry<R>*> out;
    out.reserve(entries.size());
    for (const auto& e : entries)
        out.push_back(&e);
    return out;
}

// The four modes in value order with their option labels and icons ("Newest to oldest", "sort-ascending", ...).
struct SortModeInfo {
    SortMode mode;
    std::string_view label;
    std::string_view icon;
};
inline constexpr SortModeInfo sort_mode_table[] = {
    { SortMode::NewToOld, "Newest to oldest", "sort-ascending" },
    { SortMode::OldToNew, "Oldest to newest", "sort-descending" },
    { SortMode::AlphabeticalAsc, "A-Z", "string-starts-with" },
    { SortMode::AlphabeticalDesc, "Z-A", "string-ends-with" },
};
inline const SortModeInfo& sort_mode_info(SortMode mode) { return sort_mode_table[static_cast<size_t>(mode) & 3]; }

} // namespace vh::app
