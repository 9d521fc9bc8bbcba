/*
 * Checks the palette rows first on their own and then inside a drawn window. The row tests build
 * items directly and compare their texts, lit positions and callbacks. The window tests share a
 * fixture that installs the real palette with recording targets: they press keys, let the app
 * settle, then compare the visible titles, the recorded calls and the two themes in `AppTheme`.
 * Nothing is opened or sent for real, so `log` is the evidence that an action ran.
 */
#include "app/keybindings/global_actions.h"
#include "app/keybindings/keybinding_service.h"
#include "app/palette/palette_item.h"
#include "app/palette/palette_root.h"
#include "app/theme/app_theme.h"
#include "app/vault_lists/sorting.h"
#include "primitives/actions/key_bindings.h"
#include "primitives/actions/misc_actions.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/single_line_input.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/test_app.h"
#include "ui/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vh::app {
namespace palette_test {

using namespace std::chrono_literals;
using primitives::CmdkItem;

// The port comes without a default because several tests use it to tell hosts apart.
SshHost host(std::string name, std::string address, uint16_t port, std::optional<std::string> icon = std::nullopt)
{
    SshHost h;
    h.name = std::move(name);
    h.hostname = std::move(address);
    h.port = port;
    h.icon = std::move(icon);
    return h;
}

Snippet snippet(std::string name, std::string text)
{
    Snippet s;
    s.name = std::move(name);
    s.text = std::move(text);
    return s;
}

// `match_query` takes a query that is already lower-cased, so the helper does that part. Without
// it the upper-case cases below would test the wrong thing.
std::optional<primitives::CmdkCustomMatch> match(const PaletteItem& item, std::string_view query)
{
    return item.match_query(ui::unicode::to_lower(query));
}

// ---- rows --------------------------------------------------------------------------------------------------------

TEST(PaletteItems, HostRowsShowAddressAndAreFoundByPortAndIdWithoutHighlights)
{
    // A fixed id, so that the whole keyword string can be compared and a piece of the id can be
    // used as a query.
    Uuid id = *Uuid::parse("0190a5b6-1c2d-7e3f-8a4b-5c6d7e8f9a0b");
    PaletteItem plain = host_palette_item(id, host("web", "10.0.0.5", 2222));
    EXPECT_EQ(plain.icon, "server");
    EXPECT_EQ(plain.title, "web");
    EXPECT_EQ(plain.subtitle, "10.0.0.5:2222");
    EXPECT_EQ(plain.keywords, "web 10.0.0.5 2222 0190a5b6-1c2d-7e3f-8a4b-5c6d7e8f9a0b");
    // A host has one action and no preview, so the secondary and highlight callbacks must stay
    // null and no sub-page may be offered.
    EXPECT_FALSE(plain.secondary);
    EXPECT_FALSE(plain.highlight);
    EXPECT_FALSE(plain.page());
    // An icon stored with the host replaces the default "server".
    EXPECT_EQ(host_palette_item(id, host("db", "h", 22, "os/debian")).icon, "os/debian");

    // `title` and `subtitle` list the character positions expected to be lit. Both empty with
    // `found` set means that the row is listed through its keywords alone.
    struct Case {
        std::string query;
        bool found;
        std::vector<uint64_t> title, subtitle;
    };
    for (const Case& c : std::vector<Case> {
             { "we", true, { 0, 1 }, {} },
             { "0.0.5", true, {}, { 3, 4, 5, 6, 7 } },
             { "2222", true, {}, { 9, 10, 11, 12 } }, // the port is part of the subtitle
             { "7e3f-8a4b", true, {}, {} },          // only the id in the keywords
             { "WEB 10", true, {}, {} },             // across keywords, lower-cased
             { "zzz", false, {}, {} },
         }) {
        auto m = match(plain, c.query);
        // Must be an ASSERT: the lines below dereference the match, so a wrong answer has to end
        // the test here.
        ASSERT_EQ(m.has_value(), c.found) << c.query;
        if (!m)
            continue;
        EXPECT_EQ(m->label_positions, c.title) << c.query;
        EXPECT_EQ(m->detail_positions, c.subtitle) << c.query;
    }
    // An empty query keeps the row, with the largest unsigned 32-bit value as its score and
    // nothing lit.
    auto empty = plain.match_query("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->score, 0xffffffffu);
    EXPECT_TRUE(empty->label_positions.empty());
}

TEST(PaletteItems, MatchesHighlightTheFirstTextThatHoldsTheQuery)
{
    // Leaves out whichever texts a case passes as null, since a missing title or missing keywords
    // changes which text is searched.
    auto item = [](std::optional<std::string> title, std::optional<std::string> subtitle, std::optional<std::string> keywords) {
        PaletteItem i;
        i.title = std::move(title);
        i.subtitle = std::move(subtitle);
        i.keywords = std::move(keywords);
        return i;
    };
    struct Case {
        const char* name;
        PaletteItem item;
        std::string query;
        bool found;
        std::vector<uint64_t> title, subtitle;
    };
    // The cases fix the order of preference: the title is lit first, the subtitle only if the
    // title lacks the query, and a hit in the keywords alone lights nothing. In "deploy target"
    // the word "target" covers positions 7 to 12.
    for (const Case& c : std::vector<Case> {
             { "no title or keywords: the description alone", item(std::nullopt, "backup host", std::nullopt), "back", true, {}, { 0, 1, 2, 3 } },
             { "in both: the title's characters only", item("deploy", "deploy target", std::nullopt), "dep", true, { 0, 1, 2 }, {} },
             { "in the description only", item("web", "deploy target", std::nullopt), "target", true, {}, { 7, 8, 9, 10, 11, 12 } },
             { "in the keywords only: listed, nothing lit", item("web", "frontend", "web frontend nginx"), "nginx", true, {}, {} },
             { "keywords without a title, no hit: dropped", item(std::nullopt, "frontend", "alpha"), "zz", false, {}, {} },
             { "nothing to match: dropped", item(std::nullopt, "frontend", std::nullopt), "zz", false, {}, {} },
             { "an upper-case query", item("deploy", std::nullopt, std::nullopt), "DEP", true, { 0, 1, 2 }, {} },
         }) {
        // Adds the case's name to a failure message, as the expectations inside the loop are the
        // same for all cases.
        SCOPED_TRACE(c.name);
        auto m = match(c.item, c.query);
        ASSERT_EQ(m.has_value(), c.found);
        if (!m)
            continue;
        EXPECT_EQ(m->label_positions, c.title);
        EXPECT_EQ(m->detail_positions, c.subtitle);
    }
}

TEST(PaletteItems, SnippetPreviewsAreOneLineAndCutAtACharacterBoundary)
{
    // One character in two bytes, needed to place a cut in the middle of a character.
    std::string e_acute = "\xC3\xA9";
    struct Case {
        std::string text;
        std::string preview;
    };
    // Runs of white space become one space and those at the end vanish. The limit is 72 bytes
    // before the dots: exactly 72 stay uncut, while 80 become 72 plus "...". In the accented case
    // 71 bytes are kept, because taking byte 72 would leave half a character.
    for (const Case& c : std::vector<Case> {
             { "ls   -la\n\n\tcd  /tmp  ", "ls -la cd /tmp" },
             { std::string(100, 'a'), std::string(72, 'a') + "..." },
             { std::string(80, 'b'), std::string(72, 'b') + "..." },
             { std::string(72, 'c'), std::string(72, 'c') },
             // Byte 72 falls inside the two-byte character: it is left out whole.
             { std::string(71, 'd') + e_acute + "tail", std::string(71, 'd') + "..." },
             { "", "" },
         }) {
        auto flag = std::make_shared<bool>(false);
        PaletteItem item = snippet_palette_item(snippet("s", c.text), 1, flag);
        EXPECT_EQ(item.subtitle, c.preview) << c.text;
        EXPECT_EQ(item.icon, "brackets-curly");
    }
    // The full text stays searchable, deep inside a long snippet.
    std::string long_text = std::string(300, 'x') + " needle";
    // "needle" starts at byte 301 of the text, far beyond the 72 bytes of the preview.
    PaletteItem item = snippet_palette_item(snippet("long", long_text), 0, std::make_shared<bool>(false));
    EXPECT_EQ(item.keywords, "long " + long_text);
    auto m = match(item, "needle");
    ASSERT_TRUE(m);
    // The row is found through its keywords, but no visible text holds the word, so nothing may be
    // lit.
    EXPECT_TRUE(m->label_positions.empty());
    EXPECT_TRUE(m->detail_positions.empty());
}

TEST(PaletteItems, SnippetActionsFollowTemplatesAndSetTheHighlightFlag)
{
    ui::test::TestApp t;
    // Records the text and the `run` argument of each call, in order, which is what tells a paste
    // from a run.
    std::vector<std::pair<std::string, bool>> sent;
    PaletteTargets targets;
    targets.insert_snippet = [&](ui::Window&, ui::App&, const std::string& text, bool run) { sent.emplace_back(text, run); };
    t->set_global(std::move(targets));
    // The callbacks take a window, so an empty scene is opened just to have one to pass.
    auto h = t.open_scene([](ui::Window&) { return ui::div(); }, { 100, 100 });
    ui::Window& w = *h.window(t.app());

    auto flag = std::make_shared<bool>(false);
    // Index 0 marks the top row. Its build must set the flag, because the footer can be drawn
    // before a highlight callback has run.
    PaletteItem tmpl = snippet_palette_item(snippet("restart", "systemctl restart {{service}}"), 0, flag);
    EXPECT_TRUE(*flag) << "the first row sets the flag before any highlight";
    // A plain snippet at index 0 would have cleared the flag; at index 1 the build must leave it
    // as the template set it.
    PaletteItem plain = snippet_palette_item(snippet("list", "ls -la"), 1, flag);
    EXPECT_TRUE(*flag) << "only the first row sets it while building";

    ASSERT_TRUE(plain.on_select());
    ASSERT_TRUE(plain.on_alternate());
    (*plain.on_select())(w, t.app());
    (*plain.on_alternate())(w, t.app());
    ASSERT_TRUE(tmpl.on_select());
    // A template cannot be run before its placeholders are filled, so there is no second action
    // and the main one pastes.
    EXPECT_FALSE(tmpl.on_alternate());
    (*tmpl.on_select())(w, t.app());
    // Three calls in order: the plain snippet run, the same one pasted, then the template handed
    // over with its placeholders intact and `run` false.
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, bool>> {
                        { "ls -la", true }, { "ls -la", false }, { "systemctl restart {{service}}", false } }));

