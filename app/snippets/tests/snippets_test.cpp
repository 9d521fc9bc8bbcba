// The snippets section over a real vault: the page it works out (cards, subtitles, search, orphans, headers),
// the snippet dialog's save (blank content first, trimmed name, untrimmed text, a failed write keeps the dialog),
// a snippet dragged onto a package or to the bottom edge of a long list, and vault writes reaching the open list.
#include "app/assets/asset_source.h"
#include "app/components/tests/component_fixture.h"
#include "app/context/app_hosts.h"
#include "app/snippets/snippets_view.h"
#include "app/vault/tests/vault_fixture.h"
#include "app/vault/vault_store.h"
#include "app/vault_lists/tests/narrow_header_check.h"
#include "app/workspace/tests/screenshot_util.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <algorithm>
#include <cmath>

namespace vh::app {
namespace {

using namespace std::chrono_literals;

class SnippetsTest : public testing::VaultTest {
protected:
    // The base fixture's context is dropped and replaced by one made with the app. It is held by a
    // shared pointer because the app's global needs it too: the views reach the vault through that
    // global, while the tests write through the member, and both must be the same vault.
    void SetUp() override
    {
        VaultTest::SetUp();
        primitives::install_tab_focus(t.app());
        primitives::single_line_input_bindings(t.app());
        install_app_asset_source(t.app());
        testing::install_theme(t.app(), WindowAppearance::Dark);
        context.reset();
        shared_context = std::shared_ptr<VaultContext>(make_context(&t.app()).release());
        t.app().set_global(AppVaultContext { shared_context });
    }
    // Sets both `view` and `window`, then settles, so a test may ask for card bounds as soon as
    // this returns. Snippets that should be there from the first drawing have to be added before
    // the call.
    void open_view(ui::Size size = { 1000, 700 })
    {
        view = t.app().new_entity<SnippetsView>([](ui::Context<SnippetsView>& cx) { return SnippetsView(cx); });
        window = t.open_scene([v = *view](ui::Window&) { return ui::view_element(ui::AnyView(v)); }, size).window(t.app());
        settle();
    }
    // A new snippet's dialog alone in a window of its own.
    ui::Entity<SnippetDialog> open_new_snippet_dialog()
    {
        // An empty cell means there is no snippet to edit, which makes this the dialog for a new
        // one. The default handle belongs to no open dialog, since here the dialog entity is
        // itself the content of the window.
        auto cell = std::make_shared<std::optional<SnippetEditTarget>>();
        auto dialog = t.app().new_entity<SnippetDialog>([&](ui::Context<SnippetDialog>& cx) {
            return SnippetDialog(primitives::DialogHandle<SnippetDialog> {}, cell, std::nullopt, cx);
        });
        window = t.open_scene([d = dialog](ui::Window&) { return ui::view_element(ui::AnyView(d)); }, { 600, 700 })
                     .window(t.app());
        settle();
        return dialog;
    }
    // Moves the test clock by 20 times 20 ms, 400 ms in all, and draws after each step, so that
    // work started by one drawing can show in a later one. `window` must be set first, because it
    // is dereferenced here.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            t.advance_clock(20ms);
            t.draw(*window);
        }
    }
    // Without an id this makes a new item; with the id of an existing one it replaces that item's
    // content, which is how a rename is written. The id is read back from the batch after the
    // write, since for a new item it is filled in there.
    Uuid add(VaultItemKind kind, json::Value content, std::optional<Uuid> id = std::nullopt)
    {
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { kind, id, std::move(content) } } };
        EXPECT_TRUE(write_vault_item(*shared_context, batch).has_value());
        return *std::get<VaultItemWrite::Upsert>(batch[0].change).id;
    }
    Uuid add_package(const std::string& name) { return add(VaultItemKind::SnippetPackage, json::to_value(SnippetPackage { name, HostGroupColor::Cyan })); }
    Uuid add_snippet(const std::string& name, const std::string& text, std::optional<Uuid> package = std::nullopt)
    {
        return add(VaultItemKind::Snippet, json::to_value(Snippet { name, text, package }));
    }
    // Works the page out directly from the vault's items, with no window and no earlier page to
    // build on. The oldest come first, so the expected lists follow the order in which a test adds
    // its items.
    SnippetsPage page(std::string query = {}, std::optional<Uuid> package = {}, uint16_t columns = 2)
    {
        return snippets_page(shared_context->items(), {}, testing::dark_theme().colors,
                             { std::move(query), package, SortMode::OldToNew, columns });
    }

    ui::test::TestApp t;
    std::shared_ptr<VaultContext> shared_context;
    std::optional<ui::Entity<SnippetsView>> view;
    ui::Window* window = nullptr;
};

