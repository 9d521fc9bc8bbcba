// DevicePrivacyState: the live privacy options (this device's and the active account's), the idle lock and the
// clearing of copied secrets from the clipboard. It runs on the UI thread; what it needs of the application
// (clock, timers, clipboard, accounts, windows) comes through PrivacyHost so that the logic is testable without a UI.
// The application keeps it as a typed global of the UI application (init_device_privacy and the functions at the
// end of this file).
#pragma once

#include "app/storage/privacy.h"
#include "ui/subscription.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::app {

// A timer task; destroying it cancels the task if it has not run.
class ScheduledTask {
public:
    virtual ~ScheduledTask() = default;
};

class PrivacyHost {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~PrivacyHost() = default;

    virtual Clock::time_point now() = 0;
    // Runs `fire` on the UI thread after `delay`, unless the returned task is destroyed first.
    virtual std::unique_ptr<ScheduledTask> start_timer(Clock::duration delay, std::function<void()> fire) = 0;

    // Writes one plain-text item (an empty text clears what was copied).
    virtual void write_clipboard_text(const std::string& text) = 0;
    // The concatenation of the clipboard's text entries; nothing when it cannot be read or holds no text.
    virtual std::optional<std::string> read_clipboard_text() = 0;

    virtual std::optional<Uuid> active_account_id() = 0;
    virtual std::vector<Uuid> unlocked_account_ids() = 0;
    virtual void lock_all_accounts() = 0;
    virtual void refresh_windows() = 0;
};

class DevicePrivacyState {
public:
    using Clock = PrivacyHost::Clock;

    // Reads the device record (defaults when missing or unreadable); account settings start at the defaults.
    // The caller registers the keystroke observer (record_activity) and the quit hook (clear_pending_clipboard).
    DevicePrivacyState(AppDatabase database, PrivacyHost& host);

    const DevicePrivacySettings& device_settings() const { return m_device; }
    const AccountPrivacySettings& account_settings() const { return m_account; }
    const std::optional<Uuid>& account_id() const { return m_account_id; }
    Clock::time_point last_activity() const { return m_last_activity; }
    uint64_t clipboard_generation() const { return m_clipboard_generation; }
    bool has_idle_lock_timer() const { return m_idle_timer != nullptr; }

    void record_activity();
    // Loads the active account's settings (if any), records activity and reschedules the idle lock.
    void load_for_account();

    // Store, then install (and redraw). A failure leaves the state and windows untouched.
    Result<void> save_device_privacy_settings(DevicePrivacySettings settings);
    Result<void> save_account_privacy_settings(const Uuid& account_id, AccountPrivacySettings settings);
    // Applies `change` to the active account's settings and saves them; "no active account for privacy settings"
    // without one.
    Result<AccountPrivacySettings> update_active_account_privacy(
        const std::function<void(AccountPrivacySettings&)>& change);

    // The smallest auto-lock period among the unlocked accounts that have auto-lock on, if any.
    std::optional<Clock::duration> idle_lock_timeout();
    void schedule_idle_lock();

    // Copies the text and, unless clearing is off, clears it after the configured delay if it is still there.
    void copy_with_auto_clear(const std::string& text);
    // Takes the pending text out and answers whether the clipboard still holds exactly it.
    bool take_pending_clipboard_match();
    // Clears the clipboard when it still holds the text we copied (on quit and when accounts lock).
    void clear_pending_clipboard();

    // Keeps a registration made for this state (the keystroke observer, the quit hook) as long as the state lives.
    void hold(ui::Subscription registration) { m_registrations.push_back(std::move(registration)); }

private:
    void idle_check();
    void clipboard_check(uint64_t generation);

    AppDatabase m_database;
    PrivacyHost& m_host;
    DevicePrivacySettings m_device;
    AccountPrivacySettings m_account;
    std::optional<Uuid> m_account_id;
    Clock::time_point m_last_activity;
    std::optional<std::string> m_pending_clipboard;
    uint64_t m_clipboard_generation { 0 };
    std::unique_ptr<ScheduledTask> m_idle_timer;
    std::unique_ptr<ScheduledTask> m_clipboard_timer;
    std::vector<ui::Subscription> m_registrations;
};

// Installs the global from the device row of the `AppDatabase` global, unless one exists, and registers in it the
// keystroke observer that records activity and the quit hook that clears a pending clipboard text. The host must
// outlive the global.
void init_device_privacy(ui::App& app, PrivacyHost& host);

// The operations on the installed global that change its settings records. Each change notifies the global's
// observers once; a failed save changes and tells nothing. Loading does nothing without the global.
void load_privacy_for_account(ui::App& app);
Result<void> save_device_privacy_settings(ui::App& app, DevicePrivacySettings settings);
Result<void> save_account_privacy_settings(ui::App& app, const Uuid& account_id, AccountPrivacySettings settings);
Result<AccountPrivacySettings> update_active_account_privacy(
    ui::App& app, const std::function<void(AccountPrivacySettings&)>& change);

// Activity and the clipboard change no settings and notify no one; both do nothing without the global.
void record_activity(ui::App& app);
void clear_pending_clipboard(ui::App& app);

} // namespace vh::app
