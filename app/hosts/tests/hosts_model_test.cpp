/*
 * Checks the model behind the hosts list as plain data, without opening a window. The first tests
 * call the card, row, column and text functions with hand-made values. The HostsPageTest cases
 * write groups and hosts into a fixture vault and work pages out from its items, so they also
 * cover how stored records become cards, counts and search results. Within such a test the writes
 * build on each other, so the order of the steps matters.
 */
#include "app/components/tests/component_fixture.h"
#include "app/hosts/hosts_model.h"
#include "app/vault/tests/vault_fixture.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

// The time part of the id comes from the caller and not from the clock, which lets a test name ids
// that no stored item was given.
Uuid id_at(uint64_t n) { return Uuid::new_v7_at(n); }

SshHost password_host(std::string name, std::string hostname, uint16_t port, std::string user,
                      std::optional<Uuid> group = std::nullopt)
{
    SshHost h;
    h.name = std::move(name);
    h.hostname = std::move(hostname);
    h.port = port;
    h.group_id = group;
    h.auth.value = SshHostAuth::Password { std::move(user), SecretString("") };
    return h;
}

// Owns the maps that a HostFilter only points to, so it has to outlive the filters made from it.
struct Lists {
    std::unordered_map<Uuid, std::string> groups;
    std::unordered_map<Uuid, std::string> identities;
    ConflictsByKind conflicts;
};

