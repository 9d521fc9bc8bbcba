// Every dialog the vault's screens open, those of the settings rows, the SSH tab, the SFTP browser and the account
// menu, and the command palette, in the smallest window the program allows (550x350): each is opened the way its
// screen opens it, over the screen, and laid out for real; its panel lies in the window, every text it draws
// (labels, fields, buttons) lies whole inside the panel, clear of its edges, and a body taller than the room left
// scrolls its last part into view above the footer.
#include "app/assets/asset_source.h"
#include "app/components/confirm.h"
#include "app/components/tests/component_fixture.h"
#include "app/components/theme_access.h"
#include "app/context/app_hosts.h"
#include "app/context/shell_theme.h"
#include "app/hosts/hosts_view.h"
#include "app/keybindings/tests/quiet_settings_host.h"
#include "app/accounts/session_manager.h"
#include "app/actions/action_types.h"
#include "app/keybindings/app_menus.h"
#include "app/keybindings/keybinding_service.h"
#include "app/settings/settings_view.h"
#include "app/settings/tests/settings_fixture.h"
#include "app/sftp_editor/permissions_dialog.h"
#include "app/ssh_view/ssh_terminal_view.h"
#include "app/storage/privacy_state.h"
#include "app/storage/tests/temp_dir.h"
#include "app/storage/unlock_pin.h"
#include "app/workspace/unlock_account_dialog.h"
#include "platform/secret_store/secret_store.h"
#include "vornhale_core/keys/tests/ssh_keygen.h"
#include "app/keychain/keychain_view.h"
#include "app/known_hosts/known_hosts_view.h"
#include "app/palette/palette_root.h"
#include "app/snippets/snippets_view.h"
#include "app/storage/font_registry.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "app/vault/tests/vault_fixture.h"
#include "app/vault/vault_store.h"
#include "app/vault_lists/conflict_dialog.h"
#include "app/workspace/tests/screenshot_util.h"
#include "primitives/actions/register_actions.h"
#include "primitives/cmdk/cmdk.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/icon/icon_root.h"
#include "primitives/overlay/toast_layer.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vh::app {
namespace {

// Used twice: show opens the window at this size and expect_fits takes it as the window's area, so
// the size laid out and the size checked stay the same when this value changes.
constexpr ui::Size smallest_window { 550, 350 };

// The screen under the dialog, drawn as the program's root draws it (the theme's background, Inter at 16 px).
struct FitFrame {
    // The frame takes any view type through AnyView, so one frame serves the hosts, snippets,
    // keychain, settings, SSH and known hosts screens alike.
    ui::AnyView view;
    // Builders for elements that the screen does not draw itself, such as a dialog's anchor or the
    // palette. They are called again on each render, so they hold shared handles and not finished
    // elements.
    std::vector<std::function<ui::AnyElement(ui::Window&, ui::App&)>> extra;
    ui::AnyElement render(ui::Window& window, ui::Context<FitFrame>& cx)
    {
        // Font and text size are set on the root because they are inherited below it: the width of
        // a text, and so whether it fits, depends on them.
        ui::Div root = ui::div()
                           .size_full()
                           .bg(to_hsla(theme_colors(cx.app()).background))
                           .text_color(to_hsla(theme_colors(cx.app()).foreground))
                           .font_family("Inter")
                           .text_size(ui::px(16))
                           .child(ui::view_element(view));
        // The extras are added after the view, so they are painted over it, as a dialog has to be.
        for (const auto& e : extra)
            std::move(root).child(e(window, cx.app()));
        return root;
    }
};

// Name and hostname are separate so that a host can carry a long display name, which strains the
// layout, while its hostname stays the short address that its known-host entry repeats.
SshHost fit_host(std::string name, std::string hostname)
{
    SshHost h;
    h.name = std::move(name);
    h.hostname = std::move(hostname);
    h.port = 22;
    h.auth.value = SshHostAuth::Password { "deploy", SecretString("") };
    return h;
}

// The tests share one path. show puts a screen in a new window, expect_fits opens a dialog over it
// and checks the layout, and expect_scrolls_to then works on the dialog that expect_fits has left
// open. The window pointer links the steps, so the order matters.
class DialogsFitTest : public testing::VaultTest {
protected:
    void SetUp() override
    {
        // The base fixture's set-up runs first, as the steps after it build on it. The vault items
        // come last, because put writes through the app's vault context.
        VaultTest::SetUp();
        install_app_asset_source(t.app());
        (void)load_font_family(t.app(), "Inter");
        primitives::set_icon_root("icons");
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        primitives::single_line_input_bindings(t.app());
        primitives::text_area_bindings(t.app());
        init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
        // The widget theme is installed after the app theme here, and again in that order whenever
        // expect_fits changes the appearance.
        install_widget_theme(t.app());
        bound = make_context(&t.app());
        init_app_settings(t.app(), settings_host);
        (void)primitives::ToastLayer::install(t.app(), std::nullopt);
        // The id is kept because the keychain test needs it next to the key's content to make an
        // EditingKey.
        key = put(VaultItemKind::SshKey, json::to_value(deploy_key()));
        for (int i = 1; i <= 7; ++i) {
            std::string hostname = "10.0.1." + std::to_string(10 + i);
            host_ids.push_back(put(VaultItemKind::SshHost,
                                   json::to_value(fit_host("web-0" + std::to_string(i) + ".internal.example.org", hostname))));
            put(VaultItemKind::SshKnownHost, json::to_value(SshKnownHost { hostname, 22, "ssh-ed25519", "SHA256:fit" }));
        }
    }
    static SshKey deploy_key()
    {
        SshKey k;
        k.name = "deploy key for the production web servers";
        k.key_type = SshKeyType::Ed25519;
        k.fingerprint = "SHA256:c2hvdHNob3RzaG90c2hvdHNob3RzaG90c2hvdHNob3Q";
        k.public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFit deploy";
        return k;
    }
    VaultContext& vault() { return app_vault_context(t.app()); }
    Uuid put(VaultItemKind kind, json::Value content)
    {
        // The batch is a named vector because the result comes back through it: the Upsert goes in
        // without an id, write_vault_item fills one in, and the return line reads it out of the
        // same element.
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { kind, std::nullopt, std::move(content) } } };
        EXPECT_TRUE(write_vault_item(vault(), batch).has_value());
        return *std::get<VaultItemWrite::Upsert>(batch[0].change).id;
    }
    // The index counts in the store's own host list, not in host_ids. The cases call this when
    // their dialog opens, so they get the entry as it is at that moment.
    VaultEntry<SshHost> host_entry(size_t i) { return vault().items().hosts()[i]; }

    // The screen `make` builds, alone in the smallest window.
    template<typename V, typename Make>
    ui::Entity<V> show(Make make, std::vector<std::function<ui::AnyElement(ui::Window&, ui::App&)>> extra = {})
    {
        // An optional, because the view can be built only inside the window's callback, where the
        // window exists; the callback has filled it by the time open_window returns.
        std::optional<ui::Entity<V>> view;
        auto handle = t.open_window<FitFrame>({ smallest_window }, [&](ui::Window& w, ui::App& app) {
            // The view is made before the frame, since the frame wraps it. Here extra is moved
            // away, so the callback is good for one call.
            view = make(w, app);
            return app.new_entity<FitFrame>([&] { return FitFrame { ui::AnyView(*view), std::move(extra) }; });
        });
        // From here on all the helpers act on this window; the one shown before is no longer
        // reachable through the fixture.
        window = handle.window(t.app());
        window->set_active(true);
        // Recording is switched on before the first settle, so that the frames drawn there already
        // yield the text list that expect_fits takes as the bare screen.
        ui::set_records_drawn_texts(*window, true);
        settle();
        return *view;
    }
    void settle()
    {
        // Ten rounds of 60 ms move the test clock on by 600 ms in all. Drawing inside the loop
        // matters: what one frame schedules is run in the next round and shows in the frame after
        // it.
        for (int i = 0; i < 10; ++i) {
            t.run_until_parked();
            t.advance_clock(std::chrono::milliseconds(60));
            t.draw(*window);
        }
    }

    // Opens the dialog with `open` over the screen shown, then checks it: the panel inside the window, and each text
    // the dialog added (what the screen alone did not draw there) whole inside the panel, at least 4 px from its
    // sides; a text cut by the panel's edge would end on it. `whole` names texts that must be drawn.
    void expect_fits(const std::string& name, const std::function<void()>& open, std::vector<std::string> whole = {})
    {
        SCOPED_TRACE(name);
        // Taken before open() runs, because this list is what later tells the screen's own texts
        // from the dialog's. If a dialog were already open here, its texts would pass as
        // background and go unchecked.
        std::vector<ui::DrawnText> screen = t.drawn_texts(*window);
        open();
        settle();
        auto panel = t.bounds_of(*window, "dialog-panel");
        ASSERT_TRUE(panel.has_value()) << "no dialog";
        const ui::Bounds window_area { { 0, 0 }, smallest_window };
        // The margin applies to the left and right sides only, and half a pixel of rounding is
        // allowed on all four. With a panel from x = 20 to 530 and a margin of 4, a text may start
        // at 23.5 and end at 526.5; at the top it may start 0.5 px above the panel's edge.
        auto within = [](const ui::Bounds& inner, const ui::Bounds& outer, float margin) {
            return inner.left() >= outer.left() + margin - 0.5f && inner.right() <= outer.right() - margin + 0.5f
                && inner.top() >= outer.top() - 0.5f && inner.bottom() <= outer.bottom() + 0.5f;
        };
        EXPECT_TRUE(within(*panel, window_area, 0)) << "panel " << panel->left() << "," << panel->top() << " "
                                                    << panel->size.width << "x" << panel->size.height;
        size_t own = 0;
        for (const ui::DrawnText& d : t.drawn_texts(*window)) {
            // A text counts as the screen's only when both its wording and its bounds are
            // unchanged. A "Cancel" that the dialog draws elsewhere is therefore still checked,
            // even if the screen has one too.
            bool behind = std::any_of(screen.begin(), screen.end(), [&](const ui::DrawnText& s) {
                return s.text == d.text && s.bounds == d.bounds;
            });
            if (behind)
                continue;
            ++own;
            EXPECT_TRUE(within(d.bounds, *panel, 4)) << "\"" << d.text << "\" at " << d.bounds.left() << ","
                                                     << d.bounds.top() << " " << d.bounds.size.width << "x"
                                                     << d.bounds.size.height;
        }
        // At least three texts must be the dialog's own. Without this the loop above would pass
        // for an empty panel, having found nothing to compare.
        EXPECT_GT(own, 2u);
        for (const std::string& text : whole)
            EXPECT_TRUE(t.find_text(*window, text).has_value()) << "\"" << text << "\" is not drawn";
        // Pictures in both appearances, for example dialog_fit_pin_dark and dialog_fit_pin_light.
        // Their result is dropped, so they decide nothing about the test. The app is left in the
        // light appearance, and the dialog stays open for expect_scrolls_to.
        for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
            testing::install_theme(t.app(), appearance);
            install_widget_theme(t.app());
            window->refresh();
            settle();
            (void)testing::save_test_screenshot(t, *window,
                                                "dialog_fit_" + name + (appearance == WindowAppearance::Dark ? "_dark" : "_light"));
        }
    }

    // The wheel over the dialog's body, just above the footer button `footer`, brings `text` (the body's last) into
    // view between the panel's top and the footer: what the window's height leaves out is reached by scrolling.
    void expect_scrolls_to(const std::string& text, const std::string& footer)
    {
        SCOPED_TRACE("scrolled to " + text);
        // Panel and footer are measured once, before scrolling, which holds as long as the wheel
        // moves the body alone.
        auto panel = t.bounds_of(*window, "dialog-panel");
        auto button = t.find_text(*window, footer);
        ASSERT_TRUE(panel && button);
        // The button's bounds are those of its label, so the 8 px leave room for the button's own
        // padding above it. With the label's top at 300 the text has to end at 292 or higher. A
        // text that is not drawn counts as not shown.
        auto shown = [&] {
            auto b = t.find_text(*window, text);
            return b && b->top() >= panel->top() && b->bottom() <= button->top() - 8;
        };
        // Up to six turns of 200 px, 1200 px in all, ending as soon as the text is in view. A body
        // that needs no scrolling passes without a turn. The wheel is aimed 40 px above the footer
        // label, at the panel's middle, to land on the body.
        for (int i = 0; i < 6 && !shown(); ++i) {
            t.simulate_scroll(*window, { panel->center().x, button->top() - 40 }, { 0, -200 });
            settle();
        }
        auto b = t.find_text(*window, text);
        EXPECT_TRUE(shown()) << (b ? std::to_string(b->top()) + ".." + std::to_string(b->bottom()) : "not drawn")
                             << " in " << panel->top() << ".." << button->top();
    }

    // Waits for what a background task opens (a file read), then lets the dialog settle.
    void wait_for_panel()
    {
        // A file read on another thread needs real time, which the test clock cannot give, hence
        // the 5 ms sleep: 500 rounds wait at least 2.5 s before giving up. Giving up is silent
        // here; expect_fits then reports "no dialog".
        for (int i = 0; i < 500 && !t.bounds_of(*window, "dialog-panel"); ++i) {
            t.run_until_parked();
            t.advance_clock(std::chrono::milliseconds(20));
            t.draw(*window);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Declared before the app so that it is destroyed after it: init_app_settings hands this host
    // to the app. In the same way bound, made from the app, is declared after t and goes first.
    test::QuietSettingsHost settings_host;
    ui::test::TestApp t;
    std::unique_ptr<VaultContext> bound;
    // Not owned. It is set by show and must not be used between remove_window and the next show.
    ui::Window* window { nullptr };
    Uuid key;
    std::vector<Uuid> host_ids;
};

TEST_F(DialogsFitTest, TheHostsDialogs)
{
    struct Case {
        std::string name;
        std::function<void(HostsView&, ui::Window&, ui::App&)> open;
        std::vector<std::string> whole;
    };
    std::vector<Case> cases {
        { "host", [](HostsView& v, ui::Window& w, ui::App& a) { v.open_create_host(w, a); }, { "Create host", "Cancel" } },
        { "group", [](HostsView& v, ui::Window& w, ui::App& a) { v.open_create_group(w, a); }, { "Cancel" } },
        { "install_key", [this](HostsView& v, ui::Window& w, ui::App& a) { v.install_ssh_key_clicked(host_entry(0), w, a); },
          { "Cancel" } },
        { "delete_host", [this](HostsView& v, ui::Window& w, ui::App& a) { v.confirm_delete_host(host_entry(0), w, a); }, {} },
    };
    // Each case gets a new window and a new view, so the dialog of one case is neither on the
    // screen nor in the text snapshot of the next.
    for (const Case& c : cases) {
        auto view = show<HostsView>([](ui::Window&, ui::App& app) {
            return app.new_entity<HostsView>([](ui::Context<HostsView>& cx) { return HostsView(cx); });
        });
        // The opener runs inside the view's update, with the view borrowed for change, and the
        // window is looked up when it runs, not when the case table is built.
        expect_fits(c.name, [&] { view.update(t.app(), [&](HostsView& v, auto&) { c.open(v, *window, t.app()); }); }, c.whole);
        window->remove_window();
        // Lets work still queued by the removed window finish before the next case opens its own.
        t.run_until_parked();
    }
}

TEST_F(DialogsFitTest, TheSnippetsDialogs)
{
    auto view = show<SnippetsView>([](ui::Window&, ui::App& app) {
        return app.new_entity<SnippetsView>([](ui::Context<SnippetsView>& cx) { return SnippetsView(cx); });
    });
    expect_fits("snippet", [&] { view.update(t.app(), [&](SnippetsView& v, auto&) { v.open_new_snippet(*window, t.app()); }); },
                { "Save snippet", "Cancel", "Create snippet" });
}

TEST_F(DialogsFitTest, TheKeychainDialogs)
{
    struct Case {
        std::string name;
        std::function<void(KeychainView&, ui::Window&, ui::App&)> open;
        std::vector<std::string> whole;
    };
    // The install_on_hosts case joins the content from deploy_key() with the id stored by SetUp,
    // so the dialog is given the very key the vault holds.
    std::vector<Case> cases {
        { "key", [](KeychainView& v, ui::Window& w, ui::App& a) { v.create_key(w, a); }, { "Cancel" } },
        { "identity", [](KeychainView& v, ui::Window& w, ui::App& a) { v.create_identity(w, a); }, { "Cancel" } },
        { "install_on_hosts",
          [this](KeychainView& v, ui::Window& w, ui::App& a) { v.install_on_hosts(EditingKey { deploy_key(), key }, w, a); },
          { "Install on Hosts", "Cancel", "Install Key" } },
    };
    for (const Case& c : cases) {
        auto view = show<KeychainView>([](ui::Window& w, ui::App& app) {
            return app.new_entity<KeychainView>([&](ui::Context<KeychainView>& cx) { return KeychainView(w, cx); });
        });
        expect_fits(c.name, [&] { view.update(t.app(), [&](KeychainView& v, auto&) { c.open(v, *window, t.app()); }); }, c.whole);
        window->remove_window();
        t.run_until_parked();
    }
}

TEST_F(DialogsFitTest, TheConflictDialog)
{
    // The state is made before the screen because the anchor's builder captures a copy of it. Its
    // members are shared handles, so what the test writes through its own copy reaches the anchor.
    ConflictDialogState state = new_conflict_dialog_state();
    VaultConflictEntry entry;
    entry.item_id = host_ids[0];
    entry.kind = VaultItemKind::SshHost;
    // Both sides keep the name and differ in hostname and port, so the dialog has real differences
    // to lay out, with long values on either side.
    entry.local = *json::parse(R"({"name":"web","hostname":"web-01.internal.example.org","port":22})");
    entry.remote = *json::parse(R"({"name":"web","hostname":"web-02.internal.example.org","port":2222})");
    entry.remote_version = 7;
    auto view = show<HostsView>(
        [](ui::Window&, ui::App& app) { return app.new_entity<HostsView>([](ui::Context<HostsView>& cx) { return HostsView(cx); }); },
        { [state](ui::Window&, ui::App&) { return conflict_dialog_anchor(state); } });
    (void)view;
    expect_fits("conflict", [&] {
        *state.pending_conflict = entry;
        // The entry is stored before the dialog opens, so that the first frame with the dialog
        // already has a conflict to show.
        state.dialog.set_open(true, *window, t.app());
    }, { "Resolve vault conflict", "Keep Remote", "Keep Local", "Duplicate Local" });
}

// The palette on its root list (ten entries, more than the window's height shows), with a query typed in it.
TEST_F(DialogsFitTest, ThePalette)
{
    auto cmdk = install_app_palette(t.app());
    auto view = show<HostsView>([](ui::Window&, ui::App& app) {
        return app.new_entity<HostsView>([](ui::Context<HostsView>& cx) { return HostsView(cx); });
    }, { [cmdk](ui::Window&, ui::App&) { return ui::AnyElement(ui::view_element(ui::AnyView(cmdk))); } });
    (void)view;
    expect_fits("palette_root", [&] {
        // toggle opens the palette here because it starts closed; a second call would close it.
        cmdk.update(t.app(), [&](primitives::Cmdk& c, ui::Context<primitives::Cmdk>& cx) { c.toggle(*window, cx); });
    }, { "Connect to host...", "Run" });
    // What is typed goes into the search field, which keeps its height above the rows: the field's text is drawn
    // by the field itself, so the rows under it show where it ends.
    t.simulate_input(*window, "lock");
    settle();
    // Read after typing to prove that the input reached the palette's query. If the focus were
    // elsewhere, the position checks below would be judging an unfiltered list.
    auto content = cmdk.read(t.app()).live_content();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->read(t.app()).query, "lock");
    // Measured again, as the filtered list may have changed the panel's height and place. With the
    // panel's top at 30, the first row has to start at 74 or lower.
    auto panel = t.bounds_of(*window, "dialog-panel");
    auto first_row = t.find_text(*window, "Lock account");
    ASSERT_TRUE(panel && first_row);
    EXPECT_GE(first_row->top(), panel->top() + 44) << "the search field's 44 px lie above the rows, in the panel";
    EXPECT_GE(panel->top(), 0);
}


