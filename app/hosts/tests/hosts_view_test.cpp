// The hosts view in a window of its own over a real vault database: the list's return to its top, the actions of
// the hovered card, drops onto groups, a group delete, and the host form's checks and a failed save.
#include "primitives/actions/tab_focus.h"
#include "app/assets/asset_source.h"
#include "app/components/tests/component_fixture.h"
#include "app/hosts/hosts_view.h"
#include "app/keybindings/tests/quiet_settings_host.h"
#include "app/context/app_hosts.h"
#include "app/context/shell_theme.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "app/vault/tests/vault_fixture.h"
#include "app/vault_lists/tests/narrow_header_check.h"
#include "app/workspace/tests/screenshot_util.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/overlay/toast_layer.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

// A record with password login as root on port 22. The host name is made from the name, so "alpha"
// gets "alpha.example", and a call without a group leaves the host outside all groups.
SshHost host_record(std::string name, std::optional<Uuid> group = std::nullopt)
{
    SshHost h;
    h.name = name;
    h.hostname = name + ".example";
    h.port = 22;
    h.group_id = group;
    h.auth.value = SshHostAuth::Password { "root", SecretString("") };
    return h;
}

// Shared state is the app `t`, the bound vault context, the view and its window. A test first
// fills the vault with put(), then calls show(), and only then uses settle(), centre() or state(),
// which need `window` or `view`. Tests that open their own window set `window` themselves before
// calling settle().
class HostsViewTest : public testing::VaultTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, as the vault context below builds on it. Actions, key
        // bindings, theme, vault context and settings all belong to the app and not to a window,
        // so they are in place before show() builds a view.
        VaultTest::SetUp();
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        primitives::single_line_input_bindings(t.app());
        init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
        bound = make_context(&t.app());
        init_app_settings(t.app(), settings_host);
    }
    VaultContext& vault() { return app_vault_context(t.app()); }
    // Writes one record and answers its id. The upsert goes in without an id, and the write fills
    // the new one into the batch it was given, so the batch has to be a named variable that can be
    // read after the call.
    Uuid put(VaultItemKind kind, json::Value content)
    {
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { kind, std::nullopt, std::move(content) } } };
        EXPECT_TRUE(write_vault_item(vault(), batch).has_value());
        return *std::get<VaultItemWrite::Upsert>(batch[0].change).id;
    }
    // Opens the view at the given size and keeps both handles. Records put before this call are
    // there for the first frame. `window` has to be set before settle(), which draws through it.
    ui::Window& show(ui::Size size = { 1300, 800 })
    {
        auto handle = t.open_window<HostsView>({ size }, [](ui::Window&, ui::App& app) {
            return app.new_entity<HostsView>([](ui::Context<HostsView>& cx) { return HostsView(cx); });
        });
        view = handle.root_entity();
        window = handle.window(t.app());
        window->set_active(true);
        settle();
        return *window;
    }
    // Lets the view come to rest: parked work runs, the test clock moves 50 ms, and a frame is
    // drawn, six times over, so 300 ms pass in all. Several rounds are needed because a frame can
    // start work whose result shows only in a later frame.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            t.run_until_parked();
            t.advance_clock(std::chrono::milliseconds(50));
            t.draw(*window);
        }
    }
    // The middle of an element as last drawn; a card's element id is its record's id as text. An
    // id that is not on screen fails the test but still answers the zero point, so the missing
    // bounds are not dereferenced.
    ui::Point centre(const std::string& id)
    {
        auto b = t.bounds_of(*window, id);
        EXPECT_TRUE(b.has_value()) << id;
        return b ? ui::Point { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 } : ui::Point {};
    }
    // Reads the entity anew at each call, so an expectation written after settle() sees the view's
    // present state.
    const HostsView& state() { return view->read(t.app()); }

    test::QuietSettingsHost settings_host; // outlives the app that holds it
    ui::test::TestApp t;
    // Declared after `t`, so it is destroyed before the app it was made for. The same holds for
    // the view's handle below.
    std::unique_ptr<VaultContext> bound;
    std::optional<ui::Entity<HostsView>> view;
    // Not owned: the app keeps the window. Null until show() or a test sets it.
    ui::Window* window { nullptr };
};

TEST_F(HostsViewTest, ActionsShowOnlyOnTheHoveredCardAndFollowThePointer)
{
    Uuid a = put(VaultItemKind::SshHost, json::to_value(host_record("alpha")));
    Uuid b = put(VaultItemKind::SshHost, json::to_value(host_record("beta")));
    show();
    // The pointer has not been over a card yet, so no card draws its buttons.
    EXPECT_FALSE(t.bounds_of(*window, "edit").has_value());
    t.simulate_mouse_move(*window, centre(a.to_string()));
    settle();
    EXPECT_EQ(state().hovered_card(), a);
    ASSERT_TRUE(t.bounds_of(*window, "edit").has_value());
    auto edit_a = *t.bounds_of(*window, "edit");
    t.simulate_mouse_move(*window, centre(b.to_string()));
    settle();
    EXPECT_EQ(state().hovered_card(), b);
    ASSERT_TRUE(t.bounds_of(*window, "edit").has_value());
    // Both cards' buttons share the id "edit", so the position tells whose button it is. Comparing
    // x works because the two cards stand side by side in a 1300 px window; stacked in one column
    // they would have the same x.
    EXPECT_NE(t.bounds_of(*window, "edit")->origin.x, edit_a.origin.x);
}

