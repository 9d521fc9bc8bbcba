// The known hosts view in a window over a real vault: its cards (search, sort, conflict-only items), the delete
// confirmation from the hovered card, and "Import Local" on a real known_hosts file in a temporary HOME.
#include "app/assets/asset_source.h"
#include "app/components/tests/component_fixture.h"
#include "app/known_hosts/known_hosts_view.h"
#include "app/context/app_hosts.h"
#include "app/vault/tests/vault_fixture.h"
#include "app/vault/vault_store.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/workspace/tests/screenshot_util.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/div.h"
#include "ui/test/test_app.h"
#include "app/vault_lists/tests/narrow_header_check.h"

#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

namespace vh::app {
namespace {

using namespace std::chrono_literals;

// Ids carry the timestamps 1, 2, 3 and so on, so the order of the list is the order of age: the
// last host given is the newest. The age sorts in the tests below rest on this. Every entry has
// port 22, which is why the expected addresses end in ":22".
std::vector<VaultEntry<SshKnownHost>> entries(std::vector<std::string> hosts)
{
    std::vector<VaultEntry<SshKnownHost>> out;
    int t = 1;
    for (auto& h : hosts)
        out.push_back({ Uuid::new_v7_at(t++), { h, 22, "ssh-ed25519", "SHA256:x" } });
    return out;
}

// Reduces cards to their address text, so that a whole result, order included, can be compared in
// one expectation.
std::vector<std::string> addresses(const std::vector<KnownHostCard>& cards)
{
    std::vector<std::string> out;
    for (const auto& c : cards)
        out.push_back(c.address);
    return out;
}

TEST(KnownHostCards, SearchSortAndConflicts)
{
    // The names are chosen to differ in their first byte: a space (0x20) sorts before 'B' (0x42),
    // and that before 'd' and 'w'. A sort that ignored case or trimmed the space would give
    // another order.
    auto known = entries({ "web.example", "Build-01", "db", " spaced" });
    struct Case {
        const char* name;
        std::string query;
        SortMode sort;
        std::vector<std::string> expected;
    };
    // Newest first is the reverse of the list above, since its ids were made at times 1 to 4. The
    // query "22" has to find nothing although every address shown ends in it.
    const Case cases[] = {
        { "A-Z by bytes", "", SortMode::AlphabeticalAsc, { " spaced:22", "Build-01:22", "db:22", "web.example:22" } },
        { "newest first", "", SortMode::NewToOld, { " spaced:22", "db:22", "Build-01:22", "web.example:22" } },
        { "capitals find lower case", "web", SortMode::AlphabeticalAsc, { "web.example:22" } },
        { "query is lower-cased by the view", "build", SortMode::AlphabeticalAsc, { "Build-01:22" } },
        { "leading space is kept", " sp", SortMode::AlphabeticalAsc, { " spaced:22" } },
        { "ports are not searched", "22", SortMode::AlphabeticalAsc, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(addresses(known_host_cards(known, {}, c.query, c.sort)), c.expected);
    }
    // Deleted here but held by a conflict: listed from the conflict's copy, with the conflict.
    VaultConflicts conflicts;
    // Time 99 matches none of the ids in the list, so this card can come from the conflict entry
    // alone.
    Uuid gone = Uuid::new_v7_at(99);
    conflicts.entries.push_back({ gone, VaultItemKind::SshKnownHost, std::nullopt,
                                  json::to_value(SshKnownHost { "aaa", 2222, "rsa-sha2-512", "SHA256:r" }), false, 3 });
    // By bytes 'a' (0x61) falls after "Build-01" and before "db", which puts the conflict's card
    // at index 2 of the five: four known hosts and this one.
    auto cards = known_host_cards(known, conflicts, "", SortMode::AlphabeticalAsc);
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[2].address, "aaa:2222");
    EXPECT_EQ(cards[2].detail, "ssh-rsa \xE2\x80\x94 SHA256:r") << "an RSA key reads as ssh-rsa under any of its names";
    EXPECT_TRUE(cards[2].conflict.has_value());
    EXPECT_FALSE(cards[0].conflict.has_value());
}

// Cards worked out from the last query's (narrowed while the query grows) must be the ones worked out afresh,
// through growing and shrinking queries, a new sort and a new catalogue.
TEST(KnownHostCards, KeptMatchesAgreeWithFreshOnes)
{
    auto known = entries({ "web.example", "Web-02", "db.example", "webmail", "backup" });
    // The steps share one catalogue through the pointer, and a change of the known hosts makes a
    // new one instead of altering it.
    auto catalogue = std::make_shared<const std::vector<KnownHostCard>>(known_host_catalogue(known, {}));
    struct Step {
        std::string query;
        SortMode sort;
        bool new_catalogue { false };
    };
    // Each kind of change has its step. "web." extends "web" but comes with a new catalogue, so
    // narrowing the kept cards would miss "web.new". Going back to "we" must bring back "webmail",
    // which "web." had dropped. "b" to "ba" grows again under an unchanged sort.
    const Step steps[] = { { "w", SortMode::AlphabeticalAsc }, { "we", SortMode::AlphabeticalAsc },
                           { "web", SortMode::NewToOld },       { "web.", SortMode::NewToOld, true },
                           { "we", SortMode::AlphabeticalDesc }, { "", SortMode::AlphabeticalDesc },
                           { "b", SortMode::OldToNew },          { "ba", SortMode::OldToNew } };
    // Empty for the first step, which therefore passes a null pointer and has no earlier result to
    // narrow.
    std::optional<KnownHostsShown> kept;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.query);
        if (step.new_catalogue) {
            known = entries({ "web.example", "Web-02", "db.example", "webmail", "backup", "web.new" });
            catalogue = std::make_shared<const std::vector<KnownHostCard>>(known_host_catalogue(known, {}));
        }
        // The result goes into its own variable because the call still reads the kept one through
        // the pointer.
        KnownHostsShown next = known_hosts_shown(catalogue, step.query, step.sort, kept ? &*kept : nullptr);
        std::vector<std::string> got;
        for (const KnownHostCard* c : next.cards)
            got.push_back(c->address);
        EXPECT_EQ(got, addresses(known_host_cards(known, {}, step.query, step.sort)));
        // Moved only after the addresses were read out of it; from here it is the starting point
        // of the next step.
        kept = std::move(next);
    }
}