// The settings rows' two dialogs, opened by the settings view's own openers over the view.
TEST_F(DialogsFitTest, TheSettingsDialogs)
{
    // The actions are registered before the key bindings are applied, since bindings refer to
    // actions. The device privacy state is likewise set up before the settings view is built.
    register_app_actions();
    term_ui::register_terminal_actions();
    test::NullPrivacyHost privacy_host;
    init_device_privacy(t.app(), privacy_host);
    load_privacy_for_account(t.app());
    KeybindingService::install(t.app(), &apply_keybindings_and_menus);
    apply_keybindings_and_menus(t.app());
    struct Case {
        std::string name;
        std::function<void(SettingsView&, ui::Window&, ui::App&)> open;
        std::vector<std::string> whole;
        // The label furthest down in the dialog's body: once it can be scrolled into view, the
        // rest of the body can be reached too.
        std::string last;
    };
    std::vector<Case> cases {
        { "pin", [](SettingsView& v, ui::Window& w, ui::App& a) { v.open_pin_dialog(w, a); },
          { "Set a PIN", "Save PIN", "Cancel" }, "Confirm PIN" },
        { "password_reset", [](SettingsView& v, ui::Window& w, ui::App& a) { v.open_password_reset_dialog(w, a); },
          { "Reset password", "Cancel" }, "Confirm password" },
    };
    for (const Case& c : cases) {
        auto view = show<SettingsView>([](ui::Window& w, ui::App& app) { return SettingsView::create(w, app); });
        expect_fits(c.name, [&] { view.update(t.app(), [&](SettingsView& v, auto&) { c.open(v, *window, t.app()); }); }, c.whole);
        expect_scrolls_to(c.last, "Cancel");
        window->remove_window();
        t.run_until_parked();
    }
}