TEST_F(HostsViewTest, LayoutKeyReturnsToTheTopOnSearchSortGroupAndWidthNotOnHover)
{
    Uuid group = put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "Production servers", HostGroupColor::Cyan }));
    std::vector<Uuid> hosts;
    // Half of the 60 hosts are in the group, so the list is still long enough to be scrolled once
    // the group is open.
    for (int i = 0; i < 60; ++i)
        hosts.push_back(put(VaultItemKind::SshHost, json::to_value(host_record("host-" + std::to_string(i), i < 30 ? std::optional(group) : std::nullopt))));
    show({ 700, 500 });
    // Moves the list to item 3 and answers where it ended up. The ListState is a copy, but it
    // shares its position with the view's own, so scrolling the copy scrolls the view. The callers
    // assert 3 first, because a list that never left the top would make the later check for 0
    // meaningless.
    auto scrolled = [&] {
        ui::ListState list = state().list_state();
        list.scroll_to({ 3, 0 });
        settle();
        return state().list_state().logical_scroll_top().item_ix;
    };
    auto top = [&] { return state().list_state().logical_scroll_top().item_ix; };

    ASSERT_EQ(scrolled(), 3u);
    // Only the pointer moves here. A repaint for the hover must not count as a new layout, or the
    // list would jump while the user reads it.
    t.simulate_mouse_move(*window, { 100, 300 });
    settle();
    EXPECT_EQ(top(), 3u) << "a hover keeps the place";

    // The group stays open for the rest of the test, so the sort, the search and the resize below
    // act on its 30 hosts.
    view->update(t.app(), [&](HostsView& v, ui::Context<HostsView>& cx) { v.set_open_group(group, cx); });
    settle();
    EXPECT_EQ(top(), 0u) << "opening a group";

    ASSERT_EQ(scrolled(), 3u);
    // Sets the choice on the select's entity directly, without opening its menu. The notify tells
    // those who observe the select that it changed.
    state().sort_select().update(t.app(), [](auto& s, auto& cx) {
        s.selected = SortMode::AlphabeticalDesc;
        cx.notify();
    });
    settle();
    EXPECT_EQ(top(), 0u) << "a new sort";

    ASSERT_EQ(scrolled(), 3u);
    // "host" occurs in each host's name, so the return to the top comes from the changed search
    // text and not from a list that became too short to scroll.
    state().search_input().update(t.app(), [](primitives::SingleLineInput& s, auto& cx) { s.set_text("host", cx); });
    settle();
    EXPECT_EQ(top(), 0u) << "a search";

    ASSERT_EQ(scrolled(), 3u);
    // Only the width grows, from 700 to 1000 px; the height stays at 500, so the column count is
    // what changes.
    t.simulate_resize(*window, { 1000, 500 });
    settle();
    EXPECT_EQ(top(), 0u) << "another column count";
}

// The hosts view beside a 300 px sidebar, as the workspace shows it: the list is narrower than the window.
struct BesideSidebar {
    ui::Entity<HostsView> hosts;
    ui::AnyElement render(ui::Window&, ui::Context<BesideSidebar>&)
    {
        // flex_none keeps the sidebar at 300 px, and the minimum width of 0 lets the list's side
        // shrink below its content's width. Without that minimum, cards laid out too wide could
        // hold the column open.
        return ui::div().size_full().flex().child(ui::div().w(ui::px(300)).flex_none()).child(
            ui::div().flex_1().min_w(ui::px(0)).h_full().child(ui::view_element(ui::AnyView(hosts))));
    }
};

// The first frame can only guess the list's width; the cards take its real width at the frames that follow,
// without waiting for input.
TEST_F(HostsViewTest, CardsTakeTheListsWidthWithoutInput)
{
    std::vector<Uuid> hosts;
    for (int i = 0; i < 8; ++i)
        hosts.push_back(put(VaultItemKind::SshHost, json::to_value(host_record("host-" + std::to_string(i)))));
    auto handle = t.open_window<BesideSidebar>({ 1300, 800 }, [](ui::Window&, ui::App& app) {
        auto view = app.new_entity<HostsView>([](ui::Context<HostsView>& cx) { return HostsView(cx); });
        // The wrapper is the window's root here, so the fixture's `view` stays unset and state()
        // cannot be used in this test; only `window` is kept.
        return app.new_entity<BesideSidebar>([&] { return BesideSidebar { view }; });
    });
    window = handle.window(t.app());
    // settle() is avoided on purpose: it draws in each round whether or not a frame was asked for,
    // and it moves the clock. Here the view has to bring about its own later frames.
    for (int i = 0; i < 5; ++i)
        t.draw_dirty();
    float right = 0;
    // Finds the right edge of the rightmost card. A card that was not drawn is skipped, and
    // `right` stays 0 if none was.
    for (const Uuid& id : hosts)
        if (auto b = t.bounds_of(*window, id.to_string()))
            right = std::max(right, b->origin.x + b->size.width);
    // Above 300 means that at least one card was drawn and lies beyond the sidebar.
    EXPECT_GT(right, 300);
    // The list has 1300 - 300 = 1000 px. Cards still laid out for the window's full 1300 px would
    // reach to about 300 + 1300 = 1600 and fail here.
    EXPECT_LE(right, 1300) << "the cards fit in the list";
}

