/*
 * Checks how application settings are cleaned up, saved, reloaded and announced, with a fake host
 * in place of the vault, fonts, theme and windows. A record is split between two stores: the font
 * sizes live in a device row of the database, and the synchronised rest in one vault item. An
 * update normalises the record, writes the stores and replaces the live record only when the steps
 * that can fail have succeeded; a reload merges the item with the device row. The tests steer the
 * host through its public fields and read its counters afterwards. The last test runs the same
 * operations through the application's global and counts notifications.
 */
#include "app/storage/settings_state.h"
#include "app/storage/tests/test_db.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;
using vh::app::testing::TestDatabase;

namespace {

// The vault item, fonts, theme and windows as the settings state sees them.
class FakeSettingsHost : public SettingsHost {
public:
    // The family is recorded before the failure check, so a refused load shows up in the list as
    // well.
    Result<void> load_font_family(std::string_view family) override
    {
        fonts.emplace_back(family);
        if (family == failing_font)
            return fail("load font family " + std::string(family) + ": bundled font not found: x");
        return ok();
    }
    // A set read_error wins over a stored item. With neither, the result is a success holding no
    // value, which stands for a vault without the item.
    Result<std::optional<PreferencesPayload>> read_user_preferences() override
    {
        if (read_error)
            return fail(*read_error);
        return item;
    }
    // A failing write leaves both the counter and the stored item as they were. A successful one
    // is stored under the fixed id and kind, so the next read returns what was saved.
    Result<void> write_user_preferences(const json::Value& content) override
    {
        if (write_error)
            return fail(*write_error);
        ++vault_writes;
        item = PreferencesPayload { user_preferences_item_id(), std::string(user_preferences_kind), content };
        return ok();
    }
    WindowAppearance window_appearance() override { return appearance; }
    void apply_theme(const AppSettings&, WindowAppearance) override { ++themes; }
    void refresh_windows() override { ++refreshes; }

    // Kept in call order, because one test compares the whole list.
    std::vector<std::string> fonts;
    std::string failing_font;
    std::optional<PreferencesPayload> item;
    // Both errors stay in force until a test resets them, so one setting can fail several calls in
    // a row.
    std::optional<std::string> read_error;
    std::optional<std::string> write_error;
    int vault_writes = 0;
    WindowAppearance appearance = WindowAppearance::Dark;
    // These two counters are how the tests see that an update went through to its end, and in what
    // order relative to a notification.
    int themes = 0;
    int refreshes = 0;
};

// GoogleTest builds a new fixture for each test, so the database and the counters start afresh. A
// state is a local of the test body and so is destroyed before the database and host it was given.
class SettingsStateTest : public ::testing::Test {
protected:
    TestDatabase db;
    FakeSettingsHost host;
};

} // namespace

// Blank names fall back to their defaults, other text is trimmed, and the terminal font size is
// held between 8 and 32.
TEST(SettingsNormalize, Rules)
{
    AppSettings s;
    s.theme.fixed_theme_name = "   ";
    s.theme.light_theme_name = "\t";
    s.theme.dark_theme_name = " Nord ";
    s.appearance.app_font_family = "";
    s.terminal.shell_path = "  /bin/zsh ";
    s.terminal.font_family = " ";
    s.terminal.font_size = 40;
    // Of the three entries only the middle one has a command id left after trimming. The first is
    // dropped although it has a key.
    s.keyboard.bindings = { { "  ", { "a" } }, { " app.tab.close ", { "secondary-w" } }, { "", {} } };
    normalize_app_settings(s);
    EXPECT_EQ(s.theme.fixed_theme_name, "Vornhale Dark");
    EXPECT_EQ(s.theme.light_theme_name, "Vornhale Light");
    EXPECT_EQ(s.theme.dark_theme_name, "Nord");
    EXPECT_EQ(s.appearance.app_font_family, "Inter");
    EXPECT_EQ(s.terminal.shell_path, "/bin/zsh");
    EXPECT_EQ(s.terminal.font_family, "SauceCodePro Nerd Font Mono");
    EXPECT_EQ(s.terminal.font_size, 32.0f);
    ASSERT_EQ(s.keyboard.bindings.size(), 1u);
    EXPECT_EQ(s.keyboard.bindings[0].command_id, "app.tab.close");
    // The second pass runs on a record that is already normalised and checks the lower bound: 5
    // becomes 8, as 40 became 32 above.
    s.terminal.font_size = 5;
    normalize_app_settings(s);
    EXPECT_EQ(s.terminal.font_size, 8.0f);
}

