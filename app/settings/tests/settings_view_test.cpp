/*
 * Drives the settings view through clicks, keystrokes and resizes, then checks both what is drawn
 * and what is stored. Shortcut recording gets the most attention: while it runs the view holds a
 * key capture, and the tests follow how a stored shortcut, Escape, a second click, a closed
 * overlay or a destroyed view releases it. Other tests cover navigation, controls that store at
 * once, failed writes and layout at given widths. The plain tests at the end of the controls part
 * call label, date and option functions directly, without a window.
 */
#include "app/settings/settings_view.h"

#include "app/settings/settings_controls.h"
#include "app/settings/tests/settings_fixture.h"
#include "app/vault_lists/combobox_options.h"
#include "ui/div.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace vh;
using namespace vh::app;

namespace {

class SettingsViewTest : public test::SettingsFixture {
protected:
    void open_keymap() { click_text("Keymap Editor"); }
    void click_row(std::string_view title) { click_text(title); }
    std::vector<std::string> keys_of(std::string_view id) { return KeybindingService::bindings_for_command(t.app(), id); }
    bool overlay_open = true;
    // Ties the view's overlay callbacks to one flag, shared both ways: the view reads it and
    // clears it by closing, and a test can clear it directly to imitate a close that the view did
    // not start. Call it before the steps that depend on the overlay state.
    void use_overlay_flag()
    {
        settings_ops(t.app()).overlay_open = [this](ui::App&) { return overlay_open; };
        settings_ops(t.app()).close_overlay = [this](ui::Window&, ui::App&) { overlay_open = false; };
    }
};

} // namespace

TEST_F(SettingsViewTest, RecordingAShortcut)
{
    use_overlay_flag();
    open_keymap();
    EXPECT_TRUE(shows("12 keybindings"));
    // Idle → recording: the row shows "Press shortcut" and no buttons.
    click_row("Open local terminal");
    EXPECT_EQ(read().recording_command(), std::optional<std::string>("app.terminal.open_local"));
    EXPECT_TRUE(read().has_key_capture());
    EXPECT_TRUE(shows("Press shortcut"));
    // A modifier alone is ignored.
    t.simulate_keystrokes(window(), "shift");
    EXPECT_TRUE(read().recording_command().has_value());
    // A taken shortcut: toast, recording goes on, nothing stored.
    t.simulate_keystrokes(window(), "secondary-k");
    EXPECT_EQ(toast_count(), 1u);
    EXPECT_TRUE(read().recording_command().has_value());
    EXPECT_EQ(keys_of("app.terminal.open_local"), (std::vector<std::string> { "secondary-t" }));
    // An accepted shortcut is stored, bound and ends the recording.
    t.clear_action_log();
    // The log was emptied just before, so an empty log afterwards shows that the recorder kept
    // this keystroke from running a command, even though it was being bound at that moment.
    t.simulate_keystrokes(window(), "secondary-alt-t");
    EXPECT_FALSE(read().recording_command().has_value());
    EXPECT_FALSE(read().has_key_capture());
    EXPECT_EQ(keys_of("app.terminal.open_local"), (std::vector<std::string> { "secondary-alt-t" }));
    EXPECT_TRUE(t.action_log().empty()) << "the recorded keystroke reached a binding";
    // On this platform "secondary" is displayed as Ctrl, while the stored form keeps the word
    // "secondary".
    EXPECT_TRUE(shows("Ctrl Alt T"));
    // The new keys run the command; the old default no longer does.
    t.simulate_keystrokes(window(), "secondary-alt-t");
    ASSERT_FALSE(t.action_log().empty());
    EXPECT_EQ(t.action_log().back(), "app::OpenLocalTerminal");
    t.clear_action_log();
    t.simulate_keystrokes(window(), "secondary-t");
    // Other actions may appear in the log; only the terminal command must be absent, since its
    // default was replaced and not added to.
    for (const auto& a : t.action_log())
        EXPECT_NE(a, "app::OpenLocalTerminal");
}

TEST_F(SettingsViewTest, RecordingTransitionsAndEscape)
{
    use_overlay_flag();
    open_keymap();
    click_row("Close tab");
    EXPECT_EQ(read().recording_command(), std::optional<std::string>("app.tab.close"));
    // Another row moves the recording; the first keeps its keys.
    click_row("Next tab");
    EXPECT_EQ(read().recording_command(), std::optional<std::string>("app.tab.next"));
    EXPECT_TRUE(read().has_key_capture());
    // The recorded row again cancels.
    click_text("Press shortcut");
    // "Press shortcut" stands in the recorded row, so clicking that text is a click on the row
    // itself.
    EXPECT_FALSE(read().recording_command().has_value());
    EXPECT_FALSE(read().has_key_capture());
    // Escape cancels only the recording; a second Escape closes the overlay.
    click_row("Next tab");
    t.simulate_keystrokes(window(), "escape");
    EXPECT_FALSE(read().recording_command().has_value());
    EXPECT_TRUE(overlay_open);
    t.simulate_keystrokes(window(), "escape");
    EXPECT_FALSE(overlay_open);
}