// A card dragged to the bottom edge of a long list scrolls it a step per frame while the drag lasts.
TEST_F(HostsViewTest, DraggingACardToTheListsBottomEdgeScrollsTheList)
{
    std::vector<Uuid> hosts;
    for (int i = 0; i < 60; ++i)
        hosts.push_back(put(VaultItemKind::SshHost, json::to_value(host_record("host-" + std::to_string(i)))));
    show({ 700, 500 });
    ASSERT_EQ(state().list_state().scrollbar_offset(), 0);
    ui::Point from = centre(hosts.back().to_string()); // newest first: the top row
    t.simulate_mouse_down(*window, from);
    // A short move with the button held turns the press into a drag before the pointer goes to the
    // edge.
    t.simulate_mouse_move(*window, { from.x + 10, from.y + 10 }, ui::MouseButton::Left);
    ui::Bounds list = state().list_state().viewport_bounds();
    // 4 px above the list's lower end: still inside the list, but close enough to the edge to
    // start the scrolling.
    ui::Point edge { from.x, list.origin.y + list.size.height - 4 };
    t.simulate_mouse_move(*window, edge, ui::MouseButton::Left);
    // No mouse event comes in during these frames, so any movement is the view's own step per
    // frame.
    for (int i = 0; i < 20; ++i)
        t.draw(*window);
    float scrolled = state().list_state().scrollbar_offset();
    // The offset grows negative toward the end. Twenty frames of about 11 px make roughly -220, so
    // -100 leaves room for a late start.
    EXPECT_LT(scrolled, -100) << "about 11 px a frame toward the end";
    t.simulate_mouse_up(*window, edge);
    // The first five frames after the drop let the list come to rest; the offset taken then must
    // be unchanged after five more.
    for (int i = 0; i < 5; ++i)
        t.draw(*window);
    float after_drop = state().list_state().scrollbar_offset();
    for (int i = 0; i < 5; ++i)
        t.draw(*window);
    EXPECT_EQ(state().list_state().scrollbar_offset(), after_drop) << "the drop ends the scrolling";
}

TEST_F(HostsViewTest, DropOntoItsOwnGroupWritesNothingOntoAnotherOneRecord)
{
    Uuid g1 = put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "one", HostGroupColor::Red }));
    Uuid g2 = put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "two", HostGroupColor::Blue }));
    Uuid loose = put(VaultItemKind::SshHost, json::to_value(host_record("loose")));
    show();
    // The change counter stands for the number of writes: one more means one write, and an equal
    // value means that nothing was written.
    uint64_t before = vault().items_changes();
    t.simulate_drag(*window, centre(loose.to_string()), centre(g2.to_string()));
    settle();
    EXPECT_EQ(vault().items_changes(), before + 1);
    EXPECT_EQ(vault().items().hosts()[0].record.group_id, g2);

    // Inside the group the host is the only card; its own group is not drawn there, so drop it from "All Hosts" by
    // moving it to g1 first and back onto g1 again.
    view->update(t.app(), [&](HostsView& v, ui::Context<HostsView>& cx) { v.move_host_into_group(loose, g2, cx); });
    EXPECT_EQ(vault().items_changes(), before + 1) << "already in that group";
    // This id was never put into the vault. The move has to look the host up and give up when it
    // is gone, without creating a record or counting a change.
    view->update(t.app(), [&](HostsView& v, ui::Context<HostsView>& cx) { v.move_host_into_group(Uuid::new_v7_at(3), g1, cx); });
    EXPECT_EQ(vault().items_changes(), before + 1) << "a host removed meanwhile";
}

// Clicks as the platform delivers them: the framework counts the second press as a double click.
TEST_F(HostsViewTest, AGroupOpensOnADoubleClickNotOnOne)
{
    Uuid group = put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "lab", std::nullopt }));
    put(VaultItemKind::SshHost, json::to_value(host_record("inside", group)));
    show();
    ui::Point card = centre(group.to_string());
    // The press answers the click count the framework gave it. Both presses hit the same point, so
    // the second one counts 2 even with a settle() between them.
    EXPECT_EQ(t.simulate_raw_press(*window, card), 1);
    settle();
    EXPECT_FALSE(state().open_group().has_value()) << "one click opens nothing";
    EXPECT_EQ(t.simulate_raw_press(*window, card), 2);
    settle();
    EXPECT_EQ(state().open_group(), group);
    // The open group lists its own hosts, so the host's name is now on screen.
    EXPECT_TRUE(t.find_text(*window, "inside").has_value());
}

// Only the hovered card's buttons keep presses from the card: a double press on the strip around them still opens
// the group, one on a button does not.
TEST_F(HostsViewTest, TheActionStripLeavesPressesBesideItsButtonsToTheCard)
{
    Uuid group = put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "lab", std::nullopt }));
    show();
    // The pointer first leaves for the corner, so that arriving at the card is a real move even if
    // the pointer was already there. The strip and its buttons exist only while the card is
    // hovered.
    auto hover = [&] {
        t.simulate_mouse_move(*window, ui::Point { 0, 0 });
        settle();
        t.simulate_mouse_move(*window, centre(group.to_string()));
        settle();
    };
    hover();
    auto strip = t.bounds_of(*window, "vault-card-actions");
    ASSERT_TRUE(strip.has_value());
    // 4 px in from the strip's left end and at half its height. The assertion makes sure that this
    // point lies before the delete button, on the strip itself.
    ui::Point beside { strip->origin.x + 4, strip->center().y };
    ASSERT_LT(beside.x, t.bounds_of(*window, "delete")->origin.x);
    t.simulate_raw_press(*window, beside);
    EXPECT_EQ(t.simulate_raw_press(*window, beside), 2);
    settle();
    EXPECT_EQ(state().open_group(), group);

    // Back to the overview, since the group's card is not drawn while the group is open and the
    // second half needs it again.
    view->update(t.app(), [&](HostsView& v, ui::Context<HostsView>& cx) { v.set_open_group(std::nullopt, cx); });
    hover();
    auto edit = t.bounds_of(*window, "edit");
    ASSERT_TRUE(edit.has_value());
    // Two presses at one point would open the group if they reached the card, so the group staying
    // closed shows that the button kept both.
    t.simulate_raw_press(*window, edit->center());
    t.simulate_raw_press(*window, edit->center());
    settle();
    EXPECT_FALSE(state().open_group().has_value()) << "the presses were the button's";
}

