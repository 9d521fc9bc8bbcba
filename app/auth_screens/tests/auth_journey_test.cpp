// The authentication screens end to end: the real set-up in the harness against the reference server and the
// real Secret Service, with a test view in place of the workspace and the syncing screen.
#include "app/accounts/account_store.h"
#include "app/accounts/key_material.h"
#include "app/accounts/session_manager.h"
#include "app/auth_screens/auth_screens.h"
#include "app/context/app_phase.h"
#include "app/storage/credential_store.h"
#include "app/storage/kv.h"
#include "app/storage/settings_state.h"
#include "app/storage/unlock_pin.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "base/hex.h"
#include "devserver/testing/dev_server_process.h"
#include "platform/device_key/device_signer.h"
#include "platform/secret_store/secret_store.h"
#include "primitives/text/single_line_input.h"
#include "vornhale_core/crypto/protected_string.h"
#include "vornhale_core/opaque/totp.h"
#include "ui/div.h"
#include "ui/test/fake_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;

namespace {

struct PlainTextView {
    std::string text;
    ui::AnyElement render(ui::Window&, ui::Context<PlainTextView>&) { return ui::div().p(ui::px(40)).child(ui::AnyElement(text)); }
};

RootViewConstructor text_view(std::string text)
{
    return [text](ui::Window&, ui::App& app) -> ui::AnyView {
        return ui::AnyView(app.new_entity<PlainTextView>([&] { return PlainTextView { text }; }));
    };
}

// The stand-in workspace counts as the workspace shell for the session manager once the root holds it, as the real
// shell does, so locking a live session soft-locks it.
HarnessOptions workspace_stand_ins()
{
    HarnessOptions options;
    options.views.main_shell = text_view("Test workspace");
    options.views.syncing_screen = text_view("Test syncing");
    options.after_setup = [](ui::App& app) {
        if (!app.has_global<WorkspaceHooks>())
            app.set_global(WorkspaceHooks {});
        app.global<WorkspaceHooks>().has_workspace_shell = [](ui::App& a) {
            const RootViewGlobal* global = a.try_global<RootViewGlobal>();
            auto root = global ? global->root.upgrade() : std::nullopt;
            return root && bool(root->read(a).main_shell);
        };
    };
    return options;
}

// The desktop's store, or a refusing one while `failing` is set (a keyring that cannot be reached).
struct SwitchableStore final : platform::SecretStore {
    std::shared_ptr<platform::SecretStore> inner;
    std::atomic<bool> failing { false };

