/*
 * Checks the widget actions through the shared registry and the tab focus walk through a test
 * window. The action tests read the registered names, filter them down to the widget set and build
 * each one; the binding tests evaluate predicates against hand-made key contexts. The focus test
 * takes a table of cases, draws a row of tab stops for each, focuses one and compares where
 * `cycle_focus` ends up.
 */
#include "primitives/actions/editor_actions.h"
#include "primitives/actions/input_actions.h"
#include "primitives/actions/key_bindings.h"
#include "primitives/actions/misc_actions.h"
#include "primitives/actions/register_actions.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/actions/textarea_actions.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <set>

using namespace vh;
using namespace vh::primitives;

namespace {

// The registry may hold other actions as well, so the widget ones are picked by the start of their
// name. Five entries are whole prefixes; the last is a full action name, so other `app::` actions
// are not counted unless they begin with that same text.
bool is_widget_action(const std::string& name)
{
    for (std::string_view ns : { "primitives_input::", "primitives_textarea::", "editor::", "primitives_tab_focus::",
                                 "primitives_devtools::", "app::ToggleCmdk" })
        if (name.starts_with(ns))
            return true;
    return false;
}

} // namespace

TEST(WidgetActions, EveryActionBuildsFromAnyJson)
{
    register_widget_actions();
    register_widget_actions(); // a second call changes nothing
    auto& registry = ui::ActionRegistry::instance();
    // A set, so the count below is one of distinct names.
    std::set<std::string> names;
    for (const auto& n : registry.names())
        if (is_widget_action(n))
            names.insert(n);
    EXPECT_EQ(names.size(), 106u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // The actions have no fields to fill, so a null, a number and a nested object must all
        // build the same action.
        for (std::string_view json : { "null", "42", "{\"a\": [1, 2]}" }) {
            auto built = registry.build(name, json);
            // This has to be an ASSERT, since the next line dereferences the result.
            ASSERT_TRUE(built.has_value());
            EXPECT_EQ((*built)->name(), name);
        }
    }
}

TEST(WidgetActions, IdentityIsTheType)
{
    EXPECT_TRUE(TabNext().equals(TabNext()));
    EXPECT_FALSE(TabNext().equals(TabPrev()));
    EXPECT_EQ(ToggleCmdk().name(), "app::ToggleCmdk");
    EXPECT_EQ(editor::MoveDocEnd().name(), "editor::MoveDocEnd");
    // The temporary is gone by the next line, so the clone has to stand on its own.
    auto clone = SingleLineLeft().clone();
    EXPECT_TRUE(clone->equals(SingleLineLeft()));
}

TEST(WidgetActions, ConstructorsFixTheirContext)
{
    struct Case {
        ui::KeyBinding binding;
        const char* context;
        const char* keystroke;
    };
    // The expected keystrokes are in the form the parsed binding prints, not the one typed:
    // "cmd-left" reads back as "platform-left" and "secondary-shift-end" as "ctrl-shift-end".
    Case cases[] = {
        { single_line_binding<SingleLineHome>("cmd-left"), "SingleLineInput", "platform-left" },
        { text_area_binding<TextAreaSelectWordRight>("ctrl-shift-right"), "TextArea", "ctrl-shift-right" },
        { editor_binding<editor::SelectDocEnd>("secondary-shift-end"), "Editor", "ctrl-shift-end" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.context);
        ASSERT_TRUE(c.binding.predicate);
        EXPECT_TRUE(c.binding.predicate->eval({ ui::KeyContext::parse(c.context) }));
        // Rules out a predicate that would hold in every context.
        EXPECT_FALSE(c.binding.predicate->eval({ ui::KeyContext::parse("Other") }));
        EXPECT_EQ(c.binding.keystroke.to_string(), c.keystroke);
    }
}