// The hovered card's own "delete" button asks, with a long name cut at 48 characters.
TEST_F(HostsViewTest, TheCardsDeleteButtonAsksWithTheNameCut)
{
    // 60 characters are 12 over the limit, so the message shows the first 48 followed by three
    // dots.
    Uuid id = put(VaultItemKind::SshHost, json::to_value(host_record(std::string(60, 'n'))));
    show();
    t.simulate_mouse_move(*window, centre(id.to_string()));
    settle();
    // Only the hovered card draws its buttons, so the id "delete" is found once and belongs to
    // this card.
    t.simulate_click(*window, centre("delete"));
    settle();
    ASSERT_TRUE(t.find_text(*window, "Delete host?").has_value());
    EXPECT_EQ(state().confirm().content->message,
              std::string(48, 'n') + "... will be removed from your vault. This action cannot be undone.");
    EXPECT_EQ(vault().items().hosts().size(), 1u) << "nothing is deleted before the answer";
}

TEST_F(HostsViewTest, GroupDeleteIsOneWriteAndClosesTheOpenGroup)
{
    Uuid group = put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "lab", std::nullopt }));
    put(VaultItemKind::SshHost, json::to_value(host_record("a", group)));
    put(VaultItemKind::SshHost, json::to_value(host_record("b", group)));
    show();
    view->update(t.app(), [&](HostsView& v, ui::Context<HostsView>& cx) { v.set_open_group(group, cx); });
    settle();
    // The card's data is built by hand because the open group does not draw its own card, so there
    // is no button to click. The id in it names the group to delete.
    GroupCardData card { "lab", std::nullopt, "2 hosts", std::nullopt, group, {} };
    view->update(t.app(), [&](HostsView& v, ui::Context<HostsView>&) { v.confirm_delete_group(card, *window, t.app()); });
    settle();
    ASSERT_TRUE(t.find_text(*window, "Delete group?").has_value());
    EXPECT_FALSE(t.find_text(*window, "Confirm").has_value()) << "the destructive button says Delete";
    // Read after the dialog is open and just before the accept, so that only the delete itself is
    // counted.
    uint64_t before = vault().items_changes();
    t.simulate_click(*window, centre("confirm-accept"));
    settle();
    // Deleting the group touches three records, the group and its two hosts, but counts as one
    // change. Written one by one, the vault could be left with hosts that point at a group already
    // gone.
    EXPECT_EQ(vault().items_changes(), before + 1);
    EXPECT_TRUE(vault().items().host_groups().empty());
    for (const auto& h : vault().items().hosts())
        EXPECT_FALSE(h.record.group_id.has_value());
    // The view must leave the group as well, or it would go on showing the inside of a group that
    // no longer exists.
    EXPECT_FALSE(state().open_group().has_value());
}

TEST_F(HostsViewTest, HostDeleteAsksWithDeleteAndDeletesOnIt)
{
    put(VaultItemKind::SshHost, json::to_value(host_record("web")));
    show();
    // A copy, so the entry handed to the dialog does not depend on the vault's list, which changes
    // when the delete goes through.
    VaultEntry<SshHost> host = vault().items().hosts()[0];
    view->update(t.app(), [&](HostsView& v, ui::Context<HostsView>&) { v.confirm_delete_host(host, *window, t.app()); });
    settle();
    ASSERT_TRUE(t.find_text(*window, "Delete host?").has_value());
    EXPECT_FALSE(t.find_text(*window, "Confirm").has_value()) << "the destructive button says Delete";
    auto accept = t.bounds_of(*window, "confirm-accept");
    ASSERT_TRUE(accept.has_value());
    // The dialog's title also begins with "Delete", so the text alone proves little; the check
    // below asks that it lies inside the accept button.
    auto label = t.find_text(*window, "Delete");
    ASSERT_TRUE(label.has_value());
    EXPECT_TRUE(accept->contains(label->center())) << "the accept button's label";
    t.simulate_click(*window, accept->center());
    settle();
    EXPECT_TRUE(vault().items().hosts().empty());
}

