// The keychain view and its dialogs in a window of their own over a real vault database: the list plan and filter,
// the cards' actions, the key dialog's modes with a key executor the test drives, the identity dialog's modes and
// the local keys import.
#include "app/context/app_hosts.h"
#include "app/keychain/identity_dialog.h"
#include "app/keychain/install_hosts_dialog.h"
#include "app/keychain/key_dialog.h"
#include "app/keychain/keychain_view.h"
#include "app/keychain/local_keys_dialog.h"
#include "app/storage/settings_state.h"
#include "app/theme/app_theme.h"
#include "app/vault/tests/vault_fixture.h"
#include "app/vault/vault_store.h"
#include "app/vault_lists/card_actions.h"
#include "app/vault_lists/row_data.h"
#include "app/vault_lists/tests/narrow_header_check.h"
#include "base/log.h"
#include "base/utf8.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/overlay/layer_container.h"
#include "primitives/overlay/toast_layer.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/click_witness.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>

namespace vh::app {
namespace {

SshKey key_record(std::string name, SshKeyType type, std::string fingerprint)
{
    SshKey k;
    k.name = std::move(name);
    k.key_type = type;
    k.fingerprint = std::move(fingerprint);
    k.public_key = "ssh-ed25519 AAAA test";
    return k;
}

TEST(KeychainPlan, HeadersOnlyWithBothKindsAndChunksByColumns)
{
    struct Case {
        const char* name;
        size_t identities, keys;
        uint16_t columns;
        bool headers;
        std::vector<std::tuple<VaultListRow::Kind, size_t, size_t>> rows;
    };
    using K = VaultListRow::Kind;
    std::vector<Case> cases {
        { "profiles only", 7, 0, 3, false, { { K::FirstSectionCards, 0, 3 }, { K::FirstSectionCards, 3, 6 }, { K::FirstSectionCards, 6, 7 } } },
        { "both", 1, 2, 2, true, { { K::Heading, 0, 0 }, { K::FirstSectionCards, 0, 1 }, { K::Heading, 0, 0 }, { K::SecondSectionCards, 0, 2 } } },
        { "a query matching keys only", 0, 1, 6, true, { { K::Heading, 0, 0 }, { K::SecondSectionCards, 0, 1 } } },
        { "nothing", 0, 0, 2, true, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = keychain_list_rows(c.identities, c.keys, c.columns, c.headers);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].kind, std::get<0>(c.rows[i]));
            if (rows[i].kind == K::Heading)
                EXPECT_EQ(rows[i].heading, i == 0 && c.identities ? "Profiles" : "SSH Keys");
            else
                EXPECT_EQ(std::pair(rows[i].start, rows[i].end), std::pair(std::get<1>(c.rows[i]), std::get<2>(c.rows[i])));
        }
    }
    for (auto [width, columns] : { std::pair(959.0f, 2), { 960.0f, 3 }, { 2000.0f, 6 }, { 2240.0f, 6 }, { 100.0f, 1 } }) {
        SCOPED_TRACE(width);
        EXPECT_EQ(card_grid_columns(width), columns);
    }
}

