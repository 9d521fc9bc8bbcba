/*
 * Drives the chooser in two ways. Some tests open a scene and use the mouse and keyboard as a user
 * would; others build the open list's view directly and call its methods inside an update, where
 * positions and return values can be checked one at a time. Both share the fixture's state entity,
 * whose callbacks record changes and clears, so counts add up within one test. A confirmed choice
 * is deferred and closing goes through a task, so the tests run pending work or draw further
 * frames before they look at the result.
 */
#include "primitives/combobox/combobox.h"
#include "primitives/text/text_bindings.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace combobox_test {

using View = ComboBoxPopoverView<std::string>;
using Entries = View::Entries;

// The row's text, its value and its filter label are set separately, so a test can tell which of
// them the filter reads.
ComboBoxOption<std::string> labelled(std::string text, std::optional<std::string> value, std::optional<std::string> label)
{
    // The helper needs a value, so an empty text fills in for an absent one. The next line then
    // puts back the real optional, which is read here before it is moved from.
    ComboBoxOption<std::string> o = combobox_option<std::string>(text, value.value_or(""));
    o.value = std::move(value);
    o.label = std::move(label);
    return o;
}

// A combo box of hosts with a label and a separator among them, under a 200 px trigger at (100, 40), and a field
// beside it that holds the focus at the start.
struct ComboFixture : ::testing::Test {
    // Declared first, so it is destroyed last, after the state entity and the popover handle
    // below.
    ui::test::TestApp t;
    std::optional<ui::Entity<ComboBoxState<std::string>>> state;
    std::vector<std::string> changes;
    int clears = 0;
    // Null until open_scene() has run. frame(), press_trigger() and make_view() dereference it, so
    // a test must open the scene before it calls them.
    ui::Window* w = nullptr;
    ui::FocusHandle field = ui::FocusHandle::create().tab_stop(true);
    // Read whenever the scene renders the combo box, so it has to be set before open_scene() to
    // take part from the first draw.
    std::optional<ComboBoxPanelDecorator> decorator;
    bool focus_requested = false;
    // Passed to the combo box on each render of the scene, and kept here so that tests can reach
    // the open view from outside.
    ComboBoxHandle<std::string> popover;

    void SetUp() override
    {
        single_line_input_bindings(t.app());
        state = t->new_entity<ComboBoxState<std::string>>([this] {
            ComboBoxState<std::string> s;
            // Has no value, but the action flag makes confirming it clear the choice. Without the
            // flag the same row would only close the list.
            ComboBoxOption<std::string> none = labelled("None", std::nullopt, "None");
            none.action = true;
            // Tests address these entries by position: label 0, alpha 1, Bravo 2, separator 3,
            // Ärger 4, None 5. Inserting or reordering entries shifts the expected numbers.
            s.options = { MenuLabel { "Hosts", true }, combobox_option<std::string>("alpha", "alpha"),
                          combobox_option<std::string>("Bravo", "bravo"), MenuSeparator {},
                          combobox_option<std::string>("Ärger", "ärger"), none };
            s.on_change = [this](const std::string& v, ui::Window&, ui::App&) { changes.push_back(v); };
            s.on_clear = [this](ui::Window&, ui::App&) { ++clears; };
            return s;
        });
    }
    void open_scene()
    {
        auto h = t.open_scene(
            [this](ui::Window&) {
                ui::StyleRefinement look;
                look.width = ui::px(200);
                look.height = ui::px(30);
                // The combo box is built anew on each render. What must outlast a render lives in
                // the state entity and the handle.
                ComboBox<std::string> box("host", *state);
                std::move(box).handle(popover).placeholder("Pick a host").search_placeholder("Search hosts").style(look).focus_requested(focus_requested);
                if (decorator)
                    std::move(box).panel_decorator(*decorator);
                return ui::div()
                    .flex()
                    .pl(ui::px(100))
                    .pt(ui::px(40))
                    .child(ui::div().id("field").track_focus(field).w(ui::px(20)).h(ui::px(20)))
                    .child(std::move(box).into_element());
            },
            { 800, 600 });
        w = h.window(t.app());
        // Gives the focus a known place before the list opens, so that the closing tests can check
        // that it comes back here.
        field.focus(*w);
        frame();
    }
    // Pending work runs after the draw, so what it changes shows only in the next frame. Tests
    // that wait for a close therefore call this twice.
    void frame()
    {
        w->refresh();
        t.draw(*w);
        t.run_until_parked();
    }
    void press_trigger()
    {
        // The point lies inside the trigger: past the 100 px of padding and the 20 px field
        // across, and between 40 and 70 px down.
        t.simulate_click(*w, { 200, 55 });
        // One frame is not enough for the list to settle, since its first render only schedules
        // the scroll to the highlight for the next frame.
        frame();
        frame();
        frame();
    }
    ComboBoxHandle<std::string> handle() { return popover; }
    // Empty when the popover holds no view, which is how the tests tell closed from open. A view
    // that is still waiting out its exit delay is present.
    std::optional<ui::Entity<View>> view() { return handle().content(); }
    const ComboBoxState<std::string>& read() { return state->read(t.app()); }
    // A view made directly, for the list's own operations.
    ui::Entity<View> make_view(std::vector<ComboBoxEntry<std::string>> entries, ComboBoxPopoverSettings settings = {})
    {
        // The view keeps indices into this vector, so it must not change while the view lives.
        // Later edits of the owner's options do not reach it.
        auto shared = std::make_shared<const std::vector<ComboBoxEntry<std::string>>>(std::move(entries));
        // Until such a view is drawn its rem size is 0 and reveal_position() returns at once, so
        // key and filter tests work on positions without any scrolling.
        return t->new_entity<View>([&](ui::Context<View>& cx) { return View(*state, shared, settings, *w, cx); });
    }
    // Returns what `fn` returns. Work that `fn` defers has not run yet while `fn` is still
    // executing.
    template<typename F>
    auto with_view(const ui::Entity<View>& v, F fn)
    {
        return v.update(t.app(), [&](View& view, ui::Context<View>& cx) { return fn(view, cx); });
    }
};