// Groups and hosts, then a host card dragged over a group (the preview under the pointer, the group tinted), in
// both themes.
// A name longer than its card is cut with an ellipsis inside the card, for groups as for hosts.
TEST_F(HostsViewTest, LongNamesAreCutInsideTheirCards)
{
    const std::string long_name = "Production servers of the Frankfurt data centre, racks twelve to fifteen";
    Uuid group = put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { long_name, HostGroupColor::Cyan }));
    Uuid host = put(VaultItemKind::SshHost, json::to_value(host_record(long_name)));
    show({ 700, 600 });
    for (const Uuid& id : { group, host }) {
        SCOPED_TRACE(id.to_string());
        auto card = t.bounds_of(*window, id.to_string());
        ASSERT_TRUE(card.has_value());
        std::optional<ui::DrawnText> title;
        // The cut text no longer equals the name, so it is found by its beginning. Both records
        // carry the same name, and the test for the centre keeps each search inside its own card.
        for (const auto& d : t.drawn_texts(*window))
            if (d.text.starts_with("Production") && card->contains(d.bounds.center()))
                title = d;
        ASSERT_TRUE(title.has_value());
        // The cut ends in the single ellipsis character, unlike the three dots in the delete
        // question.
        EXPECT_TRUE(title->text.ends_with("\u2026")) << title->text;
        EXPECT_LE(title->bounds.right(), card->right());
    }
    // Screenshots of the cut names and of the header menu's "Create group" with its icon, in both themes.
    install_app_asset_source(t.app());
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        testing::install_theme(t.app(), appearance);
        std::string name = appearance == WindowAppearance::Dark ? "dark" : "light";
        settle();
        testing::save_test_screenshot(t, *window, "hosts_long_names_" + name);
        auto create = t.bounds_of(*window, "hosts-create-host");
        ASSERT_TRUE(create.has_value());
        // 12 px past the right edge of "Create host" is the part beside it that opens the menu; a
        // click on the button itself would open the host dialog.
        t.simulate_click(*window, { create->right() + 12, create->center().y });
        settle();
        EXPECT_TRUE(t.find_text(*window, "Create group"));
        testing::save_test_screenshot(t, *window, "hosts_create_group_menu_" + name);
        // Closes the menu, so the second theme's first screenshot shows the cards without it and
        // its click opens the menu anew.
        t.simulate_keystrokes(*window, "escape");
        settle();
    }
}

TEST_F(HostsViewTest, HeaderKeepsOneLineInANarrowWindow)
{
    for (ui::Size size : { testing::narrow_list_view_size, testing::wide_list_view_size }) {
        // Each size gets a window of its own. The helper fills `view` and answers the window, so
        // both point at the newest one when settle() draws.
        window = &testing::open_list_view_frame(t, size, view, [](ui::Window&, ui::App& app) {
            return app.new_entity<HostsView>([](ui::Context<HostsView>& cx) { return HostsView(cx); });
        });
        settle();
        testing::expect_header_on_one_line(t, *window, view->read(t.app()).sort_select(), "Create host", "hosts_header",
                                           [this] { settle(); });
    }
}

// A 651 px window is the narrowest with the wide sidebar: the view gets 426 px, too few for the sort select and
// both header buttons on one line. "Terminal" then goes under "Create host", clear of the sort select's text.
TEST_F(HostsViewTest, HeaderButtonsStayClearOfTheSortSelectBesideTheWideSidebar)
{
    // 651 - 225 = 426 px, the width left beside the wide sidebar. The view is opened alone at that
    // width, with no sidebar drawn.
    window = &testing::open_list_view_frame(t, { 651 - 225, 600 }, view, [](ui::Window&, ui::App& app) {
        return app.new_entity<HostsView>([](ui::Context<HostsView>& cx) { return HostsView(cx); });
    });
    // Fixes the choice whose text, "Newest to oldest", is looked up and measured below.
    view->read(t.app()).sort_select().update(t.app(), [](auto& s, auto& cx) {
        s.selected = SortMode::NewToOld;
        cx.notify();
    });
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        testing::install_theme(t.app(), appearance);
        window->refresh();
        settle();
        std::string name = std::string("hosts_header_651_") + (appearance == WindowAppearance::Dark ? "dark" : "light");
        testing::save_test_screenshot(t, *window, name);
        SCOPED_TRACE(name);
        auto sort = t.find_text(*window, "Newest to oldest");
        auto terminal = t.bounds_of(*window, "hosts-terminal");
        auto create = t.bounds_of(*window, "hosts-create-host");
        ASSERT_TRUE(sort && terminal && create);
        for (const ui::Bounds& b : { *terminal, *create }) {
            // A button is clear of the text if it ends left of it, ends above it or starts below
            // it; touching edges are allowed. With the text starting at x 210, a button ending at
            // 200 passes at any height, while one ending at 220 has to be on another line.
            bool apart = b.right() <= sort->left() || b.bottom() <= sort->top() || b.top() >= sort->bottom();
            EXPECT_TRUE(apart) << "a button at " << b.left() << "," << b.top() << " " << b.size.width << "x"
                               << b.size.height << " over the sort text at " << sort->left() << "," << sort->top();
            EXPECT_GE(b.left(), 0);
        }
        EXPECT_LE(sort->right(), window->viewport_size().width);
        auto label = t.find_text(*window, "Terminal");
        ASSERT_TRUE(label);
        // The sort text is one line high and serves as the measure: a label broken into two lines
        // would be about twice as high, well over the factor of 1.25.
        EXPECT_LE(label->size.height, sort->size.height * 1.25f) << "the label keeps one line";
    }
}