    (*plain.on_highlight())(w, t.app());
    // From here on the highlight callbacks set the flag, whatever the row's index.
    EXPECT_FALSE(*flag);
    (*tmpl.on_highlight())(w, t.app());
    EXPECT_TRUE(*flag);

    // The footer must match the actions above: one hint for a template, two for a plain snippet.
    EXPECT_EQ(snippet_footer_hints(true).size(), 1u);
    EXPECT_EQ(snippet_footer_hints(true)[0].label, "Paste");
    auto plain_hints = snippet_footer_hints(false);
    ASSERT_EQ(plain_hints.size(), 2u);
    EXPECT_EQ(plain_hints[0].key, "⇧⏎");
    EXPECT_EQ(plain_hints[1].label, "Run");
}

TEST(PaletteItems, PlaceholdersAreRecognisedOnlyWhenWellFormed)
{
    struct Case {
        std::string text;
        bool has;
    };
    // A name that is empty or blank does not count, with or without a default, and neither does an
    // unclosed pair of braces. Two backslashes before the braces still escape them. A rejected or
    // escaped placeholder does not end the search, so a good one later in the text is found.
    for (const Case& c : std::vector<Case> {
             { "", false },
             { "echo {{name}}", true },
             { "{{ host : db01 }}", true },
             { "{{a:b:c}}", true },
             { "{{}} {{ }} {{:x}}", false },
             { "{{open", false },
             { "abc {{", false },
             { "\\{{x}}", false },
             { "\\\\{{x}}", false },
             { "\\{{x}} then {{y}}", true },
             { "{{ }} then {{y}}", true },
             { "{{\xE3\x80\x80}}", false }, // an ideographic space is white space too
         })
        EXPECT_EQ(snippet_has_placeholders(c.text), c.has) << c.text;
}