// The unlock-account dialog of another remembered account, on its PIN and, switched, on its password.
TEST_F(DialogsFitTest, TheUnlockAccountDialog)
{
    test::NullPrivacyHost privacy_host;
    init_device_privacy(t.app(), privacy_host);
    // The secret store lives in memory, so the test leaves the computer's own key store alone. The
    // phase reads as a constant and writes to it are ignored.
    install_accounts(t.app(), std::make_shared<platform::MemorySecretStore>(), *bound,
                     PhaseAccess { [](ui::App&) { return uint8_t(2); }, [](ui::App&, uint8_t) {} });
    Uuid account = Uuid::new_v4();
    {
        // The block ends the database lock and the statement before set_unlock_pin is given the
        // same database.
        auto db = t->global<AppDatabase>().lock();
        auto stmt = db->prepare("INSERT INTO accounts (id, username, avatar_color, created_at, kdf_salt, "
                                "kdf_memory, kdf_iterations, kdf_parallelism, verification_blob, "
                                "remembered_access_state, last_used_at) "
                                "VALUES (?1, 'alice.operations@example.org', 'green', 0, x'00', 1, 1, 1, x'00', "
                                "'unlockable', 0)");
        ASSERT_TRUE(stmt.has_value());
        ASSERT_TRUE(stmt->bind_blob(1, account.bytes()).has_value());
        ASSERT_TRUE(stmt->run().has_value());
    }
    // The PIN has to exist before the dialog opens: both passes expect it to start in PIN mode.
    ASSERT_TRUE(set_unlock_pin(t->global<DevicePrivacyState>(), t->global<AppDatabase>(), account, "0123").has_value());
    for (bool pin : { true, false }) {
        // A new handle for each pass, shared by the anchor, which draws the dialog, and the test,
        // which opens it and reads its view.
        auto link = std::make_shared<const primitives::DialogHandle<UnlockAccountDialog>>();
        auto target = std::make_shared<std::optional<Uuid>>(account);
        auto view = show<HostsView>(
            [](ui::Window&, ui::App& app) { return app.new_entity<HostsView>([](ui::Context<HostsView>& cx) { return HostsView(cx); }); },
            { [link, target](ui::Window&, ui::App&) { return unlock_dialog_anchor(link, target); } });
        (void)view;
        expect_fits(pin ? "unlock_pin" : "unlock_password", [&] {
            link->set_open(true, *window, t.app());
            // The handle's view is read after a settle, once the opened dialog has been built. The
            // password pass then switches the mode by hand, and the switch's label names the other
            // mode: "Use password" while the PIN is asked for. A failed ASSERT in this lambda
            // leaves the lambda alone; expect_fits goes on.
            settle();
            auto dialog = link->view();
            ASSERT_TRUE(dialog.has_value());
            auto content = dialog->read(t.app()).content;
            ASSERT_TRUE(content.read(t.app()).pin_mode());
            if (!pin)
                content.update(t.app(), [](UnlockAccountDialog& d, auto& cx) { d.toggle_unlock_mode(cx); });
        }, { "alice.operations@example.org", pin ? "Use password" : "Use PIN" });
        window->remove_window();
        t.run_until_parked();
    }
}