    static constexpr const char* refusal = "The name org.freedesktop.secrets was not provided";
    Result<void> refuse() const { return fail(refusal, ErrorKind::Io); }
    Result<std::optional<std::string>> get(std::string_view service, std::string_view user) override
    {
        if (failing)
            return fail(refusal, ErrorKind::Io);
        return inner->get(service, user);
    }
    Result<void> set(std::string_view service, std::string_view user, std::string_view secret) override
    {
        return failing ? refuse() : inner->set(service, user, secret);
    }
    Result<void> remove(std::string_view service, std::string_view user) override
    {
        return failing ? refuse() : inner->remove(service, user);
    }
};

// Puts the switchable store in front of the desktop's one that the set-up gives the accounts.
HarnessOptions with_switchable_store(HarnessOptions options, std::shared_ptr<SwitchableStore> store)
{
    options.secrets.wrap = [store](std::shared_ptr<platform::SecretStore> desktop) -> std::shared_ptr<platform::SecretStore> {
        store->inner = std::move(desktop);
        return store;
    };
    return options;
}

size_t remembered_count(ui::App& app)
{
    invalidate_account_caches();
    return list_remembered_accounts(accounts_app(app)).size();
}


// Clicks into the input under a field's label (a placeholder is not a drawn text).
void click_field(AppHarness& h, std::string_view label)
{
    auto bounds = h.find_text(label);
    ASSERT_TRUE(bounds) << "no label " << label;
    h.click_at({ bounds->center().x, bounds->origin.y + bounds->size.height + 16 });
}

std::optional<std::string> key_entry(ui::App& app, const Uuid& id)
{
    auto& secrets = *app.global<AccountsGlobal>().secrets;
    auto entry = secure_storage_get_string(secrets, account_enc_key_user(id));
    return entry && *entry ? std::optional<std::string>(**entry) : std::nullopt;
}

// The router the authentication screens show now; none while the workspace is shown.
const primitives::Router<AuthRoute>* auth_router(AppHarness& h)
{
    auto shell = h.root().auth_view.downcast<AuthShell>();
    return shell ? &shell->read(h.app()).router.read(h.app()) : nullptr;
}

// Fills the sign-up form through the keyboard and submits it with Enter.
void sign_up(AppHarness& h, std::string_view name, std::string_view email, std::string_view password,
             std::string_view confirm)
{
    h.click_text("Create one");
    // The link fades the sign-up screen in over a second; other changes of screen take the router's 200 ms.
    const auto* router = auth_router(h);
    ASSERT_TRUE(router);
    EXPECT_EQ(router->default_transition,
              (primitives::RouteTransition { 200ms, primitives::RouteTransitionKind::LayerFade }));
    EXPECT_EQ(router->active_transition, (primitives::RouteTransition { 1s, primitives::RouteTransitionKind::LayerFade }));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Create your account"); }, 10s, "sign-up screen"));
    h.pump_for(300ms);
    h.type(name);
    h.keys("tab");
    h.type(email);
    h.keys("tab");
    h.type(password);
    h.keys("tab");
    h.type(confirm);
    h.keys("enter");
}

void submit_sign_in(AppHarness& h, std::string_view identifier, std::string_view password)
{
    h.pump_for(200ms);
    h.type(identifier);
    h.keys("tab");
    h.type(password);
    h.keys("enter");
}

// The code input as the sign-in screen holds it: whether it heard that it has the focus, and whether the form
// counts it as left (its blur callback ran).
struct CodeFieldState {
    bool focused;
    bool touched;
};

std::optional<CodeFieldState> code_field_state(AppHarness& h)
{
    ui::App& app = h.app();
    auto shell = h.root().auth_view.downcast<AuthShell>();
    if (!shell)
        return std::nullopt;
    const auto& router = shell->read(app).router.read(app);
    auto screen = router.current_view ? router.current_view->downcast<SigninScreen>() : std::nullopt;
    if (!screen)
        return std::nullopt;
    const auto& form = screen->read(app).totp_form.read(app);
    if (form.fields.empty() || !form.fields.front().bound)
        return std::nullopt;
    ui::AnyEntity bound = form.fields.front().bound->entity();
    if (!bound.type() || *bound.type() != typeid(primitives::SingleLineInput))
        return std::nullopt;
    ui::Entity<primitives::SingleLineInput> input(bound.token());
    return CodeFieldState { input.read(app).focused, form.fields.front().touched };
}

} // namespace

TEST(AuthJourney, SignUpSignOutSignInAndUnlockAfterRestart)
{
    AppHarness h(workspace_stand_ins());
    // First start: the sign-in screen, its footer, no account rows.
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    EXPECT_TRUE(drawn(h, "Vornhale v0.1.3"));
    EXPECT_FALSE(drawn(h, "Remembered accounts"));
    h.screenshot("auth-signin-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("auth-signin-light");
    h.set_appearance(ui::Appearance::Dark);
    // The footer's links open their pages in the browser.
    h.click_id("auth-terms-link");
    h.click_id("auth-privacy-link");
    EXPECT_EQ(h.test_app().platform().opened_urls,
              (std::vector<std::string> { website_page_url("terms"), website_page_url("privacy") }));

    // Sign-up: the rules per field and the confirmation.
    sign_up(h, "ab", "nope", "short", "other");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Passwords do not match"); }, 10s, "sign-up errors"));
    EXPECT_TRUE(drawn(h, "Username must be at least 3 characters"));
    EXPECT_TRUE(drawn(h, "Enter a valid email address"));
    EXPECT_TRUE(drawn(h, "Password must be at least 8 characters"));
    h.screenshot("auth-signup-errors-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("auth-signup-errors-light");
    h.set_appearance(ui::Appearance::Dark);
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);

    // A fresh form: back to sign-in and again to sign-up. A valid sign-up enters the workspace with the syncing
    // screen (its vault is empty), the account key in the keyring.
    h.click_text("Sign in");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 10s, "back to sign-in"));
    sign_up(h, "alice", "alice@example.test", "correct horse", "correct horse");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_syncing; }, 60s, "signed up"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Test syncing"); }, 10s, "syncing screen"));
    auto alice = active_account_id(h.app());
    ASSERT_TRUE(alice.has_value());
    EXPECT_TRUE(key_entry(h.app(), *alice).has_value());

    // Sign out: the sign-in screen, the account and its secrets gone.
    ASSERT_TRUE(forget_current_account(h.app()).has_value());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 10s, "signed out"));
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);
    EXPECT_FALSE(key_entry(h.app(), *alice).has_value());
    EXPECT_FALSE(drawn(h, "Remembered accounts"));

    // A wrong password: the server's refusal, the values kept; the right one: the workspace.
    submit_sign_in(h, "alice", "wrong horse");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Invalid credentials"); }, 60s, "refused"));
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);
    h.screenshot("auth-signin-message-dark");
    h.keys("ctrl-a");
    h.type("correct horse");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out; }, 60s, "signed in"));
    EXPECT_EQ(active_account_id(h.app()), alice);

    // Restart on the same data: the unlock screen; a wrong password, then the right one.
    h.restart();
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen"));
    EXPECT_TRUE(drawn(h, "Welcome back, alice"));
    h.screenshot("auth-unlock-password-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("auth-unlock-password-light");
    h.set_appearance(ui::Appearance::Dark);
    h.pump_for(200ms);
    h.type("correct horsf");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Incorrect password. Try again."); }, 60s, "wrong password"));
    h.keys("ctrl-a");
    h.type("correct horse");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "unlocked"));
    EXPECT_FALSE(drawn(h, "Test syncing"));
}