// Joins name and second line as "name|subtitle", so that one comparison checks which snippets are
// shown, their order and their text together.
std::vector<std::string> subtitles(const SnippetsPage& p)
{
    std::vector<std::string> out;
    for (const auto& s : p.snippets)
        out.push_back(s.card->name + "|" + std::string(s.subtitle()));
    return out;
}

TEST_F(SnippetsTest, PageCardsAndEntries)
{
    Uuid ops = add_package("Ops");
    add_package("Empty");
    add_snippet("restart", "  sudo systemctl restart web\nsystemctl status web  ", ops);
    add_snippet("loose", "ls -la");
    // This id is never written as a package. A snippet that points to it must still be listed at
    // the top level, or the user could no longer reach it.
    Uuid gone = Uuid::new_v7();
    add_snippet("orphan", "echo hi", gone); // its package was deleted elsewhere

    SnippetsPage top = page();
    ASSERT_EQ(top.packages.size(), 2u);
    EXPECT_EQ(top.packages[0].count_label, "1 snippet");
    EXPECT_EQ(top.packages[1].count_label, "0 snippets");
    // "restart" is left out because it sits in an existing package and is counted on that
    // package's card instead. The orphan is listed just like the snippet that has no package.
    EXPECT_EQ(subtitles(top), (std::vector<std::string> { "loose|ls -la", "orphan|echo hi" }));
    // With two columns, the two packages share one row and the two snippets another, so each
    // section comes to a heading and a single row of cards.
    EXPECT_EQ(top.entries, (std::vector<VaultListRow> { { VaultListRow::Kind::Heading, "Packages", 0, 0 },
                                                            { VaultListRow::Kind::FirstSectionCards, {}, 0, 2 },
                                                            { VaultListRow::Kind::Heading, "Snippets", 0, 0 },
                                                            { VaultListRow::Kind::SecondSectionCards, {}, 0, 2 } }));
    // Inside a package: its snippets with the bare preview, line feeds as spaces, ends trimmed.
    EXPECT_EQ(subtitles(page({}, ops)),
              (std::vector<std::string> { "restart|sudo systemctl restart web systemctl status web" }));
    // Searching at the top level: every package's snippets, no package cards, the package name first.
    SnippetsPage found = page("web");
    // "web" occurs only in the text of "restart", not in its name, so this also shows that the
    // content is searched. The package name is put before the preview because the result is shown
    // outside its package; the same search inside the package leaves it out.
    EXPECT_TRUE(found.packages.empty());
    EXPECT_EQ(subtitles(found), (std::vector<std::string> { "restart|Ops \xC2\xB7 sudo systemctl restart web systemctl status web" }));
    EXPECT_EQ(subtitles(page("web", ops)), (std::vector<std::string> { "restart|sudo systemctl restart web systemctl status web" }));
    // A single space is a search: every snippet whose text holds a space, across packages.
    EXPECT_EQ(page(" ").snippets.size(), 3u);
    // A package that is gone sends the view back to the top.
    EXPECT_TRUE(page({}, Uuid::new_v7()).open_package_gone);
    EXPECT_EQ(delete_snippet_message(std::string(60, 'n')),
              std::string(48, 'n') + "... will be removed from your vault. This action cannot be undone.");
    // A width of zero falls back to 320 instead of giving an empty card. For 640 and three
    // columns, three cards of 208 take 624, which leaves 16 for the two gaps between them.
    EXPECT_EQ(card_grid_card_width(0, 3), 320);
    EXPECT_EQ(card_grid_card_width(640, 3), 208);
}