// Stands in for a connection: it drops what is typed, resizes and shutdown, and reports a remote
// session with no process or folder. What happens in the tab is thus driven by the update channel.
struct FitQuietBackend final : term_ui::TerminalBackend {
    void write(std::vector<uint8_t>) override {}
    void resize(term_ui::TerminalSize) override {}
    void shutdown() override {}
    std::optional<uint32_t> process_id() const override { return std::nullopt; }
    bool is_remote() const override { return true; }
    std::optional<std::string> working_directory() const override { return std::nullopt; }
    term_ui::AutocompleteContext completion_context() const override { return {}; }
    term_ui::AutocompleteExecutor command_executor() const override { return {}; }
};

// The SSH tab's two questions, opened by the tab's view from the session's updates: the host key (new, and
// changed) and the shell companion (the offer, and a failed update with its error).
TEST_F(DialogsFitTest, TheSshTabQuestions)
{
    struct Case {
        std::string name;
        SshConnectionState update;
        std::vector<std::string> whole;
        // The footer text differs by question, so each case names the button above which the body
        // has to end.
        std::string last, footer;
    };
    const std::string long_label = "web-01.internal.example.org:22";
    // The two host key cases send the same kind of prompt. What tells them apart is the optional
    // older fingerprint: absent it gives "Verify Host Fingerprint", present it gives "Host Key
    // Changed".
    std::vector<Case> cases {
        { "host_key_new",
          ssh_state::HostKeyPrompt { core::SshHostKeyPrompt { "10.0.1.11", "ssh-ed25519",
                                                              "SHA256:c2hvdHNob3RzaG90c2hvdHNob3RzaG90c2hvdHNob3Q",
                                                              std::nullopt, 22 } },
          { "Verify Host Fingerprint", "Accept & Save" }, "Fingerprint", "Reject" },
        { "host_key_changed",
          ssh_state::HostKeyPrompt { core::SshHostKeyPrompt { "10.0.1.11", "ssh-ed25519",
                                                              "SHA256:c2hvdHNob3RzaG90c2hvdHNob3RzaG90c2hvdHNob3Q",
                                                              std::string("SHA256:b2xka2V5b2xka2V5b2xka2V5b2xka2V5b2xka2V5"),
                                                              22 } },
          { "Host Key Changed", "Replace Known Host" }, "Presented", "Reject" },
        { "companion_offer", ssh_state::CompanionInstallOffer { "0.1.3" }, { "Install Shell Companion" }, "Required Version", "Install" },
        { "companion_update_failed",
          ssh_state::CompanionUpdateFailed { "exit status 1: /home/deploy/.local/bin is not writable by this user",
                                             "0.1.3", std::string("0.1.2") },
          { "Shell Companion Update Failed" }, "Installed Version", "Retry" },
    };
    for (const Case& c : cases) {
        // The ends not handed to the view stay in these locals until the iteration is over, which
        // keeps the channels open. Nothing is sent on e_tx, so the stream does not end while the
        // dialog is checked.
        auto [u_tx, u_rx] = channel<SshConnectionState>();
        auto [k_tx, k_rx] = channel<uint8_t>();
        auto [c_tx, c_rx] = channel<uint8_t>();
        auto [e_tx, e_rx] = channel<StreamEnded>();
        auto runtime = term_ui::create_terminal_runtime(std::make_unique<FitQuietBackend>(), term::Config {},
                                                        term_ui::TerminalSize { 8, 17, 80, 24 }, {}, std::nullopt);
        auto rt = std::make_shared<std::optional<term_ui::TerminalRuntime>>(std::move(runtime));
        SshTerminalViewArgs args;
        args.terminal_view = t.app().new_entity<term_ui::TerminalView>(
            [&] { return term_ui::TerminalView(std::move(**rt), term_ui::TerminalAppearance::default_appearance()); });
        args.updates = std::move(u_rx);
        args.stream_end = std::move(e_rx);
        args.host_label = std::make_shared<std::string>(long_label);
        args.host_name = "web-01.internal.example.org";
        args.hostname = "10.0.1.11";
        args.host_id = host_ids[0];
        args.host_key_decisions = std::move(k_tx);
        args.companion_decisions = std::move(c_tx);
        args.remote_autocomplete_enabled = true;
        // The view takes its arguments by move. Holding them through a shared pointer keeps the
        // callback copyable, but they are spent after the one view is built.
        auto shared_args = std::make_shared<SshTerminalViewArgs>(std::move(args));
        auto view = show<SshTerminalView>([shared_args](ui::Window&, ui::App& app) {
            return app.new_entity<SshTerminalView>(
                [&](ui::Context<SshTerminalView>& cx) { return SshTerminalView(std::move(*shared_args), cx); });
        });
        (void)view;
        // The session is authenticated and settled before expect_fits takes its snapshot;
        // otherwise texts the tab changes on connecting would be counted as the dialog's and fail
        // the panel check.
        u_tx.send(ssh_state::Authenticated {});
        settle();
        expect_fits(c.name, [&] { u_tx.send(c.update); }, c.whole);
        expect_scrolls_to(c.last, c.footer);
        window->remove_window();
        t.run_until_parked();
    }
}

