// The shared list page, card rows and dialog saves on screen (offscreen windows): the empty state that fits, the
// search field and sort select that stay, card-grid rows from a plan, and a dialog that stays open with its
// content when its vault write fails.
#include "app/vault/tests/vault_fixture.h"
#include "app/vault_lists/card_actions.h"
#include "app/vault_lists/conflicted.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/list_page.h"
#include "app/vault_lists/save_tasks.h"
#include "app/vault_lists/select_options.h"

#include "primitives/dialog/dialog_anchor.h"
#include "primitives/focus/focus_trap_manager.h"
#include "ui/test/test_app.h"

using namespace vh;
using namespace vh::app;

namespace {

// One state of the page and the single text expected for it. `empty` and `searching` are copied
// into the options, while `no_match` and `scoped` decide whether those optional states are set at
// all.
struct PageCase {
    std::string name;
    bool empty, searching, no_match, scoped;
    std::string shown;
};

// Draws the list page from `current`. The scene's callback calls `page()` whenever the window is
// drawn, so a test changes the page by replacing `current` and redrawing, without opening another
// window.
class ListPage : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: the entities below were created in this app and
    // are released while it still exists.
    ui::test::TestApp t;
    std::optional<ui::Entity<primitives::SingleLineInput>> search;
    std::optional<ui::Entity<primitives::SelectState<SortMode>>> sort;
    PageCase current { "", false, false, false, false, "" };
    ui::ScrollHandle scroll;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        search = t->new_entity<primitives::SingleLineInput>([&] { return primitives::SingleLineInput(t.app()); });
        sort = new_sort_select_state(t.app(), SortMode::AlphabeticalAsc, std::nullopt);
        auto h = t.open_scene([this](ui::Window& window) { return page(window); }, { 900, 600 });
        w = h.window(t.app());
    }
    ui::AnyElement page(ui::Window& window)
    {
        // Built anew for each draw, because every setter takes the options by move and the layout
        // finally consumes them.
        ListPageOptions options(*search, *sort);
        options = set_empty_state(std::move(options), "server", "No hosts yet", "Create one");
        if (current.no_match)
            options = set_no_match_state(std::move(options), "No matching hosts", "Try another search");
        if (current.scoped)
            options = set_scoped_state(std::move(options), "folder", "This group is empty", "Drop hosts here");
        options.is_empty = current.empty;
        options.is_searching = current.searching;
        options = set_header(std::move(options), ui::AnyElement("Header controls"));
        options = set_body(std::move(options), ui::AnyElement(ui::div().child(ui::AnyElement("web-1 card"))));
        return list_page_layout(std::move(options), scroll, window, t.app());
    }
    void show(const PageCase& c)
    {
        // Must be set before the draw, since `page()` reads it from there. The reference passed in
        // is copied, so the case need not outlive the call.
        current = c;
        w->refresh();
        t.run_until_parked();
        t.draw(*w);
    }
};

} // namespace

TEST_F(ListPage, ShowsTheStateThatFitsAndKeepsSearchAndSort)
{
    const std::vector<std::string> all { "No hosts yet", "No matching hosts", "This group is empty", "web-1 card" };
    // The cases fix the precedence. Entries beat every state, even with all the others set. On an
    // empty page the scoped state wins, searching or not; then comes the no-match state, but only
    // while searching; the general empty state is the fallback. For example, empty and searching
    // without a no-match state still gives "No hosts yet".
    for (const PageCase& c : std::vector<PageCase> {
             { "empty", true, false, true, false, "No hosts yet" },
             { "searching", true, true, true, false, "No matching hosts" },
             { "searching without a no-match state", true, true, false, false, "No hosts yet" },
             { "scoped, not searching", true, false, true, true, "This group is empty" },
             { "scoped while searching", true, true, true, true, "This group is empty" },
             { "entries", false, true, true, true, "web-1 card" },
         }) {
        SCOPED_TRACE(c.name);
        show(c);
        // Looks for all four texts each time, so a case also fails when a second state is drawn
        // beside the expected one.
        for (const std::string& text : all)
            EXPECT_EQ(t.find_text(*w, text).has_value(), text == c.shown) << text;
        EXPECT_TRUE(t.find_text(*w, "Header controls").has_value());
        EXPECT_TRUE(t.find_text(*w, "A-Z").has_value()); // the sort select shows its choice
    }
}

TEST(ListPageOptions, TheNoMatchStateTakesTheEmptyStatesIconAtThatMoment)
{
    ui::test::TestApp t;
    auto search = t->new_entity<primitives::SingleLineInput>([&] { return primitives::SingleLineInput(t.app()); });
    ListPageOptions options(search, new_sort_select_state(t.app(), SortMode::NewToOld, std::nullopt));
    // The order of these three calls is the point. The no-match state copies "key" when it is set,
    // so replacing the empty state with "server" afterwards does not change its icon. Setting the
    // no-match state last would give "server".
    options = set_empty_state(std::move(options), "key", "No keys", "");
    options = set_no_match_state(std::move(options), "No match", "");
    options = set_empty_state(std::move(options), "server", "No hosts", "");
    options.is_empty = options.is_searching = true;
    EXPECT_EQ(chosen_empty_state(options), (EmptyState { "key", "No match", "" }));
    // The search flag is still set here: a page with entries has no empty state, whatever the
    // search says.
    options.is_empty = false;
    EXPECT_FALSE(chosen_empty_state(options).has_value());
}

