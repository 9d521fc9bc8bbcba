/*
 * Runs a tab manager inside a headless test application and checks its tab order, active tab,
 * history, rename state, notifications and keyboard focus. The fixture tests send changes through
 * update(), then compare titles and the active title with expected values. Ids and positions are
 * separate: closing and moving take one or the other, and ids keep rising while positions shift.
 * Table-driven tests reuse one manager, so a case either resets the tabs first or builds on what
 * the previous case left. The focus tests open a real test window, because focus depends on what
 * has been drawn.
 */
#include "app/tabs/tab_manager.h"

#include "primitives/overlay/toast_layer.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <map>

using namespace vh;
using namespace vh::app;

namespace {

struct Blank {
    ui::AnyElement render(ui::Window&, ui::Context<Blank>&) { return ui::AnyElement("blank"); }
};

// A workspace's tab manager: "Vault" (0), "SFTP" (1), then closable tabs named by the test.
class TabManagerTest : public ::testing::Test {
protected:
    TabManagerTest()
    {
        manager = t->new_entity<TabManager>([&] { return TabManager("Vault", TabIcon::named("vault"), view()); });
        // SFTP goes through add_tab, which makes it a fixed tab like Vault. open_tab, used by
        // open() below, makes closable ones.
        manager.update(t.app(), [&](TabManager& m, ui::Context<TabManager>& cx) {
            m.add_tab("SFTP", TabIcon::named("folder-transfer"), view(), cx);
        });
        // Counts the manager's change notifications for take_notifications(). The subscription is
        // detached, so it stays in force without a handle being kept here.
        t->observe(manager, [this](ui::Entity<TabManager>, ui::App&) { ++notifications; }).detach();
    }

    ui::AnyView view() { return ui::AnyView(t->new_entity<Blank>([] { return Blank {}; })); }

    template<typename F>
    auto update(F fn)
    {
        return manager.update(t.app(), [&](TabManager& m, ui::Context<TabManager>& cx) { return fn(m, cx); });
    }
    const TabManager& read() { return manager.read(t.app()); }
    // Each opened tab gets its own view and focus handle, and becomes the active tab. The icon is
    // the same for all of them, which the icon test relies on.
    TabId open(std::string title)
    {
        return update([&](TabManager& m, auto& cx) {
            return m.open_tab(std::move(title), TabIcon::named("square-terminal"), view(), ui::FocusHandle::create(), cx);
        });
    }
    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        for (const auto& tab : read().tabs())
            out.push_back(tab.title);
        return out;
    }
    std::string active_title() { return read().tabs()[read().active_index()].title; }
    // Notifications are delivered as queued work, so the queue is run before the counter is read.
    // Resetting the counter makes the next call report just what happened since this one.
    int take_notifications()
    {
        t.run_until_parked();
        int n = notifications;
        notifications = 0;
        return n;
    }

    // Declared before the manager handle: members are destroyed in reverse order, so the handle is
    // released while the application still exists.
    ui::test::TestApp t;
    // Starts empty because the entity can be created only once the application exists; the
    // constructor body fills it in.
    ui::Entity<TabManager> manager { nullptr };
    int notifications = 0;
};

} // namespace

TEST_F(TabManagerTest, NewWorkspaceHasTwoFixedTabsAndOpenedTabsTakeIdsFromTwo)
{
    EXPECT_EQ(titles(), (std::vector<std::string> { "Vault", "SFTP" }));
    EXPECT_EQ(read().fixed_count(), 2u);
    EXPECT_EQ(read().active_index(), 0u);
    // The history lists ids with the most recent last: { 0 } at the start, { 0, 2 } once Terminal
    // has been opened. SFTP is absent because it has not been active yet.
    EXPECT_EQ(read().history(), (std::vector<TabId> { 0 }));
    EXPECT_EQ(open("Terminal"), 2u);
    EXPECT_EQ(read().active_index(), 2u);
    EXPECT_EQ(read().history(), (std::vector<TabId> { 0, 2 }));
    EXPECT_TRUE(read().focus_pending());
}