TEST(KeychainFilter, MatchesTheLowerCasedSearchTextsAsTyped)
{
    std::vector<VaultEntry<SshKey>> keys {
        { Uuid::new_v7_at(1), key_record("Prod Laptop", SshKeyType::Ed25519, "SHA256:abc") },
        { Uuid::new_v7_at(2), key_record("build", SshKeyType::Rsa4096, "SHA256:def") },
        { Uuid::new_v7_at(3), key_record("old", SshKeyType::Rsa2048, "") },
    };
    std::vector<VaultEntry<SshIdentity>> identities {
        { Uuid::new_v7_at(4), SshIdentity { "prod", "root", SecretString("pw"), std::nullopt } },
        { Uuid::new_v7_at(5), SshIdentity { "both", "deploy", SecretString("pw"), keys[0].id } },
        { Uuid::new_v7_at(6), SshIdentity { "gone key", "x", std::nullopt, Uuid::new_v7_at(99) } },
        { Uuid::new_v7_at(7), SshIdentity { "production", "admin", std::nullopt, std::nullopt } },
    };
    struct Case {
        const char* query;
        std::vector<std::string> identities;
        std::vector<std::string> keys;
    };
    std::vector<Case> cases {
        { "ED25519", {}, { "Prod Laptop" } },
        { "rsa 4096", {}, { "build" } },
        { "sha256:", {}, { "Prod Laptop", "build" } },
        { "password only", { "prod" }, {} },
        { "key + password", { "both" }, {} },
        { "no auth configured", { "gone key", "production" }, {} },
        { "prod ", { "prod" }, { "Prod Laptop" } },
        { "", { "prod", "both", "gone key", "production" }, { "Prod Laptop", "build", "old" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::string query = lower_unicode(c.query);
        auto irows = identity_row_data(identities, keys, query, {});
        auto krows = key_row_data(keys, query, {});
        filter_keychain_rows(irows, query);
        filter_keychain_rows(krows, query);
        std::vector<std::string> inames, knames;
        for (const auto& r : irows)
            inames.push_back(r.record.name);
        for (const auto& r : krows)
            knames.push_back(r.record.name);
        EXPECT_EQ(inames, c.identities);
        EXPECT_EQ(knames, c.keys);
    }
}

TEST(KeychainDelete, NamesLongerThan48CharactersAreCut)
{
    std::string n48(48, 'a');
    EXPECT_EQ(truncate_with_ellipsis(n48, 48), n48);
    EXPECT_EQ(truncate_with_ellipsis(n48 + "b", 48), n48 + "...");
    std::string wide;
    for (int i = 0; i < 49; ++i)
        wide += "\u00e9";
    EXPECT_EQ(truncate_with_ellipsis(wide, 48), wide.substr(0, 96) + "...");
}

TEST(IdentityInitialValues, ModeFollowsWhatTheProfileStores)
{
    Uuid key = Uuid::new_v7_at(1);
    struct Case {
        const char* name;
        SshIdentity identity;
        uint8_t mode;
        std::string password;
        std::string key;
    } cases[] = {
        { "nothing", { "a", "u", std::nullopt, std::nullopt }, 0, "", "" },
        { "password", { "a", "u", SecretString("pw"), std::nullopt }, 1, "pw", "" },
        { "key and password", { "a", "u", SecretString(" pp "), key }, 2, " pp ", key.to_string() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IdentityFormValues v = identity_initial_values(EditingIdentity { c.identity, Uuid::new_v4() });
        EXPECT_EQ(v.auth_mode, c.mode);
        EXPECT_EQ(v.password.value_or(""), c.password);
        EXPECT_EQ(v.key, c.key);
    }
    EXPECT_EQ(identity_initial_values(std::nullopt).auth_mode, 0);
}

// Background jobs wait until the test runs them; their UI updates then go to the app's own queue.
class StepExecutor final : public KeyTaskExecutor {
public:
    explicit StepExecutor(ui::App& app) : m_app(app) {}
    void run_in_background(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    void run_on_ui(std::function<void()> update) override
    {
        m_app.defer([update = std::move(update)](ui::App&) { update(); });
    }
    void run_oldest()
    {
        ASSERT_FALSE(jobs.empty());
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
    }
    void run_newest()
    {
        ASSERT_FALSE(jobs.empty());
        auto job = std::move(jobs.back());
        jobs.pop_back();
        job();
    }
    std::deque<std::function<void()>> jobs;

private:
    ui::App& m_app;
};

// Settings read from defaults; nothing is stored.
class QuietSettingsHost final : public SettingsHost {
public:
    Result<void> load_font_family(std::string_view) override { return ok(); }
    Result<std::optional<PreferencesPayload>> read_user_preferences() override { return std::optional<PreferencesPayload>(); }
    Result<void> write_user_preferences(const json::Value&) override { return ok(); }
    WindowAppearance window_appearance() override { return WindowAppearance::Dark; }
    void apply_theme(const AppSettings&, WindowAppearance) override {}
    void refresh_windows() override {}
};

// The view with the toast layer over it, as the program's root draws them.
struct KeychainRoot {
    ui::Entity<KeychainView> view;
    // Clicks that went past everything drawn.
    std::shared_ptr<int> behind;
    ui::AnyElement render(ui::Window&, ui::Context<KeychainRoot>&)
    {
        return ui::div()
            .size_full()
            .child(ui::test::click_witness(behind))
            .child(ui::view_element(ui::AnyView(view)))
            .child(primitives::toast_layer_root_element());
    }
};

class KeychainViewTest : public testing::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        primitives::single_line_input_bindings(t.app());
        primitives::text_area_bindings(t.app());
        init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
        bound = make_context(&t.app());
        init_app_settings(t.app(), settings_host);
        (void)primitives::ToastLayer::install(t.app(), std::nullopt);
        executor = std::make_shared<StepExecutor>(t.app());
        t->set_global(KeyTaskExecutorGlobal { executor });
    }
    // A job left queued holds the executor that holds it.
    void TearDown() override
    {
        executor->jobs.clear();
        VaultTest::TearDown();
    }
    VaultContext& vault() { return app_vault_context(t.app()); }
    Uuid put(VaultItemKind kind, json::Value content)
    {
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { kind, std::nullopt, std::move(content) } } };
        EXPECT_TRUE(write_vault_item(vault(), batch).has_value());
        return *std::get<VaultItemWrite::Upsert>(batch[0].change).id;
    }
    ui::Window& show(ui::Size size = { 1300, 800 })
    {
        auto handle = t.open_window<KeychainRoot>({ size }, [this](ui::Window& w, ui::App& app) {
            view = app.new_entity<KeychainView>([&](ui::Context<KeychainView>& cx) { return KeychainView(w, cx); });
            return app.new_entity<KeychainRoot>([&] { return KeychainRoot { *view, behind }; });
        });
        window = handle.window(t.app());
        root = handle;
        window->set_active(true);
        settle();
        return *window;
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            t.run_until_parked();
            t.advance_clock(std::chrono::milliseconds(50));
            t.draw(*window);
        }
    }
    ui::Point centre(const std::string& id)
    {
        auto b = t.bounds_of(*window, id);
        EXPECT_TRUE(b.has_value()) << id;
        return b ? ui::Point { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 } : ui::Point {};
    }
    void click(const std::string& id)
    {
        t.simulate_click(*window, centre(id));
        settle();
    }
    bool drawn(std::string_view text) { return t.find_text(*window, text).has_value(); }
    const KeychainView& state() { return view->read(t.app()); }
    std::optional<ui::Entity<KeyDialog>> key_dialog()
    {
        auto v = state().key_dialog().view();
        if (!v)
            return std::nullopt;
        return v->read(t.app()).content;
    }
    void set_key_text(const std::string& text)
    {
        auto d = key_dialog();
        ASSERT_TRUE(d.has_value());
        d->read(t.app()).form().update(t.app(), [&](KeyForm& f, ui::Context<KeyForm>& fcx) {
            f.handle_field_change(KeyFormField::PrivateKey, text, fcx);
        });
        settle();
    }

    QuietSettingsHost settings_host;
    ui::test::TestApp t;
    std::unique_ptr<VaultContext> bound;
    std::shared_ptr<StepExecutor> executor;
    std::optional<ui::Entity<KeychainView>> view;
    std::optional<ui::WindowHandle<KeychainRoot>> root;
    std::shared_ptr<int> behind = std::make_shared<int>(0);
    ui::Window* window { nullptr };
};

