/*
 * Checks which settings pages, sections and extra entries a search text finds, and that rows which
 * depend on another setting come and go with it. Search results refer to pages and headings by
 * index, so the fixture turns them into titles against the same page list that was searched, and
 * the expectations stay readable. The later tests change the stored theme mode or auto-lock first
 * and then look at the search result or the drawn page, so the order of change and check matters.
 */
#include "app/settings/settings_search.h"

#include "app/settings/tests/settings_fixture.h"

using namespace vh;
using namespace vh::app;

namespace {

class SettingsSearch : public test::SettingsFixture {
protected:
    // (page title, [section headings], [extras]) of every matching page, and the best page's title.
    struct Found {
        std::vector<std::string> pages;
        std::vector<std::string> sections;
        std::vector<std::string> extras;
        std::string best;
    };
    // Flattens the result into title lists in result order, which the comparisons therefore check
    // too. A section becomes "Page/Heading", such as "Terminal/Typography", because two pages can
    // share a heading. With no best page, best stays empty.
    Found run(std::string_view text)
    {
        const auto& pages = read().pages();
        SettingsSearchResult r = search_settings(pages, text, t.app());
        Found f;
        for (const auto& [p, match] : r.pages) {
            f.pages.push_back(pages[p].title);
            // h indexes the page's items and must point at a header; std::get throws for any other
            // kind of item.
            for (const auto& [h, s] : match.sections)
                f.sections.push_back(pages[p].title + "/" + std::get<SettingsHeader>(pages[p].items[h].item).title);
            for (const auto& [label, name] : match.extras)
                f.extras.push_back(name);
        }
        if (r.best_page)
            f.best = pages[*r.best_page].title;
        return f;
    }
    // The ASSERT leaves only this helper, so a failed update is reported while the calling test
    // runs on.
    void set_auto_lock(bool on)
    {
        ASSERT_TRUE(update_active_account_privacy(t.app(), [&](AccountPrivacySettings& s) { s.auto_lock_idle = on; }).has_value());
    }
};

} // namespace

TEST_F(SettingsSearch, PagesSectionsAndTheBestPage)
{
    struct Case {
        const char* text;
        std::vector<std::string> pages;
        std::vector<std::string> sections;
        std::vector<std::string> extras;
        const char* best;
    };
    // "font" shows that the best page need not be the first match: Appearance is listed first, yet
    // Terminal wins. "  PASSCODE  " covers surrounding spaces and upper case, and a text of spaces
    // alone matches nothing rather than everything.
    std::vector<Case> cases = {
        { "font", { "Appearance", "Terminal" }, { "Appearance/Typography", "Terminal/Typography" }, {}, "Terminal" },
        { "privacy", { "Privacy" }, { "Privacy/This account", "Privacy/This device" }, {}, "Privacy" },
        { "tabs", { "Terminal", "Keymap Editor" }, { "Terminal/Typography" }, { "Tabs" }, "Terminal" },
        { "  PASSCODE  ", { "Privacy" }, { "Privacy/This account" }, {}, "Privacy" },
        { "   ", {}, {}, {}, "" },
        { "hello", {}, {}, {}, "" },
        { "zzzz", {}, {}, {}, "" },
        { "keyboard", {}, {}, {}, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Found f = run(c.text);
        EXPECT_EQ(f.pages, c.pages);
        EXPECT_EQ(f.sections, c.sections);
        EXPECT_EQ(f.extras, c.extras);
        EXPECT_EQ(f.best, c.best);
    }
}

TEST_F(SettingsSearch, OnlyTheShownBranchIsSearched)
{
    // Set explicitly, so the empty result comes from the hidden branch and not from whatever value
    // the account started with.
    set_auto_lock(false);
    EXPECT_TRUE(run("idle timeout").pages.empty());
    set_auto_lock(true);
    Found on = run("idle timeout");
    EXPECT_EQ(on.pages, (std::vector<std::string> { "Privacy" }));
    EXPECT_EQ(on.sections, (std::vector<std::string> { "Privacy/This account" }));
}

TEST_F(SettingsSearch, CatalogueRowsFollowThemeModeAndAutoLock)
{
    // System: mode, light and dark rows; fixed: mode and one theme row.
    click_text("Appearance");
    EXPECT_TRUE(shows("Light theme"));
    EXPECT_TRUE(shows("Dark theme"));
    AppSettings s = app_settings(t.app());
    s.theme.mode = ThemeMode::Fixed;
    ASSERT_TRUE(AppSettingsState::update(t.app(), s).has_value());
    EXPECT_FALSE(shows("Light theme"));
    EXPECT_TRUE(shows("Use one theme regardless of your system appearance."));

    click_text("Privacy");
    set_auto_lock(false);
    EXPECT_FALSE(shows("Idle timeout"));
    set_auto_lock(true);
    EXPECT_TRUE(shows("Idle timeout"));
    // No biometric row on this system: auto-lock, PIN, then conceal secrets.
    EXPECT_FALSE(shows("Biometric unlock"));
    auto pin = t.find_text(window(), "PIN unlock");
    auto conceal = t.find_text(window(), "Conceal secrets by default");
    auto lock = t.find_text(window(), "Auto-lock on idle");
    // The positions are dereferenced below, so a missing row has to stop the test here. A smaller
    // y is higher on the page.
    ASSERT_TRUE(pin && conceal && lock);
    EXPECT_LT(lock->origin.y, pin->origin.y);
    EXPECT_LT(pin->origin.y, conceal->origin.y);
}
