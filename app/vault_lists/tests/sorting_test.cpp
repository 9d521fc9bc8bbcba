// The order of the vault lists: ids for newest/oldest, name bytes for A-Z/Z-A, stable both ways, and the search
// order of the host and snippet lists.
#include "app/vault_lists/sorting.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

// The port serves as a tag that identifies an entry after sorting, since names repeat on purpose.
SshHost named_host(std::string name, uint16_t port)
{
    SshHost h;
    h.name = std::move(name);
    h.port = port;
    return h;
}

std::vector<int> ports_of(const std::vector<VaultEntry<SshHost>>& entries)
{
    std::vector<int> out;
    for (const auto& e : entries)
        out.push_back(e.record.port);
    return out;
}

} // namespace

// Bytes, not letters, decide: 'B' is 66, 'a' is 97, 'b' is 98 and the accented letter starts with
// 0xC3, which is 195. That holds only if bytes compare as unsigned; as signed chars 0xC3 would be
// negative and sort first.
TEST(SortByMode, OrdersByIdOrNameBytesAndKeepsEqualEntriesInIncomingOrder)
{
    // Ports tell the entries apart; ids are created in port order.
    const std::vector<VaultEntry<SshHost>> incoming {
        { Uuid::new_v7_at(1000), named_host("b", 1) }, { Uuid::new_v7_at(2000), named_host("B", 2) },
        { Uuid::new_v7_at(3000), named_host("a", 3) }, { Uuid::new_v7_at(4000), named_host("a", 4) },
        { Uuid::new_v7_at(5000), named_host("\xC3\xA1", 5) }, // an accented letter sorts after all ASCII
    };
    struct Case {
        SortMode mode;
        std::vector<int> expected;
    };
    // The two entries named "a" show that descending is not ascending read backwards: reversing {
    // 2, 3, 4, 1, 5 } would give { 5, 1, 4, 3, 2 }, but equal names must keep 3 before 4.
    for (const Case& c : std::vector<Case> {
             { SortMode::NewToOld, { 5, 4, 3, 2, 1 } },
             { SortMode::OldToNew, { 1, 2, 3, 4, 5 } },
             { SortMode::AlphabeticalAsc, { 2, 3, 4, 1, 5 } },  // B, a, a, b
             { SortMode::AlphabeticalDesc, { 5, 1, 3, 4, 2 } }, // b, a, a (still 3 before 4), B
         }) {
        SCOPED_TRACE(int(c.mode));
        auto entries = incoming;
        sort_by_mode(entries, c.mode);
        EXPECT_EQ(ports_of(entries), c.expected);
        // The same order through pointers, as the palette sorts.
        auto pointers = entry_pointers(incoming);
        // Only the pointers change places. `incoming` is const and outlives them, so each case
        // starts again from the same order.
        sort_by_mode(pointers, c.mode);
        std::vector<int> ports;
        for (const auto* e : pointers)
            ports.push_back(e->record.port);
        EXPECT_EQ(ports, c.expected);
    }
}

// "web" and "web-1" agree in their first three bytes, so the shorter name wins. The longer one
// comes first in the input, which means the sort has to swap them to pass.
TEST(SortByMode, APrefixSortsFirstAndShortListsAreLeftAlone)
{
    std::vector<VaultEntry<SshHost>> entries { { Uuid::new_v7_at(1), named_host("web-1", 1) },
                                               { Uuid::new_v7_at(2), named_host("web", 2) } };
    sort_by_mode(entries, SortMode::AlphabeticalAsc);
    EXPECT_EQ(ports_of(entries), (std::vector<int> { 2, 1 }));

    std::vector<VaultEntry<SshHost>> one { { Uuid::new_v7_at(1), named_host("x", 7) } }, none;
    sort_by_mode(one, SortMode::AlphabeticalDesc);
    sort_by_mode(none, SortMode::NewToOld);
    EXPECT_EQ(ports_of(one), (std::vector<int> { 7 }));
    EXPECT_TRUE(none.empty());
}

TEST(SortByMode, KnownHostsSortByHostnameAndRowDataByName)
{
    std::vector<VaultEntry<SshKnownHost>> known { { Uuid::new_v7_at(1), { "zeta.example", 22, "", "" } },
                                                  { Uuid::new_v7_at(2), { "alpha.example", 22, "", "" } } };
    // This record type has no `name` to sort by; the hostname takes its place in the alphabetical
    // modes.
    sort_by_mode(known, SortMode::AlphabeticalAsc);
    EXPECT_EQ(known.front().record.hostname, "alpha.example");

    // A row keeps `name` and `id` directly instead of wrapping a record, and the same function has
    // to accept it. With ids 2 and 1, oldest first brings "a" to the front.
    struct Row {
        std::string name;
        Uuid id;
    };
    std::vector<Row> rows { { "b", Uuid::new_v7_at(2) }, { "a", Uuid::new_v7_at(1) } };
    sort_by_mode(rows, SortMode::OldToNew);
    EXPECT_EQ(rows.front().name, "a");
}

TEST(SortByMode, ASearchOrdersByScoreThenNameWhateverTheMode)
{
    std::vector<VaultEntry<SshHost>> entries {
        { Uuid::new_v7_at(1), named_host("zz", 1) }, // score 1
        { Uuid::new_v7_at(2), named_host("mm", 2) }, // score 3
        { Uuid::new_v7_at(3), named_host("bb", 3) }, // score 1
        { Uuid::new_v7_at(4), named_host("aa", 4) }, // score 1
    };
    auto score = [](const VaultEntry<SshHost>& e) { return e.record.name == "mm" ? 3u : 1u; };
    // Score 3 puts "mm" first although the mode is Z-A. The other three tie at score 1 and fall
    // back to ascending names, aa, bb, zz, which gives ports 2, 4, 3, 1.
    sort_by_mode(entries, SortMode::AlphabeticalDesc, "m", score);
    EXPECT_EQ(ports_of(entries), (std::vector<int> { 2, 4, 3, 1 }));
    // Without a search text the mode decides again.
    sort_by_mode(entries, SortMode::OldToNew, "", score);
    EXPECT_EQ(ports_of(entries), (std::vector<int> { 1, 2, 3, 4 }));
}

TEST(SortByMode, TheStoredValuesReadOnlyInTheirExactCase)
{
    // The input is JSON text, hence the inner quotes. A spelling that differs in a single capital
    // yields no value instead of a near match.
    EXPECT_EQ(*json::from_text<SortMode>("\"alphabeticalAsc\""), SortMode::AlphabeticalAsc);
    EXPECT_FALSE(json::from_text<SortMode>("\"alphabeticalasc\"").has_value());
    EXPECT_EQ(sort_mode_info(SortMode::OldToNew).label, "Oldest to newest");
    EXPECT_EQ(sort_mode_info(SortMode::AlphabeticalDesc).icon, "string-ends-with");
}