TEST_F(KeychainViewTest, EmptyStatesFollowTheQueryAndHeadersAppearWithBothKinds)
{
    show();
    EXPECT_TRUE(drawn("No profiles or keys yet"));
    EXPECT_TRUE(drawn("Saved login profiles and SSH keys"));
    state().search_input().update(t.app(), [](primitives::SingleLineInput& s, auto& cx) { s.set_text("x", cx); });
    settle();
    EXPECT_TRUE(drawn("No profiles or keys match"));
    state().search_input().update(t.app(), [](primitives::SingleLineInput& s, auto& cx) { s.set_text("", cx); });

    put(VaultItemKind::SshIdentity, json::to_value(SshIdentity { "deploy", "ubuntu", std::nullopt, std::nullopt }));
    settle();
    EXPECT_TRUE(drawn("deploy"));
    EXPECT_TRUE(drawn("ubuntu"));
    EXPECT_FALSE(drawn("Profiles"));
    put(VaultItemKind::SshKey, json::to_value(key_record("laptop", SshKeyType::Ed25519, "SHA256:xyz")));
    settle();
    EXPECT_TRUE(drawn("Profiles"));
    EXPECT_TRUE(drawn("SSH Keys"));
    EXPECT_TRUE(drawn("SHA256:xyz"));
}

// The list keeps its rows between frames: a write that leaves the search, sort and width as they were (a rename,
// a delete) must still reach it.
TEST_F(KeychainViewTest, HeaderKeepsOneLineInANarrowWindow)
{
    for (ui::Size size : { testing::narrow_list_view_size, testing::wide_list_view_size }) {
        window = &testing::open_list_view_frame(t, size, view, [](ui::Window& w, ui::App& app) {
            return app.new_entity<KeychainView>([&](ui::Context<KeychainView>& cx) { return KeychainView(w, cx); });
        });
        settle();
        testing::expect_header_on_one_line(t, *window, view->read(t.app()).sort_select(), "Create profile", "keychain_header",
                                           [this] { settle(); });
        EXPECT_TRUE(t.find_text(*window, "Create key").has_value());
    }
}

TEST_F(KeychainViewTest, RenamingAndDeletingReachTheKeptList)
{
    Uuid key = put(VaultItemKind::SshKey, json::to_value(key_record("laptop", SshKeyType::Ed25519, "SHA256:xyz")));
    put(VaultItemKind::SshIdentity, json::to_value(SshIdentity { "deploy", "ubuntu", std::nullopt, std::nullopt }));
    show();
    EXPECT_TRUE(drawn("laptop"));

    std::vector<VaultItemWrite> rename { { VaultItemWrite::Upsert {
        VaultItemKind::SshKey, key, json::to_value(key_record("desktop", SshKeyType::Ed25519, "SHA256:xyz")) } } };
    ASSERT_TRUE(write_vault_item(vault(), rename).has_value());
    settle();
    EXPECT_TRUE(drawn("desktop"));
    EXPECT_FALSE(drawn("laptop"));

    std::vector<VaultItemWrite> remove { { VaultItemWrite::Delete { VaultItemKind::SshKey, key } } };
    ASSERT_TRUE(write_vault_item(vault(), remove).has_value());
    settle();
    EXPECT_FALSE(drawn("desktop"));
    EXPECT_FALSE(drawn("SSH Keys"));
    EXPECT_TRUE(drawn("deploy"));
}

// A growing query narrows the last matches; a shorter one, a write or a new sort must not start from them.
TEST_F(KeychainViewTest, KeptMatchesFollowTheQueryTheVaultAndTheSort)
{
    put(VaultItemKind::SshKey, json::to_value(key_record("alpha one", SshKeyType::Ed25519, "SHA256:a1")));
    put(VaultItemKind::SshKey, json::to_value(key_record("alpha two", SshKeyType::Ed25519, "SHA256:a2")));
    put(VaultItemKind::SshKey, json::to_value(key_record("beta", SshKeyType::Ed25519, "SHA256:b")));
    show();
    auto search = [&](std::string text) {
        state().search_input().update(t.app(), [&](primitives::SingleLineInput& s, auto& cx) { s.set_text(text, cx); });
        settle();
    };
    auto left_of = [&](std::string_view a, std::string_view b) {
        auto ba = t.find_text(*window, a), bb = t.find_text(*window, b);
        return ba && bb && ba->origin.x < bb->origin.x;
    };
    search("al");
    search("alp");
    EXPECT_TRUE(drawn("alpha one"));
    EXPECT_TRUE(drawn("alpha two"));
    EXPECT_FALSE(drawn("beta"));

    // Written while the query stays: a key that matches it is listed.
    put(VaultItemKind::SshKey, json::to_value(key_record("alpine", SshKeyType::Ed25519, "SHA256:c")));
    settle();
    EXPECT_TRUE(drawn("alpine"));
    search("alph");
    EXPECT_FALSE(drawn("alpine"));

    search("a");
    EXPECT_TRUE(drawn("alpine"));
    EXPECT_TRUE(drawn("beta"));

    state().sort_select().update(t.app(), [](auto& s, auto& cx) {
        s.selected = SortMode::AlphabeticalAsc;
        cx.notify();
    });
    search("alpha");
    EXPECT_TRUE(left_of("alpha one", "alpha two"));
    state().sort_select().update(t.app(), [](auto& s, auto& cx) {
        s.selected = SortMode::AlphabeticalDesc;
        cx.notify();
    });
    settle();
    EXPECT_TRUE(left_of("alpha two", "alpha one"));
    search("alpha t");
    EXPECT_FALSE(drawn("alpha one"));
    EXPECT_TRUE(drawn("alpha two"));
}