// With the program's own views: sign-up shows the syncing screen; after a restart the unlock screen leads to the
// workspace shell, where ctrl-t opens a local shell tab.
TEST(AuthJourney, OwnViewsFromSignUpToTheWorkspaceAndALocalTab)
{
    AppHarness h;
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    sign_up(h, "carol", "carol@example.test", "correct horse", "correct horse");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Setting up your vault\u2026"); }, 60s, "syncing screen"));
    h.screenshot("syncing-screen-dark");

    h.restart();
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen"));
    h.pump_for(200ms);
    h.type("correct horse");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "workspace"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Known hosts") && drawn(h, "Keychain"); }, 20s, "vault sidebar"));
    h.screenshot("workspace-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("workspace-light");
    h.set_appearance(ui::Appearance::Dark);
    h.keys("ctrl-t");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Terminal"); }, 20s, "local shell tab"));
    h.pump_for(500ms);
    h.screenshot("workspace-local-tab-dark");
}

TEST(AuthJourney, SecondFactorOnTheSignInScreen)
{
    AppHarness h(workspace_stand_ins());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    sign_up(h, "bob", "bob@example.test", "pw-bob-1234", "pw-bob-1234");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out; }, 60s, "signed up"));
    ASSERT_TRUE(forget_current_account(h.app()).has_value());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 10s, "signed out"));
    auto secret = h.server()->require_totp("bob");
    ASSERT_TRUE(secret.has_value()) << secret.error().to_string();

    submit_sign_in(h, "bob", "pw-bob-1234");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Two-factor authentication"); }, 60s, "code step"));
    h.screenshot("auth-signin-code-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("auth-signin-code-light");
    h.set_appearance(ui::Appearance::Dark);

    // A press in the code input, which has the focus, leaves it there: the input hears no blur and the form does
    // not count it as left. A press on the screen's background takes the focus away, and that is a blur.
    h.pump_for(200ms);
    click_field(h, "Authentication code");
    h.pump_for(200ms);
    auto kept = code_field_state(h);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->focused);
    EXPECT_FALSE(kept->touched);
    auto heading = h.find_text("Two-factor authentication");
    ASSERT_TRUE(heading);
    h.click_at({ heading->origin.x - 60, heading->origin.y + 4 });
    EXPECT_TRUE(h.wait_until([&] { return !h.window().focused().has_value(); }, 5s, "no focus after the background press"));
    auto left = code_field_state(h);
    ASSERT_TRUE(left);
    EXPECT_FALSE(left->focused);
    EXPECT_TRUE(left->touched);
    click_field(h, "Authentication code");
    EXPECT_TRUE(h.wait_until([&] { auto s = code_field_state(h); return s && s->focused; }, 5s, "the code input focused again"));

    // "Use a different account" empties both forms and gives the identifier the keys; signing in again brings the
    // code step back, its input taking the keys again though the form is the one shown before.
    h.type("12");
    h.click_text("Use a different account");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 10s, "credentials step"));
    EXPECT_FALSE(drawn(h, "bob"));
    submit_sign_in(h, "bob", "pw-bob-1234");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Two-factor authentication"); }, 60s, "code step again"));
    EXPECT_TRUE(h.wait_until([&] { auto s = code_field_state(h); return s && s->focused; }, 5s, "the code input focused"));

    std::string right = core::opaque::totp_code(*secret, static_cast<uint64_t>(std::time(nullptr)));
    std::string wrong = right == "000000" ? "111111" : "000000";
    size_t texts_before = h.drawn_texts().size();
    h.type(wrong);
    h.keys("enter");
    // The server's refusal shows as the form's message above the field.
    ASSERT_TRUE(h.wait_until([&] { return h.drawn_texts().size() > texts_before; }, 60s, "code refused"));
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);
    h.keys("ctrl-a");
    h.type(right);
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out; }, 60s, "signed in with the code"));

    // A code is good once: the same code on a fresh sign-in is refused.
    ASSERT_TRUE(forget_current_account(h.app()).has_value());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 10s, "signed out again"));
    submit_sign_in(h, "bob", "pw-bob-1234");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Two-factor authentication"); }, 60s, "code step once more"));
    h.pump_for(200ms);
    click_field(h, "Authentication code");
    h.keys("ctrl-a");
    h.type(right);
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Invalid code"); }, 60s, "used code refused"));
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);
}