TEST(CardRows, ActionsPerKindAndWhichRowsShowThem)
{
    EXPECT_EQ(row_action_ids(RowKind::KnownHost), (std::vector<std::string_view> { "delete" }));
    EXPECT_EQ(row_action_ids(RowKind::Host), (std::vector<std::string_view> { "install-key", "delete", "edit" }));
    EXPECT_EQ(row_action_ids(RowKind::Snippet), (std::vector<std::string_view> { "delete", "edit" }));
    EXPECT_EQ(delete_confirmation_title(RowKind::Profile), "Delete identity?");
    EXPECT_FALSE(delete_confirmation_title(RowKind::HostGroup).has_value());

    const Uuid a = Uuid::new_v7_at(1), b = Uuid::new_v7_at(2);
    // The arguments are whether the row is in conflict, the hovered row's id if there is one, and
    // the row's own id.
    EXPECT_EQ(row_actions_for(true, a, a), RowActions::Conflict); // even when hovered
    EXPECT_EQ(row_actions_for(false, a, a), RowActions::Actions);
    EXPECT_EQ(row_actions_for(false, b, a), RowActions::None);
    EXPECT_EQ(row_actions_for(false, std::nullopt, a), RowActions::None);

    // Even 100 px gives one column, since with none there would be no place for a card.
    EXPECT_EQ(card_grid_columns(1920), 6);
    EXPECT_EQ(card_grid_columns(650), 2);
    EXPECT_EQ(card_grid_columns(100), 1);
}

TEST(CardRows, APlanDrawsHeadingsAndGridsOfCardsWithTheirEntries)
{
    ui::test::TestApp t;
    int edits = 0;
    ListRowContext context;
    // The two numbers are the first card and the one past the last. `0, 3` draws cards 0, 1 and 2,
    // while `1, 1` draws nothing although the second section has two entries.
    context.plan = { { VaultListRow::Kind::Heading, "Groups", 0, 0 },
                     { VaultListRow::Kind::FirstSectionCards, {}, 0, 3 },
                     { VaultListRow::Kind::SecondSectionCards, {}, 1, 1 } };
    context.first_count = 3;
    context.second_count = 2;
    // Four columns leave room for all three group cards in one row, which the position checks
    // below depend on.
    context.columns = 4;
    context.first_card = [&](size_t i, ui::Window& w, ui::App& app) {
        // Each helper takes the card and returns it with one more part, so the calls nest:
        // trailing content first, then the delete item, then the edit handler. The render call
        // consumes the finished card.
        VaultCard card = row_menu_items(
            row_menu_delete_item(list_row_trailing(VaultCard("group-" + std::to_string(i)),
                                                   ui::AnyElement("group " + std::to_string(i))),
                                 {}, app),
            [&](ui::Window&, ui::App&) { ++edits; }, app);
        return std::move(card).render(w, app);
    };
    context.second_card = [](size_t, ui::Window&, ui::App&) { return ui::AnyElement("host"); };
    auto h = t.open_scene(
        [&](ui::Window& w) {
            ui::Div column = ui::div().flex().flex_col().w(ui::px(1300));
            for (size_t i = 0; i < context.plan.size(); ++i)
                std::move(column).child(build_list_row(context, i, w, t.app()));
            return ui::AnyElement(std::move(column));
        },
        { 1400, 600 });
    ui::Window& w = *h.window(t.app());
    EXPECT_TRUE(t.find_text(w, "Groups").has_value());
    auto first = t.find_text(w, "group 0"), third = t.find_text(w, "group 2");
    ASSERT_TRUE(first && third);
    // Equal heights on the page together with a larger x show that the cards sit side by side and
    // are not stacked.
    EXPECT_NEAR(first->origin.y, third->origin.y, 1); // one grid row of three cards
    EXPECT_GT(third->origin.x, first->origin.x);
    EXPECT_FALSE(t.find_text(w, "host").has_value()); // an empty range draws no card
}

// ---- a dialog whose save fails stays open ---------------------------------------------------------------------

namespace {

// The dialog's content: a focus handle and one fixed text, by which a test can tell that the
// content is still drawn.
struct HostPanel {
    ui::FocusHandle focus = ui::FocusHandle::create();
    ui::FocusHandle focus_handle() const { return focus; }
    ui::AnyElement render(ui::Window&, ui::Context<HostPanel>&) { return ui::div().w(ui::px(300)).child(ui::AnyElement("Edit host")); }
};

// Opens a dialog on a real vault before each test. The saves go through `bound`, and their results
// are read from the app's `VaultItems` global, the same list the screens would see.
class DialogSave : public vh::app::testing::VaultTest {
protected:
    ui::test::TestApp t;
    std::unique_ptr<VaultContext> bound;
    primitives::DialogHandle<HostPanel> handle;
    ui::Window* w = nullptr;