TEST_F(SettingsViewTest, ARecordingEndsWhenTheOverlayClosesAnyOtherWay)
{
    use_overlay_flag();
    open_keymap();
    click_row("Close tab");
    ASSERT_TRUE(read().has_key_capture());
    // Closed by the command again, a lock or an account switch: no close button, no Escape.
    overlay_open = false;
    t.clear_action_log();
    // The flag changed without any call into the view, so the recording must be gone once this key
    // is handled, and the same key must still reach its own binding. Had it been recorded, "Close
    // tab" would have lost secondary-w.
    t.simulate_keystrokes(window(), "secondary-l");
    EXPECT_FALSE(read().recording_command().has_value());
    EXPECT_FALSE(read().has_key_capture());
    EXPECT_EQ(keys_of("app.tab.close"), (std::vector<std::string> { "secondary-w" }));
    ASSERT_FALSE(t.action_log().empty()) << "the keystroke was swallowed";
    EXPECT_EQ(t.action_log().back(), "app::LockAccount");
}

TEST_F(SettingsViewTest, ARecordingEndsWithTheView)
{
    open_keymap();
    click_row("Close tab");
    ASSERT_TRUE(read().has_key_capture());
    // The view goes (the shell released); its interceptor goes with it and keys bind again.
    auto other = t.open_scene([](ui::Window&) -> ui::AnyElement { return ui::div(); }, { 400, 300 });
    window().remove_window();
    t.run_until_parked();
    // An empty root entity shows that the view was really released; without this the next
    // keystroke would prove nothing about its interceptor.
    EXPECT_FALSE(handle.root_entity().has_value());
    t.clear_action_log();
    t.simulate_keystrokes(*other.window(t.app()), "secondary-l");
    ASSERT_FALSE(t.action_log().empty());
    EXPECT_EQ(t.action_log().back(), "app::LockAccount");
    EXPECT_EQ(keys_of("app.tab.close"), (std::vector<std::string> { "secondary-w" }));
}

TEST_F(SettingsViewTest, ClearAndRestoreButtons)
{
    open_keymap();
    click_id("keymap-clear#5"); // "Close tab" is the sixth row (General has four, Account one)
    EXPECT_TRUE(keys_of("app.tab.close").empty());
    EXPECT_TRUE(shows("Unbound"));
    // A command without keys has nothing to clear, so its clear button goes away.
    EXPECT_FALSE(t.bounds_of(window(), "keymap-clear#5").has_value());
    click_id("keymap-restore#5");
    EXPECT_EQ(keys_of("app.tab.close"), (std::vector<std::string> { "secondary-w" }));
    // Restoring removes the stored override instead of saving the default as a new one, so the map
    // of bindings is empty again.
    EXPECT_TRUE(app_settings(t.app()).keyboard.bindings.empty());
    // Bounds come from a drawn frame, so the page is drawn again before checking that the restore
    // button is gone.
    t.draw(window());
    EXPECT_FALSE(t.bounds_of(window(), "keymap-restore#5").has_value());
    // The filter narrows the list; a filter that matches only ids shows the empty state.
    type_into(read().keymap_filter_input(), "app.");
    EXPECT_TRUE(shows("No actions match that filter."));
    EXPECT_TRUE(shows("0 keybindings"));
}

TEST_F(SettingsViewTest, SidebarNavigation)
{
    click_text("Privacy");
    EXPECT_EQ(read().selected_page(), 2u);
    EXPECT_TRUE(shows("This device"));
    // The selected, expanded page collapses on a second click and stays selected.
    click_id("settings-nav#" + std::to_string([&] {
        const auto& e = read().nav_entries();
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i].top_level && e[i].label == "Privacy")
                return i;
        return size_t(0);
    }()));
    EXPECT_EQ(read().selected_page(), 2u);
    // A keymap category line selects the keymap page.
    click_text("Keymap Editor");
    EXPECT_EQ(read().selected_page(), read().keymap_page());
    click_text("Snippets");
    EXPECT_EQ(read().selected_page(), read().keymap_page());
    // Searching selects the best page and lists its sections.
    type_into(read().search_input(), "font");
    EXPECT_EQ(read().pages()[read().selected_page()].title, "Terminal");
    EXPECT_TRUE(shows("Terminal font size"));
    // The selected page is filtered as well: the font size row matches "font" and stays, the
    // scrollback row does not and is hidden.
    EXPECT_FALSE(shows("Scrollback history"));
}

