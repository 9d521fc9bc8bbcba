/*
 * Drives a select through simulated clicks, keys and drawn frames, then checks the chosen value,
 * the callbacks and whether the list is on screen. A fixture holds one state entity and redraws a
 * select from it each time the scene is built, while the state's callbacks record into the
 * fixture. Most tests go through the trigger and the list; others update the state directly to pin
 * down its rules. The last test builds its own app twice to compare trigger layouts.
 */
#include "primitives/select/select.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace select_test {

struct SelectFixture : ::testing::Test {
    ui::test::TestApp t;
    // Empty until SetUp fills it, which must happen before the scene is built because the scene
    // builder dereferences it.
    std::optional<ui::Entity<SelectState<int>>> state;
    std::vector<int> changes;
    int clears = 0;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        state = t->new_entity<SelectState<int>>([this] {
            SelectState<int> s;
            SelectOption<int> beta = select_option<int>("Beta", 2);
            beta.item.disabled = true;
            // Built by hand because select_option always sets a value. Without a value, the last
            // field decides: true clears the choice, false on the next option leaves it alone.
            SelectOption<int> none { menu_item_label(menu_item_new(), "None"), std::nullopt, "None", true };
            SelectOption<int> inert { menu_item_label(menu_item_new(), "Inert"), std::nullopt, "Inert", false };
            // Positions matter to the tests: 0 is the label, 1 Alpha, 2 the separator, 3 the
            // disabled Beta, 4 Gamma, 5 None, 6 Inert. The id "context-menu-entry#1" used below is
            // therefore Alpha's row.
            s.entries = { MenuLabel { "Letters", true }, select_option<int>("Alpha", 1), MenuSeparator {}, beta,
                          select_option<int>("Gamma", 3), none, inert };
            s.on_change = [this](const int& v, ui::Window&, ui::App&) { changes.push_back(v); };
            s.on_clear = [this](ui::Window&, ui::App&) { ++clears; };
            return s;
        });
        auto h = t.open_scene(
            [this](ui::Window&) {
                ui::StyleRefinement look;
                look.width = ui::px(200);
                look.height = ui::px(30);
                return ui::div().flex().pl(ui::px(100)).pt(ui::px(40)).child(
                    Select<int>("kind", *state).placeholder("Pick one").style(look).into_element());
            },
            { 800, 600 });
        w = h.window(t.app());
    }
    void frame()
    {
        w->refresh();
        t.draw(*w);
        t.run_until_parked();
    }
    void press_trigger()
    {
        // The padding puts the 200 by 30 trigger at x 100 to 300 and y 40 to 70, so this point
        // lies inside it.
        t.simulate_click(*w, { 150, 55 });
        frame();
        frame();
    }
    const SelectState<int>& read() { return state->read(t.app()); }
};

TEST_F(SelectFixture, OpensCentredUnderTheTriggerAtLeastAsWideAndPicksWithTheKeys)
{
    press_trigger();
    auto first = t.bounds_of(*w, "context-menu-entry#1");
    ASSERT_TRUE(first.has_value());
    // The trigger's centre is at x 200, so a 200 px wide row centred there starts at 100.
    // Vertically, the trigger ends at 70 and the list's 2 px offset brings it to 72, so the row
    // must lie below that.
    EXPECT_FLOAT_EQ(first->origin.x, 100);
    EXPECT_GE(first->size.width, 200);
    EXPECT_GT(first->origin.y, 72);
    // Labels, separators, disabled options are skipped; the highlight wraps.
    t.simulate_keystrokes(*w, "down down down");
    t.simulate_keystrokes(*w, "down down down");
    t.simulate_keystrokes(*w, "enter");
    frame();
    // Alpha, Gamma, None, Inert, Alpha, Gamma: Enter picks Gamma.
    EXPECT_EQ(read().selected, 3);
    // One entry shows that moving the highlight six times reported nothing; the choice alone did.
    EXPECT_EQ(changes, std::vector<int> { 3 });
    ASSERT_NE(read().shown_option(), nullptr);
    EXPECT_EQ(read().shown_option()->label, "Gamma");
    EXPECT_FALSE(t.bounds_of(*w, "context-menu-entry#1").has_value());
}

TEST_F(SelectFixture, ASecondPressOnTheTriggerClosesInsteadOfReopening)
{
    press_trigger();
    ASSERT_TRUE(t.bounds_of(*w, "context-menu-entry#1").has_value());
    // The trigger toggles on the press, and its click handler ignores pointer clicks. If the
    // release toggled as well, the list would be open again here.
    press_trigger();
    EXPECT_FALSE(t.bounds_of(*w, "context-menu-entry#1").has_value());
    // One more frame catches a list that reopens late.
    frame();
    EXPECT_FALSE(t.bounds_of(*w, "context-menu-entry#1").has_value());
}