// Follows one dialog through three saves: refused for blank content, failed in the vault, then
// written. Since the same dialog is used throughout, the last save can only succeed if the failed
// one left the name, text and package in place.
TEST_F(SnippetsTest, SaveChecksContentFirstAndKeepsTheDialogOnAFailedWrite)
{
    Uuid ops = add_package("Ops");
    auto cell = std::make_shared<std::optional<SnippetEditTarget>>();
    primitives::DialogHandle<SnippetDialog> handle;
    auto dialog = t.app().new_entity<SnippetDialog>(
        [&](ui::Context<SnippetDialog>& cx) { return SnippetDialog(handle, cell, ops, cx); });
    auto set_text = [&](const std::string& text) {
        dialog.read(t.app()).content_editor().update(
            t.app(), [&](primitives::Editor& e, ui::Context<primitives::Editor>& ecx) { e.set_text(text, ecx); });
    };
    // The click handler may leave work to run later, so the app is run until nothing is pending
    // before a test looks at errors or at the vault.
    auto save = [&] {
        dialog.update(t.app(), [](SnippetDialog& d, ui::Context<SnippetDialog>& cx) { d.save_clicked(cx); });
        t.run_until_parked();
    };
    // The package given to the constructor is already chosen in the form, which holds it as the
    // id's text. snippet_from_form turns that text back into an id on saving.
    EXPECT_EQ(dialog.read(t.app()).form().read(t.app()).values.package, ops.to_string());

    // A space, a line feed and a tab: content made up only of white space counts as missing,
    // though the string is not empty.
    set_text(" \n\t ");
    save();
    EXPECT_EQ(dialog.read(t.app()).content_error(), "Content is required");
    // Only the content was checked: the empty name has no error yet.
    EXPECT_FALSE(dialog.read(t.app()).form().read(t.app()).fields[0].error);
    EXPECT_TRUE(shared_context->items().snippets().empty());

    set_text("  echo {{word:hello}} > out.txt  ");
    dialog.read(t.app()).form().update(t.app(), [](SnippetForm& f, ui::Context<SnippetForm>&) { f.values.name = "  Greet  "; });
    // A failed write: the dialog keeps its values and shows the error.
    std::optional<Vault> vault = *shared_context->vault;
    // Takes the vault out of the context so that the write has nowhere to go; the copy made above
    // lets the test put it back. The content is valid by now, so its error must be cleared and the
    // failure must show as the form's error instead.
    shared_context->vault.reset();
    save();
    EXPECT_FALSE(dialog.read(t.app()).content_error());
    EXPECT_EQ(dialog.read(t.app()).form().read(t.app()).form_error, "no vault is open");
    EXPECT_TRUE(shared_context->items().snippets().empty());

    shared_context->vault = *vault;
    save();
    ASSERT_EQ(shared_context->items().snippets().size(), 1u);
    // The name lost its outer spaces while the text kept its own, because white space can matter
    // in shell input. The package is the one chosen when the dialog was made.
    EXPECT_EQ(shared_context->items().snippets()[0].record, (Snippet { "Greet", "  echo {{word:hello}} > out.txt  ", ops }));

    // Text that does not parse as an id gives a snippet without a package, not a failure.
    EXPECT_EQ(snippet_from_form({ "n", "not-an-id" }, "t").package_id, std::nullopt);
    // When editing, the snippet's own package wins over the one passed in beside it. Only a
    // snippet without a package takes the passed one, as the next check shows.
    EXPECT_EQ(snippet_initial_package(SnippetEditTarget { { "n", "t", ops }, Uuid::new_v7() }, Uuid::new_v7()), ops);
    EXPECT_EQ(snippet_initial_package(SnippetEditTarget { { "n", "t", std::nullopt }, Uuid::new_v7() }, ops), ops);
}