    void SetUp() override
    {
        // This override hides the base version, so the vault's own preparation runs only because
        // it is called here.
        VaultTest::SetUp();
        primitives::install_tab_focus(t.app());
        bound = make_context(&t.app());
        auto h = t.open_scene(
            [this](ui::Window&) {
                return ui::AnyElement(ui::div().size_full().child(
                    primitives::DialogAnchor<HostPanel>("host-dialog")
                        .handle(handle)
                        .panel_style(panel_width_style(panel_width::host))
                        .content([](ui::Window&, ui::App& app) -> std::optional<ui::Entity<HostPanel>> {
                            return app.new_entity<HostPanel>([] { return HostPanel {}; });
                        })));
            },
            { 800, 600 });
        w = h.window(t.app());
        // The dialog can be opened only once the scene has a window, as `set_open` needs it. The
        // settling that follows lets the panel be built before a test looks at it.
        handle.set_open(true, *w, t.app());
        settle();
    }
    // Alternates queued work and drawing several times, because a draw can queue tasks whose
    // effect needs another draw. Opening and closing the dialog both rely on this.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            t.run_until_parked();
            t.draw_dirty();
        }
    }
    // A dialog that has begun to close still has its view, so the `closing` flag is checked too. A
    // test then need not wait for the closing to finish.
    bool open_and_not_closing() { return handle.view() && !handle.view()->read(t.app()).closing; }
    // A save of a new, valid host with no vault id set. Such a request is accepted for whichever
    // vault is open; a test that cares about the vault sets `vault_id` itself.
    SaveRequest<SshHost, HostPanel> request()
    {
        SshHost host;
        host.name = "web";
        host.hostname = "web.example";
        host.port = 22;
        return { host, std::nullopt, handle, std::nullopt };
    }
};

} // namespace

// A dialog belongs to the vault it was opened for: with another account's vault open (a switch came while the save
// was on its way) its save writes nothing and the dialog stays, with the reason as its message.
TEST_F(DialogSave, ASaveForAnotherAccountsVaultWritesNothing)
{
    vh::app::testing::LogCapture logs;
    // Makes sure a vault is open, so the refusal below comes from the differing id and not from a
    // closed vault.
    ASSERT_TRUE(bound->vault.has_value());
    auto other = request();
    other.vault_id = Uuid::new_v4();
    auto refused = save_host_record(*bound, std::move(other), t.app());
    // Gives a close that was wrongly requested the chance to run; checking at once could pass
    // before the dialog had reacted.
    settle();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), not_the_dialogs_vault);
    EXPECT_TRUE(open_and_not_closing());
    EXPECT_TRUE(t->global<VaultItems>().hosts().empty());
    EXPECT_TRUE(logs.contains("vornhale::screens::app::hosts::host_dialog failed to save host: "));

    auto own = request();
    // Only the vault id differs from the refused request, so the success shows that the id alone
    // caused the refusal.
    own.vault_id = open_vault_id(*bound);
    auto saved = save_host_record(*bound, std::move(own), t.app());
    settle();
    ASSERT_TRUE(saved.has_value()) << saved.error().to_string();
    EXPECT_FALSE(open_and_not_closing());
    EXPECT_EQ(t->global<VaultItems>().hosts().size(), 1u);
}

TEST_F(DialogSave, AFailedWriteKeepsTheDialogOpenAndASuccessfulOneClosesIt)
{
    vh::app::testing::LogCapture logs;
    ASSERT_TRUE(open_and_not_closing());
    EXPECT_TRUE(t.find_text(*w, "Edit host").has_value());
    auto panel = t.bounds_of(*w, "dialog-panel");
    ASSERT_TRUE(panel.has_value());
    // The content asks for 300 px, so a width of 375 shows that the panel style is what sets the
    // size.
    EXPECT_NEAR(panel->size.width, 375, 1);

    // Makes SQLite itself abort each insert into this table. The failure then passes through the
    // whole write path, and its text can be looked for in the message.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON vault_items BEGIN SELECT RAISE(ABORT, 'disk is full'); END;");
    auto failed = save_host_record(*bound, request(), t.app());
    settle();
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(open_and_not_closing());
    EXPECT_TRUE(t.find_text(*w, "Edit host").has_value());
    EXPECT_TRUE(logs.contains("vornhale::screens::app::hosts::host_dialog failed to save host: "));
    // Turns the failed result into the message for the form. The database's own reason must
    // survive in it, or the user would not learn why the save failed.
    auto message = save_failure_for_form(failed);
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->message().find("disk is full"), std::string::npos);
    EXPECT_TRUE(t->global<VaultItems>().hosts().empty());

    exec("DROP TRIGGER refuse;");
    // The same dialog, still open after the failure, is used for the retry: a failed save must not
    // leave it unable to save again.
    auto saved = save_host_record(*bound, request(), t.app());
    settle();
    ASSERT_TRUE(saved.has_value()) << saved.error().to_string();
    EXPECT_FALSE(open_and_not_closing());
    ASSERT_EQ(t->global<VaultItems>().hosts().size(), 1u);
    EXPECT_EQ(t->global<VaultItems>().hosts()[0].id, *saved);
}
