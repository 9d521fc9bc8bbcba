/*
 * Drives the command palette through simulated keys, typing, pointer and clock, and checks its
 * lists, selection, focus and callbacks. The fixture binds the keys; a test then calls open to
 * install a palette and a window, shows it with toggle or open_cmdk, and lets settle run tasks and
 * animations to their end. Item and page callbacks append to one shared log, so comparing the log
 * shows what ran, in which order and how often. A palette passes through three states that the
 * checks tell apart: shown, closing with its view still present, and gone.
 */
#include "primitives/actions/key_bindings.h"
#include "primitives/actions/misc_actions.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/cmdk/cmdk.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/single_line_input.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace cmdk_test {

using namespace std::chrono_literals;

// w stays null and cmdk empty until open has run, so the helpers that read them need that call
// first. owner stands for whatever had the focus before the palette took it.
struct PaletteFixture : ::testing::Test {
    ui::test::TestApp t;
    std::optional<ui::Entity<Cmdk>> cmdk;
    ui::FocusHandle owner = ui::FocusHandle::create().tab_stop(true);
    ui::Window* w = nullptr;
    std::vector<std::string> log;

    // Installs bindings only, no palette, which leaves a test free to exercise the case where none
    // exists.
    void SetUp() override
    {
        install_tab_focus(t.app());
        t->bind_keys(tab_focus_key_bindings(std::nullopt));
        single_line_input_bindings(t.app());
        std::vector<ui::KeyBinding> toggle;
        toggle.push_back(ui::bind<ToggleCmdk>("ctrl-k"));
        t->bind_keys(std::move(toggle));
    }

    // The log entry carries the kind of callback and the label: "select a", "alt a" or "hl a".
    // Without the flags the alternate and highlight callbacks are left as CmdkItem::command made
    // them. The callbacks capture the fixture and must not outlive it.
    CmdkItem command(std::string label, bool alternate = false, bool highlight = false)
    {
        CmdkItem item = CmdkItem::command(label, [this, label](ui::Window&, ui::App&) { log.push_back("select " + label); });
        if (alternate)
            item.as_command()->on_alternate
                = std::make_shared<const CmdkCallback>([this, label](ui::Window&, ui::App&) { log.push_back("alt " + label); });
        if (highlight)
            item.as_command()->on_highlight
                = std::make_shared<const CmdkCallback>([this, label](ui::Window&, ui::App&) { log.push_back("hl " + label); });
        return item;
    }

    // The source logs the query it was given and returns both items whatever that query is, so a
    // shorter list on screen is the palette's own filtering.
    CmdkPage themes_page()
    {
        CmdkPage p;
        p.placeholder = "Search themes…";
        p.items = std::make_shared<const CmdkItemSource>([this](const std::string& q, ui::App&) {
            log.push_back("items '" + q + "'");
            return std::vector<CmdkItem> { command("Dark"), command("Light") };
        });
        p.on_leave = std::make_shared<const std::function<void(ui::App&)>>([this](ui::App&) { log.push_back("leave themes"); });
        return p;
    }

    // The palette is installed before the window opens, and owner gets the focus before the first
    // draw, so that a later check can tell whether closing gives the focus back.
    void open(std::vector<CmdkItem> items)
    {
        cmdk = t->new_entity<Cmdk>([&] {
            Cmdk c;
            c.set_root_items(std::move(items));
            return c;
        });
        install_cmdk(t.app(), *cmdk);
        auto h = t.open_scene(
            [this](ui::Window&) {
                return ui::div()
                    .size_full()
                    .child(ui::div().id("owner").track_focus(owner).w(ui::px(80)).h(ui::px(20)))
                    .child(ui::view_element(ui::AnyView(*cmdk)));
            },
            { 800, 600 });
        w = h.window(t.app());
        owner.focus(*w);
        t.draw(*w);
    }