TEST(AuthJourney, PinUnlockWithWaitAndPasswordFallback)
{
    AppHarness h(workspace_stand_ins());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    sign_up(h, "carol", "carol@example.test", "pw-carol-123", "pw-carol-123");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out; }, 60s, "signed up"));

    // The PIN set-up form saves the PIN and closes its dialog.
    int closed = 0;
    auto pin = new_single_line_input<input::pin>(h.app());
    auto confirm = new_single_line_input<input::pin_confirm>(h.app());
    auto form = build_form<PinUnlockField>({ active_account_id(h.app()), [&](ui::App&) { ++closed; }, pin, confirm },
                                           h.app());
    form.update(h.app(), [](FormOf<PinUnlockField>& f, auto& cx) {
        f.handle_field_change(PinUnlockField::Pin, "2468", cx);
        f.handle_field_change(PinUnlockField::ConfirmPin, "2468", cx);
        EXPECT_TRUE(f.submit(cx));
    });
    ASSERT_TRUE(h.wait_until([&] { return closed == 1; }, 20s, "PIN saved"));
    EXPECT_FALSE(form.read(h.app()).form_error);

    // Locking shows the unlock screen with the PIN first.
    lock_all_accounts(h.app());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Use password"); }, 20s, "PIN unlock screen"));
    h.screenshot("auth-unlock-pin-dark");
    h.pump_for(300ms);
    // Three free failures, a fourth that starts the wait, then even the right PIN is not checked.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        h.keys("ctrl-a");
        h.type("1111");
        h.keys("enter");
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Incorrect PIN. Try again."); }, 60s, "wrong PIN"));
        h.pump_for(100ms);
    }
    h.keys("ctrl-a");
    h.type("2468");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Too many incorrect PINs"); }, 60s, "wait message"));
    h.screenshot("auth-unlock-pin-wait-dark");
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);

    // The password still unlocks.
    h.click_text("Use password");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Use PIN"); }, 10s, "password form"));
    h.screenshot("auth-unlock-password-with-pin-dark");
    // The field of the form just shown takes the keys: nothing typed goes to what had the focus before.
    ASSERT_TRUE(h.wait_until([&] { return field_focused(h); }, 10s, "the password field focused"));
    h.type("pw-carol-123");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "unlocked by password"));
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Unlock your account"); }, 20s, "workspace alone"));

    // Once the wait is over (moved into the past rather than waited for), the right PIN unlocks.
    auto carol = active_account_id(h.app());
    ASSERT_TRUE(carol);
    lock_all_accounts(h.app());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Use password"); }, 20s, "PIN form again"));
    const AppDatabase& database = accounts_app(h.app()).database();
    auto record = load_unlock_pin(database, *carol);
    ASSERT_TRUE(record);
    EXPECT_GT(record->retry_after_unix_ms, 0u);
    record->retry_after_unix_ms = 1;
    ASSERT_TRUE(store_unlock_pin(h.app().global<DevicePrivacyState>(), database, *carol, *record).has_value());
    h.pump_for(300ms);
    h.keys("ctrl-a");
    h.type("2468");
    h.keys("enter");
    // The PIN's Argon2id runs on the background executor: the window keeps drawing (the button's spinner) meanwhile.
    uint64_t frames_at_submit = h.window().frame_count();
    uint64_t frames_while_checking = 0;
    ASSERT_TRUE(h.wait_until(
        [&] {
            if (app_phase(h.app()) == phase_signed_out)
                frames_while_checking = h.window().frame_count() - frames_at_submit;
            return app_phase(h.app()) == phase_ready;
        },
        60s, "unlocked by PIN"));
    EXPECT_GE(frames_while_checking, 2u);
}