// The SFTP browser's permissions dialog, opened on its anchor with a request as the browser makes it.
TEST_F(DialogsFitTest, ThePermissionsDialog)
{
    auto dialog = std::make_shared<const primitives::DialogHandle<PermissionsDialog>>();
    // Shared by the test, which fills it, and the anchor's callback, which empties it.
    auto pending = std::make_shared<std::optional<PermissionsRequest>>();
    auto view = show<HostsView>(
        [](ui::Window&, ui::App& app) { return app.new_entity<HostsView>([](ui::Context<HostsView>& cx) { return HostsView(cx); }); },
        { [dialog, pending](ui::Window&, ui::App&) {
            return permissions_dialog_anchor(dialog, [pending] {
                auto r = std::move(*pending);
                // Moving out of an optional leaves it engaged, so the reset is what makes the
                // request be handed over once; without it a later call would return a hollow
                // request.
                pending->reset();
                return r;
            });
        } });
    (void)view;
    PermissionsRequest request;
    request.targets = { { "/srv/www/releases/2026-12-30-build-4711/public", 1 } };
    request.owner_choices = { { "root", 0 }, { "deploy", 1000 }, { "www-data", 33 } };
    request.group_choices = { { "root", 0 }, { "deploy", 1000 }, { "www-data", 33 } };
    // Both ids have to occur in the choices above: 1000 is "deploy" among the owners, 33 is
    // "www-data" among the groups.
    request.current_owner = 1000;
    request.current_group = 33;
    request.on_submit = [](const PermissionsChange&, const std::vector<PermissionsTarget>&, ui::App&) {};
    request.name = "public";
    // The leading zero makes this octal: 02775 is the setgid bit with rwxrwxr-x, 1533 in decimal.
    // Written as 2775 it would be another set of bits.
    request.initial_mode = 02775;
    request.is_directory = true;
    expect_fits("permissions", [&] {
        *pending = request;
        // The request is in place before the opening, because the anchor's callback fetches it
        // from there.
        dialog->set_open(true, *window, t.app());
    }, { "Cancel", "Save permissions" });
    expect_scrolls_to("Numeric mode", "Cancel");
}