TEST(AccountOption, EqualOnlyWhenNameAndNumberMatchAndShowsBoth)
{
    EXPECT_EQ((AccountOption { "root", 0 }), (AccountOption { "root", 0 }));
    EXPECT_NE((AccountOption { "root", 0 }), (AccountOption { "root", 1 }));
    // Equality respects case although the filter ignores it. The same comparison decides which
    // option counts as the owner's choice.
    EXPECT_NE((AccountOption { "root", 0 }), (AccountOption { "Root", 0 }));
    EXPECT_EQ(combobox_display_text(AccountOption { "www-data", 33 }), "www-data (33)");
    EXPECT_EQ(combobox_display_text(AccountOption { "", 1001 }), "1001");
}

TEST_F(ComboFixture, FilterMatchesCaseInsensitivelyAndDropsNonOptions)
{
    open_scene();
    // Its text "ghost" belongs to the row only. With neither value nor label the filter has
    // nothing to compare.
    ComboBoxOption<std::string> unlabelled = labelled("ghost", std::nullopt, std::nullopt);
    auto v = make_view({ MenuLabel { "Hosts" }, labelled("Web One", "web-1", std::nullopt), labelled("db", "db", "Main DB"),
                         MenuSeparator {}, unlabelled, labelled("Ärger", "ärger", std::nullopt),
                         labelled("two  blanks", "x", "two  blanks") });
    struct Case {
        const char* query;
        std::vector<size_t> filtered;
    };
    // Numbers are indices into the entries above. The query " " finds 2 through its label "Main
    // DB" and 6 through its label, but not 1: the blank in "Web One" is in the row's text, while
    // the filter reads the value "web-1".
    const Case cases[] = {
        { "", { 0, 1, 2, 3, 4, 5, 6 } },
        { "WEB", { 1 } },   // upper-case query, mixed-case value
        { "main db", { 2 } }, // the label wins over the value
        { "db", { 2 } },
        { "ÄR", { 5 } },    // non-ASCII folds too
        { "är", { 5 } },
        { "o  b", { 6 } },  // blanks are matched, not trimmed
        { " ", { 2, 6 } },
        { "ghost", {} },    // neither label nor value: never matches
        { "zzz", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Each query filters the whole entry list again rather than the previous result, so the
        // order of the cases does not matter.
        with_view(v, [&](View& view, ui::Context<View>& cx) { view.set_query(c.query, cx); });
        EXPECT_EQ(v.read(t.app()).filtered(), c.filtered);
    }
}

TEST_F(ComboFixture, ArrowsWrapSkipNonOptionsAndIgnoreHeldKeys)
{
    open_scene();
    // Events go straight to on_key_down(), so the test sees its result: true means the list took
    // the key.
    auto key = [](const char* name, bool held = false, bool shift = false) {
        ui::KeyDownEvent e;
        e.keystroke.key = name;
        e.keystroke.modifiers.shift = shift;
        e.is_held = held;
        return e;
    };
    // Label, alpha, Bravo, separator, Ärger, None: options at 1, 2, 4, 5.
    auto v = make_view(read().options);
    auto press = [&](const ui::KeyDownEvent& e) { return with_view(v, [&](View& view, ui::Context<View>& cx) { return view.on_key_down(e, cx); }); };
    auto highlight = [&] { return v.read(t.app()).highlighted(); };
    // Nothing is chosen yet, so the highlight starts at the first option, past the label at 0.
    EXPECT_EQ(highlight(), 1u);
    struct Step {
        ui::KeyDownEvent event;
        bool handled;
        std::optional<size_t> highlight;
    };
    // Each step starts from the highlight the last one left. Up from 1 passes the label at 0, then
    // (0 - 1) wraps to 5 among six rows; Down from 5 passes 0 again and lands on 1.
    const Step steps[] = {
        { key("up"), true, 5 },              // wraps to the last option
        { key("down"), true, 1 },            // and back
        { key("down", true), false, 1 },     // a held key is ignored and passes
        { key("down", false, true), true, 2 }, // shift does not matter
        { key("down"), true, 4 },            // skips the separator
        { key("a"), false, 4 },
        { key("escape"), true, 4 },
        { key("escape"), true, 4 }, // already closing: nothing changes, the key still stops
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.event.keystroke.key);
        EXPECT_EQ(press(s.event), s.handled);
        EXPECT_EQ(highlight(), s.highlight);
    }

    // This view is not drawn, so no close task starts and no DismissEvent follows. Only the flag
    // can be checked.
    EXPECT_TRUE(v.read(t.app()).is_closing());
    // One option keeps the highlight; none clears it; without a highlight Down takes the first, Up the last.
    auto one = make_view({ MenuLabel { "x" }, combobox_option<std::string>("only", "only") });
    EXPECT_EQ(one.read(t.app()).highlighted(), 1u);
    // The search passes the label at 0 and is back at its start, 1. It then yields no position,
    // and the highlight stays where it was.
    with_view(one, [&](View& view, ui::Context<View>& cx) { return view.on_key_down(key("down"), cx); });
    EXPECT_EQ(one.read(t.app()).highlighted(), 1u);
    // With no rows left there is no highlight, yet the list still takes the arrow key, so it goes
    // no further.
    with_view(v, [&](View& view, ui::Context<View>& cx) { view.set_query("zzz", cx); });
    EXPECT_TRUE(press(key("down")));
    EXPECT_EQ(highlight(), std::nullopt);
    auto labels = make_view({ MenuLabel { "a" }, MenuSeparator {}, combobox_option<std::string>("b", "b"),
                              combobox_option<std::string>("c", "c") });
    // From 3 the step wraps to 0, passes the label and the separator, and stops at 2.
    with_view(labels, [&](View& view, ui::Context<View>&) { EXPECT_EQ(view.next_selectable(3, 1), 2u); });
    auto none_yet = make_view({ MenuLabel { "only a label" } });
    EXPECT_EQ(none_yet.read(t.app()).highlighted(), std::nullopt);
    // With no option to highlight there is no row to scroll to, so the first render has nothing to
    // schedule.
    EXPECT_FALSE(none_yet.read(t.app()).scroll_pending());
}

