#include "app/tabs/tab_bar.h"

#include "app/theme/app_theme.h"
#include "primitives/overlay/front_owner.h"
#include "primitives/actions/register_actions.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

struct BarBlank {
    ui::AnyElement render(ui::Window&, ui::Context<BarBlank>&) { return ui::AnyElement(""); }
};

// The workspace's top row: the tab bar over a manager with "Vault" and "SFTP" and the closable tabs of the test.
struct Workspace {
    ui::Entity<TabManager> manager;
    ui::AnyElement render(ui::Window&, ui::Context<Workspace>&)
    {
        return ui::div().size_full().flex_col().child(
            ui::div().h(ui::px(40)).w_full().flex().items_center().px(ui::px(8)).child(ui::component(TabBar(manager))));
    }
};

class TabBarTest : public ::testing::Test {
protected:
    TabBarTest()
    {
        primitives::register_widget_actions();
        primitives::single_line_input_bindings(t.app());
        init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
        manager = t->new_entity<TabManager>([&] { return TabManager("Vault", TabIcon::named("vault"), blank()); });
        manager.update(t.app(), [&](TabManager& m, ui::Context<TabManager>& cx) {
            m.add_tab("SFTP", TabIcon::named("folder-transfer"), blank(), cx);
        });
    }
    ui::AnyView blank() { return ui::AnyView(t->new_entity<BarBlank>([] { return BarBlank {}; })); }
    template<typename F>
    auto update(F fn)
    {
        return manager.update(t.app(), [&](TabManager& m, ui::Context<TabManager>& cx) { return fn(m, cx); });
    }
    const TabManager& read() { return manager.read(t.app()); }
    TabId open(std::string title)
    {
        return update([&](TabManager& m, auto& cx) {
            return m.open_tab(std::move(title), TabIcon::named("square-terminal"), blank(), std::nullopt, cx);
        });
    }
    ui::Window& show(float width = 800)
    {
        auto m = manager;
        handle = t.open_window<Workspace>({ width, 300 }, [m](ui::Window&, ui::App& app) {
            return app.new_entity<Workspace>([&] { return Workspace { m }; });
        });
        ui::Window& w = *handle.window(t.app());
        w.set_active(true);
        t.draw(w);
        return w;
    }
    ui::Point centre_of(ui::Window& w, const std::string& id)
    {
        auto b = t.bounds_of(w, id);
        EXPECT_TRUE(b.has_value()) << id;
        if (!b)
            return {};
        return { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 };
    }
    std::string tab_id(size_t index) { return "tab#" + std::to_string(read().tabs()[index].id); }
    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        for (const auto& tab : read().tabs())
            out.push_back(tab.title);
        return out;
    }
    std::string active_title() { return read().tabs()[read().active_index()].title; }

    ui::test::TestApp t;
    ui::Entity<TabManager> manager { nullptr };
    ui::WindowHandle<Workspace> handle;
};

} // namespace

TEST(TabBarRules, TitleLabelCutsAfter48Characters)
{
    std::string s48(48, 'x');
    EXPECT_EQ(tab_title_label(s48), s48);
    EXPECT_EQ(tab_title_label(s48 + "y"), s48 + "...");
    // Characters, not bytes: 48 two-byte letters are shown whole.
    std::string wide;
    for (int i = 0; i < 48; ++i)
        wide += "\u00e9";
    EXPECT_EQ(tab_title_label(wide), wide);
    EXPECT_EQ(tab_title_label(wide + "\u00e9"), wide + "...");
}