// A section view dropped with "Create key" open (a parked section of a forgotten account) takes the dialog and
// the private key typed into it along; the dialog's own copy of its handle kept them until exit.
TEST_F(KeychainViewTest, DroppingTheViewReleasesItsOpenKeyDialogAndItsText)
{
    show();
    view->update(t.app(), [&](KeychainView& v, auto&) { v.create_key(*window, t.app()); });
    settle();
    set_key_text("-----BEGIN OPENSSH PRIVATE KEY-----");
    ASSERT_TRUE(key_dialog().has_value());
    ui::WeakEntity<KeyDialog> content = key_dialog()->downgrade();
    ui::WeakEntity<KeychainView> dropped = view->downgrade();

    auto next = t->new_entity<KeychainView>([&](ui::Context<KeychainView>& cx) { return KeychainView(*window, cx); });
    (void)root->update(t.app(), [&](KeychainRoot& r, ui::Window&, auto& cx) {
        r.view = next;
        cx.notify();
    });
    view = next;
    settle();
    ASSERT_FALSE(dropped.upgrade().has_value());
    EXPECT_FALSE(content.upgrade().has_value()) << "the dropped view's key dialog is still alive";
}

TEST_F(KeychainViewTest, HoveredCardShowsEditAndDeleteAndDeleteAsksFirst)
{
    Uuid key = put(VaultItemKind::SshKey, json::to_value(key_record("laptop", SshKeyType::Ed25519, "SHA256:xyz")));
    show();
    EXPECT_FALSE(t.bounds_of(*window, key.to_string() + "/edit").has_value());
    t.simulate_mouse_move(*window, centre(key.to_string()));
    settle();
    EXPECT_EQ(state().hovered_card(), key);
    EXPECT_TRUE(t.bounds_of(*window, key.to_string() + "/edit").has_value());
    click(key.to_string() + "/delete");
    EXPECT_TRUE(drawn("Delete key?"));
    EXPECT_TRUE(drawn("laptop will be removed from your vault."));
    EXPECT_EQ(vault().items().keys().size(), 1u);
}

// A hovered key or profile card lists its actions as the row table orders them: "Delete", then "Edit".
TEST_F(KeychainViewTest, HoveredCardsListDeleteThenEdit)
{
    Uuid key = put(VaultItemKind::SshKey, json::to_value(key_record("laptop", SshKeyType::Ed25519, "SHA256:xyz")));
    Uuid profile = put(VaultItemKind::SshIdentity, json::to_value(SshIdentity { "deploy", "ubuntu", std::nullopt, std::nullopt }));
    show();
    struct Case {
        const char* name;
        Uuid id;
        RowKind kind;
    };
    for (const Case& c : { Case { "key", key, RowKind::SshKey }, Case { "profile", profile, RowKind::Profile } }) {
        SCOPED_TRACE(c.name);
        t.simulate_mouse_move(*window, centre(c.id.to_string()));
        settle();
        ASSERT_EQ(state().hovered_card(), c.id);
        std::vector<std::pair<float, std::string_view>> drawn_order;
        for (std::string_view action : row_action_ids(c.kind)) {
            auto bounds = t.bounds_of(*window, c.id.to_string() + "/" + std::string(action));
            ASSERT_TRUE(bounds.has_value()) << action;
            drawn_order.emplace_back(bounds->origin.x, action);
        }
        std::sort(drawn_order.begin(), drawn_order.end());
        std::vector<std::string_view> ids;
        for (const auto& [x, action] : drawn_order)
            ids.push_back(action);
        EXPECT_EQ(ids, (std::vector<std::string_view> { "delete", "edit" }));
    }
}

// A right-click on a key row opens its menu; a second right-click on the row closes it rather than moving it, and a
// third opens it again.
TEST_F(KeychainViewTest, SecondRightClickOnARowClosesItsMenu)
{
    Uuid key = put(VaultItemKind::SshKey, json::to_value(key_record("laptop", SshKeyType::Ed25519, "SHA256:xyz")));
    show();
    auto right_click = [&](float dx) {
        ui::Point p = centre(key.to_string());
        p.x += dx;
        t.simulate_mouse_down(*window, p, ui::MouseButton::Right);
        t.simulate_mouse_up(*window, p, ui::MouseButton::Right);
        settle();
    };
    right_click(0);
    EXPECT_TRUE(drawn("Export to this computer"));
    right_click(20);
    EXPECT_FALSE(drawn("Export to this computer"));
    right_click(20);
    EXPECT_TRUE(drawn("Export to this computer"));
}