// The two "Import Local" dialogs, which read this computer's ~/.ssh: HOME is a folder of the test's own.
class DialogsFitImportTest : public DialogsFitTest {
protected:
    void SetUp() override
    {
        // Copied into a string at once, since the pointer from getenv may not survive the setenv
        // that follows. HOME is changed before the base set-up, so nothing run there sees the real
        // home.
        if (const char* old = std::getenv("HOME"))
            saved_home = old;
        ::setenv("HOME", home.path().c_str(), 1);
        std::filesystem::create_directories(home.path() / ".ssh");
        DialogsFitTest::SetUp();
    }
    void TearDown() override
    {
        // The base is torn down while HOME still names the test folder; then the old value
        // returns. The folder itself outlives this, as a member of the fixture.
        DialogsFitTest::TearDown();
        if (saved_home)
            ::setenv("HOME", saved_home->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    std::filesystem::path ssh() const { return home.path() / ".ssh"; }
    testing::TempDir home;
    // Empty when HOME was not set at all, in which case TearDown unsets it again instead of
    // leaving an empty value.
    std::optional<std::string> saved_home;
};

TEST_F(DialogsFitImportTest, TheKnownHostsImportDialog)
{
    // Real keys' blobs, so that each line reads as an entry; eight hosts, more than the window shows.
    core::key_testing::keygen(ssh() / "fit_key", "ed25519");
    std::string pub;
    std::getline(std::ifstream(ssh() / "fit_key.pub"), pub);
    // Cuts the last field of the public key line, its comment: "ssh-ed25519 AAAA... me@box"
    // becomes "ssh-ed25519 AAAA...", which is what a known_hosts line carries after the host. This
    // relies on a comment being there and holding no space.
    std::string blob = pub.substr(0, pub.rfind(' '));
    {
        // The inner block closes the file, so its lines are on disk before the import reads them.
        std::ofstream file(ssh() / "known_hosts");
        for (int i = 1; i <= 8; ++i)
            file << "build-runner-0" << i << ".ci.internal.example.org " << blob << "\n";
        // A ninth line whose host is hashed, so it offers no name to list. The button's "Import 8
        // known hosts" shows that it is left out of the count.
        file << "|1|hashedhashedhashed=|hashedhashed= " << blob << "\n";
    }
    std::filesystem::remove(ssh() / "fit_key");
    auto view = show<KnownHostsView>([](ui::Window&, ui::App& app) {
        return app.new_entity<KnownHostsView>([](ui::Context<KnownHostsView>& cx) { return KnownHostsView(cx); });
    });
    expect_fits("known_hosts_import", [&] {
        view.update(t.app(), [&](KnownHostsView& v, auto&) { v.import_local(*window, t.app()); });
        // The wait belongs to the opening step: settle moves the test clock alone, and the panel
        // has to exist when expect_fits looks for it.
        wait_for_panel();
    }, { "Import 8 known hosts", "Cancel" });
    expect_scrolls_to("build-runner-08.ci.internal.example.org", "Cancel");
}

TEST_F(DialogsFitImportTest, TheLocalKeysImportDialog)
{
    // Four Ed25519 keys and the RSA key below make the five on the button. Two of the names lack
    // the id_ prefix, so the count also proves that keys are not found by that prefix.
    for (const char* name : { "id_ed25519", "id_ed25519_production_web_servers_2026", "work_laptop", "ci_runner" })
        core::key_testing::keygen(ssh() / name, "ed25519");
    core::key_testing::keygen(ssh() / "id_rsa", "rsa");
    auto view = show<KeychainView>([](ui::Window& w, ui::App& app) {
        return app.new_entity<KeychainView>([&](ui::Context<KeychainView>& cx) { return KeychainView(w, cx); });
    });
    expect_fits("local_keys_import", [&] {
        view.update(t.app(), [&](KeychainView& v, auto&) { v.import_local(*window, t.app()); });
        wait_for_panel();
    }, { "Import 5 SSH keys", "Cancel" });
    // The last of the five names in alphabetical order, after id_rsa, and so expected at the end
    // of the list. A new key that sorts later would have to take its place here, and the count
    // above would change as well.
    expect_scrolls_to("work_laptop", "Cancel");
}

} // namespace
} // namespace vh::app