// Typing into the content clears "Content is required" at once; white space alone does not.
TEST_F(SnippetsTest, TypedContentClearsTheContentError)
{
    auto dialog = open_new_snippet_dialog();
    // Looks for a drawn text equal to the whole string, so the tests check what the window really
    // shows and not only the dialog's state. It reflects the last drawing, hence the settle before
    // each use.
    auto drawn = [&](std::string_view text) {
        for (const auto& d : t.drawn_texts(*window))
            if (d.text == text)
                return true;
        return false;
    };
    auto click = [&](const std::string& id) {
        auto b = t.bounds_of(*window, id);
        ASSERT_TRUE(b.has_value()) << id;
        t.simulate_click(*window, { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 });
        settle();
    };
    click("snippet-dialog-save");
    EXPECT_TRUE(drawn("Content is required"));
    // Typed input goes to whatever has the focus, so the content box has to be clicked before any
    // text is sent.
    click("snippet-content-box");
    t.simulate_input(*window, "  ");
    settle();
    EXPECT_TRUE(drawn("Content is required")) << "spaces alone are no content";
    t.simulate_input(*window, "uptime");
    settle();
    EXPECT_FALSE(dialog.read(t.app()).content_error());
    EXPECT_FALSE(drawn("Content is required"));
    // The two spaces typed earlier are still there: they did not count as content, but they were
    // not thrown away either.
    EXPECT_EQ(dialog.read(t.app()).content_editor().read(t.app()).text(), "  uptime");
}

// Enter in the Name field submits as the Save button does: blank content stops it with "Content is required" and
// nothing is written; with content, Enter saves.
TEST_F(SnippetsTest, EnterInTheNameFieldChecksTheContentToo)
{
    auto dialog = open_new_snippet_dialog();
    auto name = t.bounds_of(*window, "form-field-Name");
    ASSERT_TRUE(name.has_value());
    // The click lands 12 px above the lower edge of the field's box, not at its centre. It must
    // give the input the focus, or neither the text nor Enter would reach it.
    t.simulate_click(*window, { name->center().x, name->bottom() - 12 });
    t.simulate_input(*window, "Greet");
    t.simulate_keystrokes(*window, "enter");
    settle();
    EXPECT_EQ(dialog.read(t.app()).form().read(t.app()).values.name, "Greet");
    EXPECT_EQ(dialog.read(t.app()).content_error(), "Content is required");
    // The refused submit must not leave the form marked as submitting, since the second Enter
    // below has to go through on the same form.
    EXPECT_FALSE(dialog.read(t.app()).form().read(t.app()).submitting);
    EXPECT_TRUE(shared_context->items().snippets().empty());

    dialog.read(t.app()).content_editor().update(
        t.app(), [&](primitives::Editor& e, ui::Context<primitives::Editor>& ecx) { e.set_text("uptime", ecx); });
    // Uses the bounds measured before the error was drawn, so it relies on the Name field not
    // moving when the message appears or goes away.
    t.simulate_click(*window, { name->center().x, name->bottom() - 12 });
    t.simulate_keystrokes(*window, "enter");
    settle();
    EXPECT_FALSE(dialog.read(t.app()).content_error());
    ASSERT_EQ(shared_context->items().snippets().size(), 1u);
    EXPECT_EQ(shared_context->items().snippets()[0].record.text, "uptime");
}

TEST_F(SnippetsTest, DraggingASnippetOntoAPackageWritesItOnce)
{
    Uuid ops = add_package("Ops");
    Uuid snippet = add_snippet("loose", "ls");
    open_view();
    // Cards are drawn under their item's id as text, which is how the tests find a snippet or
    // package on screen.
    auto from = t.bounds_of(*window, snippet.to_string());
    auto to = t.bounds_of(*window, ops.to_string());
    ASSERT_TRUE(from && to);
    t.simulate_drag(*window, { from->origin.x + 20, from->origin.y + 10 }, { to->origin.x + 20, to->origin.y + 10 });
    settle();
    // Still one snippet: the drop rewrites the item under its own id and does not add a copy in
    // the package.
    ASSERT_EQ(shared_context->items().snippets().size(), 1u);
    EXPECT_EQ(shared_context->items().snippets()[0].record.package_id, ops);
    // Already there, or gone meanwhile: nothing to write.
    EXPECT_FALSE(move_snippet_writes(shared_context->items().snippets(), snippet, ops));
    EXPECT_FALSE(move_snippet_writes(shared_context->items().snippets(), Uuid::new_v7(), ops));
}

