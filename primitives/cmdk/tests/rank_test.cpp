#include "primitives/cmdk/cmdk.h"
#include "primitives/cmdk/cmdk_row.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

// A custom item that answers with a fixed score (0: refuses) and may be hidden.
class FixedScoreItem : public CmdkCustomItem {
public:
    FixedScoreItem(std::string name, uint32_t score, bool visible = true) : m_name(std::move(name)), m_score(score), m_visible(visible) {}
    bool is_visible(ui::App&) const override { return m_visible; }
    std::optional<CmdkCustomMatch> match_query(const std::string&) const override
    {
        if (m_score == 0)
            return std::nullopt;
        return CmdkCustomMatch { { 0 }, { 1 }, m_score };
    }
    ui::AnyElement render(bool, const CmdkMatch&, ui::Window&, ui::App&) const override { return ui::AnyElement(m_name); }
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    uint32_t m_score;
    bool m_visible;
};

CmdkItem fixed_score_item(std::string name, uint32_t score, bool visible = true)
{
    return CmdkItem::custom(std::make_shared<const FixedScoreItem>(std::move(name), score, visible));
}

std::string ranked_name(const CmdkItem& item)
{
    if (item.is_separator())
        return "---";
    if (const auto* custom = dynamic_cast<const FixedScoreItem*>(item.as_custom()))
        return custom->name();
    const CmdkCommand* c = item.as_command();
    return c && c->label ? *c->label : "(no label)";
}

std::vector<std::string> ranked_names(const std::vector<CmdkMatch>& matches)
{
    std::vector<std::string> out;
    for (const auto& m : matches)
        out.push_back(ranked_name(m.item));
    return out;
}

// Both forms the palette runs: the root items copied, a page's items moved.
TEST(RankCmdkItems, HighestFirstEqualScoresKeepTheirOrder)
{
    ui::test::TestApp t;
    struct Case {
        const char* name;
        std::vector<CmdkItem> items;
        std::string query; // lower-cased, as the palette passes it
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    cases.push_back({ "nothing", {}, "q", {} });
    cases.push_back({ "none match", { fixed_score_item("a", 0), CmdkItem::command("Connect") }, "zz", {} });
    cases.push_back({ "sorted by score", { fixed_score_item("a", 10), fixed_score_item("b", 900), fixed_score_item("c", 0), fixed_score_item("d", 500) }, "q", { "b", "d", "a" } });
    // Substring scores fall with the offset; a subsequence scores below any early substring.
    cases.push_back({ "labels by where the query starts",
                      { CmdkItem::command("Open host"), CmdkItem::command("Host list"), CmdkItem::command("h-o-s-t"),
                        CmdkItem::command("Connect to HOST") },
                      "host",
                      { "Host list", "Open host", "Connect to HOST", "h-o-s-t" } });
    // Above twenty matches, where a merge sort would take over: ties still keep the listed order.
    {
        Case c { "ties stay in order", {}, "q", {} };
        for (int i = 0; i < 30; ++i)
            c.items.push_back(fixed_score_item(std::to_string(i), i % 3 == 0 ? 7u : 4294967295u));
        for (int i = 0; i < 30; ++i)
            if (i % 3)
                c.expected.push_back(std::to_string(i));
        for (int i = 0; i < 30; i += 3)
            c.expected.push_back(std::to_string(i));
        cases.push_back(std::move(c));
    }
    // An empty query keeps every visible item in place, separators and unlabelled entries too.
    {
        CmdkItem unlabelled { CmdkCommand {} };
        cases.push_back({ "empty query", { CmdkItem::command("b"), CmdkItem::separator(), unlabelled, fixed_score_item("hidden", 5, false), fixed_score_item("a", 1) },
                          "", { "b", "---", "(no label)", "a" } });
        cases.push_back({ "a query drops separators, unlabelled and hidden items",
                          { CmdkItem::command("b"), CmdkItem::separator(), unlabelled, fixed_score_item("hidden", 5, false), fixed_score_item("a", 1) },
                          "b", { "b", "a" } });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ranked_names(rank_cmdk_items_cloned(c.items, c.query, t.app())), c.expected);
        EXPECT_EQ(ranked_names(rank_cmdk_items(c.items, c.query, t.app())), c.expected);
    }
}