// Key order in objects does not count, but array order, the integer or floating-point kind of a
// number, and a null member versus a missing one do. This comparison matters for saving, where an
// equal value means no vault write.
TEST(SettingsNormalize, JsonEquality)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // 18446744073709551615 is 2^64 - 1 and has the same 64 bits as -1, so a comparison that cast
    // one to the other's type would wrongly call them equal.
    const Case cases[] = {
        { R"({"a":1,"b":[1,2]})", R"({"b":[1,2],"a":1})", true },
        { "14", "14.0", false },
        { "14.0", "14.0", true },
        { "[1,2]", "[2,1]", false },
        { R"({"a":1})", R"({"a":1,"b":null})", false },
        { "1", "-1", false },
        { "18446744073709551615", "-1", false },
        { R"({"a":{"x":true,"y":"s"}})", R"({"a":{"y":"s","x":true}})", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(json_values_equal(*json::parse(c.a), *json::parse(c.b)), c.equal);
    }
}

TEST_F(SettingsStateTest, FirstStartUsesDefaultsAndTheDeviceRow)
{
    {
        // Building a state only reads: the row is still missing afterwards. The first update or
        // reload creates it.
        AppSettingsState state(db.database(), host);
        EXPECT_EQ(state.settings(), AppSettings::defaults());
        EXPECT_EQ(db.kv("device_ui_settings"), std::nullopt);
    }
    {
        // The inner scope releases the lock before the next state is built on the same database.
        auto lock = db.lock();
        ASSERT_TRUE(kv_set_text(*lock, "device_ui_settings", R"({"appFontSize":"large","terminalFontSize":99})")
                        .has_value());
    }
    AppSettingsState state(db.database(), host);
    EXPECT_EQ(state.settings().appearance.app_font_size, AppFontSizePreset::Large);
    // The stored 99 is out of range and is brought down to 32 on reading, so the limits hold for
    // rows as well as for updates.
    EXPECT_EQ(state.settings().terminal.font_size, 32.0f);
    {
        auto lock = db.lock();
        // This is valid JSON, and the reader does take an array form, but the number 1 cannot be a
        // size preset, so the row is refused.
        ASSERT_TRUE(kv_set_text(*lock, "device_ui_settings", "[1,2,3]").has_value());
    }
    AppSettingsState broken(db.database(), host); // an unreadable row is ignored
    EXPECT_EQ(broken.settings(), AppSettings::defaults());
}

TEST_F(SettingsStateTest, UpdateWritesTheDeviceRowAlwaysAndTheVaultOnlyOnChange)
{
    AppSettingsState state(db.database(), host);
    // All synchronised values at their defaults, no item yet: device row only.
    AppSettings s = AppSettings::defaults();
    // The size is device-local, so this changes the device row and nothing the vault would hold.
    // The 40 is clamped before it is written, which is why row and live record both show 32.
    s.terminal.font_size = 40;
    ASSERT_TRUE(state.update(s).has_value());
    EXPECT_EQ(db.kv("device_ui_settings"), R"({"appFontSize":"default","terminalFontSize":32.0})");
    EXPECT_EQ(host.vault_writes, 0);
    EXPECT_EQ(state.settings().terminal.font_size, 32.0f);
    // The first two families come from the record; the symbols font is loaded in addition to them.
    EXPECT_EQ(host.fonts, (std::vector<std::string> { "Inter", "SauceCodePro Nerd Font Mono", "Symbols Nerd Font Mono" }));
    EXPECT_EQ(host.themes, 1);
    EXPECT_EQ(host.refreshes, 1);

    s.allow_auto_updates = false;
    ASSERT_TRUE(state.update(s).has_value());
    // The repeated update finds the stored item equal to what it would write, so the count stays
    // at 1.
    ASSERT_TRUE(state.update(s).has_value());
    EXPECT_EQ(host.vault_writes, 1);
    ASSERT_TRUE(host.item.has_value());
    EXPECT_FALSE(host.item->content.at("allowAutoUpdates").get<bool>());
    // The record passed in has a font size of 40, yet the item must not carry it, or one device's
    // size would travel to the others.
    EXPECT_FALSE(host.item->content.at("terminal").contains("fontSize"));

    // A foreign payload under the fixed id is overwritten.
    host.item->kind = "snippet";
    // The content still equals the settings being saved, so it is the changed kind alone that
    // causes this second write.
    ASSERT_TRUE(state.update(s).has_value());
    EXPECT_EQ(host.vault_writes, 2);
}