    // Runs what is already queued, then moves the clock by 400 ms in four steps with a redraw
    // after each, so that animations progress. Tests rely on this being long enough for a closing
    // palette to drop its view.
    void settle()
    {
        t.run_until_parked();
        for (int i = 0; i < 4; ++i) {
            t.advance_clock(100ms);
            t.draw_dirty();
        }
    }
    void toggle()
    {
        t.simulate_keystrokes(*w, "ctrl-k");
        settle();
    }
    std::optional<ui::Entity<CmdkDialog>> content() { return cmdk->read(t.app()).live_content(); }
    // Dereferences content() unchecked, so this and the helpers built on it, such as labels and
    // input_text, are for use only while a palette's content is live.
    const CmdkDialog& dialog() { return content()->read(t.app()); }
    // A closing palette still has a view but does not count as shown; to require that it is gone,
    // tests check dialog.view() itself.
    bool shown()
    {
        auto v = cmdk->read(t.app()).dialog.view();
        return v && !v->read(t.app()).closing;
    }
    // One entry per match, separators included as "-", so that an index into matches is also an
    // index into this list.
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        for (const auto& m : dialog().matches)
            out.push_back(m.item.is_separator() ? "-" : m.item.as_command() ? m.item.as_command()->label.value_or("") : "custom");
        return out;
    }
    std::optional<std::string> selected_label()
    {
        const CmdkDialog& d = dialog();
        if (!d.selected)
            return std::nullopt;
        return labels()[*d.selected];
    }
    bool input_focused() { return dialog().focus_handle().is_focused(*w); }
    std::string input_text() { return dialog().input->read(t.app()).text.str(); }
    std::string placeholder() { return dialog().input->read(t.app()).placeholder; }
};

TEST_F(PaletteFixture, ToggleOpensFocusedOnTheFieldAndClosesGivingTheFocusBack)
{
    open({ command("Open settings"), command("New host") });
    EXPECT_FALSE(shown());
    toggle();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(input_focused());
    EXPECT_EQ(labels(), (std::vector<std::string> { "Open settings", "New host" }));
    EXPECT_EQ(selected_label(), "Open settings");
    EXPECT_TRUE(t.bounds_of(*w, "cmdk").has_value());
    toggle();
    settle();
    // Stronger than shown() being false: the exit must have ended and released the view.
    EXPECT_FALSE(cmdk->read(t.app()).dialog.view().has_value());
    EXPECT_TRUE(owner.is_focused(*w));
    // A fresh opening starts over: empty query, root list.
    toggle();
    ASSERT_TRUE(shown());
    EXPECT_EQ(dialog().query, "");
    EXPECT_EQ(input_text(), "");
}

TEST_F(PaletteFixture, TypingNarrowsBestFirstAndNoMatchShowsNoResults)
{
    open({ command("Connect to host"), CmdkItem::separator(), command("Host settings"), command("Quit") });
    toggle();
    t.simulate_input(*w, "host");
    EXPECT_EQ(dialog().query, "host");
    // The substring at 0 beats the one at 11; the separator goes with a query.
    EXPECT_EQ(labels(), (std::vector<std::string> { "Host settings", "Connect to host" }));
    EXPECT_EQ(selected_label(), "Host settings");
    // The match starts after the 11 bytes of "Connect to ", which scores 989. The order above also
    // depends on labels being lower-cased before matching: with its capital, "Host settings" would
    // match only as a subsequence, at 500, and come second.
    EXPECT_EQ(dialog().matches[1].label_positions, (std::vector<uint64_t> { 11, 12, 13, 14 }));
    EXPECT_FALSE(t.bounds_of(*w, "cmdk-empty").has_value());
    t.simulate_input(*w, "zz");
    EXPECT_TRUE(dialog().matches.empty());
    EXPECT_FALSE(dialog().selected.has_value());
    EXPECT_TRUE(t.bounds_of(*w, "cmdk-empty").has_value());
    // No row is selected, so Enter has nothing to confirm: the palette stays open and no callback
    // runs.
    t.simulate_keystrokes(*w, "enter");
    settle();
    EXPECT_TRUE(shown());
    EXPECT_TRUE(log.empty());
    // Cleared again: everything back in listed order, separators included.
    for (int i = 0; i < 6; ++i)
        t.simulate_keystrokes(*w, "backspace");
    // Six deletions undo the four chars of "host" and the two of "zz".
    EXPECT_EQ(labels(), (std::vector<std::string> { "Connect to host", "-", "Host settings", "Quit" }));
    // Narrowed and widened again through lists that reuse the last one's items: each row still runs its own item.
    t.simulate_input(*w, "t");
    // The t sits at offset 3 in both "host settings" and "quit", scoring 997 each, so they keep
    // their listed order; in "connect to host" it first appears at 6, for 994.
    EXPECT_EQ(labels(), (std::vector<std::string> { "Host settings", "Quit", "Connect to host" }));
    t.simulate_input(*w, "t");
    // "tt" is a substring of "host settings" at 7, scoring 993, but only a subsequence of "connect
    // to host" with one char skipped, scoring 490. "quit" has a single t and drops out.
    EXPECT_EQ(labels(), (std::vector<std::string> { "Host settings", "Connect to host" }));
    t.simulate_keystrokes(*w, "backspace");
    t.simulate_keystrokes(*w, "backspace");
    t.simulate_input(*w, "qu");
    EXPECT_EQ(labels(), (std::vector<std::string> { "Quit" }));
    t.simulate_keystrokes(*w, "enter");
    settle();
    EXPECT_EQ(log, (std::vector<std::string> { "select Quit" }));
}