// A snippet card dragged to the bottom edge of a long list scrolls it a step per frame while the drag lasts.
TEST_F(SnippetsTest, DraggingASnippetToTheListsBottomEdgeScrollsTheList)
{
    // Sixty snippets are far more than a window 500 px high can show, so the list has room to
    // scroll.
    for (int i = 0; i < 60; ++i)
        add_snippet("snippet-" + std::to_string(i), "echo " + std::to_string(i));
    open_view({ 700, 500 });
    auto list = [&] { return view->read(t.app()).list_state(); };
    ASSERT_EQ(list().scrollbar_offset(), 0);
    const SnippetsPage* page = view->read(t.app()).page();
    ASSERT_TRUE(page && page->snippets.size() == 60);
    auto card = t.bounds_of(*window, page->snippets.front().card->id.to_string()); // the top row
    ASSERT_TRUE(card.has_value());
    ui::Point from { card->origin.x + 20, card->origin.y + 10 };
    t.simulate_mouse_down(*window, from);
    // A short move first gets the drag going before the pointer jumps to the edge. The next point
    // lies 4 px above the bottom of the list's viewport, close enough to count as its edge.
    t.simulate_mouse_move(*window, { from.x + 10, from.y + 10 }, ui::MouseButton::Left);
    ui::Bounds bounds = list().viewport_bounds();
    ui::Point edge { from.x, bounds.origin.y + bounds.size.height - 4 };
    t.simulate_mouse_move(*window, edge, ui::MouseButton::Left);
    // The pointer stays still from here on, so the scrolling has to keep itself going from frame
    // to frame. The offset starts at 0 and falls toward the end of the list; at about 11 px a
    // frame, 20 frames come to some 220 px, well past the 100 asked for.
    for (int i = 0; i < 20; ++i)
        t.draw(*window);
    EXPECT_LT(list().scrollbar_offset(), -100) << "about 11 px a frame toward the end";
    t.simulate_mouse_up(*window, edge);
    // A step scheduled before the drop may still run, so a few frames pass before the offset is
    // noted. Five more frames must then leave it unchanged.
    for (int i = 0; i < 5; ++i)
        t.draw(*window);
    float after_drop = list().scrollbar_offset();
    for (int i = 0; i < 5; ++i)
        t.draw(*window);
    EXPECT_EQ(list().scrollbar_offset(), after_drop) << "the drop ends the scrolling";
    EXPECT_TRUE(std::all_of(shared_context->items().snippets().begin(), shared_context->items().snippets().end(),
                            [](const auto& s) { return !s.record.package_id; }))
        << "a drop on no package moves nothing";
}

// A page worked out from the last one (its matches narrowed while the query grows) must show what a page worked
// out afresh shows, through growing and shrinking queries, an opened package, a new sort and a vault write.
TEST_F(SnippetsTest, KeptPagesAgreeWithFreshOnes)
{
    Uuid ops = add_package("Ops");
    add_snippet("restart web", "systemctl restart web", ops);
    add_snippet("Restart db", "systemctl restart db");
    add_snippet("status", "systemctl status web", ops);
    add_snippet("logs", "journalctl -u web -f");

    struct Step {
        std::optional<Uuid> package;
        std::string query;
        SortMode sort;
        bool write_before { false };
    };
    // The order of the steps matters, as each page is worked out from the one before. "r" to "re"
    // can narrow the last matches; "rest" back to "re" cannot, because snippets dropped earlier
    // may match again. Opening the package and leaving it changes the set searched, and the empty
    // query brings the package cards back.
    const Step steps[] = {
        { std::nullopt, "r", SortMode::NewToOld },      { std::nullopt, "re", SortMode::NewToOld },
        { std::nullopt, "res", SortMode::AlphabeticalAsc, true }, { std::nullopt, "rest", SortMode::AlphabeticalAsc },
        { std::nullopt, "re", SortMode::OldToNew },      { ops, "re", SortMode::OldToNew },
        { ops, "rest", SortMode::OldToNew },             { std::nullopt, "rest", SortMode::AlphabeticalDesc },
        { std::nullopt, "", SortMode::AlphabeticalDesc }, { std::nullopt, "w", SortMode::NewToOld },
        { std::nullopt, "we", SortMode::NewToOld },
    };
    auto shown = [](const SnippetsPage& p) {
        std::vector<std::string> out = subtitles(p);
        // The score is part of the comparison, so a kept page that finds the right snippets but
        // carries scores from the previous query still fails. This must run before the packages
        // are appended, while `out` and the snippets still line up index by index.
        for (size_t i = 0; i < p.snippets.size(); ++i)
            out[i] += "|" + std::to_string(p.snippets[i].score);
        for (const auto& pkg : p.packages)
            out.push_back("package " + pkg.name + " " + pkg.count_label);
        return out;
    };
    const ThemeColors& theme = testing::dark_theme().colors;
    auto catalogue = snippets_catalogue(shared_context->items(), {});
    std::optional<SnippetsPage> kept;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.query + (step.package ? " in the package" : ""));
        if (step.write_before) {
            // "rescue" matches "res" but was not in the vault when the "re" page was made.
            // Narrowing that page's matches would miss it, so a new catalogue has to keep the old
            // matches from being used.
            add_snippet("rescue", "systemctl rescue", ops);
            catalogue = snippets_catalogue(shared_context->items(), {});
        }
        SnippetsPageInput input { step.query, step.package, step.sort, 2 };
        // The first step has no earlier page and passes null. Later steps pass the previous page,
        // which is replaced only after the new one has been worked out and compared.
        SnippetsPage next = snippets_page(catalogue, theme, input, kept ? &*kept : nullptr);
        // The expected page is made from the vault's items with no earlier page, so it cannot
        // share a mistake that comes from reuse.
        EXPECT_EQ(shown(next), shown(snippets_page(shared_context->items(), {}, theme, input)));
        kept = std::move(next);
    }
}