TEST_F(TabManagerTest, ClosingReturnsToTheTabUsedBeforeNotToTheNeighbour)
{
    // Ids come out as a = 2, b = 3, c = 4. SFTP is activated between b and c, so closing c must
    // return to SFTP although b is the tab beside it.
    TabId a = open("a");
    open("b");
    update([&](TabManager& m, auto& cx) { m.activate_tab(1, cx); }); // SFTP
    TabId c = open("c");
    update([&](TabManager& m, auto& cx) { m.close_tab(c, cx); });
    EXPECT_EQ(active_title(), "SFTP");
    // Closing an inactive tab in front of the active one keeps the same tab active.
    update([&](TabManager& m, auto& cx) { m.activate_tab(3, cx); }); // b
    // The tabs are Vault, SFTP, a, b with b active at position 3. Removing a from position 2
    // shifts b to 2, so the active position has to drop by one to stay on the same tab.
    update([&](TabManager& m, auto& cx) { m.close_tab(a, cx); });
    EXPECT_EQ(active_title(), "b");
    EXPECT_EQ(read().active_index(), 2u);
    // A closed id left in the history could later be picked as the tab to return to, so each
    // remaining entry must still resolve to a tab.
    for (TabId id : read().history())
        EXPECT_TRUE(read().index_of(id).has_value());
}

TEST_F(TabManagerTest, FixedTabsAreNeverClosedAndUnknownIdsChangeNothing)
{
    // Empties the counter of anything the fixture's set-up queued, so the zero below speaks for
    // the rejected calls alone.
    take_notifications();
    update([&](TabManager& m, auto& cx) {
        m.close_tab(0, cx);
        m.close_tab(1, cx);
        m.close_tab(99, cx);
        m.activate_tab(99, cx);
        // Vault is the active tab here, so this is one more request to close a fixed tab.
        m.close_active_tab(cx);
        m.start_rename(0, cx);
        m.set_tab_icon(99, TabIcon::named("x"), cx);
    });
    EXPECT_EQ(titles(), (std::vector<std::string> { "Vault", "SFTP" }));
    EXPECT_EQ(take_notifications(), 0);
}

TEST_F(TabManagerTest, CloseActiveClosesOnlyClosableTabs)
{
    // Also puts SFTP last in the history, which is why closing "third" at the end leads back to
    // SFTP and not to Vault.
    update([&](TabManager& m, auto& cx) { m.activate_tab(1, cx); });
    update([&](TabManager& m, auto& cx) { m.close_active_tab(cx); });
    EXPECT_EQ(titles().size(), 2u);
    open("third");
    update([&](TabManager& m, auto& cx) { m.close_active_tab(cx); });
    EXPECT_EQ(titles().size(), 2u);
    EXPECT_EQ(active_title(), "SFTP");
}