TEST(HostCardData, VisibilitySubtitleAndScore)
{
    // Neither gone nor missing_ident is entered in the maps below, so the hosts that refer to them
    // exercise the failed lookups.
    Uuid prod = id_at(1), gone = id_at(2), ident = id_at(3), missing_ident = id_at(4);
    Lists lists;
    lists.groups[prod] = "Production";
    lists.identities[ident] = "Deploy profile";
    SshHost grouped = password_host("web", "web.example", 22, "root", prod);
    SshHost orphan = password_host("orphan", "o.example", 22, "ops", gone);
    SshHost by_identity = password_host("lab", "lab.local", 2200, "x");
    by_identity.auth.value = SshHostAuth::Identity { ident };
    SshHost lost_identity = password_host("old", "old.local", 22, "x");
    lost_identity.auth.value = SshHostAuth::Identity { missing_ident };
    SshHost named_22 = password_host("22", "n.example", 2222, "u");

    struct Case {
        const char* what;
        const SshHost* host;
        std::optional<Uuid> open;
        std::string query;
        bool visible;
        std::string subtitle;
        uint32_t score;
    };
    // The scores show the ranking: a query equal to the name gives 400, the start of a group name
    // 120, the fallback identity label 60, a whole port 40 and the start of a port 30. So for the
    // query 22, the host named 22 gets 400 although its port 2222 would match as well, while the
    // host on port 2200 gets 30.
    const Case cases[] = {
        { "a grouped host sits in its group's card", &grouped, std::nullopt, "", false, "", 0 },
        { "inside its open group", &grouped, prod, "", true, "root", 0 },
        { "another group is open", &orphan, prod, "", false, "", 0 },
        { "another group is open, searching", &orphan, prod, "o", false, "", 0 },
        { "a group that is gone leaves the host loose", &orphan, std::nullopt, "", true, "ops", 0 },
        { "search shows group and auth", &grouped, std::nullopt, "web", true, "Production \u00b7 root", 400 },
        { "search by group name", &grouped, std::nullopt, "prod", true, "Production \u00b7 root", 120 },
        { "search inside the open group: auth alone", &grouped, prod, "web", true, "root", 400 },
        { "identity name as auth label", &by_identity, std::nullopt, "", true, "Deploy profile", 0 },
        { "unknown identity is searchable", &lost_identity, std::nullopt, "unknown", true, "Unknown identity", 60 },
        { "port digits", &by_identity, std::nullopt, "2200", true, "Deploy profile", 40 },
        { "22 equal to a name beats a port", &named_22, std::nullopt, "22", true, "u", 400 },
        { "22 prefix of a port", &by_identity, std::nullopt, "22", true, "Deploy profile", 30 },
        { "a blank is a search", &grouped, std::nullopt, " ", false, "", 0 },
        { "no match", &grouped, std::nullopt, "zzz", false, "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFilter filter { c.open, c.query, &lists.groups, &lists.identities, &lists.conflicts };
        auto card = host_card_data(VaultEntry<SshHost> { id_at(10), *c.host }, filter);
        ASSERT_EQ(card.has_value(), c.visible);
        // A hidden host yields no card, so the subtitle and score in its table row are only
        // fillers and are not compared.
        if (!card)
            continue;
        EXPECT_EQ(card->subtitle, c.subtitle);
        EXPECT_EQ(card->score, c.score);
    }
}

// Rows hold half-open index ranges into their section. Three cards in two columns give 0 to 2 and
// then 2 to 3, the last row being short. Headings appear only when both sections have cards, since
// a single list needs no telling apart.
TEST(HostListItems, HeadersOnlyWithBothListsAndShortLastRows)
{
    using K = VaultListRow::Kind;
    EXPECT_EQ(host_list_items(3, 0, 2),
              (std::vector<VaultListRow> { { K::FirstSectionCards, {}, 0, 2 }, { K::FirstSectionCards, {}, 2, 3 } }));
    EXPECT_EQ(host_list_items(1, 1, 6),
              (std::vector<VaultListRow> { { K::Heading, "Groups", 0, 0 }, { K::FirstSectionCards, {}, 0, 1 },
                                           { K::Heading, "Hosts", 0, 0 }, { K::SecondSectionCards, {}, 0, 1 } }));
    EXPECT_TRUE(host_list_items(0, 0, 3).empty());
    // Seven cards in three columns fill rows of 3, 3 and 1, and no heading is added because the
    // first section is empty.
    EXPECT_EQ(host_list_items(0, 7, 3).size(), 3u);
}

TEST(HostColumns, ByViewportWidth)
{
    // The expected counts fit one column for each full 320 of width, held between 1 and 6: 639
    // still gives 1, 640 gives 2, 1919 gives 5, and 2400 gives 6 although seven would fit. The
    // pairs sit on both sides of a step so that an off-by-one in the comparison shows up.
    const std::pair<float, uint16_t> cases[] = { { 100, 1 }, { 319, 1 }, { 320, 1 }, { 639, 1 }, { 640, 2 },
                                                 { 1919, 5 }, { 2400, 6 }, { 3000, 6 } };
    for (auto [width, columns] : cases)
        EXPECT_EQ(card_grid_columns(width), columns) << width;
    // Two cards of 320 leave 8 of the 648 for the gap between them.
    EXPECT_FLOAT_EQ(card_grid_card_width(648, 2), 320);
    // With no width known yet, the card falls back to 320 instead of becoming zero or negative.
    EXPECT_FLOAT_EQ(card_grid_card_width(0, 3), 320);
}

TEST(HostTexts, DeleteMessagesCutLongNames)
{
    // Sixty letters are over the limit, so 48 are kept and three dots follow; the short name
    // further down stays whole.
    std::string long_name(60, 'a');
    EXPECT_EQ(delete_host_message(long_name),
              std::string(48, 'a') + "... will be removed from your vault. This action cannot be undone.");
    EXPECT_EQ(delete_group_message("Lab"), "Lab will be removed from your vault. This action cannot be undone. Any "
                                           "assigned hosts will be moved back to All Hosts.");
    // The first flag says that a group is open and the second that a search is active; each of the
    // four combinations has its own title.
    EXPECT_EQ(hosts_empty_state(true, false).title, "No hosts in this group yet");
    EXPECT_EQ(hosts_empty_state(true, true).title, "No hosts in this group match");
    EXPECT_EQ(hosts_empty_state(false, true).title, "No hosts match");
    EXPECT_EQ(hosts_empty_state(false, false).title, "No hosts or groups yet");
}

class HostsPageTest : public testing::VaultTest {
protected:
    // Stores one new item and returns its id. The upsert goes in without an id and the write fills
    // it in, so the id is read back from the batch afterwards and the batch must stay a named,
    // changeable vector.
    Uuid put(VaultItemKind kind, json::Value content)
    {
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { kind, std::nullopt, std::move(content) } } };
        EXPECT_TRUE(write_vault_item(*context, batch).has_value());
        return *std::get<VaultItemWrite::Upsert>(batch[0].change).id;
    }
    // Works the page out from the vault's current items with no earlier page to build on, which
    // makes it the reference for the kept pages tested below.
    HostsPage page(HostsPageInput input)
    {
        return hosts_page(context->items(), VaultConflicts {}, testing::dark_theme().colors, input);
    }
};