TEST_F(PaletteFixture, KeysMoveTheSelectionWrappingOverSeparatorsAndStayInThePalette)
{
    open({ CmdkItem::separator(), command("a", false, true), CmdkItem::separator(), command("b", false, true),
           command("c", false, true), CmdkItem::separator() });
    toggle();
    EXPECT_EQ(selected_label(), "a");
    EXPECT_TRUE(log.empty()); // building does not announce the first selection
    struct Step {
        const char* keys;
        const char* expected;
    };
    // Each step starts from the row the previous one reached, beginning at a, so the order of
    // entries matters. Shift+Down takes b to a, not to c, so it is no plain Down.
    const Step steps[] = {
        { "down", "b" }, { "tab", "c" }, { "down", "a" }, { "up", "c" }, { "shift-tab", "b" },
        { "shift-down", "a" }, { "shift-up", "c" }, { "tab", "a" },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.keys);
        t.simulate_keystrokes(*w, s.keys);
        EXPECT_EQ(selected_label(), s.expected);
        EXPECT_EQ(log.back(), std::string("hl ") + s.expected);
        // Tab moved the selection, not the focus; Up and Down never reached the field.
        EXPECT_TRUE(input_focused());
    }
    // A held key moves nothing.
    size_t before = log.size();
    t.dispatch(*w, ui::KeyDownEvent { *ui::Keystroke::parse("down"), true });
    EXPECT_EQ(selected_label(), "a");
    EXPECT_EQ(log.size(), before);
}