// Changes one synchronised value and one device value, so that a failure can be seen separately in
// each store and in the live record.
TEST_F(SettingsStateTest, FailedStepsKeepTheLiveRecord)
{
    AppSettingsState state(db.database(), host);
    AppSettings s = AppSettings::defaults();
    s.allow_auto_updates = false;
    s.appearance.app_font_size = AppFontSizePreset::Small;

    host.write_error = "vault is locked";
    auto r = state.update(s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "vault is locked");
    // The live record is replaced after the vault write, so a refused write leaves it as it was,
    // while the device row keeps the new size with no rollback.
    EXPECT_EQ(state.settings(), AppSettings::defaults());
    // The device row was already written.
    EXPECT_EQ(db.kv("device_ui_settings"), R"({"appFontSize":"small","terminalFontSize":14.0})");

    host.write_error.reset();
    host.failing_font = "Broken Font";
    s.appearance.app_font_family = "Broken Font";
    EXPECT_FALSE(state.update(s).has_value());
    EXPECT_EQ(state.settings(), AppSettings::defaults());
    // Neither failed update reached the theme, which is applied after the steps that can fail.
    EXPECT_EQ(host.themes, 0);
}

TEST_F(SettingsStateTest, ReloadFromVault)
{
    AppSettingsState state(db.database(), host);
    // Clearing the list makes the check below speak of the reload alone.
    host.fonts.clear();

    // Same values (no item, defaults): nothing changes and no font loads; the missing device row is created.
    auto same = state.reload_from_vault();
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(host.fonts.empty());
    EXPECT_EQ(db.kv("device_ui_settings"), R"({"appFontSize":"default","terminalFontSize":14.0})");

    // An item from another device: installed, with this device's sizes kept.
    {
        auto lock = db.lock();
        // The row is changed behind the state's back. The reload must read it again, since the
        // state still holds 14.
        ASSERT_TRUE(kv_set_text(*lock, "device_ui_settings", R"({"appFontSize":"large","terminalFontSize":18})")
                        .has_value());
    }
    // The item says small and the device row says large: large wins below. The padded theme name
    // shows that a reload normalises too.
    host.item = PreferencesPayload { user_preferences_item_id(), "user_preferences",
                                     *json::parse(R"({"theme":{"mode":"fixed","fixedThemeName":" Nord "},)"
                                                  R"("appearance":{"appFontSize":"small"}})") };
    auto changed = state.reload_from_vault();
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(state.settings().theme.mode, ThemeMode::Fixed);
    EXPECT_EQ(state.settings().theme.fixed_theme_name, "Nord");
    EXPECT_EQ(state.settings().appearance.app_font_size, AppFontSizePreset::Large);
    EXPECT_EQ(state.settings().terminal.font_size, 18.0f);
    EXPECT_EQ(host.fonts.size(), 3u);
    // A reload reads the vault but never writes back, even though the name was trimmed on the way
    // in.
    EXPECT_EQ(host.vault_writes, 0);

    // An unreadable item fails and keeps the record; a read error too.
    AppSettings before = state.settings();
    // The item keeps its right kind, so its content is parsed, and the reader's message comes back
    // unchanged.
    host.item->content = *json::parse(R"({"hosts":{"sortMode":"sideways"}})");
    auto bad = state.reload_from_vault();
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(),
              "unknown variant `sideways`, expected one of `newToOld`, `oldToNew`, `alphabeticalAsc`, "
              "`alphabeticalDesc`");
    EXPECT_EQ(state.settings(), before);
    host.read_error = "database is locked";
    EXPECT_FALSE(state.reload_from_vault().has_value());
    EXPECT_EQ(state.settings(), before);

    // Another kind under the fixed id counts as no item: the defaults (with the device sizes).
    host.read_error.reset();
    // The content is still the unreadable sort mode from above. That the reload now succeeds shows
    // that the kind is checked before the content is parsed.
    host.item->kind = "host";
    ASSERT_TRUE(state.reload_from_vault().has_value());
    EXPECT_EQ(state.settings().theme, ThemeSettings::defaults());
    EXPECT_EQ(state.settings().terminal.font_size, 18.0f);
}