// The sidebar's search and the keymap filter draw their magnifier in the room their left padding keeps, inside
// the field's border.
TEST_F(SettingsViewTest, SearchIconsSitInsideTheirFields)
{
    // The ASSERTs leave only this lambda, so a missing icon in the first field does not keep the
    // second from being checked.
    auto inside = [&](std::string_view id) {
        SCOPED_TRACE(id);
        auto icon = t.bounds_of(window(), std::string(id) + "-icon");
        auto field = t.bounds_of(window(), std::string(id));
        ASSERT_TRUE(icon.has_value());
        ASSERT_TRUE(field.has_value());
        EXPECT_TRUE(field->contains(icon->center()));
        // The icon's right edge may lie at most 32 from the field's left edge: for a field
        // starting at x 100, the icon must end by 132.
        EXPECT_LE(icon->origin.x + icon->size.width, field->origin.x + 32);
        EXPECT_NEAR(icon->center().y, field->center().y, 1);
    };
    inside("settings-search");
    open_keymap();
    inside("keymap-filter");
}

TEST_F(SettingsViewTest, ControlsCommitAtOnceAndAFailedStoreKeepsTheValue)
{
    click_text("Privacy");
    EXPECT_EQ(read().selected_page(), 2u);
    EXPECT_TRUE(shows("Conceal secrets by default"));
    // Taken by position, page 2 and item 3, so the title is asserted next; a row inserted above it
    // then fails clearly instead of setting something else.
    const auto& conceal = std::get<SettingDef>(read().pages()[2].items[3].item);
    ASSERT_EQ(conceal.title, "Conceal secrets by default");
    // Calls the row's setter directly, without a click, so the same setter can be tried again
    // below with no active account.
    conceal.set(t.app(), SettingValue(true));
    EXPECT_TRUE(t->global<DevicePrivacyState>().account_settings().conceal_secrets);
    // With no active account the change is logged, never stored.
    privacy_host.active.reset();
    load_privacy_for_account(t.app());
    conceal.set(t.app(), SettingValue(false));
    EXPECT_EQ(errors_with("vornhale::screens::settings::renderers", "failed to save account privacy settings: "), 1u);
    // Read from the database and not from the state: the true stored earlier must survive the
    // refused false.
    EXPECT_TRUE(load_account_privacy_settings(db.database(), account).conceal_secrets);
    privacy_host.active = account;
    load_privacy_for_account(t.app());

    click_text("Appearance");
    ASSERT_FALSE(app_settings(t.app()).appearance.use_pointer_cursor);
    click_toggle("Use pointer cursor");
    EXPECT_TRUE(app_settings(t.app()).appearance.use_pointer_cursor);
    settings_host.fail_writes = true;
    click_toggle("Use pointer cursor");
    // The click asked for false, but the write failed, so the setting keeps the true that was
    // stored before.
    EXPECT_TRUE(app_settings(t.app()).appearance.use_pointer_cursor);
    EXPECT_EQ(errors_with("vornhale::screens::settings::renderers", "failed to save app settings: "), 1u);
    settings_host.fail_writes = false;
    // With writes allowed again a change is stored, so the earlier failure left nothing blocked.
    click_id("app-font-size-large");
    EXPECT_EQ(app_settings(t.app()).appearance.app_font_size, AppFontSizePreset::Large);


}

// The font rows are combo boxes over the fixed families: a pick in the open list stores that family, and the
// trigger shows the stored one.
TEST_F(SettingsViewTest, FontComboBoxStoresThePickedFamily)
{
    click_text("Appearance");
    // The trigger must start on "Inter", so that the other family's name can only come from the
    // open list when it is checked and clicked.
    ASSERT_EQ(app_settings(t.app()).appearance.app_font_family, "Inter");
    click_id("appearance-app-font-family");
    ASSERT_TRUE(shows(".SystemUIFont")) << "the open list holds the interface families";
    click_text(".SystemUIFont");
    EXPECT_EQ(app_settings(t.app()).appearance.app_font_family, ".SystemUIFont");
    EXPECT_TRUE(shows(".SystemUIFont"));
}