TEST_F(ComboFixture, TheOwnersChoiceIsHighlightedWhileItIsListed)
{
    open_scene();
    // No notification is needed: the view reads the choice when it is built and again on each new
    // query.
    state->update(t.app(), [](ComboBoxState<std::string>& s, ui::Context<ComboBoxState<std::string>>&) { s.selected = "bravo"; });
    auto v = make_view(read().options);
    EXPECT_EQ(v.read(t.app()).highlighted(), 2u);
    // Still pending because the view has not been rendered; render() clears the flag.
    EXPECT_TRUE(v.read(t.app()).scroll_pending());
    // The query leaves entries 2 and 4, so the choice moves from position 2 to position 0.
    with_view(v, [&](View& view, ui::Context<View>& cx) { view.set_query("r", cx); });
    // Bravo and Ärger match; the choice stays highlighted at its new position.
    EXPECT_EQ(v.read(t.app()).highlighted(), 0u);
    // Bravo is no longer listed, so the highlight falls back to the first option. The position is
    // 0 again, but it now means Ärger.
    with_view(v, [&](View& view, ui::Context<View>& cx) { view.set_query("ärg", cx); });
    EXPECT_EQ(v.read(t.app()).highlighted(), 0u);
    EXPECT_EQ(v.read(t.app()).filtered(), (std::vector<size_t> { 4 }));
}

