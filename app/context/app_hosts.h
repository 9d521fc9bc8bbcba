// The real hosts of the settings and privacy state: fonts go to the text system, the user-preferences item to the
// vault, the theme to `AppTheme`, timers to the UI executor, the clipboard to the desktop, and the account
// questions to the accounts code through `AccountsAccess`.
#pragma once

#include "app/storage/privacy_state.h"
#include "app/storage/settings_state.h"
#include "ui/app.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vh::app {

class VaultContext;

// What the privacy state asks of the accounts code. The accounts wiring installs it; without it no account is
// active or unlocked and locking does nothing.
struct AccountsAccess {
    std::function<std::optional<Uuid>(ui::App&)> active_account_id;
    std::function<std::vector<Uuid>(ui::App&)> unlocked_account_ids;
    std::function<void(ui::App&)> lock_all_accounts;
};

// The application's vault context, bound to its globals (created on first use; needs `AppDatabase`).
struct AppVaultContext {
    std::shared_ptr<VaultContext> context;
};
VaultContext& app_vault_context(ui::App& app);

class UiSettingsHost final : public SettingsHost {
public:
    explicit UiSettingsHost(ui::App& app) : m_app(app) {}

    Result<void> load_font_family(std::string_view family) override;
    Result<std::optional<PreferencesPayload>> read_user_preferences() override;
    Result<void> write_user_preferences(const json::Value& content) override;
    WindowAppearance window_appearance() override;
    void apply_theme(const AppSettings& settings, WindowAppearance appearance) override;
    void refresh_windows() override;

private:
    ui::App& m_app;
};

class UiPrivacyHost final : public PrivacyHost {
public:
    explicit UiPrivacyHost(ui::App& app) : m_app(app) {}

    // The UI clock: monotonic, and virtual in tests.
    Clock::time_point now() override { return m_app.now(); }
    std::unique_ptr<ScheduledTask> start_timer(Clock::duration delay, std::function<void()> fire) override;
    void write_clipboard_text(const std::string& text) override;
    std::optional<std::string> read_clipboard_text() override;
    std::optional<Uuid> active_account_id() override;
    std::vector<Uuid> unlocked_account_ids() override;
    void lock_all_accounts() override;
    void refresh_windows() override;

private:
    ui::App& m_app;
};

// The keystroke interceptor that keeps the idle lock's activity stamp current: every key-down in any window moves
// it, before the key bindings run and whatever later interceptors do with the key. Never stops the key.
bool record_keystroke_activity(const ui::KeyDownEvent& event, ui::Window& window, ui::App& app);
// Registers it once, held by the `DevicePrivacyState` global (which must be installed).
void install_keystroke_activity(ui::App& app);

// Both hosts live as long as the application: the settings and privacy globals keep references to them.
struct AppHosts {
    std::shared_ptr<UiSettingsHost> settings;
    std::shared_ptr<UiPrivacyHost> privacy;
};
AppHosts& app_hosts(ui::App& app);

} // namespace vh::app
