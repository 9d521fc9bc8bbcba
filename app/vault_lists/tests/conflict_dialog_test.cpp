// The conflict dialog: what each version panel shows (secrets redacted per record), its buttons per side, and a
// resolution that fails (a real database without the conflict row): logged, an error toast, the marker kept.
#include "app/assets/asset_source.h"
#include "app/components/theme_access.h"
#include "app/context/app_hosts.h"
#include "app/storage/database.h"
#include "app/context/shell_theme.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "app/vault_lists/conflict_dialog.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/icon/icon_root.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/div.h"
#include "ui/test/test_app.h"
#include "app/workspace/tests/screenshot_util.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vh;
using namespace vh::app;

// Its own namespace: the file is compiled in a batch with the other tests (whose helpers may share these names).
namespace conflict_dialog_test {

namespace {

// Aborts on malformed text, so a typing error in a test's JSON cannot pass for a result.
json::Value parsed(std::string_view text)
{
    return std::move(json::parse(text)).value_or_abort("test JSON is valid");
}

} // namespace

TEST(ConflictPanels, SecretsAreRedactedPerRecordAndTheRestShownInOrder)
{
    struct Case {
        std::string name;
        std::string record;
        std::string shown;
    };
    // Redaction goes by exact key name at any depth, in objects and arrays alike, and replaces the
    // whole value. A null password is therefore redacted too, which hides that none is set, and a
    // passphrase that is an object vanishes with all its members. Public keys and fingerprints
    // stay readable, and the members keep their order.
    std::vector<Case> cases {
        { "host with a password",
          R"({"name":"web","hostname":"10.0.0.1","port":22,"auth":{"type":"password","password":"hunter2"}})",
          "{\n  \"name\": \"web\",\n  \"hostname\": \"10.0.0.1\",\n  \"port\": 22,\n  \"auth\": {\n    \"type\": "
          "\"password\",\n    \"password\": \"[redacted]\"\n  }\n}" },
        { "identity with a null password", R"({"name":"me","username":"root","password":null,"key_id":null})",
          "{\n  \"name\": \"me\",\n  \"username\": \"root\",\n  \"password\": \"[redacted]\",\n  \"key_id\": null\n}" },
        { "key", R"({"name":"k","private_key":"-----BEGIN","public_key":"ssh-ed25519 AAAA","passphrase":{"x":1},"fingerprint":"SHA256:abc"})",
          "{\n  \"name\": \"k\",\n  \"private_key\": \"[redacted]\",\n  \"public_key\": \"ssh-ed25519 AAAA\",\n  "
          "\"passphrase\": \"[redacted]\",\n  \"fingerprint\": \"SHA256:abc\"\n}" },
        { "group keeps everything", R"({"name":"prod","color":"red"})", "{\n  \"name\": \"prod\",\n  \"color\": \"red\"\n}" },
        { "secrets inside arrays", R"([{"password":"a"},{"other":"b"}])",
          "[\n  {\n    \"password\": \"[redacted]\"\n  },\n  {\n    \"other\": \"b\"\n  }\n]" },
        { "key names are exact", R"({"Password":"a","passwords":"b"})", "{\n  \"Password\": \"a\",\n  \"passwords\": \"b\"\n}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json::Value value = parsed(c.record);
        EXPECT_EQ(conflict_version_text(value), c.shown);
        // The panel works on a copy: the entry keeps its secrets for the resolution.
        EXPECT_EQ(value, parsed(c.record));
    }
    // A side without a value is a deletion and has its own text instead of an empty panel.
    EXPECT_EQ(conflict_version_text(std::nullopt), "Deleted");
}

TEST(ConflictPanels, RemoteDescriptionWritesTheVersionAsASignedNumber)
{
    EXPECT_EQ(remote_version_description(0), "The synced vault snapshot at version 0.");
    EXPECT_EQ(remote_version_description(42), "The synced vault snapshot at version 42.");
    // A negative version must keep its sign; read as unsigned it would turn into a huge number.
    EXPECT_EQ(remote_version_description(-1), "The synced vault snapshot at version -1.");
}

// Sets up a real database, the vault globals and a toast layer, but no open vault and no stored
// conflict. Each resolution tried here therefore fails, and the toast is where that can be seen.
class ConflictDialogTest : public ::testing::Test {
protected:
    ConflictDialogTest()
    {
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
        std::string pattern = (std::filesystem::temp_directory_path() / "vh-conflict-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        auto connection = open_app_database_at(dir / "app.sqlite");
        EXPECT_TRUE(connection.has_value());
        t->set_global(AppDatabase(std::move(*connection)));
        install_vault_globals(t.app());
        (void)primitives::ToastLayer::install(t.app(), std::nullopt);
    }
    ~ConflictDialogTest() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // A list view's share: the anchor and one "Resolve" button for `entry`.
    ui::Window& show(const VaultConflictEntry& entry)
    {
        state = new_conflict_dialog_state();
        auto s = state;
        // The state and the entry are captured by value, because the scene builder runs again for
        // later frames, after the arguments of show() are gone.
        handle = t.open_scene([s, entry, this](ui::Window& w) {
            return ui::AnyElement(ui::div()
                                      .size_full()
                                      .child(ui::div().id("row").on_click([this](const ui::ClickEvent&, ui::Window&, ui::App&) {
                                          // The button sits inside a clickable row, as in a list.
                                          // This counter shows whether a click on "Resolve" also
                                          // reached the row, which would open the item behind the
                                          // dialog.
                                          ++row_clicks;
                                      }).child(conflict_resolve_button(s, entry, w, t.app())))
                                      .child(conflict_dialog_anchor(s)));
        }, { 900, 700 });
        ui::Window& w = *handle.window(t.app());
        w.set_active(true);
        return w;
    }
    // Finds the target by its drawn text, so it works for buttons whose ids the test does not
    // know. It does not draw afterwards; the caller does that before looking at the result.
    void click_text(ui::Window& w, std::string_view text)
    {
        auto b = t.find_text(w, text);
        ASSERT_TRUE(b.has_value()) << text;
        t.simulate_click(w, { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 });
    }
    // Matches a whole text run. Part of a longer text does not count, so "Keep Local" is not found
    // in the sentence that explains it.
    bool drawn(ui::Window& w, std::string_view text)
    {
        for (const auto& d : t.drawn_texts(w))
            if (d.text == text)
                return true;
        return false;
    }
    // A text that may wrap: its lines are drawn as runs of their own, joined here at the breaks.
    bool drawn_wrapped(ui::Window& w, std::string_view text)
    {
        // Each run is followed by a space, so a sentence broken between two words reads as one
        // again and can be searched for as a whole.
        std::string all;
        for (const auto& d : t.drawn_texts(w))
            all += d.text + " ";
        return all.find(text) != std::string::npos;
    }

    ui::test::TestApp t;
    std::filesystem::path dir;
    ConflictDialogState state;
    ui::WindowHandle<ui::test::Scene> handle;
    int row_clicks = 0;
};

// Builds a host conflict from the JSON of its two sides; a side passed as std::nullopt stays unset
// and counts as deleted. The item id is new on each call, so it matches no row in the database.
// The version is 7, which the dialog's description is checked against.
VaultConflictEntry host_conflict(std::optional<std::string> local, std::optional<std::string> remote)
{
    VaultConflictEntry e;
    e.item_id = Uuid::new_v4();
    e.kind = VaultItemKind::SshHost;
    if (local)
        e.local = parsed(*local);
    if (remote)
        e.remote = parsed(*remote);
    e.remote_version = 7;
    return e;
}

TEST_F(ConflictDialogTest, ButtonsFollowWhichSidesExist)
{
    // `duplicate` says whether "Duplicate Local" is offered, and `deleted_panels` how many of the
    // two panels read "Deleted".
    struct Case {
        std::string name;
        std::optional<std::string> local, remote;
        bool duplicate;
        int deleted_panels;
        bool remote_unreadable = false;
    };
    // "Duplicate Local" needs a local version: with a local deletion there is nothing to copy, so
    // it is absent and one panel reads "Deleted". With a remote deletion it stays. The unreadable
    // case also has no remote value, but its flag makes the panel say so; it counts no deleted
    // panel and offers no duplicate, even though a local version exists.
    std::vector<Case> cases {
        { "both edited", R"({"name":"web"})", R"({"name":"web2"})", true, 0 },
        { "local deletion", std::nullopt, R"({"name":"web2"})", false, 1 },
        { "remote deletion", R"({"name":"web"})", std::nullopt, true, 1 },
        { "both deleted", std::nullopt, std::nullopt, false, 2 },
        // The server's copy does not open here: said so, not "Deleted"; keep local over it or drop the local change.
        { "remote unreadable", R"({"name":"web"})", std::nullopt, false, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VaultConflictEntry entry = host_conflict(c.local, c.remote);
        entry.remote_unreadable = c.remote_unreadable;
        ui::Window& w = show(entry);
        click_text(w, "Resolve");
        t.run_until_parked();
        t.draw(w);
        // The click on "Resolve" must stop at the button and not go on to the row around it.
        EXPECT_EQ(row_clicks, 0);
        EXPECT_TRUE(drawn(w, "Resolve vault conflict"));
        EXPECT_TRUE(drawn(w, "The synced vault snapshot at version 7."));
        EXPECT_EQ(drawn(w, "Duplicate Local"), c.duplicate);
        // These two buttons are there in each case, whichever sides exist.
        EXPECT_TRUE(drawn(w, "Keep Remote"));
        EXPECT_TRUE(drawn(w, "Keep Local"));
        int deleted = 0;
        // Counts the runs instead of searching for one, since both panels can read "Deleted" at
        // the same time.
        for (const auto& d : t.drawn_texts(w))
            deleted += d.text == "Deleted";
        EXPECT_EQ(deleted, c.deleted_panels);
        EXPECT_EQ(drawn(w, "Cannot be read on this device"), c.remote_unreadable);
        // The sentence names all three choices, so it must not appear when the remote copy cannot
        // be read and duplicating is not offered.
        EXPECT_EQ(drawn_wrapped(w, "Keep Local overwrites remote. Keep Remote discards the local change. Duplicate Local "
                                   "keeps both."),
                  !c.remote_unreadable);
        // The window goes before the next case opens its own, and the pending work is run so that
        // nothing of this dialog is left over.
        w.remove_window();
        t.run_until_parked();
    }
}

TEST_F(ConflictDialogTest, AFailedResolutionIsShownAsAnErrorToastAndClosesTheDialog)
{
    // No vault is open and no conflict row exists: the store refuses.
    ui::Window& w = show(host_conflict(R"({"name":"web"})", R"({"name":"web2"})"));
    click_text(w, "Resolve");
    t.run_until_parked();
    t.draw(w);
    click_text(w, "Keep Local");
    t.run_until_parked();
    // Twenty steps of 50 ms make one second of test time, enough for the dialog's exit animation
    // to end; until then its title would still be drawn.
    for (int i = 0; i < 20; ++i) {
        t.advance_clock(std::chrono::milliseconds(50));
        t.draw(w);
    }
    EXPECT_FALSE(drawn(w, "Resolve vault conflict"));
    const auto& toasts = t->global<primitives::ToastLayerGlobal>().layer.read(t.app()).toasts;
    // Exactly one toast, and an ASSERT because the next line indexes it. It must still be showing
    // after the second that has passed.
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_FALSE(toasts[0].closing);
}

// From the window's smallest size up, the dialog lies within the window and its panel: the title, both sides and
// every button whole, and "Keep Local" takes a click at its middle.
TEST_F(ConflictDialogTest, TheDialogFitsTheWindowAtEverySize)
{
    const std::vector<ui::Size> sizes { { 550, 350 }, { 640, 480 }, { 800, 630 }, { 1200, 800 } };
    for (ui::Size size : sizes) {
        SCOPED_TRACE(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        // A fresh state for each size, so no dialog carries over from the previous window.
        state = new_conflict_dialog_state();
        auto s = state;
        // Long host names and a nested login make both panels tall and wide, so the small windows
        // really are short of space.
        VaultConflictEntry entry = host_conflict(
            R"({"name":"web","hostname":"web-01.internal.example.org","port":22,"auth":{"type":"password","username":"deploy","password":"x"}})",
            R"({"name":"web","hostname":"web-02.internal.example.org","port":2222,"auth":{"type":"password","username":"deploy","password":"y"}})");
        handle = t.open_scene([s, entry, this](ui::Window& w) {
            return ui::AnyElement(ui::div()
                                      .size_full()
                                      .child(conflict_resolve_button(s, entry, w, t.app()))
                                      .child(conflict_dialog_anchor(s)));
        }, size);
        ui::Window& w = *handle.window(t.app());
        w.set_active(true);
        click_text(w, "Resolve");
        // Waits 600 ms for the opening animation, since bounds measured halfway through it would
        // not be the final ones.
        for (int i = 0; i < 10; ++i) {
            t.advance_clock(std::chrono::milliseconds(60));
            t.draw(w);
        }
        auto panel = t.bounds_of(w, "dialog-panel");
        ASSERT_TRUE(panel.has_value());
        // Checks all four edges and allows half a pixel for rounding in the layout: a panel whose
        // top is at -0.4 passes, one at -0.6 does not.
        auto within = [](const ui::Bounds& inner, const ui::Bounds& outer) {
            return inner.origin.x >= outer.origin.x - 0.5f && inner.origin.y >= outer.origin.y - 0.5f
                && inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + 0.5f
                && inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + 0.5f;
        };
        const ui::Bounds window_bounds { { 0, 0 }, size };
        EXPECT_TRUE(within(*panel, window_bounds)) << "panel " << panel->origin.x << "," << panel->origin.y << " "
                                                   << panel->size.width << "x" << panel->size.height;
        // Each text has to lie within the panel, not just within the window, so a button pushed
        // out over the panel's edge is caught.
        for (std::string_view text : { "Resolve vault conflict", "Local version", "Remote version", "Duplicate Local",
                                       "Keep Remote", "Keep Local" }) {
            SCOPED_TRACE(std::string(text));
            auto b = t.find_text(w, text);
            ASSERT_TRUE(b.has_value());
            EXPECT_TRUE(within(*b, *panel)) << b->origin.x << "," << b->origin.y << " " << b->size.width << "x"
                                            << b->size.height;
        }
        // No vault is open: the store refuses, the toast says so and the dialog closes.
        size_t toasts = t->global<primitives::ToastLayerGlobal>().layer.read(t.app()).toasts.size();
        click_text(w, "Keep Local");
        t.run_until_parked();
        // Compared with the count from before the click, because all sizes share one app and
        // toasts from earlier rounds may still be there. A click that missed the button would
        // leave the count unchanged.
        EXPECT_EQ(t->global<primitives::ToastLayerGlobal>().layer.read(t.app()).toasts.size(), toasts + 1)
            << "the click missed Keep Local";
        // Closed here so that the next size starts without this window.
        w.remove_window();
        t.run_until_parked();
    }
}

TEST(ConflictDialogScreens, TheDialogOverAConflictedHostInBothThemes)
{
    // Both themes, each in a roomy window and in the small one of 550 by 350, which gives four
    // pictures.
    for (auto [appearance, size] : std::vector<std::pair<WindowAppearance, ui::Size>> {
             { WindowAppearance::Dark, { 900, 640 } }, { WindowAppearance::Light, { 900, 640 } },
             { WindowAppearance::Dark, { 550, 350 } }, { WindowAppearance::Light, { 550, 350 } } }) {
        // A new app for each combination, so that no theme or dialog is carried over. No database
        // is set up, as this test opens the dialog but resolves nothing.
        ui::test::TestApp t;
        install_app_asset_source(t.app());
        primitives::set_icon_root("icons");
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        init_theme(t.app(), ThemeChoice {}, appearance);
        install_widget_theme(t.app()); // the dialogs' panels take the widget theme
        ConflictDialogState state = new_conflict_dialog_state();
        VaultConflictEntry entry = host_conflict(
            R"({"name":"web","hostname":"10.0.0.5","port":22,"os":null,"icon":null,"group_id":null,"auth":{"type":"password","username":"deploy","password":"local-secret"}})",
            R"({"name":"web","hostname":"10.0.0.6","port":2222,"os":null,"icon":null,"group_id":null,"auth":{"type":"password","username":"deploy","password":"remote-secret"}})");
        auto handle = t.open_scene([&](ui::Window& w) {
            // The colours are read inside the builder, so each build of the scene takes them from
            // the theme that is current then.
            const ThemeColors& c = theme_colors(t.app());
            return ui::AnyElement(ui::div()
                                      .size_full()
                                      .bg(to_hsla(c.background))
                                      .text_color(to_hsla(c.foreground))
                                      .child(conflict_resolve_button(state, entry, w, t.app()))
                                      .child(conflict_dialog_anchor(state)));
        }, size);
        ui::Window& w = *handle.window(t.app());
        w.set_active(true);
        auto b = t.find_text(w, "Resolve");
        ASSERT_TRUE(b.has_value());
        // A point 4 px inside the label is enough to hit the button.
        t.simulate_click(w, { b->origin.x + 4, b->origin.y + 4 });
        // The dialog has to be fully open before its texts are read and the picture is taken.
        for (int i = 0; i < 10; ++i) {
            t.advance_clock(std::chrono::milliseconds(60));
            t.draw(w);
        }
        EXPECT_TRUE(t.find_text(w, "Resolve vault conflict").has_value());
        // Both passwords contain "secret" ("local-secret" and "remote-secret"), so a single search
        // finds a leak from either side. The texts are looked at as drawn, which covers the whole
        // dialog and not just the text function behind its panels.
        bool redacted = false, leaked = false;
        for (const auto& d : t.drawn_texts(w)) {
            redacted = redacted || d.text.find("[redacted]") != std::string::npos;
            leaked = leaked || d.text.find("secret") != std::string::npos;
        }
        // In the small window the passwords lie below the body's fold.
        if (size.width >= 900) {
            EXPECT_TRUE(redacted);
        }
        // Checked at both sizes, unlike the marker: a secret must not be drawn in the small window
        // either.
        EXPECT_FALSE(leaked);
        std::string name = appearance == WindowAppearance::Dark ? "conflict-dialog-dark" : "conflict-dialog-light";
        // Without the suffix the small picture would have the same name as the large one of its
        // theme.
        if (size.width < 900)
            name += "-small";
        (void)vh::app::testing::save_test_screenshot(t, w, name);
    }
}

} // namespace conflict_dialog_test