// Works on a bare CmdkDialog with hand-made matches, without opening a palette, so only the search
// for the next selectable row is exercised.
TEST_F(PaletteFixture, SelectionMovesOnEdgeLists)
{
    struct Case {
        const char* name;
        std::vector<bool> separators; // one entry per match
        std::optional<size_t> start;
        bool next;
        std::optional<size_t> expected;
    };
    // With no selectable row the search has to end and leave the selection unset. With nothing
    // selected, next takes the first command and prev the last: index 1 in both cases here. A
    // single command is reached again by wrapping past the separators.
    const Case cases[] = {
        { "empty", {}, std::nullopt, true, std::nullopt },
        { "separators only", { true, true }, std::nullopt, true, std::nullopt },
        { "separators only, back", { true, true }, std::nullopt, false, std::nullopt },
        { "none selected, next", { true, false, false }, std::nullopt, true, 1 },
        { "none selected, prev", { false, false, true }, std::nullopt, false, 1 },
        { "only one selectable", { true, false, true }, 1, true, 1 },
        { "only one selectable, back", { true, false, true }, 1, false, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CmdkDialog d;
        for (bool sep : c.separators)
            d.matches.push_back(CmdkMatch { {}, {}, sep ? CmdkItem::separator() : CmdkItem::command("x"), 0 });
        d.selected = c.start;
        c.next ? d.select_next() : d.select_prev();
        EXPECT_EQ(d.selected, c.expected);
    }
}

TEST_F(PaletteFixture, EnterRunsTheItemThenClosesShiftEnterRunsTheAlternate)
{
    open({ command("plain"), command("both", true) });
    toggle();
    // Shift+Enter on an item without an alternate does nothing and keeps the palette.
    t.simulate_keystrokes(*w, "shift-enter");
    settle();
    EXPECT_TRUE(shown());
    EXPECT_TRUE(log.empty());
    // Down leads to "both", the one item built with an alternate.
    t.simulate_keystrokes(*w, "down shift-enter");
    settle();
    EXPECT_EQ(log, (std::vector<std::string> { "alt both" }));
    EXPECT_FALSE(cmdk->read(t.app()).dialog.view().has_value());
    EXPECT_TRUE(owner.is_focused(*w));
    toggle();
    // Enter without moving first runs "plain", which shows that reopening put the selection back
    // on the first row instead of keeping "both".
    t.simulate_keystrokes(*w, "enter");
    settle();
    EXPECT_EQ(log, (std::vector<std::string> { "alt both", "select plain" }));
    EXPECT_FALSE(cmdk->read(t.app()).dialog.view().has_value());
}

TEST_F(PaletteFixture, PageSwitchesInPlaceAndLeavingItRunsItsLeaveCallbackOnce)
{
    open({ CmdkItem::page_entry("Themes", themes_page()), command("Quit") });
    toggle();
    t.simulate_input(*w, "the");
    t.simulate_keystrokes(*w, "enter");
    settle();
    ASSERT_TRUE(shown());
    // Choosing a page entry leaves the palette open and replaces its list, field text and
    // placeholder; the "the" typed to find the entry must not filter the new page.
    EXPECT_EQ(labels(), (std::vector<std::string> { "Dark", "Light" }));
    EXPECT_EQ(input_text(), "");
    EXPECT_EQ(placeholder(), "Search themes…");
    EXPECT_EQ(dialog().query, "");
    // The provider hears the query as typed.
    t.simulate_input(*w, "Li");
    EXPECT_EQ(log.back(), "items 'Li'");
    // The source received the capital L, yet matching ignores case, and "Dark" is filtered out
    // although the source returned it.
    EXPECT_EQ(labels(), (std::vector<std::string> { "Light" }));
    log.clear();
    t.simulate_keystrokes(*w, "escape");
    settle();
    EXPECT_FALSE(cmdk->read(t.app()).dialog.view().has_value());
    EXPECT_EQ(log, (std::vector<std::string> { "leave themes" }));
    EXPECT_TRUE(owner.is_focused(*w));
    // Choosing on the page is no dismissal.
    log.clear();
    // Nothing is shown at this point, so this opens a palette directly on the page without going
    // through the root list.
    open_cmdk(t.app(), themes_page());
    settle();
    ASSERT_TRUE(shown());
    EXPECT_EQ(placeholder(), "Search themes…");
    t.simulate_keystrokes(*w, "enter");
    settle();
    // Comparing the whole log also proves that the source was asked just once and that no leave
    // callback ran.
    EXPECT_EQ(log, (std::vector<std::string> { "items ''", "select Dark" }));
}

TEST_F(PaletteFixture, OpeningAPageWhileShownSwitchesAndLeavesThePreviousPage)
{
    open({ command("Quit") });
    open_cmdk(t.app(), themes_page());
    settle();
    ASSERT_TRUE(shown());
    // Kept to compare ids later: the switch must reuse the same content entity, not build a second
    // palette.
    auto first = content();
    log.clear();
    CmdkPage hosts;
    hosts.placeholder = "Search hosts…";
    // This source logs nothing, so the log after the switch holds only what leaving the themes
    // page wrote.
    hosts.items = std::make_shared<const CmdkItemSource>(
        [](const std::string&, ui::App&) { return std::vector<CmdkItem> { CmdkItem::command("web-1") }; });
    open_cmdk(t.app(), hosts);
    settle();
    EXPECT_EQ(content()->id(), first->id());
    EXPECT_EQ(log, (std::vector<std::string> { "leave themes" }));
    EXPECT_EQ(labels(), (std::vector<std::string> { "web-1" }));
    EXPECT_EQ(placeholder(), "Search hosts…");
    log.clear();
    toggle();
    settle();
    EXPECT_TRUE(log.empty()); // the hosts page has no leave callback
}

TEST_F(PaletteFixture, AskedForWhileTheLastOneIsLeavingAFreshPaletteOpens)
{
    open({ CmdkItem::page_entry("Themes", themes_page()), command("Run") });
    // Stops between the choice and the end of the exit; settle would run past that point. A failed
    // ASSERT inside the lambda returns from the lambda only, not from the test.
    auto choose_run_and_start_leaving = [&] {
        toggle();
        t.simulate_input(*w, "ru");
        t.simulate_keystrokes(*w, "enter");
        t.run_until_parked(); // the choice runs; the palette's exit has begun but not ended
        t.draw_dirty();
        ASSERT_TRUE(cmdk->read(t.app()).dialog.view().has_value());
        ASSERT_FALSE(shown());
    };
    choose_run_and_start_leaving();
    EXPECT_EQ(log, (std::vector<std::string> { "select Run" }));
    t.simulate_keystrokes(*w, "ctrl-k");
    settle(); // the old palette's exit ends meanwhile and must not close the new one
    ASSERT_TRUE(shown());
    EXPECT_EQ(dialog().query, "");
    EXPECT_EQ(input_text(), "");
    EXPECT_EQ(labels(), (std::vector<std::string> { "Themes", "Run" }));
    EXPECT_TRUE(input_focused());
    t.simulate_keystrokes(*w, "escape");
    settle();
    EXPECT_FALSE(cmdk->read(t.app()).dialog.view().has_value());
    // Although the second palette opened while the first was still leaving, the focus goes back to
    // owner, not to a field of the old palette.
    EXPECT_TRUE(owner.is_focused(*w));

    // A page asked for (a picker's shortcut) while the palette leaves opens on that page.
    choose_run_and_start_leaving();
    open_cmdk(t.app(), themes_page());
    settle();
    ASSERT_TRUE(shown());
    EXPECT_EQ(placeholder(), "Search themes…");
    EXPECT_EQ(labels(), (std::vector<std::string> { "Dark", "Light" }));
}

TEST_F(PaletteFixture, RowsSelectOnHoverRunOnClickAndIgnoreThePointerWhileClosing)
{
    open({ command("a", false, true), command("b", false, true), command("c", false, true) });
    toggle();
    // Rows are found by the name and index of their element id, so "cmd-item#2" is the third row,
    // c.
    std::optional<ui::Bounds> b = w->bounds_of("cmd-item#2");
    ASSERT_TRUE(b.has_value());
    t.simulate_mouse_move(*w, b->center());
    settle();
    EXPECT_EQ(selected_label(), "c");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "hl c");
    // The keyboard goes on from the hovered row.
    t.simulate_keystrokes(*w, "up");
    EXPECT_EQ(selected_label(), "b");
    // Closing: rows are inert.
    cmdk->read(t.app()).dialog.close(t.app());
    t.draw_dirty();
    std::optional<ui::Bounds> a = w->bounds_of("cmd-item#0");
    ASSERT_TRUE(a.has_value());
    log.clear();
    t.simulate_click(*w, a->center());
    // The click landed on a, but the selection stays on b; the log is checked after the exit as
    // well, in case a callback was queued.
    EXPECT_EQ(selected_label(), "b");
    settle();
    EXPECT_TRUE(log.empty());
    // A click runs the row at once.
    toggle();
    std::optional<ui::Bounds> c = w->bounds_of("cmd-item#1");
    ASSERT_TRUE(c.has_value());
    t.simulate_click(*w, c->center());
    settle();
    // Only the last entry is compared, which leaves room for highlight entries written before the
    // click ran its row.
    EXPECT_EQ(log.back(), "select b");
    EXPECT_FALSE(cmdk->read(t.app()).dialog.view().has_value());
}

TEST_F(PaletteFixture, OpenWithoutWindowOrGlobalDoesNothing)
{
    // No palette installed: nothing happens, nothing breaks.
    open_cmdk(t.app(), themes_page());
    // The toggle is deferred, so the queue has to be run before the test ends or its body would
    // not be exercised.
    toggle_cmdk_deferred(t.app());
    t.run_until_parked();
    SUCCEED();
}

TEST_F(PaletteFixture, ALateListenerOfAReleasedPaletteDoesNothing)
{
    open({ command("a") });
    toggle();
    // Copied out while the palette is live, because dialog() cannot be used once it has closed.
    auto input = *dialog().input;
    toggle();
    settle();
    EXPECT_FALSE(content().has_value());
    // The old field's callbacks still run but reach no palette.
    input.update(t.app(), [&](SingleLineInput& f, ui::Context<SingleLineInput>&) {
        // Calls the field's callbacks directly, as typing and Enter would; the submit must not run
        // item a, which was selected before the palette closed.
        f.on_change("late", *w, t.app());
        f.on_submit("late", *w, t.app());
    });
    settle();
    EXPECT_TRUE(log.empty());
}

} // namespace cmdk_test
} // namespace vh::primitives