// 48 characters is the longest host shown whole. With 49 the first 48 are kept and "..." follows;
// the port comes after the cut and doesn't count towards the limit.
TEST(KnownHostCards, DeleteMessageCutsTheHostAt48Characters)
{
    const std::string tail = " will be removed from your vault. This action cannot be undone.";
    EXPECT_EQ(delete_known_host_message(std::string(48, 'h'), 22), std::string(48, 'h') + ":22" + tail);
    EXPECT_EQ(delete_known_host_message(std::string(49, 'h'), 2222), std::string(48, 'h') + "...:2222" + tail);
    struct Case {
        float width;
        uint16_t columns;
    };
    // The expected counts fit one column for each full 320 of width, held between 1 and 6: 639
    // still gives 1, 640 gives 2, 2000 gives 6 (6.25 cut down), and 3000 stays at 6 where the
    // division alone would give 9.
    for (Case c : { Case { 319, 1 }, { 320, 1 }, { 639, 1 }, { 640, 2 }, { 2000, 6 }, { 2400, 6 }, { 3000, 6 } }) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(card_grid_columns(c.width), c.columns);
    }
}

// Runs the view in a test window over a vault context that the tests can read directly. HOME
// points into a temporary folder, so "Import Local" meets just the known_hosts file a test has
// written, or none.
class KnownHostsViewTest : public testing::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        // Copied into a string at once, because the pointer getenv returns may no longer hold
        // after the setenv below.
        if (const char* home = std::getenv("HOME"))
            saved_home = home;
        ::setenv("HOME", home_dir.path().c_str(), 1);
        primitives::install_tab_focus(t.app());
        install_app_asset_source(t.app());
        testing::install_theme(t.app(), WindowAppearance::Dark);
        layer = primitives::ToastLayer::install(t.app(), std::nullopt);
        // The base fixture's context is let go before another is made with this app.
        context.reset();
        // Ownership passes to a shared pointer because the app's global and the fixture hold the
        // same context; what the view writes is then visible through known().
        shared_context = std::shared_ptr<VaultContext>(make_context(&t.app()).release());
        // Set before the view is created: the view's constructor is handed nothing but its ui
        // context, not the vault.
        t.app().set_global(AppVaultContext { shared_context });
        view = t.app().new_entity<KnownHostsView>([](ui::Context<KnownHostsView>& cx) { return KnownHostsView(cx); });
        window = t.open_scene(
                      [v = *view, l = *layer](ui::Window&) {
                          return ui::div().size_full().child(ui::view_element(ui::AnyView(v))).child(ui::view_element(ui::AnyView(l)));
                      },
                      { 1000, 700 })
                     .window(t.app());
        settle();
    }
    void TearDown() override
    {
        if (saved_home)
            ::setenv("HOME", saved_home->c_str(), 1);
    }
    // Moves the test clock 20 times by 20 ms, 400 ms in all, and draws after each step, so that
    // work started by one frame can show in a later one. That is short enough for a toast to be
    // still on screen when a test looks for it.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            t.advance_clock(20ms);
            t.draw(*window);
        }
    }
    // Matches a drawn text as a whole; a text that wraps is drawn in pieces and is not found this
    // way.
    bool drawn(std::string_view text)
    {
        for (const auto& d : t.drawn_texts(*window))
            if (d.text == text)
                return true;
        return false;
    }
    // The words of a text that may wrap over several drawn lines.
    bool drawn_start(std::string_view text)
    {
        // Empty texts are skipped because every string starts with the empty one, which would make
        // the check pass on anything.
        for (const auto& d : t.drawn_texts(*window))
            if (!d.text.empty() && text.starts_with(d.text))
                return true;
        return false;
    }
    // A text drawn over lines that break anywhere (a long path): the drawn lines joined, spaces left out.
    bool drawn_joined(std::string text)
    {
        std::string joined;
        for (const auto& d : t.drawn_texts(*window))
            joined += d.text;
        // Spaces go from both sides of the comparison, since a line break may take the place of
        // one.
        std::erase(joined, ' ');
        std::erase(text, ' ');
        return joined.find(text) != std::string::npos;
    }
    // Clicks the middle of the element with this id. A missing element fails the test but leaves
    // only this helper, so the lines after the call still run.
    void click(const std::string& id)
    {
        auto b = t.bounds_of(*window, id);
        ASSERT_TRUE(b.has_value()) << id;
        t.simulate_click(*window, { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 });
        settle();
    }
    void write_known_hosts(const std::string& text)
    {
        std::filesystem::create_directories(home_dir.path() / ".ssh");
        // The temporary stream replaces earlier content and closes at the end of the statement, so
        // the file is complete before the next click reads it.
        std::ofstream(home_dir.path() / ".ssh" / "known_hosts") << text;
    }
    const std::vector<VaultEntry<SshKnownHost>>& known() { return shared_context->items().known_hosts(); }

    testing::TempDir home_dir;
    std::optional<std::string> saved_home;
    // Declared before the entity handles, the context and the view, so it is destroyed after them.
    ui::test::TestApp t;
    std::optional<ui::Entity<primitives::ToastLayer>> layer;
    std::shared_ptr<VaultContext> shared_context;
    std::optional<ui::Entity<KnownHostsView>> view;
    // Not owned. settle(), click() and the drawn checks work on whichever window this points to.
    ui::Window* window = nullptr;
};

