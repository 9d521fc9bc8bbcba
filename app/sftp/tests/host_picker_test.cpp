// The host picker: its list from the vault (groups, filter, sort, expansion), and the picker in a view (rows,
// clicks, menus, crumbs, columns).
#include "app/sftp/clipboard_copy.h"
#include "app/sftp/host_picker.h"
#include "app/sftp/sftp_view.h"
#include "ui/test/fake_platform.h"
#include "app/sftp/tests/view_window.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

// The same number gives the same id in every test, and numbers differ only in the last byte. Keep
// them distinct within one vault: the fixture below takes 1 to 4 and 10 to 13, and other tests add
// ids outside that set.
Uuid id_of(uint8_t n)
{
    std::array<uint8_t, 16> b {};
    b[15] = n;
    return Uuid(b);
}

// Every host starts with a password login for the user "deploy", which the filter case for
// usernames relies on. A test that needs another login or an os sets that field on the returned
// host before putting it in the vault.
SshHost host_named(std::string name, std::string hostname, uint16_t port, std::optional<Uuid> group = std::nullopt)
{
    SshHost h;
    h.name = std::move(name);
    h.hostname = std::move(hostname);
    h.port = port;
    h.group_id = group;
    h.auth.value = SshHostAuth::Password { "deploy", SecretString("pw") };
    return h;
}

// Two groups (Prod, and an empty one), hosts in Prod, an ungrouped host, and one whose group is gone.
struct Vault {
    VaultItems items;
    // No record is ever put for gone or identity. They exist to be named by a host, so that the
    // tests cover a reference to a deleted group and to a deleted identity.
    Uuid prod = id_of(10), empty = id_of(11), gone = id_of(12), identity = id_of(13);
    Uuid web = id_of(1), db = id_of(2), lone = id_of(3), orphan = id_of(4);
    // The order of the puts is part of the fixture. It is what the old-to-new sort shows: Prod
    // before Empty, web before db, Zeta before alpha. Moving a line here changes the expected rows
    // of the cases sorted by age.
    Vault()
    {
        items.put_record(prod, SshHostGroup { "Prod", HostGroupColor::Red });
        items.put_record(empty, SshHostGroup { "Empty", std::nullopt });
        items.put_record(web, host_named("web", "web.example.net", 22, prod));
        SshHost d = host_named("db", "db.example.net", 2222, prod);
        // Replaces the password login, so db has no username of its own. That is why the "deploy"
        // case inside Prod finds web alone, and why db is the one host found by the text for an
        // unknown identity.
        d.auth.value = SshHostAuth::Identity { identity };
        items.put_record(db, d);
        SshHost l = host_named("Zeta", "lone.example.net", 22);
        l.os = "ubuntu";
        items.put_record(lone, l);
        // The group id is set but leads to no record. The host must still be reachable, so the top
        // level lists it among the ungrouped ones.
        items.put_record(orphan, host_named("alpha", "orphan.example.net", 22, gone));
    }
};

// One text per row: "local", "group:<name>[+]", "host:<name>@<address>/<indent>".
std::vector<std::string> describe(const PickerList& list)
{
    std::vector<std::string> out;
    for (const auto& item : list.items) {
        if (std::holds_alternative<HostPickerItem::Local>(item.value))
            out.push_back("local");
        else if (const auto* g = std::get_if<HostPickerItem::Group>(&item.value))
            out.push_back("group:" + g->name + (g->expanded ? "+" : ""));
        else {
            // An item that is none of the three kinds makes std::get throw, which fails the test
            // instead of leaving a row out unnoticed.
            const auto& h = std::get<HostPickerItem::Host>(item.value);
            // The address is taken as the row shows it, so it holds the group's name in front when
            // a filter is on, and the port when that is not 22. For db under a filter this gives
            // "host:db@Prod · db.example.net:2222/0".
            out.push_back("host:" + h.host.name + "@" + h.address + "/" + std::to_string(h.indent));
        }
    }
    return out;
}