TEST_F(HostsViewTest, Screenshots)
{
    Uuid prod = put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "Production servers", HostGroupColor::Cyan }));
    put(VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "Lab", HostGroupColor::Magenta }));
    put(VaultItemKind::SshHost, json::to_value(host_record("web-01", prod)));
    Uuid loose = put(VaultItemKind::SshHost, json::to_value(host_record("build-runner")));
    put(VaultItemKind::SshHost, json::to_value(host_record("backup")));
    install_app_asset_source(t.app());
    show({ 1000, 600 });
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        testing::install_theme(t.app(), appearance);
        std::string name = appearance == WindowAppearance::Dark ? "dark" : "light";
        settle();
        // Measured anew in each pass, after the theme's frames have been drawn, since the presses
        // below depend on where the cards are now.
        auto card = t.bounds_of(*window, loose.to_string());
        auto group = t.bounds_of(*window, prod.to_string());
        ASSERT_TRUE(card && group);
        t.simulate_mouse_move(*window, { card->origin.x + 20, card->origin.y + card->size.height / 2 });
        settle();
        testing::save_test_screenshot(t, *window, "hosts_view_" + name);
        ui::Point from { card->origin.x + 20, card->origin.y + 10 };
        t.simulate_mouse_down(*window, from);
        // The first small move starts the drag, and the second takes it over the group.
        t.simulate_mouse_move(*window, { from.x + 10, from.y - 10 }, ui::MouseButton::Left);
        t.simulate_mouse_move(*window, { group->origin.x + 40, group->origin.y + 20 }, ui::MouseButton::Left);
        // The button is still held here, so the screenshot has both the preview and the tinted
        // group in it.
        settle();
        testing::save_test_screenshot(t, *window, "hosts_drag_" + name);
        // Released back at the starting point and not over the group. A drop on the group would
        // write the host into it, and the second theme would then show a different set of cards.
        t.simulate_mouse_up(*window, from);
        settle();
    }
}

// The host dialog as the program draws it (the application's widget theme): every required field's label is the
// label text with its marker after it, drawn alike, whoever renders the field; the search magnifier sits inside its
// field. Screenshots of the view and the dialog in both themes.
TEST_F(HostsViewTest, DialogLabelsReadAlikeAndTheSearchIconSitsInItsField)
{
    put(VaultItemKind::SshHost, json::to_value(host_record("web")));
    install_app_asset_source(t.app());
    install_widget_theme(t.app());
    show({ 1000, 700 });
    auto icon = t.bounds_of(*window, "list-search-icon");
    auto field = t.bounds_of(*window, "list-search");
    ASSERT_TRUE(icon.has_value());
    ASSERT_TRUE(field.has_value());
    EXPECT_TRUE(field->contains(icon->center())) << "the magnifier is inside the field";
    // The field keeps 2 rem of room before its text: the magnifier fills it.
    EXPECT_LE(icon->origin.x + icon->size.width, field->origin.x + 32);
    // Vertically centred in the field, with 1 px allowed for rounding.
    EXPECT_NEAR(icon->center().y, field->center().y, 1);

    view->update(t.app(), [&](HostsView& v, ui::Context<HostsView>&) { v.open_create_host(*window, t.app()); });
    settle();
    // Each label's marker: the "*" drawn right of the label and on its line.
    auto marker_after = [&](std::string_view label) -> std::optional<ui::Bounds> {
        // The label must be a drawn text of its own. A label that is not found answers nothing,
        // which the caller reports as a missing marker.
        auto at = t.find_text(*window, label);
        if (!at)
            return std::nullopt;
        // Several fields have a "*", so the right one is picked by place: its centre within 4 px
        // of the label's, and its left edge from 1 px before to under 8 px after the label's end.
        // For a label ending at x 100, a marker from 99 up to just under 108 counts.
        for (const auto& d : t.drawn_texts(*window))
            if (d.text == "*" && std::abs(d.bounds.center().y - at->center().y) < 4 && d.bounds.origin.x >= at->origin.x + at->size.width - 1
                && d.bounds.origin.x < at->origin.x + at->size.width + 8)
                return d.bounds;
        return std::nullopt;
    };
    for (std::string_view label : { "Name", "Hostname/IP", "Username" }) {
        SCOPED_TRACE(std::string(label));
        auto label_at = t.find_text(*window, label);
        ASSERT_TRUE(label_at.has_value());
        auto marker = marker_after(label);
        ASSERT_TRUE(marker.has_value()) << "the marker follows the label";
        // Stricter than the search above: the marker has to start within 1 px of the label's end,
        // with no gap between them.
        EXPECT_NEAR(marker->origin.x - (label_at->origin.x + label_at->size.width), 0, 1) << "right after the label";
    }
    // The marker is a text of its own. One string holding both would be found here.
    EXPECT_FALSE(t.find_text(*window, "Name *").has_value());
    // The loop above has already asserted a marker for both labels and would have ended the test
    // otherwise, so both values are present.
    EXPECT_EQ(marker_after("Name")->size.height, marker_after("Username")->size.height) << "one marker size";
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        testing::install_theme(t.app(), appearance);
        settle();
        testing::save_test_screenshot(t, *window, std::string("host_dialog_") + (appearance == WindowAppearance::Dark ? "dark" : "light"));
    }
}

