/*
 * Connects the settings and privacy states to the running UI application. Two accessors create the
 * shared vault context and the pair of hosts on first use and keep them as app globals, so later
 * calls reach the same objects. The settings host turns preference reads and writes into vault
 * item calls through that context. The privacy host looks up `AccountsAccess` afresh for each
 * account question, so the accounts wiring may be installed after the host exists. Key presses
 * reach the privacy state through an interceptor.
 */
#include "app/context/app_hosts.h"

#include "app/storage/font_registry.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_store.h"
#include "ui/input.h"
#include "ui/platform.h"
#include "ui/window.h"

namespace vh::app {

namespace {

// The handle that `start_timer` gives out. It owns the waiting coroutine, so whoever holds it must
// keep it for as long as the callback is still wanted.
class TaskTimer final : public ScheduledTask {
public:
    ui::Task<void> task; // dropping it cancels the wait
};

// A free function, so that what it uses lives in the coroutine frame.
ui::Task<void> fire_after(ui::AsyncApp cx, ui::Duration delay, std::function<void()> fire)
{
    co_await cx.timer(delay);
    (void)cx.update([&](ui::App&) { fire(); });
}

} // namespace

VaultContext& app_vault_context(ui::App& app)
{
    if (!app.has_global<AppVaultContext>())
        app.set_global(AppVaultContext { std::make_shared<VaultContext>(app) });
    return *app.global<AppVaultContext>().context;
}

AppHosts& app_hosts(ui::App& app)
{
    if (!app.has_global<AppHosts>())
        app.set_global(AppHosts { std::make_shared<UiSettingsHost>(app), std::make_shared<UiPrivacyHost>(app) });
    return app.global<AppHosts>();
}

Result<void> UiSettingsHost::load_font_family(std::string_view family)
{
    return app::load_font_family(m_app, family);
}

Result<std::optional<PreferencesPayload>> UiSettingsHost::read_user_preferences()
{
    // No open vault is a success with an empty optional, the same answer as a vault without the
    // item; an error is returned only when the read itself fails.
    if (!m_app.has_global<Vault>())
        return std::optional<PreferencesPayload>();
    auto item = read_vault_item(app_vault_context(m_app));
    if (!item)
        return std::move(item).error();
    // The result wraps an optional, so it is tested twice: `!item` above is a failed read,
    // `!*item` an absent item.
    if (!*item)
        return std::optional<PreferencesPayload>();
    PreferencesPayload payload;
    payload.id = (*item)->id;
    payload.kind = std::string(user_preferences_kind);
    payload.content = std::move((*item)->content);
    return std::optional<PreferencesPayload>(std::move(payload));
}

Result<void> UiSettingsHost::write_user_preferences(const json::Value& content)
{
    // A batch of one upsert. The id comes from `user_preferences_item_id()` and not from the
    // content, so the caller passes no id.
    std::vector<VaultItemWrite> batch;
    VaultItemWrite::Upsert upsert;
    upsert.kind = VaultItemKind::UserPreferences;
    upsert.id = user_preferences_item_id();
    upsert.content = content;
    batch.push_back(VaultItemWrite { std::move(upsert) });
    return write_vault_item(app_vault_context(m_app), batch);
}

WindowAppearance UiSettingsHost::window_appearance()
{
    // Falls back from the active window to the first open one and then to the platform, so there
    // is an answer even when no window is active or none exists yet.
    if (ui::Window* window = m_app.active_window())
        return window->appearance();
    auto windows = m_app.windows();
    if (!windows.empty())
        return windows.front()->appearance();
    return m_app.platform().appearance();
}

void UiSettingsHost::apply_theme(const AppSettings& settings, WindowAppearance appearance)
{
    (void)init_theme(m_app, theme_choice(settings.theme), appearance);
}

void UiSettingsHost::refresh_windows() { m_app.refresh_windows(); }

std::unique_ptr<ScheduledTask> UiPrivacyHost::start_timer(Clock::duration delay, std::function<void()> fire)
{
    auto timer = std::make_unique<TaskTimer>();
    auto wait = std::chrono::duration_cast<ui::Duration>(delay);
    // The lambda only calls `fire_after` and is not a coroutine itself: its captures would live in
    // the closure, not in the frame, and could be gone when the wait ends. `fire` is copied into
    // the coroutine's parameter.
    timer->task = m_app.spawn([wait, fire = std::move(fire)](ui::AsyncApp cx) { return fire_after(cx, wait, fire); });
    return timer;
}

void UiPrivacyHost::write_clipboard_text(const std::string& text) { m_app.platform().write_clipboard(text); }

std::optional<std::string> UiPrivacyHost::read_clipboard_text() { return m_app.platform().read_clipboard(); }

std::optional<Uuid> UiPrivacyHost::active_account_id()
{
    const AccountsAccess* access = m_app.try_global<AccountsAccess>();
    // Both the global and the function in it are tested, because calling an empty `std::function`
    // throws.
    return access && access->active_account_id ? access->active_account_id(m_app) : std::nullopt;
}

std::vector<Uuid> UiPrivacyHost::unlocked_account_ids()
{
    const AccountsAccess* access = m_app.try_global<AccountsAccess>();
    // An empty list therefore means either that no account is unlocked or that no accounts code is
    // installed.
    return access && access->unlocked_account_ids ? access->unlocked_account_ids(m_app) : std::vector<Uuid> {};
}

void UiPrivacyHost::lock_all_accounts()
{
    const AccountsAccess* access = m_app.try_global<AccountsAccess>();
    if (access && access->lock_all_accounts)
        access->lock_all_accounts(m_app);
}

void UiPrivacyHost::refresh_windows() { m_app.refresh_windows(); }

bool record_keystroke_activity(const ui::KeyDownEvent&, ui::Window&, ui::App& app)
{
    record_activity(app);
    return true;
}

void install_keystroke_activity(ui::App& app)
{
    app.global<DevicePrivacyState>().hold(app.intercept_keystrokes(record_keystroke_activity));
}

} // namespace vh::app