namespace {

// A window of `count` tab stops in a row; stops [trap_first, trap_last] sit inside a trap element.
struct TabStops {
    std::vector<ui::FocusHandle> stops;
    ui::FocusHandle trap = ui::FocusHandle::create();
    size_t trap_first { 0 }, trap_last { 0 };
    ui::AnyElement render(ui::Window&, ui::Context<TabStops>&)
    {
        auto stop = [&](size_t i) { return ui::AnyElement(ui::div().id(ui::ElementId("stop", int64_t(i))).track_focus(stops[i]).w(ui::px(2)).h(ui::px(2))); };
        std::vector<ui::AnyElement> before, inside, after;
        for (size_t i = 0; i < trap_first; ++i)
            before.push_back(stop(i));
        // Both ends belong to the trap: with six stops and a trap from 2 to 4, the three groups
        // are 0 to 1, 2 to 4 and 5.
        for (size_t i = trap_first; i <= trap_last; ++i)
            inside.push_back(stop(i));
        for (size_t i = trap_last + 1; i < stops.size(); ++i)
            after.push_back(stop(i));
        return ui::div()
            .flex()
            .flex_wrap()
            .children(std::move(before))
            .child(ui::div().id("trap").flex().track_focus(trap).children(std::move(inside)))
            .children(std::move(after));
    }
};

} // namespace

TEST(TabFocus, CyclesInsideTheTrapAndGivesUpAfterTheLimit)
{
    struct Case {
        const char* name;
        size_t count, trap_first, trap_last, focused;
        bool forward;
        std::optional<size_t> expected; // index of the stop focused afterwards
        bool use_trap;
    };
    // Forward from 4 the walk visits 5, 0 and 1 before 2 is inside the trap again; backwards from
    // 2 it visits 1, 0 and 5 before 4. The lone stop needs a full round of five moves. In the last
    // case stop 0 is 209 moves away from stop 1, so the walk ends after 101 moves at 1 + 101 =
    // 102, outside the trap.
    const Case cases[] = {
        { "no trap: next stop", 6, 2, 4, 1, true, 2, false },
        { "wraps to the trap's first", 6, 2, 4, 4, true, 2, true },
        { "backwards wraps to the last", 6, 2, 4, 2, false, 4, true },
        { "lone stop comes back to itself", 5, 2, 2, 2, true, 2, true },
        { "gives up after 101 moves", 210, 0, 1, 1, true, 102, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::TestApp t;
        auto h = t.open_window<TabStops>({ 800, 100 }, [&](ui::Window&, ui::App& app) {
            return app.new_entity<TabStops>([&] {
                TabStops s;
                for (size_t i = 0; i < c.count; ++i)
                    s.stops.push_back(ui::FocusHandle::create().tab_stop(true));
                s.trap_first = c.trap_first;
                s.trap_last = c.trap_last;
                return s;
            });
        });
        ui::Window& w = *h.window(t.app());
        const auto& s = h.root_entity()->read(t.app());
        s.stops[c.focused].focus(w);
        t.run_until_parked();
        t.draw(w);
        // Left empty, this makes `cycle_focus` take its single step, although the trap element is
        // still drawn.
        std::optional<ui::FocusHandle> trap;
        if (c.use_trap)
            trap = s.trap;
        cycle_focus(w, trap, c.forward);
        ASSERT_TRUE(w.focused());
        EXPECT_EQ(*w.focused(), s.stops[*c.expected].id());
    }
}

TEST(TabFocus, BindingsCarryTheExtraPredicate)
{
    auto plain = tab_focus_key_bindings(std::nullopt);
    auto app = tab_focus_key_bindings("!Terminal");
    ASSERT_EQ(app.size(), 2u);
    EXPECT_EQ(app[0].action->name(), "primitives_tab_focus::TabNext");
    EXPECT_EQ(app[1].keystroke.to_string(), "shift-tab");
    // With only "Terminal" in the context the fixed part of the predicate holds, so the differing
    // results come from the added "!Terminal" alone.
    std::vector<ui::KeyContext> in_terminal { ui::KeyContext::parse("Terminal") };
    EXPECT_TRUE(plain[0].predicate->eval(in_terminal));
    EXPECT_FALSE(app[0].predicate->eval(in_terminal));
    // Here "!Terminal" holds and "!Cmdk" fails, which shows that the extra text narrows the fixed
    // part and does not replace it.
    EXPECT_FALSE(app[1].predicate->eval({ ui::KeyContext::parse("Cmdk") }));
    EXPECT_TRUE(app[1].predicate->eval({ ui::KeyContext::parse("Workspace") }));
}