// Key type and key without a host field; the tests put the host part in front. Several hosts share
// this one key, so entries must not be merged by key.
constexpr const char* ed_line = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFEahm6YHcaB/AaDPD4TabXIuaPT5y/qr9oErPQslxZC";

TEST_F(KnownHostsViewTest, ImportLocalFromARealFile)
{
    EXPECT_TRUE(drawn("No known hosts..."));
    click("known-hosts-import-local");
    EXPECT_TRUE(drawn("Known hosts import failed"));
    auto path = home_dir.path() / ".ssh" / "known_hosts";
    EXPECT_TRUE(drawn_joined("Failed to read " + path.string() + ": open: No such file or directory"))
        << "the toast does not say which file it could not read";

    // A hashed host name can't be turned back into a host, so the file is readable yet holds
    // nothing to import.
    write_known_hosts("# only a comment\n|1|c2FsdA==|aGFzaA== " + std::string(ed_line) + "\n");
    click("known-hosts-import-local");
    EXPECT_TRUE(drawn("Nothing to import"));
    // The notices go by themselves before the dialog opens: the longer one would lie over its buttons.
    t.advance_clock(6s);
    settle();

    // Three hosts come out of four entries: the bracketed address with its port 2200, then "web"
    // and "db" from one line. The hashed line and the malformed one add none and don't stop the
    // import.
    write_known_hosts("# servers\n[127.0.0.1]:2200 " + std::string(ed_line) + " comment\nweb,db " + ed_line
                      + "\n|1|c2FsdA==|aGFzaA== " + ed_line + "\nnot a line\n");
    click("known-hosts-import-local");
    EXPECT_TRUE(drawn("Import 3 known hosts"));
    EXPECT_TRUE(drawn("127.0.0.1"));
    // The dialog is only a preview; the vault stays empty until the confirm button is clicked.
    EXPECT_TRUE(known().empty());
    click("known-hosts-import-confirm");
    EXPECT_TRUE(drawn("Imported 3 known hosts."));
    ASSERT_EQ(known().size(), 3u);
    EXPECT_EQ(known()[0].record.hostname, "127.0.0.1");
    EXPECT_EQ(known()[0].record.port, 2200);
    EXPECT_TRUE(drawn("127.0.0.1:2200"));

    // The same file again: all three hosts are already in the vault, so no duplicates are added.
    click("known-hosts-import-local");
    EXPECT_TRUE(drawn("Nothing new to import"));
    EXPECT_EQ(known().size(), 3u);

    // A named pipe under the name: refused at once, and the toast says why.
    std::filesystem::remove(path);
    // Opening a pipe for reading normally blocks until a writer appears, and here none does, so an
    // import that simply opened the file would hang.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    click("known-hosts-import-local");
    EXPECT_TRUE(drawn("Known hosts import failed"));
    EXPECT_TRUE(drawn_joined("Failed to read " + path.string() + ": " + path.string() + " is not a regular file"));
}