TEST_F(SnippetsTest, TheListFollowsVaultWritesMadeWhileItIsOpen)
{
    Uuid snippet = add_snippet("loose", "ls");
    open_view();
    const SnippetsPage* kept = view->read(t.app()).page();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->snippets.size(), 1u);
    // Redrawing with nothing changed keeps the worked-out list.
    settle();
    // Compares addresses, not contents: the same page object means that 20 more drawings did not
    // work the list out again. The pointer is used only up to here, since the write below makes
    // the view replace its page.
    EXPECT_EQ(view->read(t.app()).page(), kept);

    // A write from elsewhere (sync, another window) reaches the open list: a new snippet, then a rename.
    Uuid added = add_snippet("fresh", "uptime");
    settle();
    ASSERT_EQ(view->read(t.app()).page()->snippets.size(), 2u);
    // The card has bounds in the window, so the new snippet was really drawn and is not just
    // present in the worked-out page.
    EXPECT_TRUE(t.bounds_of(*window, added.to_string()).has_value());
    // Written under the existing id, so it must change the card already there; a third name in the
    // list below would mean it had been added instead.
    add(VaultItemKind::Snippet, json::to_value(Snippet { "renamed", "ls -la", std::nullopt }), snippet);
    settle();
    std::vector<std::string> names;
    for (const auto& row : view->read(t.app()).page()->snippets)
        names.push_back(row.card->name);
    // Sorted here because the test is about which names arrive, not about the order the view shows
    // them in.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string> { "fresh", "renamed" }));
}

} // namespace
} // namespace vh::app

