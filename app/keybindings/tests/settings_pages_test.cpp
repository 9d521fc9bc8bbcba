#include "app/keybindings/settings_pages.h"

#include "app/keybindings/tests/quiet_settings_host.h"
#include "app/storage/settings_state.h"
#include "app/storage/tests/test_db.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <set>

using namespace vh;
using namespace vh::app;

namespace {

std::string item_id(const SettingsItem& item)
{
    return std::visit(
        [](const auto& i) -> std::string {
            using T = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<T, SettingsHeader>)
                return "# " + i.title;
            else if constexpr (std::is_same_v<T, SettingDef>)
                return i.id;
            else if constexpr (std::is_same_v<T, SettingWithChildren>)
                return i.setting.id;
            else
                return i.id;
        },
        item.item);
}

const SettingDef* find_row(const std::vector<SettingsPage>& pages, std::string_view id)
{
    for (const auto& p : pages)
        for (const auto& item : p.items) {
            if (auto* d = std::get_if<SettingDef>(&item.item); d && d->id == id)
                return d;
            if (auto* w = std::get_if<SettingWithChildren>(&item.item)) {
                if (w->setting.id == id)
                    return &w->setting;
                for (const auto& list : w->children)
                    for (const auto& d2 : list)
                        if (d2.id == id)
                            return &d2;
            }
        }
    return nullptr;
}

class SettingsPagesTest : public ::testing::Test {
protected:
    SettingsPagesTest()
    {
        t->set_global(db.database());
        init_app_settings(t.app(), host);
    }
    app::testing::TestDatabase db;
    vh::app::test::QuietSettingsHost host;
    ui::test::TestApp t;
};

} // namespace

TEST_F(SettingsPagesTest, PagesRowsAndUniqueIds)
{
    auto pages = build_settings_pages();
    std::vector<std::string> titles;
    std::set<std::string> ids;
    size_t rows = 0;
    for (const auto& p : pages) {
        titles.push_back(p.title);
        for (const auto& item : p.items) {
            std::string id = item_id(item);
            if (id.starts_with("# "))
                continue;
            ++rows;
            EXPECT_TRUE(ids.insert(id).second) << id;
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string> { "General", "Appearance", "Privacy", "Terminal", "Keymap Editor" }));
    EXPECT_TRUE(pages[4].custom_page);
    EXPECT_FALSE(pages[0].custom_page);
    // Without biometric unlock on this platform the privacy page holds six items.
    std::vector<std::string> privacy;
    for (const auto& item : pages[2].items)
        privacy.push_back(item_id(item));
    EXPECT_EQ(privacy, (std::vector<std::string> { "# This account", "privacy-auto-lock-idle", "privacy-pin-unlock",
                                                   "privacy-conceal-secrets", "# This device", "privacy-clipboard-clear" }));
}

TEST_F(SettingsPagesTest, ChildrenFollowTheCurrentChoice)
{
    auto pages = build_settings_pages();
    const auto& theme = std::get<SettingWithChildren>(pages[1].items[1].item);
    EXPECT_EQ(theme.current_choice(t.app()), 0u);
    ASSERT_EQ(theme.children[0].size(), 2u);
    EXPECT_EQ(theme.children[0][0].id, "theme-light");
    EXPECT_EQ(theme.children[0][1].id, "theme-dark");
    theme.setting.set(t.app(), SettingValue(ThemeMode::Fixed));
    EXPECT_EQ(theme.current_choice(t.app()), 1u);
    EXPECT_EQ(theme.children[1][0].id, "theme-fixed");
    const auto& lock = std::get<SettingWithChildren>(pages[2].items[1].item);
    EXPECT_EQ(lock.current_choice(t.app()), 0u); // auto-lock off: no child rows
    EXPECT_TRUE(lock.children[0].empty());
    EXPECT_EQ(lock.children[1][0].id, "privacy-auto-lock-idle-minutes");
}

TEST_F(SettingsPagesTest, AccessorsReadAndWriteTheLiveSettings)
{
    auto pages = build_settings_pages();
    // A stored scrollback outside the four choices reads as 2000.
    ASSERT_TRUE(update_app_settings(t.app(), [](AppSettings& s) { s.terminal.scrollback_history = 3000; }).has_value());
    EXPECT_EQ(std::get<uint64_t>(find_row(pages, "terminal-scrollback-history")->get(t.app())), 2000u);
    find_row(pages, "terminal-scrollback-history")->set(t.app(), SettingValue(uint64_t(5000)));
    EXPECT_EQ(app_settings(t.app()).terminal.scrollback_history, 5000u);

    // An empty argument empties the shell path but leaves the font family.
    find_row(pages, "terminal-shell-path")->set(t.app(), SettingValue(std::string("/bin/zsh")));
    EXPECT_EQ(app_settings(t.app()).terminal.shell_path, "/bin/zsh");
    find_row(pages, "terminal-shell-path")->set(t.app(), std::nullopt);
    EXPECT_EQ(app_settings(t.app()).terminal.shell_path, "");
    std::string family = app_settings(t.app()).terminal.font_family;
    find_row(pages, "terminal-font-family")->set(t.app(), std::nullopt);
    find_row(pages, "terminal-font-family")->set(t.app(), SettingValue(std::string()));
    EXPECT_EQ(app_settings(t.app()).terminal.font_family, family);

    find_row(pages, "appearance-use-pointer-cursor")->set(t.app(), SettingValue(true));
    EXPECT_TRUE(std::get<bool>(find_row(pages, "appearance-use-pointer-cursor")->get(t.app())));
    // A value of another kind is ignored.
    find_row(pages, "appearance-use-pointer-cursor")->set(t.app(), SettingValue(std::string("yes")));
    EXPECT_TRUE(app_settings(t.app()).appearance.use_pointer_cursor);
}

TEST(SettingsPagesSearch, KeywordMatches)
{
    std::vector<std::string> words = { "pin", "unlock", "passcode", "quick unlock" };
    EXPECT_EQ(count_keyword_matches(words, { "UNLOCK" }), 2u);
    EXPECT_EQ(count_keyword_matches(words, { "pin", "pass" }), 2u);
    EXPECT_EQ(count_keyword_matches(words, {}), 0u);
    EXPECT_EQ(count_keyword_matches(words, { "zzz" }), 0u);
}