// Each case builds the list from the same vault and compares every row in order, so an extra,
// missing or misplaced row fails. Matching is by substring: "22" finds web through its port 22 and
// db through 2222. With a filter set, the expanded groups have no effect and neither group rows
// nor indents appear. The alphabetical cases compare bytes, where "Z" (0x5A) sorts before "a"
// (0x61).
TEST(SftpHostPicker, ListFromTheVault)
{
    Vault v;
    struct Case {
        const char* name;
        std::string filter;
        std::optional<Uuid> group;
        std::set<Uuid> expanded;
        SortMode sort;
        std::vector<std::string> expected;
    } cases[] = {
        { "top level: this computer, groups newest first, ungrouped hosts (a lost group counts as none)", "", std::nullopt, {},
          SortMode::NewToOld, { "local", "group:Empty", "group:Prod", "host:alpha@orphan.example.net/0", "host:Zeta@lone.example.net/0" } },
        { "an expanded group lists its hosts under it, indented", "", std::nullopt, { v.prod }, SortMode::NewToOld,
          { "local", "group:Empty", "group:Prod+", "host:db@db.example.net:2222/1", "host:web@web.example.net/1",
            "host:alpha@orphan.example.net/0", "host:Zeta@lone.example.net/0" } },
        { "an empty group expanded lists nothing under it", "", std::nullopt, { v.empty }, SortMode::OldToNew,
          { "local", "group:Prod", "group:Empty+", "host:Zeta@lone.example.net/0", "host:alpha@orphan.example.net/0" } },
        { "A-Z by bytes: Zeta before alpha", "", std::nullopt, {}, SortMode::AlphabeticalAsc,
          { "local", "group:Empty", "group:Prod", "host:Zeta@lone.example.net/0", "host:alpha@orphan.example.net/0" } },
        { "Z-A", "", std::nullopt, {}, SortMode::AlphabeticalDesc,
          { "local", "group:Prod", "group:Empty", "host:alpha@orphan.example.net/0", "host:Zeta@lone.example.net/0" } },
        { "inside a group: its hosts alone, unindented, no group prefix", "", v.prod, {}, SortMode::AlphabeticalAsc,
          { "host:db@db.example.net:2222/0", "host:web@web.example.net/0" } },
        { "a filter lists matching hosts of every group flat, with the group's name in front", "example", std::nullopt,
          { v.prod }, SortMode::AlphabeticalAsc,
          { "host:Zeta@lone.example.net/0", "host:alpha@orphan.example.net/0", "host:db@Prod \u00b7 db.example.net:2222/0",
            "host:web@Prod \u00b7 web.example.net/0" } },
        { "the port is matched though the address leaves 22 out", "22", std::nullopt, {}, SortMode::OldToNew,
          { "host:web@Prod \u00b7 web.example.net/0", "host:db@Prod \u00b7 db.example.net:2222/0", "host:Zeta@lone.example.net/0",
            "host:alpha@orphan.example.net/0" } },
        { "'cal' keeps this computer", "cal", std::nullopt, {}, SortMode::NewToOld, { "local" } },
        { "'computer' does not", "computer", std::nullopt, {}, SortMode::NewToOld, {} },
        { "a deleted identity's label matches in any case", "UNKNOWN IDENTITY", std::nullopt, {}, SortMode::NewToOld,
          { "host:db@Prod \u00b7 db.example.net:2222/0" } },
        { "the username of a password login", "deploy", v.prod, {}, SortMode::OldToNew,
          { "host:web@web.example.net/0" } },
        { "the os", "ubuntu", std::nullopt, {}, SortMode::NewToOld, { "host:Zeta@lone.example.net/0" } },
        { "the group's name", "prod", std::nullopt, {}, SortMode::OldToNew,
          { "host:web@Prod \u00b7 web.example.net/0", "host:db@Prod \u00b7 db.example.net:2222/0" } },
        { "a lost group's hosts have no group text", "lost", std::nullopt, {}, SortMode::NewToOld, {} },
        { "a group that was deleted: empty", "", id_of(14), {}, SortMode::NewToOld, {} },
        { "entering a lost group still lists the hosts that name it", "", v.gone, {}, SortMode::NewToOld,
          { "host:alpha@orphan.example.net/0" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expanded set is passed by address, so it has to outlive the call; here it belongs to
        // the case.
        PickerList list = build_picker_items(PickerInputs { c.filter, c.group, &c.expanded, c.sort }, v.items);
        EXPECT_EQ(describe(list), c.expected);
    }
}

TEST(SftpHostPicker, GroupCrumbOnlyForAGroupThatExists)
{
    Vault v;
    std::set<Uuid> none;
    auto crumb = build_picker_items(PickerInputs { "", v.prod, &none, SortMode::NewToOld }, v.items).crumb;
    ASSERT_TRUE(crumb);
    EXPECT_EQ(crumb->name, "Prod");
    EXPECT_EQ(crumb->color, HostGroupColor::Red);
    // The lost group can be entered and lists its host, as a case above shows, but with no record
    // there is no name or colour to make a crumb from.
    EXPECT_FALSE(build_picker_items(PickerInputs { "", v.gone, &none, SortMode::NewToOld }, v.items).crumb);
    EXPECT_FALSE(build_picker_items(PickerInputs { "", std::nullopt, &none, SortMode::NewToOld }, v.items).crumb);
}

TEST(SftpHostPicker, EmptyVaultListsThisComputerAlone)
{
    VaultItems empty;
    std::set<Uuid> none;
    EXPECT_EQ(describe(build_picker_items(PickerInputs { "", std::nullopt, &none, SortMode::NewToOld }, empty)),
              std::vector<std::string> { "local" });
}

// Ties must stay in the order of the puts in both directions. Sorting A-Z and then reversing the
// result would put second.example.net first in the Z-A run, so the descending order has to come
// from the comparison itself.
TEST(SftpHostPicker, EqualNamesKeepVaultOrderBothWays)
{
    VaultItems items;
    items.put_record(id_of(5), host_named("same", "first.example.net", 22));
    items.put_record(id_of(6), host_named("same", "second.example.net", 22));
    std::set<Uuid> none;
    for (SortMode mode : { SortMode::AlphabeticalAsc, SortMode::AlphabeticalDesc }) {
        SCOPED_TRACE(int(mode));
        EXPECT_EQ(describe(build_picker_items(PickerInputs { "", std::nullopt, &none, mode }, items)),
                  (std::vector<std::string> { "local", "host:same@first.example.net/0", "host:same@second.example.net/0" }));
    }
}

// picker_key_changed compares the new key with the one in last and stores the new one there, so
// each call is judged against the call before it. The order of these lines matters: the second
// call is false only because the first one left an equal key behind.
TEST(SftpHostPicker, ScrollKeyChangesOnQueryGroupAndSortOnly)
{
    std::optional<PickerQueryKey> last;
    EXPECT_TRUE(picker_key_changed(last, { "", std::nullopt, SortMode::NewToOld }));  // first render
    EXPECT_FALSE(picker_key_changed(last, { "", std::nullopt, SortMode::NewToOld })); // expanding, re-rendering
    EXPECT_TRUE(picker_key_changed(last, { "w", std::nullopt, SortMode::NewToOld }));
    // The query stays "w" from here on, so this change comes from the group alone and the next one
    // from the sort alone.
    EXPECT_TRUE(picker_key_changed(last, { "w", id_of(1), SortMode::NewToOld }));
    EXPECT_TRUE(picker_key_changed(last, { "w", id_of(1), SortMode::AlphabeticalDesc }));
    EXPECT_FALSE(picker_key_changed(last, { "w", id_of(1), SortMode::AlphabeticalDesc }));
}

TEST(SftpHostPicker, CopyAddressOfTheMarkedHostOnly)
{
    Vault v;
    ui::test::TestApp t;
    std::set<Uuid> none;
    // The filter "prod" lists web and db flat, with "Prod · " in front of their addresses. Zeta is
    // in the vault but not in this list, which the third call below needs.
    auto items = build_picker_items(PickerInputs { "prod", std::nullopt, &none, SortMode::NewToOld }, v.items).items;
    // A known text that the next three calls must leave in place; an empty clipboard would not
    // show whether one of them had cleared it.
    t.platform().clipboard = "before";
    copy_marked_host_address(std::nullopt, items, nullptr, t.app());
    copy_marked_host_address(v.prod, items, nullptr, t.app()); // a group
    copy_marked_host_address(v.lone, items, nullptr, t.app()); // not in this list
    EXPECT_EQ(t.platform().clipboard, "before");
    // Listed with its group's name in front; the address alone is copied.
    copy_marked_host_address(v.web, items, nullptr, t.app());
    EXPECT_EQ(t.platform().clipboard, "web.example.net");
    // The port is part of the copied address when it is not 22, as in the list.
    copy_marked_host_address(v.db, items, nullptr, t.app());
    EXPECT_EQ(t.platform().clipboard, "db.example.net:2222");
}

// The browser in a window with the vault above; the right pane starts on its picker.
struct PickerWindow {
    // The constructor moves the items into the app, so afterwards only the ids are of use here. A
    // test that changes the vault has to go through the app's global VaultItems.
    Vault vault;
    // Declared before view, because members are destroyed in reverse order: the entity handle goes
    // first, then the app it belongs to.
    ui::test::TestApp t;
    std::optional<ui::Entity<SftpView>> view;
    ui::Window* window = nullptr;

    explicit PickerWindow(float width)
    {
        auto w = test::open_sftp_view(t, { width, 640 }, std::move(vault.items));
        view = w.view;
        window = w.window;
        t.draw(*window);
        t.draw(*window); // the panes' widths reach the columns one frame later
    }
    // Pane 1 is the right one, whose element ids start with "sftp-right-". The state is read anew
    // on each call, so a check after a click sees the result of that click.
    const SftpHostPickerState& picker() { return view->read(t.app()).picker(1); }
    // An id that is not on screen records a failure but does not stop the test. The caller then
    // goes on with a default point, so later failures in the same test may only follow from this
    // one.
    ui::Point centre(const std::string& id)
    {
        auto b = t.bounds_of(*window, id);
        EXPECT_TRUE(b) << id;
        return b ? ui::Point { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 } : ui::Point {};
    }
    // Searches the whole window, the left pane included, so the text should be one that only the
    // expected place can show.
    bool shows(std::string_view text) { return t.find_text(*window, text).has_value(); }
};

TEST(SftpHostPickerView, ClicksMarkDoubleClicksChooseChevronsExpand)
{
    PickerWindow p(1100);
    std::string group = "sftp-right-picker-group-" + p.vault.prod.to_string();
    ASSERT_TRUE(p.t.bounds_of(*p.window, group));
    // Hosts of a closed group have no row at the top level. This is the state that the click on
    // the chevron has to change.
    EXPECT_FALSE(p.t.bounds_of(*p.window, "sftp-right-picker-host-" + p.vault.web.to_string()));

    // The chevron opens the group in place without marking or entering it.
    p.t.simulate_click(*p.window, p.centre("sftp-right-picker-expand-" + p.vault.prod.to_string()));
    EXPECT_TRUE(p.picker().expanded.contains(p.vault.prod));
    EXPECT_FALSE(*p.picker().marked);
    EXPECT_FALSE(p.picker().group);
    // Both rows must be there at once: web has appeared under its group, and the ungrouped host
    // further down is still listed.
    auto web = p.t.bounds_of(*p.window, "sftp-right-picker-host-" + p.vault.web.to_string());
    auto lone = p.t.bounds_of(*p.window, "sftp-right-picker-host-" + p.vault.lone.to_string());
    ASSERT_TRUE(web && lone);

    // One click marks "This computer"; two switch the pane to it.
    p.t.simulate_click(*p.window, p.centre("sftp-right-picker-local"));
    // This computer has no vault id, so its mark is Uuid {}. That is a mark like any other and
    // differs from the empty one, which means that no row is marked.
    EXPECT_EQ(*p.picker().marked, Uuid {});
    // A single click must not choose: the pane is still waiting for a host.
    EXPECT_EQ(p.view->read(p.t.app()).connection(1).source, SftpPaneSource::ChoosingHost);

    // Two clicks on the group enter it: the crumbs read "All Hosts", then the group.
    p.t.simulate_click(*p.window, p.centre(group), {}, 2);
    EXPECT_EQ(p.picker().group, p.vault.prod);
    // The mark does not carry over into the group, whose list may not hold the marked row.
    EXPECT_FALSE(*p.picker().marked);
    EXPECT_TRUE(p.t.bounds_of(*p.window, "sftp-right-picker-crumb-" + p.vault.prod.to_string()));
    EXPECT_TRUE(p.shows("All Hosts"));
    // Inside a group only its hosts are listed. The row for this computer comes back with the root
    // crumb.
    EXPECT_FALSE(p.t.bounds_of(*p.window, "sftp-right-picker-local"));
    p.t.simulate_click(*p.window, p.centre("sftp-right-picker-crumb-root"));
    EXPECT_FALSE(p.picker().group);
    EXPECT_TRUE(p.t.bounds_of(*p.window, "sftp-right-picker-local"));

    p.t.simulate_click(*p.window, p.centre("sftp-right-picker-local"), {}, 2);
    EXPECT_EQ(p.view->read(p.t.app()).connection(1).source, SftpPaneSource::ThisComputer);
}

TEST(SftpHostPickerView, RowMenusFollowTheMarkedRow)
{
    PickerWindow p(1100);
    // The menu opens on the press of the right button, so no release is simulated. The draw that
    // follows lays the menu out; before it, the menu's texts could not be found.
    p.t.simulate_mouse_down(*p.window, p.centre("sftp-right-picker-local"), ui::MouseButton::Right);
    p.t.draw_dirty();
    EXPECT_EQ(*p.picker().marked, Uuid {});
    EXPECT_TRUE(p.shows("Show Files"));
    // Dismisses this menu before the next one is asked for, so the two are checked one at a time.
    p.t.simulate_keystrokes(*p.window, "escape");
    p.t.draw_dirty();

    std::string group = "sftp-right-picker-group-" + p.vault.prod.to_string();
    p.t.simulate_mouse_down(*p.window, p.centre(group), ui::MouseButton::Right);
    p.t.draw_dirty();
    EXPECT_EQ(*p.picker().marked, p.vault.prod);
    ASSERT_TRUE(p.shows("Open"));
    // The assertion above guarantees that the text is there, so b can be dereferenced inside the
    // lambda. The click lands 2 px right of the text's left edge and halfway down, which is inside
    // the menu item whatever its width.
    p.t.simulate_click(*p.window, *[&] {
        auto b = p.t.find_text(*p.window, "Open");
        return std::optional<ui::Point>(ui::Point { b->origin.x + 2, b->origin.y + b->size.height / 2 });
    }());
    EXPECT_EQ(p.picker().group, p.vault.prod);

    // Inside the group, a host's menu copies its address.
    std::string web = "sftp-right-picker-host-" + p.vault.web.to_string();
    p.t.simulate_mouse_down(*p.window, p.centre(web), ui::MouseButton::Right);
    p.t.draw_dirty();
    EXPECT_TRUE(p.shows("Connect"));
    auto copy = p.t.find_text(*p.window, "Copy Address");
    ASSERT_TRUE(copy);
    p.t.simulate_click(*p.window, { copy->origin.x + 2, copy->origin.y + copy->size.height / 2 });
    // The menu copies the same bare address as the direct calls tested earlier: no group name, and
    // no port because it is 22.
    EXPECT_EQ(p.t.platform().clipboard, "web.example.net");
}

TEST(SftpHostPickerView, OpeningThePickerMarksThePanesOwnRow)
{
    PickerWindow p(1100);
    auto& a = p.t.app();
    // Leaves the left pane's picker inside Prod before it is opened, so the checks below show that
    // opening resets the group to the top level.
    p.view->update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { v.open_picker_group(0, p.vault.prod, cx); });
    p.view->update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { v.toggle_host_picker(0, cx); });
    p.t.draw(*p.window);
    // This reference is used only until the next update; after that the state is read from the
    // view again.
    const auto& left = p.view->read(a).picker(0);
    EXPECT_EQ(*left.marked, Uuid {}); // this computer
    EXPECT_FALSE(left.group);          // the top level
    EXPECT_TRUE(p.t.bounds_of(*p.window, "sftp-left-picker-local"));
    // The sort order and the open groups outlive the picker; closing it leaves them.
    p.view->update(a, [&](SftpView& v, ui::Context<SftpView>& cx) {
        v.set_picker_sort(0, SortMode::AlphabeticalDesc, cx);
        v.toggle_picker_group(0, p.vault.prod, cx);
        // The picker is open at this point, so the same toggle that opened it now closes it. It
        // comes last, so that the new sort and the opened group are already set when the picker
        // goes away.
        v.toggle_host_picker(0, cx);
    });
    EXPECT_FALSE(p.view->read(a).connection(0).host_picker_open);
    EXPECT_EQ(p.view->read(a).picker(0).sort, SortMode::AlphabeticalDesc);
    EXPECT_TRUE(p.view->read(a).picker(0).expanded.contains(p.vault.prod));
}