// Reached with the keyboard alone: Enter or Space on the focused trigger opens the list, Down and Up move its
// highlight, Enter or Space choose, and the list closes.
TEST_F(SelectFixture, TheKeyboardOpensTheListAndChoosesFromIt)
{
    struct Case {
        const char* open;
        const char* move;
        const char* choose;
        int chosen;
    };
    // The cases share one state, so the second starts with Alpha chosen, yet "down down" still
    // lands on Gamma: the highlight starts from the top, not from the chosen row.
    const Case cases[] = {
        { "space", "down", "enter", 1 },
        { "enter", "down down", "space", 3 },
        { "space", "up up up", "space", 3 }, // from the end: Inert, None, Gamma
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.open) + " / " + c.move + " / " + c.choose);
        changes.clear();
        // Dropping the focus first makes each case reach the trigger the same way, as the next tab
        // stop.
        w->blur();
        w->focus_next();
        frame();
        t.simulate_keystrokes(*w, c.open);
        frame();
        frame();
        ASSERT_TRUE(t.bounds_of(*w, "context-menu-entry#1").has_value()) << "the list did not open";
        t.simulate_keystrokes(*w, c.move);
        t.simulate_keystrokes(*w, c.choose);
        frame();
        frame();
        // In the third case 3 is already selected, so the recorded change is what proves a choice
        // was made. Choosing the current value again still reports it.
        EXPECT_EQ(changes, std::vector<int> { c.chosen });
        EXPECT_EQ(read().selected, c.chosen);
        EXPECT_FALSE(t.bounds_of(*w, "context-menu-entry#1").has_value());
    }
}

TEST_F(SelectFixture, ChoosingWritesTheStateAsTheOptionSays)
{
    struct Case {
        const char* name;
        std::optional<int> value;
        bool action;
        std::optional<int> selected;
        size_t changes;
        int clears;
    };
    // Order matters, as selection and counters carry over: the first case selects 1, the second
    // must leave that 1 in place, and the third clears it without adding a change.
    const Case cases[] = {
        { "a value", 1, false, 1, 1, 0 },
        { "no value, no action: nothing", std::nullopt, false, 1, 1, 0 },
        { "no value with action clears", std::nullopt, true, std::nullopt, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->update(t.app(), [&](SelectState<int>& s, ui::Context<SelectState<int>>& cx) { s.choose(c.value, c.action, *w, cx); });
        EXPECT_EQ(read().selected, c.selected);
        EXPECT_EQ(changes.size(), c.changes);
        EXPECT_EQ(clears, c.clears);
    }
}

TEST_F(SelectFixture, AChoiceNoOptionCarriesShowsThePlaceholder)
{
    // No option has the value 42, so the lookup finds nothing, but the state keeps the value
    // rather than resetting it.
    state->update(t.app(), [](SelectState<int>& s, ui::Context<SelectState<int>>& cx) {
        s.selected = 42;
        cx.notify();
    });
    frame();
    EXPECT_EQ(read().shown_option(), nullptr);
    EXPECT_EQ(read().selected, 42);
}

// The trigger lays out its content with its own 0.25 rem gap, whatever gap the caller's look sets.
TEST(SelectTrigger, KeepsItsOwnGapOverTheCallers)
{
    std::optional<float> widths[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "no gap from the caller" : "the caller's 0.5 rem");
        ui::test::TestApp t;
        auto state = t->new_entity<SelectState<int>>([] {
            SelectState<int> s;
            SelectOption<int> one = select_option<int>("One", 1);
            // A label child replaces the label text, which gives the test an element with an id to
            // measure. Being flexible, it takes the width left over by the chevron and the gap, so
            // a wider gap would make it narrower.
            one.item.label_children.push_back([]() -> ui::AnyElement { return ui::div().id("shown").flex_1().h(ui::px(10)); });
            s.entries = { one };
            s.selected = 1;
            return s;
        });
        ui::StyleRefinement look;
        look.width = ui::px(200);
        look.height = ui::px(30);
        if (i == 1)
            look.gap_x = look.gap_y = ui::rems(0.5f);
        auto h = t.open_scene([&](ui::Window&) { return ui::div().child(Select<int>("kind", state).style(look).into_element()); },
                              { 400, 200 });
        ui::Window* w = h.window(t.app());
        t.draw(*w);
        auto shown = t.bounds_of(*w, "shown");
        ASSERT_TRUE(shown.has_value());
        widths[i] = shown->size.width;
    }
    EXPECT_EQ(widths[0], widths[1]);
}

} // namespace select_test
} // namespace vh::primitives