TEST_F(KeychainViewTest, EditingAKeyShowsTheEditLayoutAndConcealsItsKey)
{
    auto pair = generate_key_pair(SshKeyType::Ed25519);
    ASSERT_TRUE(pair.has_value());
    SshKey saved = key_record("laptop", SshKeyType::Ed25519, pair->fingerprint);
    saved.private_key = pair->private_key;
    saved.public_key = pair->public_key;
    Uuid id = put(VaultItemKind::SshKey, json::to_value(saved));
    show();
    view->update(t.app(), [&](KeychainView& v, auto&) { v.edit_key(EditingKey { saved, id }, *window, t.app()); });
    settle();
    EXPECT_TRUE(drawn("Edit key"));
    EXPECT_TRUE(drawn("Save changes"));
    EXPECT_TRUE(drawn("Private Key"));
    EXPECT_FALSE(drawn("Key Type"));
    EXPECT_FALSE(drawn("Generate"));
    EXPECT_TRUE(drawn("Derived public key"));
    EXPECT_TRUE(drawn("Fingerprint:"));
    EXPECT_EQ(key_dialog()->read(t.app()).preview()->fingerprint, pair->fingerprint);
    EXPECT_TRUE(drawn("Unencrypted private key"));
    // Concealing is off without a privacy state: the key area shows, and no Reveal.
    EXPECT_FALSE(drawn("Reveal"));
}

TEST_F(KeychainViewTest, GenerateFillsThePreviewAndAnotherTypeDiscardsThePair)
{
    show();
    view->update(t.app(), [&](KeychainView& v, auto&) { v.create_key(*window, t.app()); });
    settle();
    EXPECT_TRUE(drawn("Create key"));
    EXPECT_TRUE(drawn("Generate key pair"));
    EXPECT_TRUE(drawn("Generate a key pair to review the private key before saving it."));
    click("key-generate");
    EXPECT_TRUE(drawn("Generating..."));
    ASSERT_EQ(executor->jobs.size(), 1u);
    executor->run_oldest();
    settle();
    auto dialog = key_dialog();
    ASSERT_TRUE(dialog.has_value());
    EXPECT_TRUE(drawn("Regenerate"));
    EXPECT_TRUE(drawn("Generated public key"));
    EXPECT_TRUE(drawn("Will be saved unencrypted"));
    EXPECT_FALSE(dialog->read(t.app()).form().read(t.app()).values.private_key.empty());

    // The preview the generated text started is still queued; another type drops the pair all the same.
    dialog->read(t.app()).key_type_select().update(t.app(), [&](auto& s, auto&) {
        s.selected = SshKeyType::Rsa4096;
        s.on_change(SshKeyType::Rsa4096, *window, t.app());
    });
    settle();
    EXPECT_TRUE(dialog->read(t.app()).form().read(t.app()).values.private_key.empty());
    EXPECT_FALSE(dialog->read(t.app()).preview().has_value());
    EXPECT_TRUE(drawn("Generate key pair"));
    EXPECT_FALSE(drawn("Regenerate"));
}

// While a pair is being generated its button and Save are disabled: a click on either starts nothing and travels on
// past the dialog; enabled, Save takes the click and it goes no further.
TEST_F(KeychainViewTest, ADisabledFooterButtonLetsTheClickThroughAnEnabledOneStopsIt)
{
    show();
    view->update(t.app(), [&](KeychainView& v, auto&) { v.create_key(*window, t.app()); });
    settle();
    click("key-generate");
    ASSERT_TRUE(drawn("Generating..."));
    ASSERT_EQ(executor->jobs.size(), 1u);
    *behind = 0;
    click("key-generate");
    EXPECT_EQ(executor->jobs.size(), 1u);
    EXPECT_EQ(*behind, 1);

    executor->run_oldest();
    settle();
    ASSERT_TRUE(drawn("Regenerate"));
    *behind = 0;
    click("key-save");
    EXPECT_TRUE(drawn("Name is required"));
    EXPECT_EQ(*behind, 0);
}

TEST_F(KeychainViewTest, OnlyTheLatestPastedTextIsPreviewedAndSavingAnImportWritesIt)
{
    auto a = generate_key_pair(SshKeyType::Ed25519);
    auto b = generate_key_pair(SshKeyType::Ed25519);
    ASSERT_TRUE(a && b);
    show();
    view->update(t.app(), [&](KeychainView& v, auto&) { v.create_key(*window, t.app()); });
    settle();
    click("tab-switcher-1");
    EXPECT_TRUE(drawn("Paste an existing OpenSSH private key."));
    set_key_text(a->private_key);
    set_key_text("\n" + b->private_key + "\n\n");
    ASSERT_EQ(executor->jobs.size(), 2u);
    executor->run_newest();
    settle();
    executor->run_oldest(); // the stale one ends last and is dropped
    settle();
    auto dialog = key_dialog();
    ASSERT_TRUE(dialog.has_value());
    ASSERT_TRUE(dialog->read(t.app()).preview().has_value());
    EXPECT_EQ(dialog->read(t.app()).preview()->fingerprint, b->fingerprint);
    EXPECT_TRUE(drawn("Derived public key"));
    EXPECT_TRUE(drawn("Unencrypted private key"));

    dialog->read(t.app()).form().update(t.app(), [&](KeyForm& f, ui::Context<KeyForm>& fcx) {
        f.handle_field_change(KeyFormField::Name, "imported", fcx);
    });
    click("key-save");
    ASSERT_EQ(executor->jobs.size(), 1u);
    executor->run_oldest();
    settle();
    ASSERT_EQ(vault().items().keys().size(), 1u);
    const SshKey& stored = vault().items().keys()[0].record;
    EXPECT_EQ(stored.name, "imported");
    EXPECT_EQ(stored.fingerprint, b->fingerprint);
    EXPECT_EQ(stored.private_key.view(), std::string_view(b->private_key).substr(0, b->private_key.find_last_not_of('\n') + 1));
    EXPECT_FALSE(state().key_dialog().view().has_value() && key_dialog().has_value() && drawn("Create key"));
}