TEST_F(HostsPageTest, GroupsCountsSortingSearchAndAGoneGroup)
{
    Uuid group = put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "Production servers", HostGroupColor::Cyan }));
    put(VaultItemKind::SshHost, json::to_value(password_host("beta", "b.example", 22, "u", group)));
    put(VaultItemKind::SshHost, json::to_value(password_host("Alpha", "a.example", 22, "u")));
    put(VaultItemKind::SshHost, json::to_value(password_host("alpha", "c.example", 22, "u")));

    // The host beta belongs to the group, so it is counted on the group's card and left out of the
    // loose hosts, which are the two spellings of alpha.
    HostsPage all = page({ std::nullopt, "", SortMode::AlphabeticalAsc, 2 });
    ASSERT_EQ(all.groups.size(), 1u);
    EXPECT_EQ(all.groups[0].count_label, "1 host");
    ASSERT_EQ(all.hosts.size(), 2u);
    EXPECT_EQ(host_card_at(all, 0).host.record.name, "Alpha");
    EXPECT_EQ(all.items.front().heading, "Groups");

    // The names differ only in case, so this order shows that the tie-break is reversed along with
    // the sort.
    HostsPage desc = page({ std::nullopt, "", SortMode::AlphabeticalDesc, 2 });
    EXPECT_EQ(host_card_at(desc, 0).host.record.name, "alpha");

    // Equal scores: upper case first; the grouped host takes part in the search.
    HostsPage search = page({ std::nullopt, "ALPHA", SortMode::NewToOld, 2 });
    EXPECT_TRUE(search.groups.empty());
    ASSERT_EQ(search.hosts.size(), 2u);
    EXPECT_EQ(host_card_at(search, 0).host.record.name, "Alpha");
    HostsPage by_group = page({ std::nullopt, "production", SortMode::NewToOld, 2 });
    ASSERT_EQ(by_group.hosts.size(), 1u);
    EXPECT_EQ(host_card_at(by_group, 0).subtitle, "Production servers \u00b7 u");

    HostsPage opened = page({ group, "", SortMode::NewToOld, 2 });
    ASSERT_EQ(opened.hosts.size(), 1u);
    EXPECT_TRUE(opened.groups.empty());
    EXPECT_FALSE(opened.open_group_gone);

    // No group has this id. The page flags that and shows the top level again, with its one group
    // card, instead of an empty group.
    HostsPage gone = page({ id_at(77), "", SortMode::NewToOld, 2 });
    EXPECT_TRUE(gone.open_group_gone);
    EXPECT_EQ(gone.groups.size(), 1u);
}

