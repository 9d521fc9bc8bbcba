/*
 * Draws a two-tab switcher in a 300 px row and checks tab widths, colours and reported clicks. The
 * scene builder copies the fixture's items and selection into a new switcher on every render, so a
 * test changes those fields and redraws to see the effect. Clicks are recorded but never stored as
 * the selection.
 */
#include "primitives/tab_switcher/tab_switcher.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

// Other has no tab in the fixture's items, so selecting it matches nothing.
enum class Mode { Generate, Import, Other };

struct SwitcherFixture : ::testing::Test {
    ui::test::TestApp t;
    std::vector<std::pair<std::string, Mode>> items { { "Generate", Mode::Generate }, { "Import a key file", Mode::Import } };
    Mode selected = Mode::Generate;
    std::vector<Mode> changes;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        auto h = t.open_scene(
            [this](ui::Window&) -> ui::AnyElement {
                TabSwitcher<Mode> s;
                s.style = ui::Refinement().w(ui::px(300)).style();
                s.items = items;
                s.selected = selected;
                s.on_change = [this](const Mode& m, ui::Window&, ui::App&) { changes.push_back(m); };
                s.selected_tab_style = [](ui::StyleRefinement r, ui::App&) { r.background = ui::solid(ui::white()); return r; };
                s.unselected_tab_style = [](ui::StyleRefinement r, ui::App&) { r.background = ui::solid(ui::black()); return r; };
                return ui::div().size_full().child(ui::component(std::move(s)));
            },
            { 400, 100 });
        w = h.window(t.app());
    }
    // Throws when the tab was not drawn, so the empty case below asks for the bounds directly.
    ui::Bounds tab(int i) { return t.bounds_of(*w, "tab-switcher-" + std::to_string(i)).value(); }
    int shade(int i)
    {
        auto b = tab(i);
        // Red channel 2 px in from the tab's corner: 255 on the white selected tab, 0 on the black
        // unselected one.
        return t.capture_frame(*w).at(int(b.left() + 2), int(b.top() + 2)).r;
    }
};

TEST_F(SwitcherFixture, TabsShareTheWidthAndOnlyUnselectedOnesClick)
{
    EXPECT_FLOAT_EQ(tab(0).size.width, 150);
    EXPECT_FLOAT_EQ(tab(1).size.width, 150);
    EXPECT_EQ(shade(0), 255);
    EXPECT_EQ(shade(1), 0);
    t.simulate_click(*w, tab(0).origin + ui::Point { 5, 5 });
    EXPECT_TRUE(changes.empty());
    t.simulate_click(*w, tab(1).origin + ui::Point { 5, 5 });
    EXPECT_EQ(changes, std::vector<Mode> { Mode::Import });
    // The owner has not stored the value: the highlight stays.
    EXPECT_EQ(shade(0), 255);
}

TEST_F(SwitcherFixture, SelectionThatMatchesNothingOrTwice)
{
    // With no match, both tabs are unselected, so the first one now reports its click.
    selected = Mode::Other;
    w->refresh();
    t.draw(*w);
    EXPECT_EQ(shade(0), 0);
    EXPECT_EQ(shade(1), 0);
    t.simulate_click(*w, tab(0).origin + ui::Point { 5, 5 });
    EXPECT_EQ(changes, std::vector<Mode> { Mode::Generate });

    // Each tab compares its own value with the selection, so two equal values are both
    // highlighted.
    items = { { "a", Mode::Import }, { "b", Mode::Import } };
    selected = Mode::Import;
    w->refresh();
    t.draw(*w);
    EXPECT_EQ(shade(0), 255);
    EXPECT_EQ(shade(1), 255);

    items.clear();
    w->refresh();
    t.draw(*w);
    EXPECT_FALSE(t.bounds_of(*w, "tab-switcher-0"));
}

} // namespace
} // namespace vh::primitives