// The key dialog saves through the dialogs' common save step: a failed write is logged under the key dialog's
// target and keeps the dialog open with the write error; once writes work again the same save stores the key.
TEST_F(KeychainViewTest, AFailedKeyWriteIsLoggedAndKeepsTheDialogOpen)
{
    auto pair = generate_key_pair(SshKeyType::Ed25519);
    ASSERT_TRUE(pair);
    show();
    view->update(t.app(), [&](KeychainView& v, auto&) { v.create_key(*window, t.app()); });
    settle();
    click("tab-switcher-1");
    set_key_text(pair->private_key);
    executor->run_oldest();
    settle();
    key_dialog()->read(t.app()).form().update(t.app(), [&](KeyForm& f, ui::Context<KeyForm>& fcx) {
        f.handle_field_change(KeyFormField::Name, "laptop", fcx);
    });
    std::vector<std::string> lines;
    log::set_sink([&](log::Level level, std::string_view target, std::string_view message) {
        if (level == log::Level::Error)
            lines.push_back(std::string(target) + " " + std::string(message));
    });
    std::optional<Vault> open_vault = *vault().vault;
    vault().vault.reset();
    click("key-save");
    executor->run_oldest();
    settle();
    log::set_sink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("vornhale::screens::app::keychain::key_dialog failed to save key: ")) << lines[0];
    EXPECT_TRUE(key_dialog().has_value());
    EXPECT_TRUE(drawn("no vault is open"));
    EXPECT_TRUE(vault().items().keys().empty());

    vault().vault = *open_vault;
    click("key-save");
    executor->run_oldest();
    settle();
    ASSERT_EQ(vault().items().keys().size(), 1u);
    EXPECT_EQ(vault().items().keys()[0].record.name, "laptop");
}

TEST_F(KeychainViewTest, GarbageEmptiesThePreviewAndSavingShowsTheKeyError)
{
    show();
    view->update(t.app(), [&](KeychainView& v, auto&) { v.create_key(*window, t.app()); });
    settle();
    click("tab-switcher-1");
    click("key-save");
    EXPECT_TRUE(drawn("Private key is required"));
    EXPECT_TRUE(drawn("Name is required"));
    set_key_text("not a key");
    executor->run_oldest();
    settle();
    EXPECT_FALSE(key_dialog()->read(t.app()).preview().has_value());
    key_dialog()->read(t.app()).form().update(t.app(), [&](KeyForm& f, ui::Context<KeyForm>& fcx) {
        f.handle_field_change(KeyFormField::Name, "k", fcx);
    });
    click("key-save");
    executor->run_oldest();
    settle();
    EXPECT_TRUE(t.find_text(*window, "Enter a valid OpenSSH private key").has_value() || drawn("Enter a valid OpenSSH private key: "));
    EXPECT_TRUE(vault().items().keys().empty());
    EXPECT_TRUE(key_dialog().has_value());
}

TEST_F(KeychainViewTest, IdentityDialogSavesEachModeAndReopensInIt)
{
    Uuid key = put(VaultItemKind::SshKey, json::to_value(key_record("laptop", SshKeyType::Ed25519, "SHA256:xyz")));
    show();
    view->update(t.app(), [&](KeychainView& v, auto&) { v.create_identity(*window, t.app()); });
    settle();
    EXPECT_TRUE(drawn("Create profile"));
    EXPECT_FALSE(drawn("Password / Passphrase"));
    auto content = [&] { return state().identity_dialog().view()->read(t.app()).content; };
    ASSERT_TRUE(state().identity_dialog().view().has_value());
    auto form = content().read(t.app()).form();
    form.update(t.app(), [&](IdentityForm& f, ui::Context<IdentityForm>& fcx) {
        f.handle_field_change(IdentityFormField::Name, "deploy", fcx);
        f.handle_field_change(IdentityFormField::Username, "ubuntu", fcx);
        f.handle_field_change(IdentityFormField::AuthMode, "password", fcx);
    });
    settle();
    // A required field's label is drawn with its marker.
    auto marked = [&](const std::string& label) { return drawn(label + " *"); };
    EXPECT_TRUE(marked("Password")) << "required in password mode";
    EXPECT_TRUE(marked("Username"));
    click("identity-save");
    EXPECT_TRUE(drawn("Password is required for password profiles"));
    form.update(t.app(), [&](IdentityForm& f, ui::Context<IdentityForm>& fcx) {
        f.handle_field_change(IdentityFormField::AuthMode, "key", fcx);
        f.handle_field_change(IdentityFormField::Key, key.to_string(), fcx);
        f.handle_field_change(IdentityFormField::Password, " pass ", fcx);
    });
    settle();
    EXPECT_TRUE(drawn("Password / Passphrase"));
    EXPECT_TRUE(marked("SSH Key"));
    EXPECT_FALSE(marked("Password / Passphrase")) << "a key's passphrase may be empty";
    const auto& key_entries = content().read(t.app()).key_select().read(t.app()).entries;
    ASSERT_FALSE(key_entries.empty());
    auto* heading = std::get_if<primitives::MenuLabel>(&key_entries.front());
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text, "Saved SSH keys");
    click("identity-save");
    ASSERT_EQ(vault().items().identities().size(), 1u);
    const auto& saved = vault().items().identities()[0];
    EXPECT_EQ(saved.record.key_id, key);
    ASSERT_TRUE(saved.record.password.has_value());
    EXPECT_EQ(saved.record.password->view(), " pass ");

    view->update(t.app(), [&](KeychainView& v, auto&) { v.edit_identity(EditingIdentity { saved.record, saved.id }, *window, t.app()); });
    settle();
    EXPECT_TRUE(drawn("Edit profile"));
    EXPECT_TRUE(drawn("Password / Passphrase"));
    EXPECT_EQ(content().read(t.app()).form().read(t.app()).values.auth_mode, 2);
}