TEST(PaletteItems, SortModesOrderByIdOrNameBytesStably)
{
    // The ports serve as labels for the entries. The ids are made from rising timestamps, so id
    // order is order of creation, and the two hosts named "a" show whether the sort is stable.
    std::vector<VaultEntry<SshHost>> entries {
        { Uuid::new_v7_at(1000), host("b", "", 1) },
        { Uuid::new_v7_at(2000), host("B", "", 2) },
        { Uuid::new_v7_at(3000), host("a", "", 3) },
        { Uuid::new_v7_at(4000), host("a", "", 4) },
    };
    auto ports = [&](SortMode mode) {
        std::vector<int> out;
        auto sorted = entry_pointers(entries);
        sort_by_mode(sorted, mode);
        for (const auto* e : sorted)
            out.push_back(e->record.port);
        return out;
    };
    // Names compare as bytes, so "B" (0x42) comes before "a" (0x61) and "b" (0x62), giving 2, 3,
    // 4, 1. Descending gives 1, 3, 4, 2 and not the exact reverse: entries 3 and 4 are equal and
    // keep their order in both directions.
    EXPECT_EQ(ports(SortMode::NewToOld), (std::vector<int> { 4, 3, 2, 1 }));
    EXPECT_EQ(ports(SortMode::OldToNew), (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_EQ(ports(SortMode::AlphabeticalAsc), (std::vector<int> { 2, 3, 4, 1 }));
    EXPECT_EQ(ports(SortMode::AlphabeticalDesc), (std::vector<int> { 1, 3, 4, 2 }));
}

// ---- the palette in a window ---------------------------------------------------------------------------------------

struct PaletteFixture : ::testing::Test {
    // Declared first and so destroyed last: the entity handle in `cmdk` is released while the app
    // still exists.
    ui::test::TestApp t;
    std::optional<ui::Entity<primitives::Cmdk>> cmdk;
    ui::Window* w = nullptr;
    // Read by the target slot at each call, so a test can flip it between two openings without
    // installing anything again.
    bool terminal_active = false;
    // What the target slots received, in order. Tests compare the whole list, so an extra call
    // fails as surely as a missing one.
    std::vector<std::string> log;
    std::shared_ptr<const Theme> dark = default_theme_ref(WindowAppearance::Dark);

    // The order matters towards the end: the globals the palette reads are set, then the palette
    // is installed, and last the window that shows it is opened.
    void SetUp() override
    {
        primitives::install_tab_focus(t.app());
        t->bind_keys(primitives::tab_focus_key_bindings(std::nullopt));
        primitives::single_line_input_bindings(t.app());
        std::vector<ui::KeyBinding> toggle;
        // The tests open the root page with this key, so it is bound here.
        toggle.push_back(ui::bind<primitives::ToggleCmdk>("ctrl-k"));
        t->bind_keys(std::move(toggle));
        KeybindingService::install(t.app(), nullptr);
        // Active and base start as the same pointer, the state in which nothing is being
        // previewed.
        t->set_global(AppTheme { dark, dark });
        // An empty vault, which must exist before `add_host` and `add_snippet` can put records
        // into it.
        t->set_global(VaultItems {});
        PaletteTargets targets;
        targets.has_active_terminal = [this](ui::App&) { return terminal_active; };
        targets.open_ssh_host = [this](ui::Window&, ui::App&, const Uuid&, const SshHost& h, bool focus_existing) {
            log.push_back("ssh " + h.name + (focus_existing ? " focus-existing" : ""));
        };
        targets.insert_snippet = [this](ui::Window&, ui::App&, const std::string& text, bool run) {
            log.push_back((run ? "run " : "paste ") + text);
        };
        t->set_global(std::move(targets));
        // Also makes sure that `GlobalActionTargets` exists, which the next statement needs in
        // order to fill a slot.
        cmdk = install_app_palette(t.app());
        GlobalActionTargets& g = t->global<GlobalActionTargets>();
        g.open_settings = [this](ui::App&) { log.push_back("settings"); };
        // The palette's view is the sole content of the scene, so texts found in the window come
        // from the palette.
        auto h = t.open_scene([this](ui::Window&) { return ui::div().size_full().child(ui::view_element(ui::AnyView(*cmdk))); },
                              { 900, 640 });
        w = h.window(t.app());
        t.draw(*w);
    }

    // Runs what is pending, then moves the clock 400 ms in four steps with a redraw after each.
    // One long step would give a change spread over several frames just one draw. Tests read the
    // palette's state only after this.
    void settle()
    {
        t.run_until_parked();
        for (int i = 0; i < 4; ++i) {
            t.advance_clock(100ms);
            t.draw_dirty();
        }
    }
    void keys(std::string_view k)
    {
        t.simulate_keystrokes(*w, k);
        settle();
    }
    // Enters text as input rather than as key presses, so characters cannot set off key bindings.
    void type(std::string_view text)
    {
        t.simulate_input(*w, text);
        settle();
    }
    // Opens a picker directly, as the global action slots do, without passing through the root
    // page.
    void open_page(primitives::CmdkPage page)
    {
        primitives::open_cmdk(t.app(), std::move(page));
        settle();
    }
    // A dialog on its way out still has a view, so having one is not enough: `closing` tells the
    // two apart.
    bool shown()
    {
        auto v = cmdk->read(t.app()).dialog.view();
        return v && !v->read(t.app()).closing;
    }
    // The titles in the order of the current matches, so both filtering and ranking can be
    // checked. The list is empty when the palette has no live content, and rows that are not
    // `PaletteItem`s are left out.
    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        auto content = cmdk->read(t.app()).live_content();
        if (!content)
            return out;
        for (const auto& m : content->read(t.app()).matches)
            if (const PaletteItem* p = as_palette_item(m.item))
                out.push_back(p->title.value_or(""));
        return out;
    }
    // The theme being shown, preview or not; `committed` below is the one a leave returns to. Most
    // checks of the theme page come down to comparing these two.
    const Theme& on_screen() { return *t->global<AppTheme>().active; }
    const Theme& committed() { return *t->global<AppTheme>().base; }
    // The time goes into the id and so decides the place in the list: a larger `ms` means a newer
    // host.
    void add_host(uint64_t ms, SshHost h) { t->global<VaultItems>().put_record(Uuid::new_v7_at(ms), std::move(h)); }
    void add_snippet(uint64_t ms, Snippet s) { t->global<VaultItems>().put_record(Uuid::new_v7_at(ms), std::move(s)); }
};

TEST_F(PaletteFixture, RootPageListsNineEntriesWithoutATerminalAndTenWithOne)
{
    keys("ctrl-k");
    ASSERT_TRUE(shown());
    std::vector<std::string> all { "Connect to host...",    "Run snippet...",  "Open theme selector...",
                                   "Open settings",         "Check for Updates...", "Open a local terminal",
                                   "Reveal logs in file manager", "Join Discord", "Lock account",
                                   "Lock all accounts" };
    std::vector<std::string> nine = all;
    // Takes out "Run snippet...", the one row with a predicate.
    nine.erase(nine.begin() + 1);
    EXPECT_EQ(titles(), nine);
    keys("escape");
    EXPECT_FALSE(shown());

    // The palette is not installed again: reopening it must be enough for the predicate to be
    // asked anew.
    terminal_active = true;
    keys("ctrl-k");
    EXPECT_EQ(titles(), all);
}

// The hints are the shortcut labels; over a terminal tab, the keys that work there.
TEST_F(PaletteFixture, HintsShowTheKeysThatWorkOverTheActiveTab)
{
    keys("ctrl-k");
    EXPECT_TRUE(t.find_text(*w, "ctrl-T"));
    EXPECT_TRUE(t.find_text(*w, "ctrl-shift-H"));
    EXPECT_TRUE(t.find_text(*w, "Unbound")); // the theme selector has no key
    EXPECT_FALSE(t.find_text(*w, "ctrl-shift-T"));
    keys("escape");

    terminal_active = true;
    keys("ctrl-k");
    // With a terminal in front the label with Shift appears and "ctrl-T" goes away, although no
    // binding was changed. This holds only if the hints are worked out while drawing.
    EXPECT_TRUE(t.find_text(*w, "ctrl-shift-T"));
    EXPECT_TRUE(t.find_text(*w, "ctrl-shift-L"));
    EXPECT_TRUE(t.find_text(*w, "ctrl-shift-H")); // already on Control+Shift: unchanged
    EXPECT_TRUE(t.find_text(*w, "ctrl-,"));
    EXPECT_FALSE(t.find_text(*w, "ctrl-T"));
}

TEST_F(PaletteFixture, RootQueriesFindEntriesThroughTheirSearchTextAndRunThem)
{
    keys("ctrl-k");
    // These words are not in the row's title, so the row can be found only through its keywords.
    for (std::string q : { "feedback", "support", "community" }) {
        type(q);
        EXPECT_EQ(titles(), std::vector<std::string> { "Join Discord" }) << q;
        // One backspace per byte is right here because the queries are plain ASCII. The field has
        // to be empty before the next word is typed.
        for (size_t i = 0; i < q.size(); ++i)
            t.simulate_keystrokes(*w, "backspace");
        settle();
    }
    type("open settings");
    ASSERT_FALSE(titles().empty());
    // Checks the first row only, since weaker matches may follow it. Enter acts on that row.
    EXPECT_EQ(titles()[0], "Open settings");
    keys("enter");
    EXPECT_EQ(log, std::vector<std::string> { "settings" });
    EXPECT_FALSE(shown());
}

TEST_F(PaletteFixture, HostPickerListsVaultHostsNewestFirstAndOpensTheChosenOne)
{
    // The vault has no records yet, and the picker must still open, with no rows, rather than stay
    // shut.
    open_page(open_hosts_picker());
    EXPECT_TRUE(shown());
    EXPECT_TRUE(titles().empty()) << "an empty vault gives an empty picker";
    keys("escape");

    add_host(1000, host("old", "10.0.0.1", 22));
    add_host(2000, host("new", "10.0.0.2", 2201));
    keys("ctrl-k");
    keys("enter"); // "Connect to host..." opens the picker in place
    // The newer host comes first although it was added last. The picker page was made during
    // set-up, before these hosts existed, so this also shows that its rows are read late.
    EXPECT_EQ(titles(), (std::vector<std::string> { "new", "old" }));
    type("2201");
    // The other host's random id may hold the digits in order: the port's exact occurrence ranks first.
    ASSERT_FALSE(titles().empty());
    EXPECT_EQ(titles()[0], "new");
    keys("enter");
    // Choosing a host from the palette asks for an open tab of it to be activated instead of
    // opening a second one.
    EXPECT_EQ(log, std::vector<std::string> { "ssh new focus-existing" });
    EXPECT_FALSE(shown());
}

TEST_F(PaletteFixture, SnippetPickerRunsPlainSnippetsAndPastesTemplates)
{
    add_snippet(1000, snippet("tmpl", "echo {{who}}"));
    add_snippet(2000, snippet("plain", "uptime"));
    open_page(open_snippets_picker());
    // "plain" has the later id and so is the top row, on which the next two key presses act.
    EXPECT_EQ(titles(), (std::vector<std::string> { "plain", "tmpl" }));
    // Pastes and closes the palette, so the picker is opened again before Enter is tried on the
    // same row.
    keys("shift-enter");
    open_page(open_snippets_picker());
    keys("enter");
    open_page(open_snippets_picker());
    keys("down shift-enter"); // a template has no secondary action: the palette stays open
    EXPECT_TRUE(shown());
    keys("enter");
    // Three entries for four key presses: Shift+Enter on the template left no trace, and Enter
    // pasted it without running it.
    EXPECT_EQ(log, (std::vector<std::string> { "paste uptime", "run uptime", "paste echo {{who}}" }));
}

TEST_F(PaletteFixture, ThemeSelectorFiltersPreviewsAndRestoresTheCommittedTheme)
{
    open_page(open_cmdk_themes());
    std::vector<std::string> all = titles();
    // The test later reads the second title and steps down to it, so it cannot go on with fewer
    // than two themes.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], "Vornhale Dark") << "the theme on screen comes first";

    // Mixed case on purpose: the filter must ignore it.
    type("DaRk");
    std::vector<std::string> dark_rows = titles();
    ASSERT_FALSE(dark_rows.empty());
    for (const auto& name : dark_rows)
        EXPECT_NE(ui::unicode::to_lower(name).find("dark"), std::string::npos) << name;
    // Strictly fewer rows, to show that the query left something out instead of returning the
    // whole list.
    EXPECT_LT(dark_rows.size(), all.size());

    // Highlighting previews at once; closing without choosing puts the committed theme back.
    for (size_t i = 0; i < 4; ++i)
        t.simulate_keystrokes(*w, "backspace");
    // Four backspaces have removed the four letters of "DaRk", so the full list is back before the
    // highlight is moved.
    settle();
    keys("down");
    // The second row, where one step down from the top leads. The preview must not reorder the
    // rows, or the previewed theme would have jumped to the front.
    std::string previewed = titles()[1];
    EXPECT_EQ(on_screen().name, previewed);
    // The preview touches only the active theme; had it changed the base too, closing could not
    // bring the old one back.
    EXPECT_EQ(committed().name, "Vornhale Dark");
    keys("escape");
    EXPECT_FALSE(shown());
    EXPECT_EQ(on_screen().name, "Vornhale Dark");

    // Replacing the page with another one undoes the preview too.
    open_page(open_cmdk_themes());
    keys("down");
    EXPECT_NE(on_screen().name, "Vornhale Dark");
    open_page(open_hosts_picker());
    // Opening another page runs the theme page's leave hook as well, so the preview cannot outlive
    // its page.
    EXPECT_EQ(on_screen().name, "Vornhale Dark");
    keys("escape");

    // Choosing commits: the choice stays after the palette closes.
    open_page(open_cmdk_themes());
    keys("down");
    // Taken while it is still a preview; Enter then has to make this same theme the committed one.
    std::string chosen = on_screen().name;
    keys("enter");
    EXPECT_FALSE(shown());
    EXPECT_EQ(on_screen().name, chosen);
    // Both must hold the choice. If only the active theme had changed, the leave hook would have
    // undone it as the palette closed.
    EXPECT_EQ(committed().name, chosen);
}

// A previewed theme recolours the query typed above the rows: light text on a previewed light panel could not be
// read.
TEST_F(PaletteFixture, TheQueryIsDrawnInThePreviewedThemesColours)
{
    open_page(open_cmdk_themes());
    type("light");
    // Moves the highlight away and back, so the highlight callback runs for a row of the filtered
    // list and the preview is really on.
    keys("down up");
    // Ends the test unless a light theme is on screen, since the starting theme is dark and the
    // colour check below would otherwise show nothing about a change.
    ASSERT_EQ(on_screen().type, ThemeType::Light) << on_screen().name;
    // The frame is captured below, so it has to be drawn once more with the previewed theme.
    t.draw(*w);
    // The query field is the panel's top row, 44 px high.
    std::optional<ui::Bounds> query = t.bounds_of(*w, "cmdk");
    ASSERT_TRUE(query) << "the palette is drawn";
    // Cuts the panel down to the query row. The row titles below also use the foreground colour,
    // and counting them would let the test pass with an unreadable query.
    query->size.height = 44;
    ui::test::Image frame = t.capture_frame(*w);
    // Turns colour parts from the range 0 to 1 into bytes, clamped and rounded: 0.5 becomes 127.5
    // and then 128.
    auto pixel_of = [](const Rgba& c) {
        auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        return ui::test::Pixel { byte(c.r), byte(c.g), byte(c.b), 255 };
    };
    ui::test::Pixel shown = pixel_of(on_screen().colors.foreground);
    bool drawn_in_shown = false;
    // The scan is limited to the captured frame as well, so a panel reaching past the right or
    // bottom edge does not read outside the image.
    for (int y = int(query->origin.y); y < int(query->origin.y + query->size.height) && y < frame.height; ++y)
        for (int x = int(query->origin.x); x < int(query->origin.x + query->size.width) && x < frame.width; ++x)
            drawn_in_shown = drawn_in_shown || ui::test::near(frame.at(x, y), shown, 40);
    // One pixel near the expected colour is enough. The tolerance of 40 per comparison allows for
    // glyphs that are blended with the background.
    EXPECT_TRUE(drawn_in_shown) << "the query's glyphs take the previewed theme's foreground";
    keys("escape");
}

TEST_F(PaletteFixture, GlobalPickerActionsOpenTheirPages)
{
    // Calls the slot that `install_app_palette` filled, the way a global action does, with the
    // palette closed beforehand.
    t->global<GlobalActionTargets>().open_theme_selector(t.app());
    settle();
    EXPECT_TRUE(shown());
    auto content = cmdk->read(t.app()).live_content();
    ASSERT_TRUE(content);
    // The placeholder differs from page to page, so it tells which one was opened.
    EXPECT_EQ(content->read(t.app()).page->placeholder, "Search themes…");
}

} // namespace palette_test
} // namespace vh::app