TEST(RankCmdkItems, MatchesCarryTheirPositionsScoresAndItems)
{
    ui::test::TestApp t;
    std::vector<CmdkItem> items { fixed_score_item("x", 42), CmdkItem::command("Café Server", [](ui::Window&, ui::App&) {}) };
    auto matches = rank_cmdk_items_cloned(items, "server", t.app());
    ASSERT_EQ(ranked_names(matches), (std::vector<std::string> { "Café Server", "x" }));
    // "café " is six bytes: the positions are byte offsets, and the score falls with the offset.
    EXPECT_EQ(matches[0].score, 994u);
    EXPECT_EQ(matches[0].label_positions, (std::vector<uint64_t> { 6, 7, 8, 9, 10, 11 }));
    EXPECT_TRUE(matches[0].detail_positions.empty());
    // The match holds the item itself, callback included.
    const CmdkCommand* c = matches[0].item.as_command();
    ASSERT_TRUE(c && c->on_select && *c->on_select);
    // A custom item's own positions and score.
    EXPECT_EQ(matches[1].score, 42u);
    EXPECT_EQ(matches[1].label_positions, (std::vector<uint64_t> { 0 }));
    EXPECT_EQ(matches[1].detail_positions, (std::vector<uint64_t> { 1 }));
    // The borrowed items stay as they were; the owned form gives the same matches.
    EXPECT_EQ(ranked_name(items[1]), "Café Server");
    auto owned = rank_cmdk_items(items, "server", t.app());
    ASSERT_EQ(ranked_names(owned), ranked_names(matches));
    EXPECT_EQ(owned[0].label_positions, matches[0].label_positions);
}

// The palette's root list across keystrokes: each ranking lends its matches to the next, and the list is what a
// fresh ranking gives, each match holding its own item.
TEST(RankCmdkItems, LentMatchesGiveWhatAFreshRankingGives)
{
    ui::test::TestApp t;
    const std::vector<CmdkItem> items { CmdkItem::command("Connect"), CmdkItem::command("Copy"), CmdkItem::command("Close tab"),
                                        CmdkItem::separator(), CmdkItem::command("Open"), fixed_score_item("x", 5) };
    std::vector<CmdkMatch> matches;
    std::vector<uint32_t> sources;
    for (const char* query : { "", "c", "co", "con", "co", "", "zz", "o", "c" }) {
        SCOPED_TRACE(query);
        matches = rank_cmdk_items_cloned(items, query, t.app(), nullptr, std::move(matches), &sources);
        std::vector<CmdkMatch> fresh = rank_cmdk_items_cloned(items, query, t.app());
        ASSERT_EQ(ranked_names(matches), ranked_names(fresh));
        ASSERT_EQ(sources.size(), matches.size());
        for (size_t k = 0; k < matches.size(); ++k) {
            EXPECT_EQ(ranked_name(items[sources[k]]), ranked_name(matches[k].item));
            EXPECT_EQ(matches[k].score, fresh[k].score);
            EXPECT_EQ(matches[k].label_positions, fresh[k].label_positions);
        }
    }
    EXPECT_EQ(ranked_name(items[0]), "Connect") << "the items lend nothing themselves";
    // Sources that do not describe the lent matches are not trusted: every kept item is copied afresh.
    std::vector<uint32_t> stale { 4 };
    std::vector<CmdkMatch> lent = rank_cmdk_items_cloned(items, "c", t.app());
    ASSERT_EQ(lent.size(), 4u);
    auto again = rank_cmdk_items_cloned(items, "open", t.app(), nullptr, std::move(lent), &stale);
    EXPECT_EQ(ranked_names(again), (std::vector<std::string> { "Open", "x" }));
    EXPECT_EQ(stale, (std::vector<uint32_t> { 4, 5 }));
}

TEST(CmdkRow, ListenersThenTheHandlerOnAClick)
{
    ui::test::TestApp t;
    std::vector<std::string> calls;
    auto h = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            CmdkRow row = cmdk_row_set_handler(
                cmdk_row_set_handler(cmdk_row_add_listener(cmdk_row_new("cmd-item", 3),
                                                           [&](const ui::ClickEvent&, CmdkRowState& s, ui::Window&, ui::App&) {
                                                               s.clicked = true;
                                                               calls.push_back("listener");
                                                           }),
                                     [&](ui::Window&, ui::App&) { calls.push_back("first handler"); }),
                [&](ui::Window&, ui::App&) { calls.push_back("handler"); });
            row.container.style().width = ui::px(100);
            row.container.style().height = ui::px(20);
            return ui::component(std::move(row));
        },
        { 200, 100 });
    ui::Window& w = *h.window(t.app());
    t.simulate_click(w, { 10, 10 });
    EXPECT_EQ(calls, (std::vector<std::string> { "listener", "handler" }));
}

} // namespace
} // namespace vh::primitives