TEST(AuthJourney, TwoAccountsSwitchLockAndRemove)
{
    AppHarness h(workspace_stand_ins());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    sign_up(h, "dora", "dora@example.test", "pw-dora-123", "pw-dora-123");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out; }, 60s, "dora signed up"));
    auto dora = active_account_id(h.app());
    ASSERT_TRUE(dora);

    // Locked, then another account from the unlock screen: dora stays locked, only her own unlock opens her. The
    // sign-in screen replaces the unlock screen; nothing is kept to go back to.
    lock_all_accounts(h.app());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen"));
    ASSERT_TRUE(auth_router(h) && auth_router(h)->back_history.empty());
    h.click_text("Use a different account");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 10s, "sign-in screen"));
    EXPECT_EQ(auth_router(h)->current_route, AuthRoute::sign_in());
    EXPECT_TRUE(auth_router(h)->back_history.empty());
    sign_up(h, "emil", "emil@example.test", "pw-emil-123", "pw-emil-123");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out && active_account_id(h.app()) != dora; },
                             60s, "emil signed up"));
    auto emil = active_account_id(h.app());
    EXPECT_FALSE(is_account_unlocked(h.app(), *dora));

    // Adding a further account: emil's row reads "Unlocked" and the way back is offered; dora's reads "Locked".
    begin_adding_account(h.app(), std::nullopt);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Remembered accounts"); }, 20s, "rows"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Back to vault"); }, 10s, "back link"));
    auto unlocked_badges = [&] {
        int n = 0;
        for (const auto& t : h.drawn_texts())
            n += t == "Unlocked";
        return n;
    };
    EXPECT_EQ(unlocked_badges(), 1);
    h.screenshot("auth-signin-rows-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("auth-signin-rows-light");
    h.set_appearance(ui::Appearance::Dark);

    // Clicking dora's row opens her unlock screen; her password switches to her.
    h.click_text("dora");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "dora's unlock screen"));
    h.pump_for(200ms);
    h.type("pw-dora-123");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out && active_account_id(h.app()) == dora; },
                             20s, "switched to dora"));

    // After locking all, both rows read "Locked".
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready && !drawn(h, "Remembered accounts"); }, 20s,
                             "workspace alone"));
    lock_all_accounts(h.app());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen"));
    h.click_text("Use a different account");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Remembered accounts"); }, 20s, "rows after lock"));
    EXPECT_EQ(unlocked_badges(), 0);
    EXPECT_FALSE(drawn(h, "Back to vault"));

    // Removing emil: the confirmation, then the row and its secrets are gone.
    auto emil_row = h.find_text("emil");
    ASSERT_TRUE(emil_row);
    std::string remove_id;
    for (int i = 0; i < 2; ++i) {
        auto b = h.find_id("remove_account-" + std::to_string(i));
        if (b && std::abs(b->center().y - emil_row->center().y) < 20)
            remove_id = "remove_account-" + std::to_string(i);
    }
    ASSERT_FALSE(remove_id.empty());
    h.click_id(remove_id);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Remove account?"); }, 10s, "confirmation"));
    h.pump_for(500ms); // the panel's fade-in
    h.screenshot("auth-signin-remove-confirm-dark");
    // A fixed dark theme under a light desktop: the sign-in screen is drawn light, and its question with it (the
    // panel's background was the dark theme's, under the light screen's dark title).
    ASSERT_TRUE(update_app_settings(h.app(), [](AppSettings& s) {
        s.theme.mode = ThemeMode::Fixed;
        s.theme.fixed_theme_name = "Vornhale Dark";
    }).has_value());
    h.click_text("Cancel");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Remove account?"); }, 10s, "question closed"));
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(500ms);
    h.click_id(remove_id);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Remove account?"); }, 10s, "confirmation, light"));
    h.pump_for(500ms);
    {
        auto title = h.find_text("Remove account?");
        ASSERT_TRUE(title.has_value());
        ui::test::Image frame = h.test_app().capture_frame(h.window());
        // The panel's own background right of the title, and the title's darkest pixel.
        ui::test::Pixel panel = frame.at(int(title->right() + 12), int(title->center().y));
        int darkest = 255;
        for (int y = int(title->top()); y < int(title->bottom()); ++y)
            for (int x = int(title->left()); x < int(title->right()); ++x)
                darkest = std::min(darkest, int(frame.at(x, y).g));
        EXPECT_GT(int(panel.r) + panel.g + panel.b, 3 * 200) << "the question's panel is not light";
        EXPECT_LT(darkest, 100) << "the title is not dark";
    }
    h.screenshot("auth-signin-remove-confirm-light");
    h.click_text("Cancel");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Remove account?"); }, 10s, "light question closed"));
    ASSERT_TRUE(update_app_settings(h.app(), [](AppSettings& s) { s.theme.mode = ThemeMode::System; }).has_value());
    h.set_appearance(ui::Appearance::Dark);
    h.pump_for(300ms);
    h.click_id(remove_id);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Remove account?"); }, 10s, "confirmation again"));
    h.click_text("Remove");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "emil"); }, 20s, "emil removed"));
    EXPECT_FALSE(key_entry(h.app(), *emil).has_value());
    EXPECT_TRUE(key_entry(h.app(), *dora).has_value());

    // dora's "Locked" row opens her unlock screen in place of the sign-in screen, and "Use a different account"
    // comes back the same way: the router's back history does not grow.
    ASSERT_TRUE(auth_router(h));
    size_t back = auth_router(h)->back_history.size();
    h.click_text("dora");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "dora's unlock screen"));
    EXPECT_EQ(auth_router(h)->current_route, AuthRoute::unlock(*dora));
    EXPECT_EQ(auth_router(h)->back_history.size(), back);
    h.click_text("Use a different account");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 10s, "sign-in again"));
    EXPECT_EQ(auth_router(h)->back_history.size(), back);
}