TEST_F(KeychainViewTest, LocalKeysImportWritesEveryCandidate)
{
    auto a = generate_key_pair(SshKeyType::Ed25519);
    ASSERT_TRUE(a.has_value());
    show();
    std::vector<LocalKeyCandidate> candidates;
    for (const char* name : { "id_a", "id_b" }) {
        SshKey k = key_record(name, SshKeyType::Ed25519, "");
        candidates.push_back({ name, k });
    }
    EXPECT_EQ(local_keys_import_title(1), "Import 1 SSH key");
    EXPECT_EQ(local_keys_import_title(2), "Import 2 SSH keys");
    auto handle = state().import_dialog();
    auto dialog = new_local_keys_import_dialog(handle, candidates, *window, t.app());
    dialog.update(t.app(), [&](LocalSshKeysImportDialog& d, auto&) { d.import(*window, t.app()); });
    ASSERT_EQ(vault().items().keys().size(), 2u);
    EXPECT_EQ(vault().items().keys()[1].record.name, "id_b");
}

TEST(InstallOnHostsLabel, FollowsTheTickedHostsAndTheRun)
{
    struct Case {
        size_t selected, started;
        bool installing;
        const char* label;
    } cases[] = {
        { 0, 0, false, "Install Key" },      { 1, 0, false, "Install Key" },
        { 2, 0, false, "Install on 2 Hosts" }, { 3, 0, true, "Installing 1 of 3..." },
        { 3, 2, true, "Installing 2 of 3..." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(install_on_hosts_label(c.selected, c.started, c.installing), c.label);
    }
}

SshHost host_record(std::string name, uint16_t port, SshHostAuth auth)
{
    SshHost h;
    h.name = std::move(name);
    h.hostname = "10.0.0.1";
    h.port = port;
    h.auth = std::move(auth);
    return h;
}

class InstallOnHostsTest : public KeychainViewTest {
protected:
    void SetUp() override
    {
        KeychainViewTest::SetUp();
        t->set_global(HostKeyInstallerGlobal { [this](const Uuid& host_id, const Uuid&, std::optional<core::SecretBytes> pass,
                                                      KeyInstallLists) -> Result<KeyInstallStatus> {
            std::lock_guard lock(mutex);
            calls.push_back(host_id);
            passphrases.push_back(pass ? std::string(pass->text()) : "(none)");
            if (failing == host_id)
                return fail("connection refused", ErrorKind::Io);
            return KeyInstallStatus::Installed;
        } });
        SshKey k = key_record("deploy key", SshKeyType::Ed25519, "SHA256:deploy");
        key = put(VaultItemKind::SshKey, json::to_value(k));
        SshKey locked = key_record("locked", SshKeyType::Ed25519, "SHA256:locked");
        locked.is_encrypted = true;
        locked_key = put(VaultItemKind::SshKey, json::to_value(locked));
        identity = put(VaultItemKind::SshIdentity, json::to_value(SshIdentity { "id", "u", SecretString("pw"), std::nullopt }));
        a = put(VaultItemKind::SshHost, json::to_value(host_record("alpha", 22, { SshHostAuth::Password { "u", SecretString("p") } })));
        b = put(VaultItemKind::SshHost, json::to_value(host_record("beta", 23, { SshHostAuth::Key { locked_key, "u" } })));
        c = put(VaultItemKind::SshHost, json::to_value(host_record("Zeta", 24, { SshHostAuth::Identity { identity } })));
        untrusted = put(VaultItemKind::SshHost, json::to_value(host_record("gamma", 99, { SshHostAuth::Password { "u", SecretString("p") } })));
        for (uint16_t port : std::initializer_list<uint16_t> { 22, 23, 24 })
            put(VaultItemKind::SshKnownHost, json::to_value(SshKnownHost { "10.0.0.1", port, "ssh-ed25519", "SHA256:h" }));
        show();
        view->update(t.app(), [&](KeychainView& v, auto&) {
            v.install_on_hosts(EditingKey { vault().items().keys()[0].record, key }, *window, t.app());
        });
        settle();
    }
    ui::Entity<InstallOnHostsDialog> dialog()
    {
        auto v = state().install_dialog().view();
        if (!v)
            ADD_FAILURE() << "no install dialog";
        return v->read(t.app()).content;
    }
    const InstallOnHostsState& dstate() { return dialog().read(t.app()).state(); }
    void toggle(const Uuid& id) { click("install-host-row-" + id.to_string()); }
    const SshHost* host(const Uuid& id)
    {
        for (const auto& e : vault().items().hosts())
            if (e.id == id)
                return &e.record;
        return nullptr;
    }

    std::mutex mutex;
    std::vector<Uuid> calls;
    std::vector<std::string> passphrases;
    std::optional<Uuid> failing;
    Uuid key, locked_key, identity, a, b, c, untrusted;
};

TEST_F(InstallOnHostsTest, RowsTicksLabelsAndThePassphraseRule)
{
    EXPECT_TRUE(drawn("Install on Hosts"));
    EXPECT_TRUE(drawn("Add deploy key to"));
    EXPECT_TRUE(drawn("SHA256:deploy"));
    EXPECT_TRUE(drawn("0 selected"));
    // Byte order: "Zeta" before "alpha".
    std::vector<std::string> names;
    for (const auto& r : dstate().rows)
        names.push_back(r.host.name);
    EXPECT_EQ(names, (std::vector<std::string> { "Zeta", "alpha", "beta", "gamma" }));

    toggle(untrusted);
    EXPECT_TRUE(dstate().selected.empty());
    toggle(a);
    EXPECT_TRUE(drawn("1 selected"));
    EXPECT_TRUE(drawn("Install Key"));
    EXPECT_FALSE(drawn("Connection key passphrase"));
    toggle(c); // an identity with a password never asks
    EXPECT_TRUE(drawn("Install on 2 Hosts"));
    EXPECT_FALSE(drawn("Connection key passphrase"));
    toggle(b); // on an encrypted key without a saved passphrase
    EXPECT_TRUE(drawn("Connection key passphrase"));
    toggle(b);
    EXPECT_FALSE(drawn("Connection key passphrase"));
    click("install-select-all");
    EXPECT_EQ(dstate().selected, (std::set<Uuid> { a, b, c }));
    click("install-select-none");
    EXPECT_TRUE(dstate().selected.empty());
    click("install-hosts-submit"); // disabled with nothing ticked
    EXPECT_FALSE(dstate().installing);
}

TEST_F(InstallOnHostsTest, ARunGoesHostByHostAndSwitchesTheVaultsCurrentHosts)
{
    click("install-select-all");
    failing = b;
    dialog().update(t.app(), [&](InstallOnHostsDialog& d, auto& dcx) { d.start_install(dcx); });
    EXPECT_TRUE(dstate().installing);
    EXPECT_FALSE(state().install_dialog().view()->read(t.app()).dismiss_on_escape);
    // Inert while installing.
    dialog().update(t.app(), [&](InstallOnHostsDialog& d, auto& dcx) {
        d.toggle_host(a, dcx);
        d.clear_selection(dcx);
        d.set_link_after_install(false, dcx);
    });
    EXPECT_EQ(dstate().selected.size(), 3u);
    EXPECT_TRUE(dstate().switch_to_key);
    // Edits made while the run goes on stay; a host deleted meanwhile is not written back.
    SshHost renamed = *host(a);
    renamed.name = "alpha renamed";
    std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { VaultItemKind::SshHost, a, json::to_value(renamed) } },
                                        { VaultItemWrite::Delete { VaultItemKind::SshHost, c } } };
    ASSERT_TRUE(write_vault_item(vault(), batch).has_value());
    settle();

    EXPECT_EQ(calls, (std::vector<Uuid> { c, a, b })); // row order
    EXPECT_EQ(passphrases, (std::vector<std::string>(3, "(none)")));
    EXPECT_FALSE(dstate().installing);
    ASSERT_TRUE(dstate().message.has_value());
    EXPECT_EQ(*dstate().message, "Installed on 2 hosts. Failed on 1 host. That host will use this key next time.");
    EXPECT_TRUE(drawn("SSH key install finished with errors"));
    EXPECT_TRUE(state().install_dialog().view()->read(t.app()).dismiss_on_escape);
    ASSERT_NE(host(a), nullptr);
    EXPECT_EQ(host(a)->name, "alpha renamed");
    ASSERT_TRUE(std::holds_alternative<SshHostAuth::Key>(host(a)->auth.value));
    EXPECT_EQ(std::get<SshHostAuth::Key>(host(a)->auth.value).key_id, key);
    EXPECT_EQ(host(c), nullptr);
    // The failed host keeps its own key.
    EXPECT_EQ(std::get<SshHostAuth::Key>(host(b)->auth.value).key_id, locked_key);
    // "None" keeps the summary; ticking clears it.
    click("install-select-none");
    EXPECT_TRUE(dstate().message.has_value());
    toggle(a);
    EXPECT_FALSE(dstate().message.has_value());
}