// In the smallest window the dialog's body scrolls: Tab from the first field walks every field down to the last,
// and each one it reaches is scrolled into the body's view.
TEST_F(HostsViewTest, TabReachesTheLastFieldOfTheHostDialogInTheSmallestWindow)
{
    install_app_asset_source(t.app());
    install_widget_theme(t.app());
    t->bind_keys(primitives::tab_focus_key_bindings("!Terminal")); // as the program binds them
    show({ 550, 350 });
    view->update(t.app(), [&](HostsView& v, ui::Context<HostsView>&) { v.open_create_host(*window, t.app()); });
    settle();
    auto dialog = state().host_dialog().view();
    ASSERT_TRUE(dialog);
    auto content = dialog->read(t.app()).content;
    // Looks up the field's place in the form and rebuilds a typed handle from the token of the
    // control bound to it. This is right only for fields whose control is a single-line input, as
    // Name and Password are here.
    auto input_of = [&](HostFormField field) {
        const HostForm& form = content.read(t.app()).form().read(t.app());
        return ui::Entity<primitives::SingleLineInput>(form.fields[*form.index_of(field)].bound->entity().token());
    };
    auto password = input_of(HostFormField::Password);
    // The dialog opens with the focus in its first field, which is where the walk begins.
    EXPECT_TRUE(input_of(HostFormField::Name).read(t.app()).focused);
    auto body = t.bounds_of(*window, "dialog-scroll-content"); // the scrollbar strip, as tall as the body
    ASSERT_TRUE(body);
    EXPECT_LT(body->size.height, 200) << "the body is capped in a 350 px window";
    // Stops as soon as the password has the focus. The limit of 12 ends the loop if Tab gets stuck
    // or goes round without reaching it, and the assertion after it then fails.
    for (int i = 0; i < 12 && !password.read(t.app()).focused; ++i) {
        t.simulate_keystrokes(*window, "tab");
        settle();
    }
    ASSERT_TRUE(password.read(t.app()).focused) << "Tab reaches the last field";
    auto last = t.bounds_of(*window, "form-field-Password");
    ASSERT_TRUE(last);
    // Both edges are checked, with 1 px for rounding: a field that has the focus but is cut off at
    // the top or bottom of the body does not count as reached.
    EXPECT_GE(last->top(), body->top() - 1);
    EXPECT_LE(last->bottom(), body->bottom() + 1) << "scrolled into the body's view";
}

// A refused port's message runs under the whole address row on one line, not in the narrow port column.
TEST_F(HostsViewTest, ThePortErrorTakesOneLineUnderTheAddressRow)
{
    install_app_asset_source(t.app());
    install_widget_theme(t.app());
    show({ 800, 630 });
    view->update(t.app(), [&](HostsView& v, ui::Context<HostsView>&) { v.open_create_host(*window, t.app()); });
    settle();
    auto dialog = state().host_dialog().view();
    ASSERT_TRUE(dialog);
    auto form = dialog->read(t.app()).content.read(t.app()).form();
    // 0 is just below the allowed range. The form is filled and submitted through its entity, so
    // no typing or scrolling changes the layout that is measured afterwards.
    form.update(t.app(), [&](HostForm& f, ui::Context<HostForm>& cx) {
        (void)f.set_value(HostFormField::Port, "0", cx);
        (void)f.submit(cx);
    });
    settle();
    auto message = t.find_text(*window, "Enter a valid port (1-65535)");
    auto address = t.bounds_of(*window, "form-field-Address");
    ASSERT_TRUE(message && address);
    EXPECT_GE(message->top(), address->bottom() - 1) << "under the row";
    // Under 24 px there is room for one line only; a message wrapped in the port column would be
    // higher.
    EXPECT_LT(message->size.height, 24) << "one line";
}

// Works on the dialog's entity directly, without the hosts view. show() is not called, so `window`
// stays null and settle() cannot be used; submit() runs the parked work itself.
class HostFormTest : public HostsViewTest {
protected:
    // Each call makes a new dialog with its own form, so nothing typed or refused in one case
    // carries over to the next. Without an edit target the dialog creates a host.
    ui::Entity<HostDialog> dialog(std::optional<HostEditTarget> editing = std::nullopt)
    {
        auto cell = std::make_shared<std::optional<HostEditTarget>>(std::move(editing));
        return t->new_entity<HostDialog>([&](ui::Context<HostDialog>& cx) {
            return HostDialog(primitives::DialogHandle<HostDialog> {}, cell, std::nullopt, cx);
        });
    }
    // Sets the fields, presses the primary button and answers each field's error.
    std::map<HostFormField, std::string> submit(ui::Entity<HostDialog>& d, std::vector<std::pair<HostFormField, std::string>> fields)
    {
        auto form = d.read(t.app()).form();
        form.update(t.app(), [&](HostForm& f, ui::Context<HostForm>& cx) {
            // Set in the order given. The callers put the auth mode before the user name and
            // password that belong to it.
            for (auto& [field, text] : fields)
                (void)f.set_value(field, text, cx);
            (void)f.submit(cx);
        });
        // The save may finish in parked work, so it has to run before the outcome is read.
        t.run_until_parked();
        std::map<HostFormField, std::string> errors;
        // Only fields with an error enter the map, so an empty one means that the field checks
        // passed. It does not mean that the host was saved: a failed write is reported in
        // form_error.
        for (const auto& e : form.read(t.app()).fields)
            if (e.error)
                errors[e.field] = *e.error;
        return errors;
    }
};