TEST_F(ComboFixture, ConfirmWritesTheOwnerAfterTheUpdateAndAlwaysCloses)
{
    open_scene();
    // `changes` and `clears` are totals since the start of the test, and `selected` carries over
    // from one case to the next, so the order of the cases matters.
    struct Case {
        const char* name;
        std::optional<size_t> position; // into the unfiltered list
        std::optional<std::string> selected;
        size_t changes;
        int clears;
        bool closing;
    };
    // Positions 0 and 42 make confirm() return before it reaches dismiss(), so the view stays open
    // and "bravo" stays chosen. Position 5 has no value but the action flag, so the choice is
    // emptied and only `clears` grows.
    const Case cases[] = {
        { "a value", 2, "bravo", 1, 0, true },
        { "a label: nothing, stays open", 0, "bravo", 1, 0, false },
        { "out of range: nothing", 42, "bravo", 1, 0, false },
        { "the clearing option", 5, std::nullopt, 1, 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, since one that closed earlier would still report that it is
        // closing.
        auto v = make_view(read().options);
        // A copy, because read() returns a reference into the state that the choice is about to
        // change.
        std::optional<std::string> before = read().selected;
        std::optional<std::string> during;
        with_view(v, [&](View& view, ui::Context<View>& cx) {
            view.choose(*c.position, *w, cx);
            // Read inside the view's own update, where the deferred write must not have happened
            // yet.
            during = state->read(t.app()).selected;
        });
        // The owner hears of the choice only after the list's own update.
        EXPECT_EQ(during, before);
        t.run_until_parked();
        EXPECT_EQ(read().selected, c.selected);
        EXPECT_EQ(changes.size(), c.changes);
        EXPECT_EQ(clears, c.clears);
        EXPECT_EQ(v.read(t.app()).is_closing(), c.closing);
    }
    // A value without the clearing flag only closes.
    auto inert = make_view({ labelled("inert", std::nullopt, "inert") });
    // With neither a value nor the action flag, confirm() defers no write and goes straight to
    // dismiss(). The totals stay as the last case left them.
    with_view(inert, [&](View& view, ui::Context<View>& cx) { view.choose(0, *w, cx); });
    t.run_until_parked();
    EXPECT_TRUE(inert.read(t.app()).is_closing());
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(clears, 1);
}

TEST_F(ComboFixture, TriggerShowsTheChoiceOrThePlaceholder)
{
    // The options made here have equal values and differ only in the id of their label element, so
    // the element found in the window tells which option the trigger shows.
    auto shown = [](const char* id) {
        ComboBoxOption<AccountOption> o = combobox_option<AccountOption>("root", AccountOption { "root", 0 });
        o.item.label_children = { [id] { return ui::AnyElement(ui::div().id(id).w(ui::px(10)).h(ui::px(10))); } };
        return o;
    };
    auto accounts = t->new_entity<ComboBoxState<AccountOption>>([&] {
        ComboBoxState<AccountOption> s;
        s.options = { MenuLabel { "Users" }, shown("first"), shown("second") };
        return s;
    });
    auto h = t.open_scene(
        [&](ui::Window&) {
            // This scene has a window of its own. The fixture's window pointer stays null here, so
            // the fixture's frame() cannot be used.
            return ui::div().child(
                ComboBox<AccountOption>("owner", accounts).placeholder("Unknown").into_element());
        },
        { 400, 300 });
    ui::Window& win = *h.window(t.app());
    struct Case {
        const char* name;
        std::optional<AccountOption> selected;
        bool first;
    };
    // { "root", 7 } shares only the name with the options, so it finds none of them. { "root", 0 }
    // equals both, and the first one is shown.
    const Case cases[] = {
        { "nothing chosen", std::nullopt, false },
        { "same name, other number", AccountOption { "root", 7 }, false },
        { "the first of two equal options", AccountOption { "root", 0 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accounts.update(t.app(), [&](ComboBoxState<AccountOption>& s, ui::Context<ComboBoxState<AccountOption>>& cx) {
            s.selected = c.selected;
            cx.notify();
        });
        t.run_until_parked();
        t.draw(win);
        EXPECT_EQ(t.bounds_of(win, "first").has_value(), c.first);
        EXPECT_FALSE(t.bounds_of(win, "second").has_value());
        EXPECT_TRUE(t.bounds_of(win, "owner").has_value());
    }
}

TEST_F(ComboFixture, APressOpensWithTheSearchFocusedAndTypingFilters)
{
    focus_requested = false;
    open_scene();
    EXPECT_FALSE(t.bounds_of(*w, "combobox-item#1").has_value());
    press_trigger();
    std::optional<ui::Entity<View>> v = view();
    ASSERT_TRUE(v.has_value());
    EXPECT_TRUE(v->read(t.app()).focus_handle().is_focused(*w));
    // Opened before the trigger had been laid out? No: the trigger's 200 px width is the panel's.
    EXPECT_FLOAT_EQ(v->read(t.app()).width(), 200);
    // Row ids count positions in the filtered list, with labels and separators taking a number
    // too. Alpha is therefore 1 here, after the label at 0.
    auto first = t.bounds_of(*w, "combobox-item#1");
    ASSERT_TRUE(first.has_value());
    EXPECT_GT(first->origin.y, 40 + 30 + 2);
    EXPECT_FALSE(v->read(t.app()).scroll_pending());

    t.simulate_input(*w, "BRA");
    frame();
    // The query is lower-cased to "bra" and found in the value "bravo". Bravo is entry 2 but now
    // sits at position 0, so its row id changes as well.
    EXPECT_EQ(v->read(t.app()).filtered(), (std::vector<size_t> { 2 }));
    EXPECT_TRUE(t.bounds_of(*w, "combobox-item#0").has_value());
    EXPECT_FALSE(t.bounds_of(*w, "combobox-item#1").has_value());

    // This is typed after the text already in the field, and no entry matches the longer query.
    t.simulate_input(*w, "zz");
    frame();
    EXPECT_TRUE(v->read(t.app()).filtered().empty());
    EXPECT_FALSE(t.bounds_of(*w, "combobox-item#0").has_value());
    // With no rows the panel shows the empty text in place of the scrolling list, so the list's id
    // has no bounds.
    EXPECT_FALSE(w->bounds_of(v->read(t.app()).list_id().to_string()).has_value());
    // Enter with nothing highlighted leaves it open.
    t.simulate_keystrokes(*w, "enter");
    frame();
    EXPECT_FALSE(v->read(t.app()).is_closing());
}

TEST_F(ComboFixture, EnterPicksAndEscapeClosesGivingTheFocusBack)
{
    open_scene();
    press_trigger();
    // The list opens on alpha at 1. Down moves to Bravo at 2, and Enter reaches confirm() through
    // the search field's submit callback.
    t.simulate_keystrokes(*w, "down enter");
    // The first frame can render the closing panel and start the close task with no delay; the
    // next one draws the scene after the popover has let go of the view.
    frame();
    frame();
    EXPECT_EQ(read().selected, "bravo");
    EXPECT_EQ(changes, std::vector<std::string> { "bravo" });
    EXPECT_FALSE(view().has_value());
    EXPECT_TRUE(field.is_focused(*w));

    // Escape closes with the search text still there; the focus comes back.
    press_trigger();
    ASSERT_TRUE(view().has_value());
    EXPECT_EQ(view()->read(t.app()).highlighted(), 2u); // the choice
    t.simulate_input(*w, "a");
    t.simulate_keystrokes(*w, "escape");
    frame();
    frame();
    EXPECT_FALSE(view().has_value());
    EXPECT_TRUE(field.is_focused(*w));
    // Still the one change from Enter: Escape closes without confirming the highlighted row.
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(ComboFixture, ASecondPressClosesAndAClickOnARowPicks)
{
    open_scene();
    press_trigger();
    ASSERT_TRUE(view().has_value());
    press_trigger();
    frame();
    EXPECT_FALSE(view().has_value());
    EXPECT_FALSE(t.bounds_of(*w, "combobox-item#1").has_value());

    press_trigger();
    // Without a query, positions equal entry indices, so 4 is Ärger with the separator counted at
    // 3.
    auto row = t.bounds_of(*w, "combobox-item#4");
    ASSERT_TRUE(row.has_value());
    t.simulate_mouse_move(*w, row->center());
    frame();
    // Moving the pointer alone moves the highlight from 1 to 4; the choice is written only by the
    // click.
    EXPECT_EQ(view()->read(t.app()).highlighted(), 4u);
    t.simulate_click(*w, row->center());
    frame();
    frame();
    EXPECT_EQ(read().selected, "ärger");
    EXPECT_FALSE(view().has_value());
}

TEST_F(ComboFixture, FocusLeavingTheSearchCloses)
{
    open_scene();
    press_trigger();
    ASSERT_TRUE(view().has_value());
    // Nothing is pressed in the list. The view's blur subscription on the search field is what
    // starts the close.
    field.focus(*w);
    frame();
    frame();
    EXPECT_FALSE(view().has_value());
    EXPECT_TRUE(field.is_focused(*w));
}

TEST_F(ComboFixture, TheExitWaitsForTheDecoratorsDelayAndOneTaskRuns)
{
    int open_renders = 0, closed_renders = 0;
    // Captures the counters by reference and is set before the scene opens, so that the first
    // render of the panel already goes through it.
    decorator = [&](ui::Div panel, const OverlayInfo& info, ui::Window&, ui::App&) {
        if (info.open) {
            ++open_renders;
        } else {
            // The view resets the duration to zero before each render, so the delay has to be
            // raised again on each closed one. The close task takes its value after the panel is
            // built.
            ++closed_renders;
            *info.exit_duration = std::chrono::milliseconds(100);
        }
        EXPECT_EQ(*info.origin, (ui::Point { 0.5f, 0.0f }));
        return panel;
    };
    open_scene();
    press_trigger();
    ASSERT_TRUE(view().has_value());
    EXPECT_GT(open_renders, 0);
    t.simulate_keystrokes(*w, "escape");
    frame();
    frame();
    EXPECT_TRUE(view().has_value());
    EXPECT_TRUE(view()->read(t.app()).has_close_task());
    // 50 ms is short of the 100 ms delay, so the view must still be there. The further 60 ms make
    // 110 and pass it.
    t.advance_clock(std::chrono::milliseconds(50));
    frame();
    EXPECT_TRUE(view().has_value());
    t.advance_clock(std::chrono::milliseconds(60));
    frame();
    EXPECT_FALSE(view().has_value());
    // The panel was rendered again while closing. The task from the first closed render is kept,
    // so these renders do not restart the delay.
    EXPECT_GE(closed_renders, 2);
}

TEST_F(ComboFixture, TheListHeightFollowsTheStylesMaximumWithAFloor)
{
    // Sixty option rows of 1.75 rem come to 105 rem, so the content is taller than the limits
    // below and the measured height is the limit itself.
    state->update(t.app(), [](ComboBoxState<std::string>& s, ui::Context<ComboBoxState<std::string>>&) {
        for (int i = 0; i < 60; ++i)
            s.options.push_back(combobox_option<std::string>("host " + std::to_string(i), "h" + std::to_string(i)));
    });
    open_scene();
    struct Case {
        const char* name;
        std::optional<ComboBoxStyles> styles;
        float list_height;
    };
    ComboBoxStyles tall;
    tall.max_height = 300;
    ComboBoxStyles short_one;
    short_one.max_height = 80;
    ComboBoxStyles hooks_only;
    // Styles are present but set no maximum, which must give the same height as having no styles
    // at all.
    hooks_only.entry_style = std::make_shared<StyleHook>([](ui::StyleRefinement r, ui::App&) { return r; });
    // The list gets the panel's maximum less 32 px: 300 gives 268. For 80 the result would be 48,
    // so the floor of 64 applies.
    const Case cases[] = {
        { "no styles", std::nullopt, 224 },
        { "styles without a maximum", hooks_only, 224 },
        { "300 px panel", tall, 268 },
        { "80 px panel: the 64 px floor", short_one, 64 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComboBoxPopoverSettings settings;
        settings.styles = c.styles;
        auto v = make_view(read().options, settings);
        // The view is the scene's content, without a trigger or popover, so the height measured
        // comes from the view's own limit.
        auto h = t.open_scene([&](ui::Window&) { return ui::div().child(ui::view_element(ui::AnyView(v))); }, { 400, 600 });
        ui::Window& win = *h.window(t.app());
        t.draw(win);
        std::optional<ui::Bounds> list = win.bounds_of(v.read(t.app()).list_id().to_string());
        ASSERT_TRUE(list.has_value());
        EXPECT_FLOAT_EQ(list->size.height, c.list_height);
    }
}

TEST_F(ComboFixture, ALongListBuildsTheRowsInViewAndRevealsTheHighlight4PxInside)
{
    // Added before the list opens, because the popover works on a copy of the options taken at
    // that moment.
    state->update(t.app(), [](ComboBoxState<std::string>& s, ui::Context<ComboBoxState<std::string>>&) {
        for (int i = 0; i < 2000; ++i)
            s.options.push_back(combobox_option<std::string>("host " + std::to_string(i), "h" + std::to_string(i)));
    });
    open_scene();
    press_trigger();
    std::optional<ui::Entity<View>> v = view();
    ASSERT_TRUE(v.has_value());
    std::optional<ui::Bounds> list = w->bounds_of(v->read(t.app()).list_id().to_string());
    ASSERT_TRUE(list.has_value());
    // The six entries of the fixture and 2000 more make this position 2005.
    size_t last = v->read(t.app()).filtered().size() - 1;
    EXPECT_TRUE(t.bounds_of(*w, "combobox-item#1").has_value());
    // The last row is far outside the window that is built, and a spacer takes its place in the
    // scroll height.
    EXPECT_FALSE(t.bounds_of(*w, "combobox-item#" + std::to_string(last)).has_value());

    // Up from the first option wraps to the last: the list scrolls to its end (the clamp wins over the 4 px inset).
    t.simulate_keystrokes(*w, "up");
    frame();
    frame();
    EXPECT_EQ(v->read(t.app()).highlighted(), last);
    std::optional<ui::Bounds> row = t.bounds_of(*w, "combobox-item#" + std::to_string(last));
    ASSERT_TRUE(row.has_value());
    EXPECT_LE(row->bottom(), list->bottom() + 0.5f);
    // Together with the check above, this places the row within two row heights of the list's
    // bottom edge.
    EXPECT_GT(row->top(), list->bottom() - 2 * row->size.height);
    // The window of built rows has moved with the scroll offset, so the first option has given way
    // to a spacer.
    EXPECT_FALSE(t.bounds_of(*w, "combobox-item#1").has_value());

    // Down wraps back to the first option, which comes back 4 px below the top.
    t.simulate_keystrokes(*w, "down");
    frame();
    frame();
    EXPECT_EQ(v->read(t.app()).highlighted(), 1u);
    row = t.bounds_of(*w, "combobox-item#1");
    ASSERT_TRUE(row.has_value());
    // The list scrolls back only as far as this row needs, not to offset 0, so part of the label
    // row above it stays out of view.
    EXPECT_NEAR(row->top(), list->top() + 4, 0.5f);
}

TEST_F(ComboFixture, TheListFallsBackToThePopoverWidthBeforeTheTriggerIsMeasured)
{
    open_scene();
    ComboBoxHandle<std::string> h = handle();
    // The trigger's recorded bounds are what the width comes from; a zero width counts as unmeasured.
    *h.anchor_override_cell() = ui::Bounds { { 0, 0 }, { 0, 30 } };
    h.show(*w, t.app(), false, false);
    ASSERT_TRUE(view().has_value());
    // 210 is the default width in the popover settings; a measured trigger would replace it with
    // its own width.
    EXPECT_FLOAT_EQ(view()->read(t.app()).width(), 210);
}

} // namespace combobox_test
} // namespace vh::primitives