// With no device row yet, a size found in the item is taken over and stored: 12.5 goes to both the
// row and the live record. Once a row exists it wins over the item, as the test above shows.
TEST_F(SettingsStateTest, ReloadCreatesTheDeviceRowFromTheItem)
{
    AppSettingsState state(db.database(), host);
    host.item = PreferencesPayload { user_preferences_item_id(), "user_preferences",
                                     *json::parse(R"({"terminal":{"fontSize":12.5}})") };
    ASSERT_TRUE(state.reload_from_vault().has_value());
    EXPECT_EQ(db.kv("device_ui_settings"), R"({"appFontSize":"default","terminalFontSize":12.5})");
    EXPECT_EQ(state.settings().terminal.font_size, 12.5f);
}

TEST_F(SettingsStateTest, KeybindingsAndThemeSlots)
{
    AppSettingsState state(db.database(), host);
    ASSERT_TRUE(state.set_keybinding_override("app.quit", { "secondary-q" }).has_value());
    ASSERT_TRUE(state.set_keybinding_override("app.tab.close", { "secondary-w" }).has_value());
    ASSERT_TRUE(state.clear_keybinding("app.quit").has_value());
    // This refers into the live record, so it is used only until the next replacement; the checks
    // after that fetch the settings again.
    auto& bindings = state.settings().keyboard.bindings;
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0], (KeybindingOverride { "app.quit", {} })); // an override with no keys, not a removal
    // Overrides are keyed by command id: the entry is replaced in place, so its position and the
    // count of 2 stay.
    ASSERT_TRUE(state.set_keybinding_override("app.quit", { "secondary-shift-q" }).has_value());
    EXPECT_EQ(state.settings().keyboard.bindings[0], (KeybindingOverride { "app.quit", { "secondary-shift-q" } }));
    EXPECT_EQ(state.settings().keyboard.bindings.size(), 2u);

    // In the default system mode the window's appearance picks the slot, and a vibrant light
    // window counts as light.
    host.appearance = WindowAppearance::VibrantLight;
    ASSERT_TRUE(state.set_theme_name("Solarized Light").has_value());
    EXPECT_EQ(state.settings().theme.light_theme_name, "Solarized Light");
    host.appearance = WindowAppearance::Dark;
    // A blank name goes through normalisation and so puts the dark slot back to its default.
    ASSERT_TRUE(state.set_theme_name("  ").has_value());
    EXPECT_EQ(state.settings().theme.dark_theme_name, "Vornhale Dark");
    ASSERT_TRUE(state.update_app_settings([](AppSettings& s) { s.theme.mode = ThemeMode::Fixed; }).has_value());
    // In fixed mode the name goes to the fixed slot although the window is dark, and the light
    // slot set earlier is untouched.
    ASSERT_TRUE(state.set_theme_name("Dracula").has_value());
    EXPECT_EQ(state.settings().theme.fixed_theme_name, "Dracula");
    EXPECT_EQ(state.settings().theme.light_theme_name, "Solarized Light");
}