TEST(SftpHostPickerView, OpeningAGroupKeepsTheScrollANewOrderGoesBackToTheTop)
{
    PickerWindow p(1100);
    auto& a = p.t.app();
    // Enough hosts in the group to scroll.
    VaultItems& items = a.global<VaultItems>();
    // These hosts name no group, so they are rows of the top level whether Prod is open or not: 1
    // for this computer, 2 groups and 42 ungrouped hosts make 45 rows. The ids run from 100 to
    // 139, clear of the fixture's own and within a byte.
    for (uint8_t i = 0; i < 40; ++i)
        items.put_record(id_of(uint8_t(100 + i)), host_named("bulk-" + std::to_string(i), "bulk.example.net", 22));
    // Set before scrolling, so the only change of order after the scroll is the one under test.
    p.view->update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { v.set_picker_sort(1, SortMode::OldToNew, cx); });
    p.t.draw(*p.window);
    auto body = p.t.bounds_of(*p.window, "sftp-right-picker-list");
    ASSERT_TRUE(body);
    // A negative y moves the content up, towards later rows.
    p.t.simulate_scroll(*p.window, body->center(), { 0, -300 });
    p.t.draw(*p.window);
    size_t top = p.picker().list.logical_scroll_top().item_ix;
    // Without a real scroll the two checks below would hold for any behaviour, since the top would
    // be 0 all along.
    ASSERT_GT(top, 0u);
    p.view->update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { v.toggle_picker_group(1, p.vault.prod, cx); });
    p.t.draw(*p.window);
    // Opening Prod adds its two hosts, making 47 rows, but query, group and sort are the same, so
    // the index of the top row has to stay as it was.
    EXPECT_EQ(p.picker().list.logical_scroll_top().item_ix, top);
    p.view->update(a, [&](SftpView& v, ui::Context<SftpView>& cx) { v.set_picker_sort(1, SortMode::AlphabeticalAsc, cx); });
    p.t.draw(*p.window);
    EXPECT_EQ(p.picker().list.logical_scroll_top().item_ix, 0u);
}

TEST(SftpHostPickerView, AddressColumnNeedsTheWidth)
{
    // With each pane at half the window, the widths to tell apart are about 550 px and 220 px.
    struct Case {
        float window_width;
        bool address;
    } cases[] = { { 1100, true }, { 440, false } }; // each pane half the window
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window_width);
        // A new app and window for each case, so no column widths carry over from the wider one.
        PickerWindow p(c.window_width);
        EXPECT_TRUE(p.shows("Name"));
        EXPECT_EQ(p.shows("Address"), c.address);
        // The top level always holds the two group rows in this vault, so "--" has to appear
        // whenever the column does.
        EXPECT_EQ(p.shows("--"), c.address); // a group's address cell
    }
}

} // namespace
} // namespace vh::app