namespace vh::app {
namespace {

// The view with packages and snippets, the snippet dialog, and a card being dragged, in both themes.
TEST_F(SnippetsTest, HeaderKeepsOneLineInANarrowWindow)
{
    for (ui::Size size : { testing::narrow_list_view_size, testing::wide_list_view_size }) {
        // The helper also fills `view`, which is empty when the test starts and is read just
        // below. `window` has to be set here as well, because settle draws through it.
        window = &testing::open_list_view_frame(t, size, view, [](ui::Window&, ui::App& app) {
            return app.new_entity<SnippetsView>([](ui::Context<SnippetsView>& cx) { return SnippetsView(cx); });
        });
        settle();
        testing::expect_header_on_one_line(t, *window, view->read(t.app()).sort_select(), "New snippet", "snippets_header",
                                           [this] { settle(); });
    }
}

TEST_F(SnippetsTest, Screenshots)
{
    Uuid ops = add_package("Deployment helpers");
    add(VaultItemKind::SnippetPackage, json::to_value(SnippetPackage { "Databases", HostGroupColor::Magenta }));
    add_snippet("Restart web", "sudo systemctl restart {{service:nginx}}", ops);
    Uuid tail = add_snippet("Tail syslog", "tail -f /var/log/syslog");
    add_snippet("Disk usage", "df -h && du -sh *");
    add_snippet("Greet", "echo {{word:hello}} > out.txt");
    open_view();
    // Both themes use the same view and vault, so each pass must leave things as it found them:
    // the dragged card goes back where it came from and the dialog is closed at the end.
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        testing::install_theme(t.app(), appearance);
        std::string name = appearance == WindowAppearance::Dark ? "dark" : "light";
        settle();
        auto card = t.bounds_of(*window, tail.to_string());
        ASSERT_TRUE(card.has_value());
        // Puts the pointer over the card so that the first picture shows it hovered.
        t.simulate_mouse_move(*window, { card->origin.x + 20, card->origin.y + card->size.height / 2 });
        settle();
        testing::save_test_screenshot(t, *window, "snippets_view_" + name);
        // Mid-drag over the package card: the preview under the pointer, the card's place kept empty.
        auto package = t.bounds_of(*window, ops.to_string());
        ASSERT_TRUE(package.has_value());
        ui::Point from { card->origin.x + 20, card->origin.y + 10 };
        t.simulate_mouse_down(*window, from);
        t.simulate_mouse_move(*window, { from.x + 10, from.y - 10 }, ui::MouseButton::Left);
        t.simulate_mouse_move(*window, { package->origin.x + 40, package->origin.y + 20 }, ui::MouseButton::Left);
        settle();
        testing::save_test_screenshot(t, *window, "snippets_drag_" + name);
        // Releases over the card's own place and not over the package. A drop on the package would
        // move the snippet into it, and the second theme's pictures would show other cards.
        t.simulate_mouse_up(*window, { card->origin.x + 20, card->origin.y + 10 });
        settle();
        view->update(t.app(), [&](SnippetsView& v, ui::Context<SnippetsView>&) { v.open_new_snippet(*window, t.app()); });
        settle();
        testing::save_test_screenshot(t, *window, "snippet_dialog_" + name);
        view->read(t.app()).snippet_dialog().close(t.app());
        settle();
    }
}


// The card under the pointer keeps the dragged row's width and draws its edge in the border colour, with the title
// alone when the snippet's second line is empty.
TEST_F(SnippetsTest, TheDragCardHasTheRowsWidthAndABorder)
{
    const ThemeColors& c = testing::dark_theme().colors;
    // Turns colour parts from 0 to 1 into bytes, clamped and rounded: 0.5 gives 127.5 and so 128.
    // Alpha is fixed at 255 because it is compared with a pixel of the finished frame.
    auto pixel = [](const Rgba& rgba) {
        auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        return ui::test::Pixel { byte(rgba.r), byte(rgba.g), byte(rgba.b), 255 };
    };
    for (std::string subtitle : { std::string("systemctl restart web"), std::string() }) {
        SCOPED_TRACE(subtitle);
        auto drag = t.app().new_entity<SnippetDrag>([&] { return SnippetDrag { Uuid::new_v7(), "restart", subtitle, 200 }; });
        // The 10 px of padding puts the card's left edge at x = 10, and its width of 200 makes 209
        // the last column. So 10 and 209 must show the border, 14 the fill, and 214 the black
        // behind the card, which would be covered if the card grew wider.
        ui::Window* w = t.open_scene([drag](ui::Window&) {
                             return ui::AnyElement(ui::div().size_full().bg(ui::black()).p(ui::px(10)).child(
                                 ui::view_element(ui::AnyView(drag))));
                         },
                                     { 400, 120 })
                            .window(t.app());
        t.draw(*w);
        auto image = t.capture_frame(*w);
        // Row 34 is 24 px below the card's top. It has to cross the straight part of both side
        // edges in the shorter card without a second line as well.
        EXPECT_TRUE(ui::test::near(image.at(10, 34), pixel(c.border), 3)) << "left edge";
        EXPECT_TRUE(ui::test::near(image.at(209, 34), pixel(c.border), 3)) << "right edge";
        EXPECT_TRUE(ui::test::near(image.at(14, 34), pixel(c.surface_strong), 3)) << "inside";
        EXPECT_TRUE(ui::test::near(image.at(214, 34), (ui::test::Pixel { 0, 0, 0, 255 }), 3)) << "past the width";
        const auto& texts = t.drawn_texts(*w);
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const auto& d) { return d.text == "restart"; }));
    }
}

} // namespace
} // namespace vh::app