TEST_F(KnownHostsViewTest, DeleteFromTheHoveredCardAfterConfirming)
{
    std::vector<VaultItemWrite> batch;
    for (const char* h : { "alpha", "beta" })
        batch.push_back({ VaultItemWrite::Upsert { VaultItemKind::SshKnownHost, std::nullopt,
                                                   json::to_value(SshKnownHost { h, 22, "ssh-ed25519", "SHA256:x" }) } });
    ASSERT_TRUE(write_vault_item(*shared_context, batch).has_value());
    settle();
    // Taken as text before the delete, because the list behind known() changes with it and the ids
    // also name the cards' elements.
    std::string alpha = known()[0].id.to_string(), beta = known()[1].id.to_string();
    auto b = t.bounds_of(*window, alpha);
    ASSERT_TRUE(b.has_value());
    // Actions only on the hovered card.
    t.simulate_mouse_move(*window, { b->origin.x + 10, b->origin.y + b->size.height / 2 });
    settle();
    EXPECT_EQ(view->read(t.app()).hovered_card(), known()[0].id);
    EXPECT_TRUE(t.bounds_of(*window, alpha + "/delete"));
    EXPECT_FALSE(t.bounds_of(*window, beta + "/delete"));
    // The button is drawn only while its card is hovered, so the mouse move above has to come
    // first.
    click(alpha + "/delete");
    EXPECT_TRUE(drawn("Delete known host?"));
    EXPECT_TRUE(drawn_start("alpha:22 will be removed from your vault. This action cannot be undone."));
    click("confirm-accept");
    ASSERT_EQ(known().size(), 1u);
    EXPECT_EQ(known()[0].id.to_string(), beta);
    // The kept list follows the vault though the search and sort did not change.
    ASSERT_EQ(view->read(t.app()).cards().size(), 1u);
    EXPECT_FALSE(t.bounds_of(*window, alpha));
    EXPECT_TRUE(t.bounds_of(*window, beta));
}