TEST(AuthJourney, UnreachableServerAtSignIn)
{
    AppHarness h(workspace_stand_ins());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    h.server()->stop();
    // No response at all: the fixed connectivity text, not the transport error.
    submit_sign_in(h, "nobody", "some password");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "couldn't reach the server"); }, 60s, "unreachable at sign-in"));
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);
}

TEST(AuthJourney, UnreachableServerAtSignUpKeepsTheValues)
{
    AppHarness h(workspace_stand_ins());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    h.server()->stop();
    // Sign-up shows the request's own error, not the sign-in's fixed text.
    sign_up(h, "gina", "gina@example.test", "pw-gina-123", "pw-gina-123");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "failed"); }, 60s, "request error"));
    EXPECT_FALSE(drawn(h, "couldn't reach the server"));
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);
    EXPECT_EQ(remembered_count(h.app()), 0u);
    h.screenshot("auth-signup-unreachable-dark");
}

TEST(AuthJourney, FailingSecretStoreStoresNothingAndKeepsTheValues)
{
    auto store = std::make_shared<SwitchableStore>();
    AppHarness h(with_switchable_store(workspace_stand_ins(), store));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));

    // Sign-up: the store's failure in its words, nothing on the server or the device, the values kept.
    store->failing = true;
    sign_up(h, "hana", "hana@example.test", "pw-hana-123", "pw-hana-123");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Vornhale couldn't access secure storage:"); }, 60s,
                             "storage error at sign-up"));
    EXPECT_TRUE(drawn(h, "not provided"));
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);
    EXPECT_EQ(remembered_count(h.app()), 0u);
    h.screenshot("auth-signup-storage-error-dark");
    // The values were kept: the same submit goes through once the store answers.
    store->failing = false;
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out; }, 60s, "signed up"));
    auto hana = active_account_id(h.app());
    ASSERT_TRUE(hana);

    // Sign-in: the storage text, not the server's absence; nothing stored.
    ASSERT_TRUE(forget_current_account(h.app()).has_value());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 10s, "signed out"));
    store->failing = true;
    submit_sign_in(h, "hana", "pw-hana-123");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Vornhale couldn't access secure storage:"); }, 60s,
                             "storage error at sign-in"));
    EXPECT_FALSE(drawn(h, "couldn't reach the server"));
    EXPECT_EQ(app_phase(h.app()), phase_signed_out);
    h.screenshot("auth-signin-storage-error-dark");
    store->failing = false;
    EXPECT_EQ(remembered_count(h.app()), 0u);
    EXPECT_FALSE(key_entry(h.app(), *hana).has_value());
    // The values were kept here too.
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out; }, 60s, "signed in"));
    EXPECT_EQ(active_account_id(h.app()), hana);
}