TEST_F(HostFormTest, PortsAndTheFieldsOfEachAuthMode)
{
    using F = HostFormField;
    // One submission and the exact set of errors it must give. The maps are compared whole, so an
    // error too many fails as much as a missing one.
    struct Case {
        const char* mode;
        std::string port;
        std::string username;
        std::map<F, std::string> errors;
    };
    const std::string bad_port = "Enter a valid port (1-65535)";
    // 0 and 65536 lie just outside the range. The port is not trimmed, so " 22" is refused, and
    // "+" has no digits. "+22" and an empty port pass, which shows in those cases having errors
    // only for other fields. A profile needs no user name, while password and key do, and a form
    // with two mistakes reports both at once.
    const Case cases[] = {
        { "password", "0", "root", { { F::Port, bad_port } } },
        { "password", "65536", "root", { { F::Port, bad_port } } },
        { "password", " 22", "root", { { F::Port, bad_port } } },
        { "password", "+", "root", { { F::Port, bad_port } } },
        { "password", "+22", "", { { F::Username, "Username is required" } } },
        { "profile", "22", "", { { F::Identity, "Select a saved profile" } } },
        { "key", "", "root", { { F::Key, "Select a saved key" } } },
        { "key", "", "", { { F::Username, "Username is required" }, { F::Key, "Select a saved key" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " port '" + c.port + "'");
        auto d = dialog();
        auto errors = submit(d, { { F::Name, "web" }, { F::Address, "web.example" }, { F::Port, c.port },
                                  { F::AuthMode, c.mode }, { F::Username, c.username } });
        EXPECT_EQ(errors, c.errors);
    }
    // Each case has at least one error, and a single one must be enough to keep the host out of
    // the vault.
    EXPECT_TRUE(vault().items().hosts().empty());
}

TEST_F(HostFormTest, SavesTrimmedAndAFailedWriteKeepsTheValuesAndShowsTheError)
{
    using F = HostFormField;
    auto d = dialog();
    // Spaces surround each text value except the port, and the port has a plus sign, so one save
    // shows what is trimmed, what is parsed and what is kept as typed.
    auto errors = submit(d, { { F::Name, "  web  " }, { F::Address, " web.example " }, { F::Port, "+2222" },
                              { F::AuthMode, "password" }, { F::Username, " root " }, { F::Password, " pw " } });
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(vault().items().hosts().size(), 1u);
    const auto& saved = vault().items().hosts()[0].record;
    EXPECT_EQ(saved.name, "web");
    EXPECT_EQ(saved.hostname, "web.example");
    EXPECT_EQ(saved.port, 2222);
    // The password keeps its spaces, since they can be part of it; trimming would store a
    // different password from the one typed.
    EXPECT_EQ(std::get<SshHostAuth::Password>(saved.auth.value).password.view(), " pw ");

    // No open vault: the write fails, the dialog keeps what was typed and shows why.
    vault().vault.reset();
    t.run_until_parked();
    auto again = dialog();
    // No port is set here, and the field checks still pass.
    errors = submit(again, { { F::Name, "db" }, { F::Address, "db.example" }, { F::AuthMode, "password" },
                             { F::Username, "root" } });
    // A failed write is no field's mistake, so it appears in form_error and not in this map.
    EXPECT_TRUE(errors.empty());
    const HostForm& form = again.read(t.app()).form().read(t.app());
    ASSERT_TRUE(form.form_error.has_value());
    // The form must leave the submitting state after a failure too, so that the user can try again
    // with the values still there.
    EXPECT_FALSE(form.submitting);
    EXPECT_EQ(form.values.name, "db");
    // Still the one host saved earlier: "db" was not added to the list in memory when its write
    // failed.
    EXPECT_EQ(vault().items().hosts().size(), 1u);

    // The error is in view at the smallest window, above the fields, whatever the body's height.
    std::string message = *form.form_error;
    // Draws the same dialog entity that just failed to save, so its error and values are still in
    // it. Until now it had not been in a window.
    auto scene = t.open_scene([&](ui::Window&) { return ui::div().size_full().child(ui::view_element(ui::AnyView(again))); },
                              { 550, 350 });
    ui::Window* w = scene.window(t.app());
    ASSERT_TRUE(w);
    t.draw(*w);
    auto shown = t.find_text(*w, message);
    ASSERT_TRUE(shown) << message;
    EXPECT_GE(shown->origin.y, 0);
    EXPECT_LE(shown->origin.y + shown->size.height, 350) << "the save error lies below the window's edge";
    auto name_field = t.find_text(*w, "Name");
    ASSERT_TRUE(name_field);
    // Above the first field's label, so the message is seen without scrolling the body.
    EXPECT_LT(shown->origin.y, name_field->origin.y) << "the save error is not above the fields";

    // However long the message, the footer's buttons stay in the window.
    std::string long_text = "Could not save the host:";
    // 40 repeats of 41 characters after a start of 24 make 1664 characters, far more than a 550 by
    // 350 px window can show along with the fields.
    for (int i = 0; i < 40; ++i)
        long_text += " the disk holding the data folder is full";
    for (const std::string& text : { message, long_text }) {
        // Puts the text straight into the form, so the layout is tested for any length without a
        // write that fails with such a message. The notify is needed for the next draw to pick it
        // up.
        again.read(t.app()).form().update(t.app(), [&](HostForm& f, ui::Context<HostForm>& cx) {
            f.form_error = text;
            cx.notify();
        });
        t.draw(*w);
        auto save = t.bounds_of(*w, "host-dialog-save");
        ASSERT_TRUE(save);
        // Only the lower edge matters here: the message has to give way, not push the footer out
        // of the window.
        EXPECT_LE(save->bottom(), 350) << "the Save button lies below the window's edge with: " << text;
    }
}

} // namespace
} // namespace vh::app
