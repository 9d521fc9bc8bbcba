// Every dialog the vault's screens open, and the command palette, in the smallest window the program allows
// (550x350): each is opened the way its screen opens it, over the screen, and laid out for real; its panel lies in
// the window, and every text it draws (labels, fields, buttons) lies whole inside the panel, clear of its edges.
#include "app/assets/asset_source.h"
#include "app/components/confirm.h"
#include "app/components/tests/component_fixture.h"
#include "app/components/theme_access.h"
#include "app/context/app_hosts.h"
#include "app/context/shell_theme.h"
#include "app/hosts/hosts_view.h"
#include "app/keybindings/tests/quiet_settings_host.h"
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

#include <functional>
#include <string>
#include <vector>

namespace vh::app {
namespace {

constexpr ui::Size smallest_window { 550, 350 };

// The screen under the dialog, drawn as the program's root draws it (the theme's background, Inter at 16 px).
struct FitFrame {
    ui::AnyView view;
    std::vector<std::function<ui::AnyElement(ui::Window&, ui::App&)>> extra;
    ui::AnyElement render(ui::Window& window, ui::Context<FitFrame>& cx)
    {
        ui::Div root = ui::div()
                           .size_full()
                           .bg(to_hsla(theme_colors(cx.app()).background))
                           .text_color(to_hsla(theme_colors(cx.app()).foreground))
                           .font_family("Inter")
                           .text_size(ui::px(16))
                           .child(ui::view_element(view));
        for (const auto& e : extra)
            std::move(root).child(e(window, cx.app()));
        return root;
    }
};

SshHost fit_host(std::string name, std::string hostname)
{
    SshHost h;
    h.name = std::move(name);
    h.hostname = std::move(hostname);
    h.port = 22;
    h.auth.value = SshHostAuth::Password { "deploy", SecretString("") };
    return h;
}

class DialogsFitTest : public testing::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        install_app_asset_source(t.app());
        (void)load_font_family(t.app(), "Inter");
        primitives::set_icon_root("icons");
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        primitives::single_line_input_bindings(t.app());
        primitives::text_area_bindings(t.app());
        init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
        install_widget_theme(t.app());
        bound = make_context(&t.app());
        init_app_settings(t.app(), settings_host);
        (void)primitives::ToastLayer::install(t.app(), std::nullopt);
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
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { kind, std::nullopt, std::move(content) } } };
        EXPECT_TRUE(write_vault_item(vault(), batch).has_value());
        return *std::get<VaultItemWrite::Upsert>(batch[0].change).id;
    }
    VaultEntry<SshHost> host_entry(size_t i) { return vault().items().hosts()[i]; }

    // The screen `make` builds, alone in the smallest window.
    template<typename V, typename Make>
    ui::Entity<V> show(Make make, std::vector<std::function<ui::AnyElement(ui::Window&, ui::App&)>> extra = {})
    {
        std::optional<ui::Entity<V>> view;
        auto handle = t.open_window<FitFrame>({ smallest_window }, [&](ui::Window& w, ui::App& app) {
            view = make(w, app);
            return app.new_entity<FitFrame>([&] { return FitFrame { ui::AnyView(*view), std::move(extra) }; });
        });
        window = handle.window(t.app());
        window->set_active(true);
        ui::set_records_drawn_texts(*window, true);
        settle();
        return *view;
    }
    void settle()
    {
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
        std::vector<ui::DrawnText> screen = t.drawn_texts(*window);
        open();
        settle();
        auto panel = t.bounds_of(*window, "dialog-panel");
        ASSERT_TRUE(panel.has_value()) << "no dialog";
        const ui::Bounds window_area { { 0, 0 }, smallest_window };
        auto within = [](const ui::Bounds& inner, const ui::Bounds& outer, float margin) {
            return inner.left() >= outer.left() + margin - 0.5f && inner.right() <= outer.right() - margin + 0.5f
                && inner.top() >= outer.top() - 0.5f && inner.bottom() <= outer.bottom() + 0.5f;
        };
        EXPECT_TRUE(within(*panel, window_area, 0)) << "panel " << panel->left() << "," << panel->top() << " "
                                                    << panel->size.width << "x" << panel->size.height;
        size_t own = 0;
        for (const ui::DrawnText& d : t.drawn_texts(*window)) {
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
        EXPECT_GT(own, 2u);
        for (const std::string& text : whole)
            EXPECT_TRUE(t.find_text(*window, text).has_value()) << "\"" << text << "\" is not drawn";
        for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
            testing::install_theme(t.app(), appearance);
            install_widget_theme(t.app());
            window->refresh();
            settle();
            (void)testing::save_test_screenshot(t, *window,
                                                "dialog_fit_" + name + (appearance == WindowAppearance::Dark ? "_dark" : "_light"));
        }
    }

    test::QuietSettingsHost settings_host;
    ui::test::TestApp t;
    std::unique_ptr<VaultContext> bound;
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
    for (const Case& c : cases) {
        auto view = show<HostsView>([](ui::Window&, ui::App& app) {
            return app.new_entity<HostsView>([](ui::Context<HostsView>& cx) { return HostsView(cx); });
        });
        expect_fits(c.name, [&] { view.update(t.app(), [&](HostsView& v, auto&) { c.open(v, *window, t.app()); }); }, c.whole);
        window->remove_window();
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
    ConflictDialogState state = new_conflict_dialog_state();
    VaultConflictEntry entry;
    entry.item_id = host_ids[0];
    entry.kind = VaultItemKind::SshHost;
    entry.local = *json::parse(R"({"name":"web","hostname":"web-01.internal.example.org","port":22})");
    entry.remote = *json::parse(R"({"name":"web","hostname":"web-02.internal.example.org","port":2222})");
    entry.remote_version = 7;
    auto view = show<HostsView>(
        [](ui::Window&, ui::App& app) { return app.new_entity<HostsView>([](ui::Context<HostsView>& cx) { return HostsView(cx); }); },
        { [state](ui::Window&, ui::App&) { return conflict_dialog_anchor(state); } });
    (void)view;
    expect_fits("conflict", [&] {
        *state.pending_conflict = entry;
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
        cmdk.update(t.app(), [&](primitives::Cmdk& c, ui::Context<primitives::Cmdk>& cx) { c.toggle(*window, cx); });
    }, { "Connect to host...", "Run" });
    // What is typed goes into the search field, which keeps its height above the rows: the field's text is drawn
    // by the field itself, so the rows under it show where it ends.
    t.simulate_input(*window, "lock");
    settle();
    auto content = cmdk.read(t.app()).live_content();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->read(t.app()).query, "lock");
    auto panel = t.bounds_of(*window, "dialog-panel");
    auto first_row = t.find_text(*window, "Lock account");
    ASSERT_TRUE(panel && first_row);
    EXPECT_GE(first_row->top(), panel->top() + 44) << "the search field's 44 px lie above the rows, in the panel";
    EXPECT_GE(panel->top(), 0);
}

} // namespace
} // namespace vh::app