TEST(AuthJourney, AccountWithoutTheDeviceKeyAsksForAFullSignIn)
{
    AppHarness h(workspace_stand_ins());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    sign_up(h, "ivan", "ivan@example.test", "pw-ivan-123", "pw-ivan-123");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out; }, 60s, "signed up"));

    // The installation's signing key leaves the keyring while the program is not running.
    h.quit();
    auto keyring = platform::make_secret_service_store();
    ASSERT_TRUE(keyring->remove(platform::device_key_service, platform::device_key_name).has_value());
    platform::reset_device_signing_key_cache();
    h.restart();

    // No unlock screen: the sign-in screen with the account's row asking for a full sign-in.
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Remembered accounts"); }, 20s, "rows"));
    EXPECT_FALSE(drawn(h, "Unlock your account"));
    EXPECT_TRUE(drawn(h, "Sign in again"));
    h.screenshot("auth-signin-sign-in-again-dark");
    click_field(h, "Email or username");
    submit_sign_in(h, "ivan", "pw-ivan-123");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out; }, 60s, "signed in again"));
}

TEST(AuthJourney, PasswordResetThenUnlockWithTheNewPassword)
{
    AppHarness h(workspace_stand_ins());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    sign_up(h, "jade", "jade@example.test", "old-jade-123", "old-jade-123");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out; }, 60s, "signed up"));
    auto token = h.server()->issue_reset_token("jade");
    ASSERT_TRUE(token.has_value()) << token.error().to_string();

    // The reset form, as the settings dialog holds it: done once the server took the new password.
    int done = 0;
    auto token_input = new_single_line_input<input::reset_token>(h.app());
    auto password = new_single_line_input<input::password>(h.app());
    auto confirm = new_single_line_input<input::password>(h.app());
    auto form = build_form<PasswordResetField>(
        { active_account_id(h.app()), accounts_app(h.app()).http(), [&](ui::App&) { ++done; }, token_input, password,
          confirm },
        h.app());
    form.update(h.app(), [&](FormOf<PasswordResetField>& f, auto& cx) {
        f.handle_field_change(PasswordResetField::Token, " " + *token + " ", cx);
        f.handle_field_change(PasswordResetField::Password, "new-jade-456", cx);
        f.handle_field_change(PasswordResetField::ConfirmPassword, "new-jade-456", cx);
        EXPECT_TRUE(f.submit(cx));
    });
    ASSERT_TRUE(h.wait_until([&] { return done == 1; }, 60s, "password reset"));
    EXPECT_FALSE(form.read(h.app()).form_error);

    // After a lock the old password is refused and the new one unlocks.
    lock_all_accounts(h.app());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Unlock your account"); }, 20s, "unlock screen"));
    h.pump_for(200ms);
    h.type("old-jade-123");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Incorrect password. Try again."); }, 60s, "old password"));
    h.keys("ctrl-a");
    h.type("new-jade-456");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "unlocked by the new one"));
}