// The state as the application's global: installed once from the AppDatabase global, replaced through the
// application so that observers hear of each replacement exactly once and of nothing else.
TEST_F(SettingsStateTest, GlobalNotifiesOnceForEachReplacement)
{
    ui::test::TestApp t;
    // The database global must be there before init_app_settings, which takes its database from
    // it.
    t->set_global(db.database());
    {
        auto lock = db.lock();
        ASSERT_TRUE(kv_set_text(*lock, "device_ui_settings", R"({"appFontSize":"small","terminalFontSize":16})")
                        .has_value());
    }
    // The host's counters are copied at the moment of the notification, so the test can tell what
    // had already happened by then.
    struct Seen {
        float terminal_font_size;
        int themes;
        int refreshes;
    };
    std::vector<Seen> seen;
    // Observing starts before the install, so the install itself is counted as the first
    // notification. Each later count is read after run_until_parked, so that pending notifications
    // have been delivered.
    auto sub = t->observe_global<AppSettingsState>([&](ui::App& app) {
        seen.push_back({ app_settings(app).terminal.font_size, host.themes, host.refreshes });
    });

    init_app_settings(t.app(), host);
    t.run_until_parked();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(app_settings(t.app()).appearance.app_font_size, AppFontSizePreset::Small);
    EXPECT_EQ(seen[0].terminal_font_size, 16.0f);

    // An update notifies once, after the theme and the redraw it asks for.
    AppSettings bigger = app_settings(t.app());
    bigger.terminal.font_size = 20;
    ASSERT_TRUE(AppSettingsState::update(t.app(), bigger).has_value());
    t.run_until_parked();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].terminal_font_size, 20.0f);
    // Exactly 1 says two things: the update had applied its theme before observers ran, and the
    // install had applied none.
    EXPECT_EQ(seen[1].themes, 1);
    EXPECT_EQ(seen[1].refreshes, 1);

    // Installing again keeps the live record and tells no one.
    init_app_settings(t.app(), host);
    t.run_until_parked();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(app_settings(t.app()).terminal.font_size, 20.0f);

    // A failed save replaces nothing and tells no one.
    host.write_error = "vault is locked";
    // The edit changes a synchronised value, so the save reaches the vault and meets the error;
    // the live record still allows updates.
    auto failed = update_app_settings(t.app(), [](AppSettings& s) { s.allow_auto_updates = false; });
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(app_settings(t.app()).allow_auto_updates);
    host.write_error.reset();
    t.run_until_parked();
    EXPECT_EQ(seen.size(), 2u);

    // Each of the small operations is one replacement.
    ASSERT_TRUE(set_keybinding_override(t.app(), "app.quit", { "secondary-q" }).has_value());
    ASSERT_TRUE(clear_keybinding(t.app(), "app.quit").has_value());
    ASSERT_TRUE(AppSettingsState::set_theme_name(t.app(), "Dracula").has_value());
    t.run_until_parked();
    // Two notifications so far and one from each of the three calls makes 5. Setting and then
    // clearing a key counts as two.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(app_settings(t.app()).keyboard.bindings, (std::vector<KeybindingOverride> { { "app.quit", {} } }));
    EXPECT_EQ(app_settings(t.app()).theme.dark_theme_name, "Dracula");

    // A reload that finds the record in force changes nothing and tells no one; one that finds news, once.
    host.item.reset();
    host.read_error.reset();
    auto current = app_settings(t.app());
    json::Value content = app_settings_to_json(current);
    // The item is the written form of the live record and the sizes come from the device row, so
    // the merged result equals the record in force.
    host.item = PreferencesPayload { user_preferences_item_id(), "user_preferences", content };
    ASSERT_TRUE(AppSettingsState::reload_from_vault(t.app()).has_value());
    t.run_until_parked();
    EXPECT_EQ(seen.size(), 5u);
    // One flipped value is enough to count as news, and the reload returns the record it
    // installed.
    host.item->content["allowAutoUpdates"] = false;
    auto reloaded = AppSettingsState::reload_from_vault(t.app());
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_FALSE(reloaded->allow_auto_updates);
    t.run_until_parked();
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_FALSE(app_settings(t.app()).allow_auto_updates);
}
