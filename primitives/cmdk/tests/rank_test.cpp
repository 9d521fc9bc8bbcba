#include "primitives/cmdk/cmdk_row.h"
#include "primitives/cmdk/rank.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

struct Item {
    std::string label;
    uint32_t score; // what the stand-in matcher gives it; 0 drops it
};
struct Match {
    std::string label;
    uint32_t score;
};

std::optional<Match> fixed_matcher(Item item, std::string_view)
{
    if (item.score == 0)
        return std::nullopt;
    return Match { item.label, item.score };
}

std::vector<std::string> labels(const std::vector<Match>& matches)
{
    std::vector<std::string> out;
    for (const auto& m : matches)
        out.push_back(m.label);
    return out;
}

TEST(RankCmdkItems, HighestFirstEqualScoresKeepTheirOrder)
{
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "nothing", {}, {} },
        { "none match", { { "a", 0 }, { "b", 0 } }, {} },
        { "sorted by score", { { "a", 10 }, { "b", 900 }, { "c", 0 }, { "d", 500 } }, { "b", "d", "a" } },
        // Above twenty matches, where a merge sort takes over: ties still keep the item order.
        { "ties stay in order",
          [] {
              std::vector<Item> v;
              for (int i = 0; i < 30; ++i)
                  v.push_back({ std::to_string(i), i % 3 == 0 ? 7u : 4294967295u });
              return v;
          }(),
          [] {
              std::vector<std::string> v;
              for (int i = 0; i < 30; ++i)
                  if (i % 3)
                      v.push_back(std::to_string(i));
              for (int i = 0; i < 30; i += 3)
                  v.push_back(std::to_string(i));
              return v;
          }() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labels(rank_cmdk_items_cloned(c.items, "q", fixed_matcher)), c.expected);
        EXPECT_EQ(labels(rank_cmdk_items(c.items, "q", fixed_matcher)), c.expected);
    }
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