// The server takes the password, but the vault it sends does not open with that password's key: its key is
// another vault's, sealed with this password's key, or this vault's, sealed for another password. Each time the
// form shows the envelope's own words, not a refused password's (the server took this one), keeps what was typed and
// leaves nothing on the device, so a restart shows the sign-in screen again and no unlock that cannot work; once the
// server holds the right key, the sign-in goes through.
TEST(AuthJourney, SignInWhoseVaultDoesNotOpenStoresNothing)
{
    AppHarness h(workspace_stand_ins());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    sign_up(h, "lena", "lena@example.test", "pw-lena-123", "pw-lena-123");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out; }, 60s, "signed up"));
    auto lena = active_account_id(h.app());
    ASSERT_TRUE(lena);
    auto key_hex = key_entry(h.app(), *lena);
    ASSERT_TRUE(key_hex);
    auto key_bytes = from_hex(*key_hex);
    ASSERT_TRUE(key_bytes.has_value() && key_bytes->size() == 32);
    core::Key32 account_key {};
    std::copy(key_bytes->begin(), key_bytes->end(), account_key.begin());
    ASSERT_TRUE(forget_current_account(h.app()).has_value());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 10s, "signed out"));

    auto server_db = Connection::open(h.server()->data_dir() / "devserver.sqlite");
    ASSERT_TRUE(server_db.has_value()) << server_db.error().to_string();
    auto set_server_key = [&](std::span<const uint8_t> key) {
        auto st = server_db->prepare("UPDATE vaults SET key = ?1 WHERE user_id = ?2");
        ASSERT_TRUE(st.has_value()) << st.error().to_string();
        (void)st->bind_blob(1, key);
        (void)st->bind_blob(2, lena->bytes());
        ASSERT_TRUE(st->run().has_value());
    };
    std::vector<uint8_t> right_key;
    {
        auto st = server_db->prepare("SELECT key FROM vaults WHERE user_id = ?1");
        ASSERT_TRUE(st.has_value()) << st.error().to_string();
        (void)st->bind_blob(1, lena->bytes());
        auto row = st->step();
        ASSERT_TRUE(row.has_value() && *row);
        right_key = st->column_blob(0);
    }
    auto vault_key = core::open_protected_string(account_key, account_labels::account_vault_key, right_key);
    ASSERT_TRUE(vault_key.has_value() && vault_key->size() == 32);
    core::Key32 other_key {};
    other_key.fill(0x5a);
    auto other_vaults_key = core::seal_protected_string(account_key, account_labels::account_vault_key, other_key);
    auto other_passwords_key = core::seal_protected_string(other_key, account_labels::account_vault_key, *vault_key);
    ASSERT_TRUE(other_vaults_key.has_value() && other_passwords_key.has_value());

    auto signin_form = [&]() -> const FormOf<SigninField>* {
        auto shell = h.root().auth_view.downcast<AuthShell>();
        if (!shell)
            return nullptr;
        const auto& router = shell->read(h.app()).router.read(h.app());
        auto screen = router.current_view ? router.current_view->downcast<SigninScreen>() : std::nullopt;
        return screen ? &screen->read(h.app()).signin_form.read(h.app()) : nullptr;
    };
    struct Case {
        const char* name;
        std::span<const uint8_t> server_key;
    };
    const Case cases[] = { { "another vault's key", *other_vaults_key },
                           { "sealed for another password", *other_passwords_key } };
    bool typed = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(set_server_key(c.server_key));
        if (!typed) {
            click_field(h, "Email or username");
            submit_sign_in(h, "lena", "pw-lena-123");
            typed = true;
        } else {
            // An edit clears the last message; the values stay as typed.
            h.keys("end");
            h.type("x");
            h.keys("backspace");
            ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "failed to decrypt blob"); }, 10s, "the message cleared"));
            h.keys("enter");
        }
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "failed to decrypt blob"); }, 60s, "the reason"));
        EXPECT_FALSE(drawn(h, "Invalid credentials"));
        const auto* form = signin_form();
        ASSERT_TRUE(form);
        EXPECT_FALSE(form->submitting);
        EXPECT_EQ(form->values.identifier, "lena");
        EXPECT_EQ(form->values.password, "pw-lena-123");
        EXPECT_EQ(app_phase(h.app()), phase_signed_out);
        EXPECT_EQ(remembered_count(h.app()), 0u);
        EXPECT_EQ(active_account_id(h.app()), std::nullopt);
        EXPECT_FALSE(key_entry(h.app(), *lena).has_value());
        auto& secrets = *h.app().global<AccountsGlobal>().secrets;
        auto token = secrets.get(credential_service, device_token_user(*lena));
        ASSERT_TRUE(token.has_value()) << token.error().to_string();
        EXPECT_EQ(*token, std::nullopt);
        auto db = accounts_app(h.app()).database().lock();
        auto active = kv_get_active_account(*db);
        ASSERT_TRUE(active.has_value());
        EXPECT_EQ(*active, std::nullopt);
        auto vault = scoped_kv_get_active_vault_id(*db, *lena);
        ASSERT_TRUE(vault.has_value());
        EXPECT_EQ(*vault, std::nullopt);
    }
    h.screenshot("auth-signin-vault-does-not-open-dark");

    h.restart();
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen again"));
    EXPECT_FALSE(drawn(h, "Unlock your account"));
    EXPECT_FALSE(drawn(h, "Remembered accounts"));

    ASSERT_NO_FATAL_FAILURE(set_server_key(right_key));
    click_field(h, "Email or username");
    submit_sign_in(h, "lena", "pw-lena-123");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) != phase_signed_out; }, 60s, "signed in"));
    EXPECT_EQ(active_account_id(h.app()), lena);
}