TEST_F(TabManagerTest, GroupClosesKeepFixedTabsAndTheAnchorActive)
{
    struct Case {
        const char* name;
        int group; // 0 left, 1 right, 2 others, 3 all
        // A position in the six-tab row, not an id: a = 2, b = 3, c = 4, d = 5. Ids differ from
        // case to case because the tabs are opened afresh.
        size_t anchor;
        std::vector<std::string> expected;
        std::string active;
        bool notified;
    };
    // d is active before each group close, having been opened last. Left of c removes positions 2
    // and 3 and moves the active tab from d to the anchor c. When there is nothing to close, as
    // left of a, the anchor is not activated: d stays active and no notification is sent.
    std::vector<Case> cases = {
        { "left of c", 0, 4, { "Vault", "SFTP", "c", "d" }, "c", true },
        { "right of b", 1, 3, { "Vault", "SFTP", "a", "b" }, "b", true },
        { "others than b", 2, 3, { "Vault", "SFTP", "b" }, "b", true },
        { "all", 3, 3, { "Vault", "SFTP" }, "SFTP", true },
        { "left of the first", 0, 2, { "Vault", "SFTP", "a", "b", "c", "d" }, "d", false },
        { "right of the last", 1, 5, { "Vault", "SFTP", "a", "b", "c", "d" }, "d", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the closable tabs of the previous case. Activating Vault and then SFTP makes
        // SFTP the most recently used fixed tab, which decides the active title in the "all" case.
        update([&](TabManager& m, auto& cx) { m.close_all_tabs(cx); });
        update([&](TabManager& m, auto& cx) { m.activate_tab(0, cx); });
        update([&](TabManager& m, auto& cx) { m.activate_tab(1, cx); });
        for (const char* n : { "a", "b", "c", "d" })
            open(n);
        take_notifications();
        TabId anchor = read().tabs()[c.anchor].id;
        update([&](TabManager& m, auto& cx) {
            switch (c.group) {
            case 0: m.close_tabs_to_left(anchor, cx); break;
            case 1: m.close_tabs_to_right(anchor, cx); break;
            case 2: m.close_other_tabs(anchor, cx); break;
            default: m.close_all_tabs(cx); break;
            }
        });
        EXPECT_EQ(titles(), c.expected);
        EXPECT_EQ(active_title(), c.active);
        // Compares whether there was a notification, not how many: a group close may report its
        // steps separately or together.
        EXPECT_EQ(take_notifications() > 0, c.notified);
    }
}

TEST_F(TabManagerTest, MoveStaysWithinItsPartAndTheActiveTabFollows)
{
    open("a");
    open("b");
    open("c"); // active, index 4
    struct Case {
        const char* name;
        size_t from, to;
        std::vector<std::string> expected;
        std::string active;
    };
    // The cases build on each other. The first four are refused or have no effect, so the fifth
    // still starts from a, b, c and moves c from position 4 to 2, giving c, a, b. The sixth moves
    // a from 3 to 2, which pushes the active c to 3; the active position must follow the tab.
    std::vector<Case> cases = {
        { "closable into fixed", 2, 1, { "Vault", "SFTP", "a", "b", "c" }, "c" },
        { "fixed into closable", 0, 3, { "Vault", "SFTP", "a", "b", "c" }, "c" },
        { "out of range", 2, 9, { "Vault", "SFTP", "a", "b", "c" }, "c" },
        { "onto itself", 3, 3, { "Vault", "SFTP", "a", "b", "c" }, "c" },
        { "active to the front", 4, 2, { "Vault", "SFTP", "c", "a", "b" }, "c" },
        { "inactive across the active", 3, 2, { "Vault", "SFTP", "a", "c", "b" }, "c" },
        { "fixed tabs swap", 0, 1, { "SFTP", "Vault", "a", "c", "b" }, "c" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        update([&](TabManager& m, auto& cx) { m.move_tab(c.from, c.to, cx); });
        EXPECT_EQ(titles(), c.expected);
        EXPECT_EQ(active_title(), c.active);
    }
}

TEST_F(TabManagerTest, NextAndPreviousWrapOverAllTabs)
{
    open("a");
    // With three tabs, a is at position 2: next wraps to 0 (Vault), previous wraps back to 2 (a),
    // and previous again gives 1 (SFTP). Fixed tabs take part in the cycle.
    update([&](TabManager& m, auto& cx) { m.activate_next_tab(cx); });
    EXPECT_EQ(active_title(), "Vault");
    update([&](TabManager& m, auto& cx) { m.activate_previous_tab(cx); });
    EXPECT_EQ(active_title(), "a");
    update([&](TabManager& m, auto& cx) { m.activate_previous_tab(cx); });
    EXPECT_EQ(active_title(), "SFTP");
}

TEST_F(TabManagerTest, RenameTrimsKeepsBlankTitlesAndIgnoresOtherTabs)
{
    TabId a = open("a");
    TabId b = open("b");
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The title carries over from case to case: "only spaces" expects "prod db" because a title
    // that trims to nothing keeps the one set just before. Trimming must also cover U+00A0 and
    // U+3000, which a check for ASCII spaces would miss.
    std::vector<Case> cases = {
        { "spaces around", "  prod db \t", "prod db" },
        { "only spaces", "   ", "prod db" },
        { "non-breaking and ideographic spaces", "\u00a0web\u3000", "web" },
        { "unchanged", "web", "web" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        update([&](TabManager& m, auto& cx) { m.start_rename(a, cx); });
        EXPECT_EQ(read().renaming(), a);
        EXPECT_EQ(active_title(), read().tabs()[2].title); // renaming activates the tab
        // While the edit is open no move of the focus to the tab's content may be waiting; the
        // commit below asks for that move.
        EXPECT_FALSE(read().focus_pending());
        // A commit for another tab changes nothing and leaves the edit open.
        update([&](TabManager& m, auto& cx) { m.commit_rename(b, "other", cx); });
        EXPECT_EQ(read().renaming(), a);
        update([&](TabManager& m, auto& cx) { m.commit_rename(a, c.text, cx); });
        EXPECT_FALSE(read().renaming());
        EXPECT_TRUE(read().focus_pending());
        EXPECT_EQ(read().tabs()[2].title, c.expected);
    }
    // Cancel ends the edit without a title change; closing the tab being edited ends it too.
    update([&](TabManager& m, auto& cx) { m.start_rename(b, cx); });
    update([&](TabManager& m, auto& cx) { m.cancel_rename(cx); });
    EXPECT_FALSE(read().renaming());
    EXPECT_EQ(read().tabs()[3].title, "b");
    update([&](TabManager& m, auto& cx) { m.start_rename(b, cx); });
    update([&](TabManager& m, auto& cx) { m.close_tab(b, cx); });
    EXPECT_FALSE(read().renaming());
}

TEST_F(TabManagerTest, SameIconDoesNotNotify)
{
    TabId a = open("host");
    take_notifications();
    // Equals the icon open() gave the tab, so there is no change to report. The host icon below
    // differs and gives exactly one notification.
    update([&](TabManager& m, auto& cx) { m.set_tab_icon(a, TabIcon::named("square-terminal"), cx); });
    EXPECT_EQ(take_notifications(), 0);
    update([&](TabManager& m, auto& cx) { m.set_tab_icon(a, TabIcon::host("debian"), cx); });
    EXPECT_EQ(take_notifications(), 1);
    EXPECT_EQ(read().tabs()[2].icon, TabIcon::host("debian"));
}

TEST_F(TabManagerTest, ParkAndRestoreKeepIdsUnique)
{
    // With just the fixed tabs there is nothing to park, and the result is empty.
    EXPECT_FALSE(update([&](TabManager& m, auto&) { return m.park_tabs(); }).has_value());
    open("a");
    TabId b = open("b");
    update([&](TabManager& m, auto& cx) { m.activate_tab(2, cx); });
    auto parked = update([&](TabManager& m, auto&) { return m.park_tabs(); });
    ASSERT_TRUE(parked.has_value());
    EXPECT_EQ(titles(), (std::vector<std::string> { "Vault", "SFTP" }));
    EXPECT_EQ(active_title(), "Vault");
    TabId between = open("other account");
    // The parked a and b keep their ids 2 and 3 while they are away. If parking reset the id
    // counter, this tab would take 2 and restoring would put two tabs under one id.
    EXPECT_GT(between, b);
    // Drops the other account's tab, so that the restored tabs follow the fixed ones directly. The
    // tab that was active when parked, a, becomes active again.
    update([&](TabManager& m, auto& cx) { m.keep_fixed_tabs(cx); });
    update([&](TabManager& m, auto& cx) { m.restore_parked_tabs(std::move(*parked), cx); });
    EXPECT_EQ(titles(), (std::vector<std::string> { "Vault", "SFTP", "a", "b" }));
    EXPECT_EQ(active_title(), "a");
    EXPECT_GT(open("after"), between);
}

// A parked tab whose program ends asks to close a tab the manager no longer holds: it stays out when the tabs come
// back, whether it was in front (the one used before it is) or not; the tabs of the account in front are untouched.
TEST_F(TabManagerTest, ATabThatEndedWhileParkedIsNotRestored)
{
    struct Case {
        std::string ended;
        std::vector<std::string> restored;
        std::string active;
    };
    // "c" is opened last, then "b" is brought to the front before the tabs are parked.
    for (const Case& c : { Case { "b", { "Vault", "SFTP", "a", "c" }, "c" },
                           Case { "a", { "Vault", "SFTP", "b", "c" }, "b" } }) {
        SCOPED_TRACE("ended: " + c.ended);
        // Clears the tabs that the previous case restored; without this the second case would
        // start with a and c still open.
        update([&](TabManager& m, auto& cx) { m.keep_fixed_tabs(cx); });
        std::map<std::string, TabId> ids;
        for (const char* title : { "a", "b", "c" })
            ids[title] = open(title);
        // The order of use is now a, c, b. If b ends while parked, c is the next most recent and
        // comes back in front; if a ends, b stays in front.
        update([&](TabManager& m, auto& cx) { m.activate_tab(ids["b"], cx); });
        auto parked = update([&](TabManager& m, auto&) { return m.park_tabs(); });
        ASSERT_TRUE(parked.has_value());
        TabId other = open("other account");
        // The id belongs to no open tab, so the visible titles stay the same, but the manager has
        // to remember it until the restore below.
        update([&](TabManager& m, auto& cx) { m.close_tab(ids[c.ended], cx); });
        EXPECT_EQ(titles(), (std::vector<std::string> { "Vault", "SFTP", "other account" }));
        update([&](TabManager& m, auto& cx) { m.close_tab(other, cx); });
        update([&](TabManager& m, auto& cx) { m.restore_parked_tabs(std::move(*parked), cx); });
        EXPECT_EQ(titles(), c.restored);
        EXPECT_EQ(active_title(), c.active);
    }
}

TEST_F(TabManagerTest, FocusExistingActivatesByExactTitle)
{
    int builds = 0;
    auto request = [&](std::string title) {
        SshTabRequest r;
        r.title = std::move(title);
        r.icon = TabIcon::host("server");
        // Runs when a tab really has to be built, so the counter tells a reused tab from a new
        // one. The grid checks inside take effect on those runs only.
        r.build = [&](const GridMetrics& metrics, ui::App&) -> Result<SshTabParts> {
            ++builds;
            EXPECT_EQ(metrics.columns, 80);
            EXPECT_EQ(metrics.rows, 24);
            EXPECT_GT(metrics.cell_width, 0);
            return SshTabParts { view(), ui::FocusHandle::create() };
        };
        return r;
    };
    auto first = update([&](TabManager& m, auto& cx) { return m.open_ssh_tab(request("prod"), true, cx); });
    ASSERT_TRUE(first.has_value());
    auto again = update([&](TabManager& m, auto& cx) { return m.open_ssh_tab(request("prod"), true, cx); });
    // The second request returns the existing tab's id, and the build count stays at 1.
    EXPECT_EQ(again, first);
    EXPECT_EQ(builds, 1);
    // A host named like a fixed tab activates that tab; without focus_existing a second tab opens.
    update([&](TabManager& m, auto& cx) { m.open_ssh_tab(request("SFTP"), true, cx); });
    EXPECT_EQ(active_title(), "SFTP");
    // Shared with the request, which is moved away below, so the test can still read the id that
    // open_ssh_tab writes into it.
    auto cell = std::make_shared<std::optional<TabId>>();
    auto r = request("prod");
    r.tab_id_cell = cell;
    auto second = update([&](TabManager& m, auto& cx) { return m.open_ssh_tab(std::move(r), false, cx); });
    EXPECT_NE(second, first);
    EXPECT_EQ(*cell, second);
}

TEST_F(TabManagerTest, FailedSessionLeavesTabsUnchangedAndKeepsRunning)
{
    // Installed before the failing request so that the error toast has a layer to land in. The
    // notification counter observes the manager alone, so the toast does not add to it.
    auto layer = primitives::ToastLayer::install(t.app(), std::nullopt);
    open("a");
    take_notifications();
    SshTabRequest r;
    r.title = "unreachable";
    r.build = [](const GridMetrics&, ui::App&) -> Result<SshTabParts> { return fail("cannot spawn session thread"); };
    auto id = update([&](TabManager& m, auto& cx) { return m.open_ssh_tab(std::move(r), false, cx); });
    EXPECT_FALSE(id.has_value());
    EXPECT_EQ(titles(), (std::vector<std::string> { "Vault", "SFTP", "a" }));
    EXPECT_EQ(active_title(), "a");
    EXPECT_EQ(take_notifications(), 0);
    // The user is told why: one error toast.
    EXPECT_EQ(layer.read(t.app()).toasts.size(), 1u);
}

TEST(GridMetrics, UnknownFontFallsBackToAMeasuredOrDefaultCell)
{
    ui::test::ensure_gui_application();
    GridMetrics m = ssh_grid_metrics("No Such Font Family", 14);
    EXPECT_GT(m.cell_width, 0);
    // The line height follows from the font size alone, 14 × 1.2 = 16.8, whichever font is used.
    // The cell width depends on the font found, so it is just required to be positive.
    EXPECT_FLOAT_EQ(m.line_height, 14 * 1.2f);
}

namespace {

// A tab's content that holds a focus handle, as a terminal does.
struct FocusableContent {
    ui::FocusHandle focus;
    // Held by shared pointer because the key handler captures a copy and the test keeps another;
    // all of them see the same list.
    std::shared_ptr<std::vector<std::string>> keys = std::make_shared<std::vector<std::string>>();
    ui::AnyElement render(ui::Window&, ui::Context<FocusableContent>&)
    {
        return ui::AnyElement(ui::div().id("content").size_full().track_focus(focus).on_key_down(
            [keys = keys](const ui::KeyDownEvent& e, ui::Window&, ui::App&) { keys->push_back(e.keystroke.key); }));
    }
};

} // namespace

// The tab in front takes the keyboard whenever nothing holds it: no focus at all, or a focus given back to an
// element no longer drawn. A focus something drawn holds stays where it is.
TEST(TabManagerFocus, TheTabInFrontTakesTheKeyboardWhenNothingHoldsIt)
{
    ui::test::TestApp t;
    auto terminal = ui::FocusHandle::create();
    auto other = ui::FocusHandle::create();
    auto window = t.open_window<TabManager>({ 400, 300 }, [&](ui::Window&, ui::App& app) {
        auto blank = ui::AnyView(app.new_entity<Blank>([] { return Blank {}; }));
        return app.new_entity<TabManager>([&] { return TabManager("Vault", TabIcon::named("vault"), blank); });
    });
    ui::Window& w = *window.window(t.app());
    // The content tracks the same handle that open_tab receives. With two different handles the
    // manager would focus one that no drawn element tracks.
    auto content = ui::AnyView(t->new_entity<FocusableContent>([&] { return FocusableContent { terminal }; }));
    (void)window.update(t.app(), [&](TabManager& m, ui::Window&, ui::Context<TabManager>& cx) {
        m.open_tab("Terminal", TabIcon::named("square-terminal"), content, terminal, cx);
    });
    // Repeats redraw and queued work three times, so a focus change made during or after one frame
    // has further frames to take effect before it is checked.
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            w.refresh();
            t.draw(w);
            t.run_until_parked();
        }
    };
    settle();
    // Stops the test here on failure, since taking the focus away below proves nothing if the
    // terminal did not have it.
    ASSERT_TRUE(terminal.is_focused(w));

    w.blur();
    settle();
    EXPECT_TRUE(terminal.is_focused(w)) << "no focus: the terminal in front takes it";

    other.focus(w); // a handle nothing draws, as a closed dialog's or a closed tab's
    settle();
    EXPECT_TRUE(terminal.is_focused(w)) << "a focus on nothing drawn: the terminal in front takes it";
}

// Keys pressed as a tab comes in front, before any frame has shown it (a command typed into a new SSH tab, the next
// keys after the tab in front closes), are the new tab's, not the element's that had the keyboard.
TEST(TabManagerFocus, KeysPressedBeforeTheNewTabsFirstFrameReachIt)
{
    ui::test::TestApp t;
    auto window = t.open_window<TabManager>({ 400, 300 }, [&](ui::Window&, ui::App& app) {
        auto blank = ui::AnyView(app.new_entity<Blank>([] { return Blank {}; }));
        return app.new_entity<TabManager>([&] { return TabManager("Vault", TabIcon::named("vault"), blank); });
    });
    ui::Window& w = *window.window(t.app());
    // Opens a tab without drawing, so that the callers can press keys before its first frame.
    // Returns the id and the list of keys the content receives.
    auto open = [&] {
        auto focus = ui::FocusHandle::create();
        auto content = t->new_entity<FocusableContent>([&] { return FocusableContent { focus }; });
        TabId id = 0;
        (void)window.update(t.app(), [&](TabManager& m, ui::Window&, ui::Context<TabManager>& cx) {
            id = m.open_tab("Terminal", TabIcon::named("square-terminal"), ui::AnyView(content), focus, cx);
        });
        return std::pair { id, content.read(t.app()).keys };
    };
    auto press = [&](const char* key) {
        ui::Keystroke k;
        k.key = key;
        w.dispatch_event(ui::KeyDownEvent { k, false });
    };
    // Draws the window with Vault in front, so the first keys are pressed against a frame that
    // does not contain the new tab.
    t.draw(w);
    auto [first, first_keys] = open();
    press("e");
    press("enter");
    t.run_until_parked();
    t.draw(w);
    // The first terminal has been drawn by now and the second has not, yet "x" must reach the
    // second and stay out of the first one's list.
    auto [second, second_keys] = open();
    press("x");
    t.run_until_parked();
    EXPECT_EQ(*first_keys, (std::vector<std::string> { "e", "enter" }));
    EXPECT_EQ(*second_keys, (std::vector<std::string> { "x" }));

    // Shows the second tab before it is closed. "y" then arrives while the last frame still
    // displays the closed tab, and must go to the first one, which was used before it.
    t.draw(w);
    (void)window.update(t.app(), [&](TabManager& m, ui::Window&, ui::Context<TabManager>& cx) { m.close_tab(second, cx); });
    press("y");
    t.run_until_parked();
    EXPECT_EQ(*first_keys, (std::vector<std::string> { "e", "enter", "y" }));
}
