#include "app/auth_screens/auth_forms.h"
#include "app/auth_screens/auth_screens.h"
#include "app/components/auth_inputs.h"
#include "app/theme/app_theme.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

using primitives::SingleLineInput;

struct InputCase {
    const char* name;
    std::function<InputEntity(ui::App&)> make;
    std::string placeholder;
    bool masked;
    bool autofocus;
    bool search_padding;
};

TEST(AuthInputs, ConstructorsSetPlaceholderMaskFocusAndPadding)
{
    ui::test::TestApp t;
    const std::string b4(bullet_placeholder_4);
    const std::string b8(bullet_placeholder_8);
    ASSERT_EQ(b4.size(), 12u);
    ASSERT_EQ(b8.size(), 24u);
    const std::vector<InputCase> cases {
        { "identifier", [](ui::App& a) { return new_single_line_input<input::signin_identifier>(a); }, "you@example.com", false, true, false },
        { "password", [](ui::App& a) { return new_single_line_input<input::password>(a); }, b8, true, false, false },
        { "code", [](ui::App& a) { return new_single_line_input<input::totp_code>(a); }, "000000", false, true, false },
        { "username", [](ui::App& a) { return new_single_line_input<input::signup_username>(a); }, "you", false, true, false },
        { "email", [](ui::App& a) { return new_single_line_input<input::signup_email>(a); }, "you@example.com", false, false, false },
        { "unlock, focus", [](ui::App& a) { return new_single_line_input<input::unlock_password>(a, true); }, b8, true, true, false },
        { "unlock, PIN first", [](ui::App& a) { return new_single_line_input<input::unlock_password>(a, false); }, b8, true, false, false },
        { "pin", [](ui::App& a) { return new_single_line_input<input::pin>(a); }, b4, true, true, false },
        { "pin confirm", [](ui::App& a) { return new_single_line_input<input::pin_confirm>(a); }, b4, true, false, false },
        { "reset token", [](ui::App& a) { return new_single_line_input<input::reset_token>(a); }, "", false, true, false },
        { "hosts search", [](ui::App& a) { return new_single_line_input<input::hosts_search>(a); }, "Search hosts\u2026", false, false, true },
        { "keychain search", [](ui::App& a) { return new_single_line_input<input::keychain_search>(a); }, "Search keychain\u2026", false, false, true },
        { "snippets search", [](ui::App& a) { return new_single_line_input<input::snippets_search>(a); }, "Search snippets\u2026", false, false, true },
        { "known hosts search", [](ui::App& a) { return new_single_line_input<input::known_hosts_search>(a); }, "Search known hosts\u2026", false, false, true },
        { "settings search", [](ui::App& a) { return new_single_line_input<input::settings_search>(a, ui::EntityId(1)); }, "Search settings\u2026", false, false, true },
        { "keymap filter", [](ui::App& a) { return new_single_line_input<input::keymap_filter>(a, ui::EntityId(1)); }, "Filter actions\u2026", false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entity = c.make(t.app());
        const SingleLineInput& input = entity.read(t.app());
        EXPECT_EQ(input.placeholder, c.placeholder);
        EXPECT_EQ(input.masked, c.masked);
        EXPECT_EQ(input.autofocus, c.autofocus);
        EXPECT_TRUE(input.text.empty());
        ASSERT_TRUE(input.style.padding_left && input.style.padding_right);
        EXPECT_EQ(*input.style.padding_left, c.search_padding ? ui::rems(2) : ui::rems(0.625f));
        EXPECT_EQ(*input.style.padding_right, ui::rems(0.625f));
    }
}

TEST(AuthInputs, NumberSettingReadsTrimsClampsAndIgnoresNonNumbers)
{
    struct Case {
        std::string typed;
        std::optional<float> stored;
    };
    const std::vector<Case> cases {
        { " 20 ", 20.f }, { "5", 8.f }, { "40", 32.f }, { "12.5", 12.5f }, { "abc", std::nullopt },
        { "nan", std::nullopt }, { "inf", std::nullopt }, { "1e40", std::nullopt }, { "", std::nullopt },
        { "\u00a014\u00a0", 14.f }, { "0x10", std::nullopt }, { "12abc", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(parse_number_setting(c.typed), c.stored);
    }

    // The field's change handler writes the parsed value; the field keeps what was typed. Creating the field with
    // its value writes nothing, and a commit-later field writes nothing on its own.
    ui::test::TestApp t;
    std::vector<float> written;
    auto write = [&](float v, ui::App&) { written.push_back(v); };
    auto field = new_single_line_input<input::settings_a>(t.app(), NumberSettingField { "14.0", "14.0", write, false });
    EXPECT_EQ(std::string(field.read(t.app()).text.view()), "14.0");
    EXPECT_TRUE(written.empty());
    auto later = new_single_line_input<input::settings_a>(t.app(), NumberSettingField { "", "14.0", write, true });
    EXPECT_FALSE(bool(later.read(t.app()).on_change));
    auto window = t.open_scene([&](ui::Window&) { return ui::view_element(ui::AnyView(field)); }, { 300, 100 });
    ui::Window& w = *window.window(t.app());
    ASSERT_TRUE(bool(field.read(t.app()).on_change));
    field.read(t.app()).on_change("5", w, t.app());
    field.read(t.app()).on_change("abc", w, t.app());
    field.read(t.app()).on_change(" 20 ", w, t.app());
    EXPECT_EQ(written, (std::vector<float> { 8.f, 20.f }));

    std::vector<std::string> texts;
    auto text_field = new_single_line_input<input::settings_b>(
        t.app(), TextSettingField { "", "None", [&](std::string v, ui::App&) { texts.push_back(v); }, false });
    EXPECT_TRUE(text_field.read(t.app()).text.empty());
    EXPECT_EQ(text_field.read(t.app()).placeholder, "None");
    text_field.read(t.app()).on_change(" x ", w, t.app());
    EXPECT_EQ(texts, (std::vector<std::string> { " x " }));
}

template<typename F>
std::optional<std::string> error_of(ui::App& app, const FormEntity<F>& form, F field)
{
    const auto& f = form.read(app);
    return f.fields.at(*f.index_of(field)).error;
}

TEST(AuthForms, PinSetUpRulesAndNoActiveAccount)
{
    ui::test::TestApp t;
    int closed = 0;
    auto pin = new_single_line_input<input::pin>(t.app());
    auto confirm = new_single_line_input<input::pin_confirm>(t.app());
    auto form = build_form<PinUnlockField>({ std::nullopt, [&](ui::App&) { ++closed; }, pin, confirm }, t.app());
    auto set = [&](PinUnlockField f, std::string text) {
        form.update(t.app(), [&](FormOf<PinUnlockField>& c, auto& cx) { c.handle_field_change(f, text, cx); });
    };
    auto submit = [&] { return form.update(t.app(), [&](FormOf<PinUnlockField>& c, auto& cx) { return c.submit(cx); }); };

    // Nothing shows before the first submit attempt.
    set(PinUnlockField::Pin, "12");
    EXPECT_FALSE(error_of(t.app(), form, PinUnlockField::Pin));
    EXPECT_FALSE(submit());
    EXPECT_EQ(error_of(t.app(), form, PinUnlockField::Pin), "PIN must be at least 4 digits");
    EXPECT_EQ(error_of(t.app(), form, PinUnlockField::ConfirmPin), "Confirm your PIN");
    // After it, every edit re-validates at once.
    set(PinUnlockField::Pin, "1234");
    EXPECT_FALSE(error_of(t.app(), form, PinUnlockField::Pin));
    set(PinUnlockField::ConfirmPin, "1235");
    EXPECT_EQ(error_of(t.app(), form, PinUnlockField::ConfirmPin), "PINs do not match");
    set(PinUnlockField::Pin, "1234567890123");
    set(PinUnlockField::ConfirmPin, "1234567890123");
    EXPECT_EQ(error_of(t.app(), form, PinUnlockField::Pin), "PIN must be 12 digits or fewer");
    EXPECT_EQ(error_of(t.app(), form, PinUnlockField::ConfirmPin), "PIN must be 12 digits or fewer");

    // A valid PIN without an active account: the form message, the dialog stays open, the values stay.
    set(PinUnlockField::Pin, "1234");
    set(PinUnlockField::ConfirmPin, "1234");
    EXPECT_TRUE(submit());
    t.run_until_parked();
    EXPECT_EQ(form.read(t.app()).form_error, "No active account.");
    EXPECT_FALSE(form.read(t.app()).submitting);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(form.read(t.app()).values.pin, "1234");
}

// Sign-in checks only that a password was typed: any length is the server's to judge. Unlock and sign-up refuse a
// password no account can have (the sign-up's length rule) before anything is derived from it.
TEST(AuthForms, PasswordRulesOfSignInUnlockAndSignUp)
{
    ui::test::TestApp t;
    auto identifier = new_single_line_input<input::signin_identifier>(t.app());
    auto signin_pw = new_single_line_input<input::password>(t.app());
    auto signin = build_form<SigninField>({ nullptr, {}, identifier, signin_pw }, t.app());
    auto unlock_pw = new_single_line_input<input::unlock_password>(t.app(), true);
    auto unlock = build_form<UnlockField>({ Uuid::new_v4(), {}, unlock_pw }, t.app());
    auto u = new_single_line_input<input::signup_username>(t.app());
    auto e = new_single_line_input<input::signup_email>(t.app());
    auto p = new_single_line_input<input::password>(t.app());
    auto c = new_single_line_input<input::password>(t.app());
    auto signup = build_form<SignupField>({ nullptr, u, e, p, c }, t.app());

    // The first submit attempt (refused: every field is empty) turns on validation as the user types.
    auto password_error = [&](auto& form, auto field, const std::string& text) {
        form.update(t.app(), [&](auto& f, auto& cx) {
            if (f.submit_count == 0)
                (void)f.submit(cx);
            f.handle_field_change(field, text, cx);
        });
        return error_of(t.app(), form, field);
    };
    struct Case {
        std::string typed;
        std::optional<std::string> signin;
        std::optional<std::string> unlock_and_signup;
    };
    const std::vector<Case> cases {
        { "", "Password is required", "Password is required" },
        { " \t ", "Password is required", "Password is required" },
        { "x", std::nullopt, "Password must be at least 8 characters" },
        { "1234567", std::nullopt, "Password must be at least 8 characters" },
        { "12345678", std::nullopt, std::nullopt },
        { std::string(256, 'a'), std::nullopt, std::nullopt },
        { std::string(300, 'a'), std::nullopt, "Password must be 256 characters or fewer" },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed.size());
        EXPECT_EQ(password_error(signin, SigninField::Password, k.typed), k.signin);
        EXPECT_EQ(password_error(unlock, UnlockField::Password, k.typed), k.unlock_and_signup);
        EXPECT_EQ(password_error(signup, SignupField::Password, k.typed), k.unlock_and_signup);
    }
    EXPECT_FALSE(signin.read(t.app()).submitting);
    EXPECT_FALSE(unlock.read(t.app()).submitting);
}

// A code submitted when no second factor is pending (the screen is gone or the step was left) ends the submit
// without a message and sends nothing (the form has no client to send with).
TEST(AuthForms, CodeWithoutAPendingSecondFactorOnlyEndsTheSubmit)
{
    ui::test::TestApp t;
    auto code = new_single_line_input<input::totp_code>(t.app());
    auto form = build_form<TotpField>({ nullptr, {}, code }, t.app());
    bool started = form.update(t.app(), [&](FormOf<TotpField>& f, auto& cx) {
        f.handle_field_change(TotpField::Code, "123456", cx);
        return f.submit(cx);
    });
    ASSERT_TRUE(started);
    EXPECT_TRUE(form.read(t.app()).submitting);
    t.run_until_parked();
    EXPECT_FALSE(form.read(t.app()).submitting);
    EXPECT_EQ(form.read(t.app()).form_error, std::nullopt);
    EXPECT_FALSE(error_of(t.app(), form, TotpField::Code));
}

TEST(AuthForms, PasswordResetRequiredRulesAndTokenAsTyped)
{
    ui::test::TestApp t;
    auto token = new_single_line_input<input::reset_token>(t.app());
    auto pw = new_single_line_input<input::password>(t.app());
    auto confirm = new_single_line_input<input::password>(t.app());
    auto form = build_form<PasswordResetField>({ std::nullopt, nullptr, {}, token, pw, confirm }, t.app());
    auto set = [&](PasswordResetField f, std::string text) {
        form.update(t.app(), [&](FormOf<PasswordResetField>& c, auto& cx) { c.handle_field_change(f, text, cx); });
    };
    auto submit = [&] { return form.update(t.app(), [&](FormOf<PasswordResetField>& c, auto& cx) { return c.submit(cx); }); };
    EXPECT_FALSE(submit());
    EXPECT_EQ(error_of(t.app(), form, PasswordResetField::Token), "Reset token is required");
    EXPECT_EQ(error_of(t.app(), form, PasswordResetField::Password), "New password is required");
    EXPECT_EQ(error_of(t.app(), form, PasswordResetField::ConfirmPassword), "Confirm your new password");
    set(PasswordResetField::Token, "  tok  ");
    set(PasswordResetField::Password, "1234567");
    set(PasswordResetField::ConfirmPassword, "1234567 ");
    EXPECT_FALSE(error_of(t.app(), form, PasswordResetField::Token));
    EXPECT_EQ(error_of(t.app(), form, PasswordResetField::Password), "Password must be at least 8 characters");
    EXPECT_EQ(error_of(t.app(), form, PasswordResetField::ConfirmPassword), "Passwords do not match");
    EXPECT_EQ(form.read(t.app()).values.token, "  tok  ");
}

TEST(AuthForms, FieldNamesAndPinWaitText)
{
    EXPECT_EQ(field_name(SignupField::ConfirmPassword), "ConfirmPassword");
    EXPECT_EQ(field_name(PasswordResetField::Token), "Token");
    EXPECT_EQ(static_cast<int>(SignupField::ConfirmPassword), 3);
    EXPECT_EQ(pin_wait_text(std::chrono::seconds(30)), "Too many incorrect PINs. Try again in 30 seconds.");
    EXPECT_EQ(pin_wait_text(std::chrono::milliseconds(29001)), "Too many incorrect PINs. Try again in 30 seconds.");
    EXPECT_EQ(pin_wait_text(std::chrono::milliseconds(10)), "Too many incorrect PINs. Try again in 1 second.");
}

// The footer's last link is "privacy policy" alone; its full stop follows it on the same line however narrow the
// footer is, and wraps with it.
TEST(AuthFooter, TheFullStopFollowsThePrivacyLinkOutsideIt)
{
    ui::test::TestApp t;
    init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
    for (float width : { 600.0f, 260.0f, 120.0f }) {
        SCOPED_TRACE(width);
        auto scene = t.open_scene([](ui::Window& w) { return ui::div().w_full().child(auth_terms_footer(w.app())); },
                                  { width, 200 });
        ui::Window& w = *scene.window(t.app());
        auto link = t.bounds_of(w, "auth-privacy-link");
        ASSERT_TRUE(link.has_value());
        std::optional<ui::Bounds> link_text, stop;
        for (const auto& d : t.drawn_texts(w)) {
            if (d.text == "privacy policy")
                link_text = d.bounds;
            if (d.text == ".")
                stop = d.bounds;
            EXPECT_NE(d.text, "privacy policy.");
        }
        ASSERT_TRUE(link_text && stop);
        EXPECT_NEAR(stop->top(), link_text->top(), 0.5f);
        EXPECT_GE(stop->left(), link->right() - 0.5f);
        EXPECT_LE(stop->left(), link->right() + 1);
    }
}

} // namespace
} // namespace vh::app