// The cards fill the grid a row of the column count at a time; the last row holds what is left, from the left.
TEST_F(KnownHostsViewTest, CardsFillRowsOfTheColumnCount)
{
    std::vector<VaultItemWrite> batch;
    // Seven cards over three columns give rows of 3, 3 and 1, so the last row is a partial one.
    for (int i = 0; i < 7; ++i)
        batch.push_back({ VaultItemWrite::Upsert { VaultItemKind::SshKnownHost, std::nullopt,
                                                   json::to_value(SshKnownHost { "host-" + std::to_string(i), 22, "ssh-ed25519", "SHA256:x" }) } });
    ASSERT_TRUE(write_vault_item(*shared_context, batch).has_value());
    settle();
    // 1000 is the width SetUp gives the window.
    const uint16_t columns = card_grid_columns(1000);
    ASSERT_EQ(columns, 3);
    const auto& cards = view->read(t.app()).cards();
    ASSERT_EQ(cards.size(), 7u);
    std::vector<ui::Bounds> at;
    for (const KnownHostCard* card : cards) {
        auto b = t.bounds_of(*window, card->id.to_string());
        ASSERT_TRUE(b.has_value()) << card->address;
        at.push_back(*b);
    }
    for (size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(cards[i]->address);
        // Card 5 belongs in row 1, column 2; card 6 in row 2, column 0. Each card is compared with
        // the first of its row for the top and with the top row's card for the left edge.
        size_t row = i / columns, column = i % columns;
        EXPECT_EQ(at[i].origin.y, at[row * columns].origin.y) << "a row shares its top";
        EXPECT_EQ(at[i].origin.x, at[column].origin.x) << "a column shares its left edge";
        if (column > 0) {
            EXPECT_GT(at[i].origin.x, at[i - 1].origin.x);
        }
        if (row > 0) {
            EXPECT_GT(at[i].origin.y, at[(row - 1) * columns].origin.y);
        }
    }
}

} // namespace
} // namespace vh::app

namespace vh::app {
namespace {

// The view with cards and the import dialog over it, in both themes (saved under the test output folder).
TEST_F(KnownHostsViewTest, HeaderKeepsOneLineInANarrowWindow)
{
    for (ui::Size size : { testing::narrow_list_view_size, testing::wide_list_view_size }) {
        // The fixture's window is pointed at the new frame, because settle() and the check below
        // draw through it.
        window = &testing::open_list_view_frame(t, size, view, [](ui::Window&, ui::App& app) {
            return app.new_entity<KnownHostsView>([](ui::Context<KnownHostsView>& cx) { return KnownHostsView(cx); });
        });
        settle();
        testing::expect_header_on_one_line(t, *window, view->read(t.app()).sort_select(), "Import Local", "known_hosts_header",
                                           [this] { settle(); });
    }
}

TEST_F(KnownHostsViewTest, Screenshots)
{
    std::vector<VaultItemWrite> batch;
    for (const char* h : { "build-01.example.net", "db.internal", "10.0.4.17", "web.example.com" })
        batch.push_back({ VaultItemWrite::Upsert { VaultItemKind::SshKnownHost, std::nullopt,
                                                   json::to_value(SshKnownHost { h, 22, "ssh-ed25519",
                                                                                 "SHA256:+H3D4vBFua2PI6HSgHkWnJrGQjvaUmjoq42sSzCDBKc" }) } });
    ASSERT_TRUE(write_vault_item(*shared_context, batch).has_value());
    // Neither host is in the vault, so the import dialog has something to offer in both rounds.
    write_known_hosts("[127.0.0.1]:2200 " + std::string(ed_line) + "\nstaging " + ed_line + "\n");
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        testing::install_theme(t.app(), appearance);
        std::string name = appearance == WindowAppearance::Dark ? "dark" : "light";
        settle();
        // Hovering the second card puts its actions into the first picture.
        auto b = t.bounds_of(*window, known()[1].id.to_string());
        ASSERT_TRUE(b.has_value());
        t.simulate_mouse_move(*window, { b->origin.x + 10, b->origin.y + b->size.height / 2 });
        settle();
        testing::save_test_screenshot(t, *window, "known_hosts_view_" + name);
        click("known-hosts-import-local");
        testing::save_test_screenshot(t, *window, "known_hosts_import_" + name);
        // Cancelling closes the dialog and leaves the vault as it was, so the light round starts
        // from the same four cards; the count after the loop confirms that nothing was imported.
        click("known-hosts-import-cancel");
    }
    EXPECT_EQ(known().size(), 4u);
}

} // namespace
} // namespace vh::app