TEST_F(InstallOnHostsTest, WithoutFailuresTheDialogClosesAndTheToggleOffChangesNoHost)
{
    toggle(a);
    click("link-after-install");
    EXPECT_FALSE(dstate().switch_to_key);
    click("install-hosts-submit");
    settle();
    EXPECT_EQ(calls, (std::vector<Uuid> { a }));
    EXPECT_TRUE(drawn("Public key installed"));
    EXPECT_FALSE(state().install_dialog().view().has_value());
    EXPECT_TRUE(std::holds_alternative<SshHostAuth::Password>(host(a)->auth.value));
}

TEST_F(KeychainViewTest, InstallOnHostsChecksTheKeyAndTheHostsFirst)
{
    show();
    SshKey no_public = key_record("bare", SshKeyType::Ed25519, "");
    no_public.public_key = "  \n";
    view->update(t.app(), [&](KeychainView& v, auto&) { v.install_on_hosts(EditingKey { no_public, Uuid::new_v4() }, *window, t.app()); });
    settle();
    EXPECT_TRUE(drawn("Public key unavailable"));
    EXPECT_FALSE(state().install_dialog().view().has_value());
    view->update(t.app(), [&](KeychainView& v, auto&) {
        v.install_on_hosts(EditingKey { key_record("k", SshKeyType::Ed25519, ""), Uuid::new_v4() }, *window, t.app());
    });
    settle();
    EXPECT_TRUE(drawn("No hosts available"));
    EXPECT_FALSE(state().install_dialog().view().has_value());
}

} // namespace
} // namespace vh::app