// A page worked out from the last one (its matches narrowed while the query grows) must show what a page worked
// out afresh shows, through growing and shrinking queries, an opened group, a new sort and a vault write.
TEST_F(HostsPageTest, KeptPagesAgreeWithFreshOnes)
{
    Uuid group = put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "prod", HostGroupColor::Cyan }));
    put(VaultItemKind::SshHost, json::to_value(password_host("prod-a", "10.0.0.1", 22, "root", group)));
    put(VaultItemKind::SshHost, json::to_value(password_host("web", "prod.example", 2222, "deploy")));
    put(VaultItemKind::SshHost, json::to_value(password_host("Prod-b", "10.0.0.2", 22, "prod", group)));
    put(VaultItemKind::SshHost, json::to_value(password_host("db", "10.0.0.3", 22, "root")));

    struct Step {
        std::optional<Uuid> open;
        std::string search;
        SortMode sort;
        bool write_before { false };
    };
    // Each step starts from the page of the step before. Going from prod to prod- drops web, which
    // matched through its hostname prod.example, and going back to pro must bring it in again, so
    // narrowed matches cannot be reused there. Opening or leaving the group under the same kind of
    // query changes which hosts are eligible, and the write before prod adds a host that the
    // matches for pro never contained.
    const Step steps[] = {
        { std::nullopt, "p", SortMode::NewToOld },          { std::nullopt, "pr", SortMode::NewToOld },
        { std::nullopt, "pro", SortMode::AlphabeticalDesc }, { std::nullopt, "prod", SortMode::AlphabeticalDesc, true },
        { std::nullopt, "prod-", SortMode::AlphabeticalDesc }, { std::nullopt, "pro", SortMode::OldToNew },
        { group, "pro", SortMode::OldToNew },                { group, "prod-", SortMode::OldToNew },
        { std::nullopt, "prod-", SortMode::OldToNew },       { std::nullopt, "", SortMode::AlphabeticalAsc },
        { std::nullopt, "2", SortMode::AlphabeticalAsc },    { std::nullopt, "22", SortMode::AlphabeticalAsc },
    };
    // Flattens a page into lines of name, subtitle and score, followed by the groups with their
    // counts, so that a difference in order fails the comparison as well as a difference in
    // content.
    auto shown = [](const HostsPage& p) {
        std::vector<std::string> out;
        for (size_t i = 0; i < p.hosts.size(); ++i) {
            HostCardData c = host_card_at(p, i);
            out.push_back(c.host.record.name + " | " + c.subtitle + " | " + std::to_string(c.score));
        }
        for (const auto& g : p.groups)
            out.push_back("group " + g.name + " " + g.count_label);
        return out;
    };
    const ThemeColors& theme = testing::dark_theme().colors;
    std::shared_ptr<const HostsCatalogue> catalogue = hosts_catalogue(context->items(), {});
    std::optional<HostsPage> kept;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.search + (step.open ? " in the group" : ""));
        if (step.write_before) {
            put(VaultItemKind::SshHost, json::to_value(password_host("prod-new", "10.0.0.9", 22, "root")));
            // The catalogue was built from the items before the write, so it is built again to
            // include the new host; the other steps share the same one.
            catalogue = hosts_catalogue(context->items(), {});
        }
        HostsPageInput input { step.open, step.search, step.sort, 2 };
        // The first step has no earlier page and passes null, which makes it a fresh computation
        // too.
        HostsPage next = hosts_page(catalogue, theme, input, kept ? &*kept : nullptr);
        EXPECT_EQ(shown(next), shown(page(input)));
        // Replaced only now, because the call above still read the previous page through a
        // pointer.
        kept = std::move(next);
    }
}

TEST_F(HostsPageTest, MoveAndGroupDeleteWrites)
{
    Uuid a = put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "A", std::nullopt }));
    Uuid b = put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "B", std::nullopt }));
    Uuid in_a = put(VaultItemKind::SshHost, json::to_value(password_host("h1", "h1", 22, "u", a)));
    put(VaultItemKind::SshHost, json::to_value(password_host("h2", "h2", 22, "u", a)));
    put(VaultItemKind::SshHost, json::to_value(password_host("h3", "h3", 22, "u", b)));

    // Moving a host to the group it is already in, or moving an id that no host has, gives no
    // batch at all, so the caller has nothing to write.
    EXPECT_FALSE(move_host_writes(context->items().hosts(), in_a, a).has_value());
    EXPECT_FALSE(move_host_writes(context->items().hosts(), id_at(5), b).has_value());
    auto moved = move_host_writes(context->items().hosts(), in_a, b);
    ASSERT_TRUE(moved.has_value());
    ASSERT_EQ(moved->size(), 1u);
    ASSERT_TRUE(write_vault_item(*context, *moved).has_value());
    EXPECT_EQ(context->items().hosts()[0].record.group_id, b);

    // The move above put h1 beside h3 in B, so deleting B has to release two hosts and remove the
    // group in a single batch.
    auto batch = delete_group_writes(context->items().hosts(), b);
    ASSERT_EQ(batch.size(), 3u); // two hosts of B, then B
    ASSERT_TRUE(write_vault_item(*context, batch).has_value());
    EXPECT_EQ(context->items().host_groups().size(), 1u);
    // No host may keep the id of the deleted group; h2 stays in A, whose group is the one left.
    for (const auto& h : context->items().hosts())
        EXPECT_NE(h.record.group_id, b);
}

} // namespace
} // namespace vh::app