// A toggle takes a click anywhere on it, on its knob or beside it, in either state; one below the window's edge is
// scrolled into view first.
TEST_F(SettingsViewTest, ToggleTakesClicksAnywhereOnIt)
{
    click_text("Appearance");
    for (float at : { 0.15f, 0.5f, 0.85f }) {
        // Two clicks at each spot cover both directions, off to on and on to off, and bring the
        // setting back to where it started before the next spot.
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(::testing::Message() << "at " << at << " click " << i);
            bool before = app_settings(t.app()).appearance.use_pointer_cursor;
            click_toggle("Use pointer cursor", at);
            EXPECT_NE(app_settings(t.app()).appearance.use_pointer_cursor, before);
            t.advance_clock(std::chrono::seconds(1));
        }
    }
}

TEST_F(SettingsViewTest, TerminalFontSizeAcceptsOnlyFiniteNumbers)
{
    click_text("Terminal");
    auto input = view().update(t.app(), [](SettingsView& v, ui::Context<SettingsView>&) {
        // The factory should not run: the page has already made this input under the same key. If
        // it does run, the key or the page has changed, and the test fails here instead of editing
        // an input that no page shows.
        return v.control_state<primitives::SingleLineInput>("terminal-font-size", []() -> ui::Entity<primitives::SingleLineInput> {
            ADD_FAILURE() << "the font size input was not made by the page";
            return {};
        });
    });
    struct Case {
        const char* typed;
        float stored;
    };
    // The order matters, because a rejected text keeps the value of the case before. 40 is brought
    // down to 32 and 4 up to 8; the following bad texts then leave 8. "inf" and "1e40", which is
    // too large for a float, would give 32 if they were merely clamped, so 8 shows they are
    // refused. The final 14 shows that the input still works.
    std::vector<Case> cases = { { "40", 32 }, { " 13.5 ", 13.5f }, { "4", 8 }, { "nan", 8 }, { "inf", 8 }, { "-inf", 8 },
                                { "abc", 8 }, { "1e40", 8 }, { "14", 14 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        edit(input, c.typed);
        float stored = app_settings(t.app()).terminal.font_size;
        EXPECT_EQ(stored, c.stored);
        EXPECT_FALSE(std::isnan(stored));
    }
}

TEST(SettingsControls, VersionButtonByStatus)
{
    using namespace update::status;
    using A = update::UpdateAction;
    struct Case {
        update::UpdateStatus status;
        const char* label;
        bool enabled;
        bool spinner;
        A action;
    };
    // The busy states share one pattern: disabled, with a spinner and no action. The two Failed
    // rows differ in the second field: with it set, the button offers a plain check and not a
    // retry.
    std::vector<Case> cases = {
        { Idle {}, "Check for updates", true, false, A::Check },
        { Checking {}, "Checking...", false, true, A::None },
        { Available { "0.2.0" }, "Update to v0.2.0", true, false, A::Install },
        { Downloading { "0.2.0" }, "Downloading...", false, true, A::None },
        { Installing { "0.2.0" }, "Installing...", false, true, A::None },
        { ReadyToRestart { "0.2.0" }, "Restart to update", true, false, A::Restart },
        { Failed { "boom" }, "Retry update", true, false, A::CheckOrInstall },
        { Failed { "this build does not embed an update public key", true }, "Check for updates", true, false, A::Check },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VersionButton b = version_button_for(c.status);
        EXPECT_EQ(b.label, c.label);
        EXPECT_EQ(b.enabled, c.enabled);
        EXPECT_EQ(b.spinner, c.spinner);
        EXPECT_EQ(b.action, c.action);
    }
}

// The account card's creation date is local: month and day without leading zeros.
TEST(SettingsControls, CreatedOnTextIsTheLocalDate)
{
    // Copied into a string, because the pointer from getenv may not outlive the setenv calls
    // below. The separate flag tells an unset TZ from an empty one, which the copy alone cannot.
    std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
    bool had = std::getenv("TZ") != nullptr;
    using namespace std::chrono;
    auto at = sys_days { year { 2025 } / 3 / 7 } + hours { 23 };
    struct Case {
        const char* tz;
        const char* text;
    };
    // The time is 23:00 UTC on 7 March. Etc names carry the reversed POSIX sign: Etc/GMT-2 is two
    // hours ahead, giving 01:00 on the 8th, and Etc/GMT+12 is twelve hours behind, giving 11:00 on
    // the 7th.
    for (const Case& c : { Case { "UTC", "3/7/2025" }, Case { "Etc/GMT-2", "3/8/2025" }, Case { "Etc/GMT+12", "3/7/2025" } }) {
        SCOPED_TRACE(c.tz);
        setenv("TZ", c.tz, 1);
        // Makes the C library take up the changed TZ before the conversion to local time.
        tzset();
        EXPECT_EQ(settings_created_on_text(time_point_cast<system_clock::duration>(at)), c.text);
    }
    // Still runs in Etc/GMT+12, the loop's last zone: midnight UTC on 31 December is noon on the
    // 30th there.
    EXPECT_EQ(settings_created_on_text(time_point_cast<system_clock::duration>(sys_days { year { 2024 } / 12 / 31 })),
              "12/30/2024");
    // The environment belongs to the whole process, so the zone is put back for the tests that run
    // after this one.
    if (had)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(SettingsControls, OptionLists)
{
    auto clip = clipboard_clear_options();
    ASSERT_EQ(clip.size(), 5u);
    EXPECT_EQ(clip[3].first, "1 minute");
    // These values are seconds, while the idle list below counts minutes: 60 means one minute here
    // and one hour there. "Off" is an empty optional, not 0.
    EXPECT_EQ(clip[3].second, std::optional<uint32_t>(60));
    EXPECT_EQ(clip[0].second, std::nullopt);
    EXPECT_EQ(clip[0].first, "Off");
    auto idle = idle_lock_options();
    std::vector<std::string> idle_labels;
    for (const auto& [label, minutes] : idle)
        idle_labels.push_back(label);
    EXPECT_EQ(idle_labels, (std::vector<std::string> { "1 minute", "5 minutes", "15 minutes", "30 minutes", "1 hour" }));
    EXPECT_EQ(idle.back(), (std::pair<std::string, uint32_t> { "1 hour", 60 }));
    EXPECT_EQ(scrollback_options().back(), (std::pair<std::string, uint64_t> { "10,000 lines", 10000 }));
    EXPECT_EQ(theme_mode_options(), (std::vector<std::pair<std::string, ThemeMode>> { { "System", ThemeMode::System },
                                                                                       { "Fixed", ThemeMode::Fixed } }));
    EXPECT_EQ(font_family_choices("terminal-font-family").size(), 7u);
    EXPECT_EQ(font_family_choices("appearance-app-font-family"), (std::vector<std::string> { "Inter", ".SystemUIFont" }));
    EXPECT_EQ(scrollback_options()[2], (std::pair<std::string, uint64_t> { "5,000 lines", 5000 }));
}

class NarrowSettings : public test::SettingsFixture {
protected:
    NarrowSettings() : SettingsFixture({ 680, 700 }) {}
};

TEST_F(NarrowSettings, BreakpointsOfRowsAndKeymap)
{
    struct Case {
        float width;
        bool wide_rows;
        bool compact_keymap;
    };
    // The widths sit on both sides of each limit: rows turn wide above 680, and the keymap stays
    // compact up to 760. At 681 and 760 the two differ, so neither limit can stand in for the
    // other.
    for (const Case& c : { Case { 680, false, true }, Case { 681, true, true }, Case { 760, true, true }, Case { 761, true, false } }) {
        SCOPED_TRACE(c.width);
        t.simulate_resize(window(), { c.width, 700 });
        click_text("General");
        auto title = t.find_text(window(), "Allow Auto Updates");
        auto toggle = t.bounds_of(window(), "Allow Auto Updates");
        ASSERT_TRUE(title && toggle);
        // In a wide row the toggle starts to the right of where the title ends; in a narrow one it
        // does not.
        EXPECT_EQ(toggle->origin.x > title->origin.x + title->size.width, c.wide_rows);
        click_text("Keymap Editor");
        auto command = t.find_text(window(), "Command palette");
        auto cell = t.bounds_of(window(), "keyboard-shortcut-cell#0");
        ASSERT_TRUE(command && cell);
        // Compact means that the shortcut cell starts below the bottom of the command's text
        // instead of beside it.
        EXPECT_EQ(cell->origin.y > command->origin.y + command->size.height, c.compact_keymap);
    }
}

TEST_F(NarrowSettings, TheBetaBadgeKeepsOneLineWhereTheTitleWraps)
{
    type_into(read().search_input(), "autocomplete");
    for (float width : { 681.0f, 620.0f, 550.0f }) {
        SCOPED_TRACE(width);
        t.simulate_resize(window(), { width, 700 });
        // Drawn again after the resize, so the texts read next belong to this width.
        t.draw(window());
        const auto& texts = t.drawn_texts(window());
        // Compares the whole drawn string, so a badge broken into pieces would not count as
        // "Beta".
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const ui::DrawnText& d) { return d.text == "Beta"; }));
    }
}
