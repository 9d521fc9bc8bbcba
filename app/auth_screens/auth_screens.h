// The screens the user meets before the workspace: the auth shell framing the authentication router (sign-in,
// sign-up, unlock), the syncing screen laid over a freshly activated workspace, and the terms footer and back
// link they share. The root view builds them through the constructors installed by
// `install_auth_screens`.
#pragma once

#include "app/accounts/key_material.h"
#include "app/auth_screens/auth_forms.h"
#include "app/components/confirm.h"
#include "app/components/shared_helpers.h"
#include "primitives/router/router.h"
#include "ui/lists.h"
#include "ui/window.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

// The service's web site; each page's address is this, a slash and the page path.
inline constexpr std::string_view website_base_url = "https://vornhale.com";
inline constexpr std::string_view auth_footer_text = "Vornhale v0.1.3";
std::string website_page_url(std::string_view path);

// The root's constructors of the auth router (whose first route is the unlock screen of the account the start-up
// check offers, else sign-in) and of the syncing screen.
ui::AnyView auth_router_init(ui::Window& window, ui::App& app);
ui::AnyView new_syncing_screen(ui::Window& window, ui::App& app);

ui::AnyElement auth_terms_footer(ui::App& app);
// Only drawn while a further account is being added and some account is unlocked (the screens decide).
ui::AnyElement auth_back_to_vault_link(ui::Window& window, ui::App& app);
void open_terms_page(ui::App& app);
void open_privacy_page(ui::App& app);
void back_to_vault_clicked(ui::App& app);

class AuthShell {
public:
    explicit AuthShell(ui::Entity<primitives::Router<AuthRoute>> router) : router(std::move(router)) {}
    ui::AnyElement render(ui::Window& window, ui::Context<AuthShell>& cx);

    ui::Entity<primitives::Router<AuthRoute>> router;
    // The screen area scrolls when a screen is taller than the window leaves it (sign-up with its errors); each
    // new screen starts at its top.
    ui::ScrollHandle scroll;
    std::optional<AuthRoute> scrolled_route;
    ui::Subscription router_watch; // the shell draws again when the route changes
};

class SyncingScreen {
public:
    ui::AnyElement render(ui::Window& window, ui::Context<SyncingScreen>& cx);
};

enum class SigninStep : uint8_t { Credentials = 0, SecondFactor = 1 };

class SigninScreen {
public:
    static ui::Entity<SigninScreen> create(ui::App& app);
    ui::AnyElement render(ui::Window& window, ui::Context<SigninScreen>& cx);

    void reload_accounts(ui::App& app);
    // The code step with the pending second factor (its key material is wiped when dropped).
    void show_code_step(std::string mfa_state_id, LoginKeyMaterial material, ui::Context<SigninScreen>& cx);
    // Leaves the code step, drops the pending factor and empties both forms.
    void use_different_account(ui::Context<SigninScreen>& cx);
    // Back to the credentials step with the account's identifier in an otherwise reset form.
    void choose_identifier(const std::string& identifier, ui::Context<SigninScreen>& cx);

    std::vector<RememberedAccount> remembered_accounts;
    std::optional<std::string> mfa_state_id;
    std::optional<LoginKeyMaterial> pending_key_material;
    FormEntity<SigninField> signin_form;
    FormEntity<TotpField> totp_form;
    ConfirmState remove_confirm;
    SigninStep step { SigninStep::Credentials };
    // The forms' inputs, and the one that takes the keyboard focus with the next frame: a step shown again has
    // fields whose own first-display focus has already run.
    InputEntity identifier_input;
    InputEntity password_input;
    InputEntity code_input;
    std::optional<InputEntity> focus_pending;
};

class SignupScreen {
public:
    static ui::Entity<SignupScreen> create(ui::App& app);
    ui::AnyElement render(ui::Window& window, ui::Context<SignupScreen>& cx);

    FormEntity<SignupField> signup_form;
};

class UnlockScreen {
public:
    static ui::Entity<UnlockScreen> create(const Uuid& account_id, ui::App& app);
    ui::AnyElement render(ui::Window& window, ui::Context<UnlockScreen>& cx);
    void toggle_unlock_mode(ui::Context<UnlockScreen>& cx);

    RememberedAccount account;
    std::optional<std::string> error_message;
    FormEntity<UnlockField> password_form;
    FormEntity<UnlockPinField> pin_form;
    bool use_pin { false };
    bool pin_available { false };
    // The inputs of the two forms, and whether the shown one takes the keyboard focus with the next frame.
    InputEntity password_input;
    InputEntity pin_input;
    bool focus_field_pending { true };
};

// Whether PIN unlock is offered for the account: on in its privacy settings and a PIN stored.
bool pin_unlock_available(ui::App& app, const Uuid& account_id);

} // namespace vh::app