TEST(TabBarRules, EdgeScrollSteps)
{
    // A 400 px strip starting at x = 100 with 1000 px to scroll.
    struct Case {
        const char* name;
        float x, offset;
        std::optional<float> expected;
    };
    std::vector<Case> cases = {
        { "middle", 300, -500, std::nullopt },
        { "49 px inside the right edge", 451, -500, std::nullopt },
        { "right edge", 500, -500, -508 },
        { "beyond the right edge", 700, -500, -508 },
        { "halfway into the right zone", 476, -500, -503.125f },
        { "left edge", 100, -500, -492 },
        { "halfway into the left zone", 124, -500, -496.875f },
        { "stops at the start", 100, -3, 0 },
        { "nothing more at the start", 100, 0, std::nullopt },
        { "stops at the end", 500, -995, -1000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = edge_scroll_offset(c.x, 100, 400, c.offset, 1000);
        ASSERT_EQ(r.has_value(), c.expected.has_value());
        if (r) {
            EXPECT_FLOAT_EQ(*r, *c.expected);
        }
    }
    EXPECT_FALSE(edge_scroll_offset(500, 100, 400, 0, 0).has_value());
}

TEST_F(TabBarTest, DividerOnlyWithClosableTabs)
{
    ui::Window& w = show();
    EXPECT_FALSE(t.bounds_of(w, "tab-bar-divider"));
    open("Terminal");
    t.draw(w);
    EXPECT_TRUE(t.bounds_of(w, "tab-bar-divider"));
}

TEST_F(TabBarTest, ClicksActivateAndClose)
{
    TabId a = open("alpha");
    open("beta");
    ui::Window& w = show();
    t.simulate_click(w, centre_of(w, tab_id(2)));
    EXPECT_EQ(active_title(), "alpha");
    t.simulate_click(w, centre_of(w, tab_id(0)));
    EXPECT_EQ(active_title(), "Vault");
    // Middle click closes a closable tab and does nothing to a fixed one.
    t.simulate_mouse_down(w, centre_of(w, tab_id(1)), ui::MouseButton::Middle);
    t.simulate_mouse_up(w, centre_of(w, tab_id(1)), ui::MouseButton::Middle);
    EXPECT_EQ(titles().size(), 4u);
    // The close button sits over the icon and shows while the pointer is over the tab; clicking it closes the
    // tab without activating it.
    t.simulate_mouse_move(w, centre_of(w, tab_id(2)));
    t.draw(w);
    ui::Point close = centre_of(w, "tab-close#" + std::to_string(a));
    t.simulate_mouse_move(w, close);
    t.simulate_click(w, close);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Vault", "SFTP", "beta" }));
    EXPECT_EQ(active_title(), "Vault");
    ui::Point beta = centre_of(w, tab_id(2));
    t.simulate_mouse_down(w, beta, ui::MouseButton::Middle);
    t.simulate_mouse_up(w, beta, ui::MouseButton::Middle);
    EXPECT_EQ(titles().size(), 2u);
}

// A closable tab's menu. An entry with nothing to close is disabled (choosing it changes nothing and leaves the menu
// open). A fixed tab has no menu: a right-click on it opens nothing.
TEST_F(TabBarTest, ContextMenuOnClosableTabs)
{
    struct Case {
        std::string name;
        std::vector<std::string> free;
        size_t tab;
        int entry; // 0 Close Tab, 1 Left, 2 Right, 3 Others, 4 All, (separator), 6 Duplicate, 7 Rename
        std::vector<std::string> after;
        std::string active;
    };
    const std::vector<Case> cases {
        { "first free tab: nothing to its left", { "a", "b" }, 2, 1, { "Vault", "SFTP", "a", "b" }, "b" },
        { "last free tab: nothing to its right", { "a", "b" }, 3, 2, { "Vault", "SFTP", "a", "b" }, "b" },
        { "only free tab: no other tabs", { "a" }, 2, 3, { "Vault", "SFTP", "a" }, "a" },
        { "only free tab: close all", { "a" }, 2, 4, { "Vault", "SFTP" }, "Vault" },
        { "free tab: close the others", { "a", "b" }, 2, 3, { "Vault", "SFTP", "a" }, "a" },
        { "middle free tab: to the right", { "a", "b", "c" }, 3, 2, { "Vault", "SFTP", "a", "b" }, "b" },
        { "middle free tab: to the left", { "a", "b", "c" }, 3, 1, { "Vault", "SFTP", "b", "c" }, "b" },
    };
    ui::Window& w = show();
    auto menu_open = [&] { return t.bounds_of(w, "context-menu-entry#0").has_value(); };
    auto settle = [&] {
        t.advance_clock(std::chrono::milliseconds(300));
        t.run_until_parked();
        t.draw(w);
        t.draw(w);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        update([](TabManager& m, auto& cx) {
            m.keep_fixed_tabs(cx);
            m.activate_tab(0, cx);
        });
        for (const auto& title : c.free)
            open(title);
        settle();
        t.simulate_mouse_down(w, centre_of(w, tab_id(c.tab)), ui::MouseButton::Right);
        t.simulate_mouse_up(w, centre_of(w, tab_id(c.tab)), ui::MouseButton::Right);
        settle();
        auto entry = t.bounds_of(w, "context-menu-entry#" + std::to_string(c.entry));
        ASSERT_TRUE(entry.has_value());
        t.simulate_click(w, { entry->origin.x + 4, entry->origin.y + entry->size.height / 2 });
        settle();
        EXPECT_EQ(titles(), c.after);
        EXPECT_EQ(active_title(), c.active);
        EXPECT_FALSE(read().renaming().has_value());
        // A press outside closes whatever stays open (a disabled entry's menu).
        t.simulate_click(w, { 790, 250 });
        settle();
        EXPECT_FALSE(menu_open());
    }

    // The fixed tabs, with free tabs beside them: nothing opens, nothing closes.
    for (size_t fixed : { 0u, 1u }) {
        SCOPED_TRACE(fixed);
        t.simulate_mouse_down(w, centre_of(w, tab_id(fixed)), ui::MouseButton::Right);
        t.simulate_mouse_up(w, centre_of(w, tab_id(fixed)), ui::MouseButton::Right);
        settle();
        EXPECT_FALSE(menu_open()) << "a fixed tab opened a menu";
        EXPECT_EQ(titles().size(), 4u);
    }
}

// A second right-click on a tab closes its menu instead of opening it again at the new point; a right-click on
// another tab while one menu is open opens that tab's own.
TEST_F(TabBarTest, SecondRightClickClosesTheMenu)
{
    open("a");
    ui::Window& w = show();
    auto settle = [&] {
        t.advance_clock(std::chrono::milliseconds(300));
        t.run_until_parked();
        t.draw(w);
        t.draw(w);
    };
    auto right_click = [&](size_t tab, float dx) {
        ui::Point p = centre_of(w, tab_id(tab));
        p.x += dx;
        t.simulate_mouse_down(w, p, ui::MouseButton::Right);
        t.simulate_mouse_up(w, p, ui::MouseButton::Right);
        settle();
    };
    right_click(2, 0);
    auto first = t.bounds_of(w, "context-menu-entry#0");
    ASSERT_TRUE(first.has_value());
    right_click(2, 3);
    EXPECT_FALSE(t.bounds_of(w, "context-menu-entry#0").has_value()) << "the menu moved instead of closing";
    right_click(2, 3);
    EXPECT_TRUE(t.bounds_of(w, "context-menu-entry#0").has_value());
    // A right-click on a fixed tab opens no menu of its own.
    right_click(0, 0);
    auto after = t.bounds_of(w, "context-menu-entry#0");
    EXPECT_TRUE(!after || after->origin.x >= first->origin.x) << "a fixed tab opened a menu at itself";
}

TEST_F(TabBarTest, RenameInPlace)
{
    TabId a = open("alpha");
    open("beta");
    ui::Window& w = show();
    struct Case {
        const char* name;
        const char* typed;
        const char* keys;
        const char* expected;
    };
    std::vector<Case> cases = {
        { "enter trims", "  web 1 ", "enter", "web 1" },
        { "only spaces keep the title", "   ", "enter", "web 1" },
        { "escape keeps the title", "ignored", "escape", "web 1" },
        // Escape cancels with any modifier held.
        { "shift-escape keeps the title", "ignored", "shift-escape", "web 1" },
        { "ctrl-alt-escape keeps the title", "ignored", "ctrl-alt-escape", "web 1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        update([&](TabManager& m, auto& cx) { m.start_rename(a, cx); });
        t.draw(w);
        t.draw(w);
        EXPECT_EQ(active_title(), read().tabs()[2].title); // the renamed tab became active
        ASSERT_TRUE(t.bounds_of(w, "tab-rename-" + std::to_string(a)));
        EXPECT_FALSE(t.bounds_of(w, "tab-close#" + std::to_string(a))); // no close button while editing
        t.simulate_keystrokes(w, "secondary-a backspace");
        t.simulate_input(w, c.typed);
        t.simulate_keystrokes(w, c.keys);
        t.draw(w);
        EXPECT_FALSE(read().renaming());
        EXPECT_EQ(read().tabs()[2].title, c.expected);
        EXPECT_FALSE(t.bounds_of(w, "tab-rename-" + std::to_string(a)));
    }
    // Losing the focus commits what was typed.
    update([&](TabManager& m, auto& cx) { m.start_rename(a, cx); });
    t.draw(w);
    t.draw(w);
    t.simulate_keystrokes(w, "secondary-a backspace");
    t.simulate_input(w, "db");
    w.blur();
    t.run_until_parked();
    EXPECT_EQ(read().tabs()[2].title, "db");
}

// A lock, a switch or an account leaving changes the owner in front before the field loses the focus: the title
// typed so far is dropped as Escape drops it. The user's own move of the focus still commits (above).
TEST_F(TabBarTest, AChangeOfTheOwnerInFrontEndsTheRenameAsEscape)
{
    TabId a = open("alpha");
    ui::Window& w = show();
    std::string owner = "a";
    primitives::set_front_owner_source([&](ui::App&) { return owner; }, t.app());
    update([&](TabManager& m, auto& cx) { m.start_rename(a, cx); });
    t.draw(w);
    t.draw(w);
    t.simulate_keystrokes(w, "secondary-a backspace");
    t.simulate_input(w, "half");
    owner = "b";
    t.app().update([&](ui::App& app) { primitives::front_owner_changed(app); });
    w.blur();
    t.run_until_parked();
    t.draw(w);
    EXPECT_FALSE(read().renaming());
    EXPECT_EQ(read().tabs()[2].title, "alpha");
    EXPECT_FALSE(t.bounds_of(w, "tab-rename-" + std::to_string(a)));
}

TEST_F(TabBarTest, DragMovesWithinAPartOnly)
{
    open("a");
    open("b");
    open("c");
    ui::Window& w = show();
    t.simulate_drag(w, centre_of(w, tab_id(4)), centre_of(w, tab_id(2)));
    EXPECT_EQ(titles(), (std::vector<std::string> { "Vault", "SFTP", "c", "a", "b" }));
    EXPECT_EQ(active_title(), "c");
    t.draw(w);
    // Dragging an inactive tab activates it at once; onto a fixed tab nothing moves.
    t.simulate_drag(w, centre_of(w, tab_id(3)), centre_of(w, tab_id(0)));
    EXPECT_EQ(titles(), (std::vector<std::string> { "Vault", "SFTP", "c", "a", "b" }));
    EXPECT_EQ(active_title(), "a");
    t.draw(w);
    t.simulate_drag(w, centre_of(w, tab_id(1)), centre_of(w, tab_id(3)));
    EXPECT_EQ(titles(), (std::vector<std::string> { "Vault", "SFTP", "c", "a", "b" }));
}

TEST_F(TabBarTest, RevealsTheActiveTabOnceAndScrollsAtTheEdgesWhileDragging)
{
    for (int i = 0; i < 30; ++i)
        open("terminal " + std::to_string(i));
    ui::Window& w = show(500);
    t.draw(w);
    // The last tab was activated last: the strip has scrolled to it.
    auto last = t.bounds_of(w, tab_id(31));
    ASSERT_TRUE(last.has_value());
    EXPECT_LT(last->origin.x + last->size.width, 500.5f);
    // The user scrolls back to the start; the same active tab is not revealed again.
    auto strip = t.bounds_of(w, "tab-bar-strip");
    ASSERT_TRUE(strip.has_value());
    ui::Point in_strip { strip->origin.x + 40, strip->origin.y + strip->size.height / 2 };
    t.simulate_scroll(w, in_strip, { 0, 100000 }); // a plain wheel moves the strip sideways
    t.draw(w);
    float start_x = t.bounds_of(w, tab_id(2))->origin.x;
    EXPECT_GE(start_x, strip->origin.x - 0.5f);
    t.draw(w);
    EXPECT_FLOAT_EQ(t.bounds_of(w, tab_id(2))->origin.x, start_x);

    // Drag the first closable tab to the strip's right edge: each move there scrolls 8 px.
    ui::Point from = centre_of(w, tab_id(2));
    t.simulate_mouse_down(w, from);
    t.simulate_mouse_move(w, { from.x + 10, from.y }, ui::MouseButton::Left);
    float edge = strip->origin.x + strip->size.width;
    std::vector<float> xs;
    for (int i = 0; i < 3; ++i) {
        t.simulate_mouse_move(w, { edge, from.y }, ui::MouseButton::Left);
        t.draw(w);
        xs.push_back(t.bounds_of(w, tab_id(3))->origin.x);
    }
    EXPECT_NEAR(xs[0] - xs[1], 8, 0.01);
    EXPECT_NEAR(xs[1] - xs[2], 8, 0.01);
    t.simulate_mouse_up(w, { edge, from.y });
}
