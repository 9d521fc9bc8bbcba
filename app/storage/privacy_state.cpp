/*
 * Keeps the live privacy settings in step with the database and drives two timers from them, one
 * that locks idle accounts and one that clears copied text. The free functions at the end reach
 * the state through the application's global; those that change settings go through
 * change_privacy, which compares before and after to decide on a notification. Saves write to the
 * database first and replace the live record only on success. Timer callbacks check the current
 * state again when they fire, so activity or a newer copy in the meantime is respected.
 */
#include "app/storage/privacy_state.h"

#include "ui/app.h"

#include <algorithm>

namespace vh::app {
namespace {

// Runs an operation on the global in place, as one update of the application, and notifies the global's observers
// once when the live settings records differ afterwards (a failed save leaves them as they were).
template<typename R, typename F>
R change_privacy(ui::App& app, F&& operation)
{
    return app.update([&](ui::App& app) -> R {
        auto& state = app.global<DevicePrivacyState>();
        // These must be copies: the getters return references into the state, which would show the
        // new values after the operation and never differ. Saving settings equal to the live ones
        // therefore notifies nobody.
        auto device = state.device_settings();
        auto account = state.account_settings();
        auto account_id = state.account_id();
        R result = operation(state);
        if (state.device_settings() != device || state.account_settings() != account
            || state.account_id() != account_id)
            app.notify_global<DevicePrivacyState>();
        return result;
    });
}

ui::Task<void> nothing_to_wait_for()
{
    co_return;
}

} // namespace

// The device record is read through m_database, not the parameter, which has been moved from by
// then. This relies on m_database being declared before m_device.
DevicePrivacyState::DevicePrivacyState(AppDatabase database, PrivacyHost& host)
    : m_database(std::move(database)), m_host(host), m_device(load_device_privacy_settings(m_database)),
      m_last_activity(host.now())
{
}

// Only the time is noted, so a keystroke costs no timer restart or database read; idle_check finds
// the later time when the running timer fires.
void DevicePrivacyState::record_activity()
{
    m_last_activity = m_host.now();
}

void DevicePrivacyState::load_for_account()
{
    // With no active account, the record and id loaded earlier stay in place, while activity and
    // the timer are still refreshed.
    if (auto id = m_host.active_account_id()) {
        m_account = load_account_privacy_settings(m_database, *id);
        m_account_id = *id;
    }
    record_activity();
    schedule_idle_lock();
}

Result<void> DevicePrivacyState::save_device_privacy_settings(DevicePrivacySettings settings)
{
    // The store function normalises its own copy, so this one needs it too; otherwise a delay of
    // 45 would be saved as 30 but stay live as 45.
    normalize(settings);
    auto stored = store_device_privacy_settings(m_database, settings);
    if (!stored)
        return stored;
    m_device = settings;
    m_host.refresh_windows();
    return ok();
}

Result<void> DevicePrivacyState::save_account_privacy_settings(const Uuid& account_id, AccountPrivacySettings settings)
{
    normalize(settings);
    auto stored = store_account_privacy_settings(m_database, account_id, settings);
    if (!stored)
        return stored;
    if (m_account_id == account_id) // another account's settings leave the live ones alone
        m_account = settings;
    // Runs for accounts other than the live one as well, because any unlocked account can set the
    // shortest idle period.
    schedule_idle_lock();
    m_host.refresh_windows();
    return ok();
}

Result<AccountPrivacySettings> DevicePrivacyState::update_active_account_privacy(
    const std::function<void(AccountPrivacySettings&)>& change)
{
    auto id = m_host.active_account_id();
    if (!id)
        return fail("no active account for privacy settings", ErrorKind::NotFound);
    // The change is applied to a copy, so a failed save leaves the live record as it was.
    AccountPrivacySettings settings = m_account;
    change(settings);
    auto saved = save_account_privacy_settings(*id, settings);
    if (!saved)
        return std::move(saved).error();
    // The save normalised its own copy; repeating it here makes the returned record match what was
    // stored.
    normalize(settings);
    return settings;
}

std::optional<DevicePrivacyState::Clock::duration> DevicePrivacyState::idle_lock_timeout()
{
    std::optional<uint32_t> minutes;
    for (const auto& id : m_host.unlocked_account_ids()) {
        // The account loaded last uses its live record; the others are read from the database on
        // every call. With periods of 15 and 5 minutes the result is 5, and an account with
        // auto-lock off does not count.
        AccountPrivacySettings settings = m_account_id == id ? m_account
                                                             : load_account_privacy_settings(m_database, id);
        if (settings.auto_lock_idle)
            minutes = std::min(minutes.value_or(settings.auto_lock_idle_minutes), settings.auto_lock_idle_minutes);
    }
    if (!minutes)
        return std::nullopt;
    return std::chrono::minutes(*minutes);
}

void DevicePrivacyState::schedule_idle_lock()
{
    auto timeout = idle_lock_timeout();
    if (!timeout) {
        m_idle_timer.reset();
        return;
    }
    // The delay counts from the last activity, not from now: with a 5 minute period and 2 minutes
    // idle, the timer gets 3. A period already used up gives a zero delay, so locking still goes
    // through idle_check.
    auto elapsed = std::max(m_host.now() - m_last_activity, Clock::duration::zero());
    auto remaining = elapsed >= *timeout ? Clock::duration::zero() : *timeout - elapsed;
    // The new task replaces (and so cancels) the previous one; it dies with this state, so `this` outlives it.
    m_idle_timer = m_host.start_timer(remaining, [this] { idle_check(); });
}

void DevicePrivacyState::idle_check()
{
    // Worked out afresh, since settings and unlocked accounts may have changed after the timer was
    // started.
    auto timeout = idle_lock_timeout();
    if (!timeout)
        return;
    auto idle = m_host.now() - m_last_activity;
    if (idle < *timeout) {
        schedule_idle_lock(); // activity moved the deadline: wait for the rest
        return;
    }
    if (!m_host.unlocked_account_ids().empty())
        m_host.lock_all_accounts();
}

void DevicePrivacyState::copy_with_auto_clear(const std::string& text)
{
    m_host.write_clipboard_text(text);
    auto seconds = m_device.clipboard_clear_seconds;
    if (!seconds)
        return;
    m_pending_clipboard = text;
    // Each timed copy gets its own number, which its callback carries. After copies 1 and 2, a
    // callback holding 1 no longer matches and leaves the second text its full delay.
    uint64_t generation = ++m_clipboard_generation;
    m_clipboard_timer = m_host.start_timer(std::chrono::seconds(*seconds),
                                           [this, generation] { clipboard_check(generation); });
}

void DevicePrivacyState::clipboard_check(uint64_t generation)
{
    // The number is compared first because the match call uses up the pending text; in the other
    // order an outdated callback would discard the newer copy's entry.
    if (m_clipboard_generation == generation && take_pending_clipboard_match())
        m_host.write_clipboard_text(std::string());
}

bool DevicePrivacyState::take_pending_clipboard_match()
{
    // Emptied before the clipboard is read, so each pending text is checked once, whatever the
    // outcome. A clipboard that cannot be read, or that now holds other text, counts as no match
    // and is left alone.
    auto pending = std::exchange(m_pending_clipboard, std::nullopt);
    if (!pending)
        return false;
    auto current = m_host.read_clipboard_text();
    return current && *current == *pending;
}

void DevicePrivacyState::clear_pending_clipboard()
{
    if (take_pending_clipboard_match())
        m_host.write_clipboard_text(std::string());
}

void init_device_privacy(ui::App& app, PrivacyHost& host)
{
    if (app.has_global<DevicePrivacyState>())
        return;
    app.set_global(DevicePrivacyState(app.global<AppDatabase>(), host));
    // Fetched again after installation because the registrations must be held by the installed
    // object. The constructor starts no timers, whose callbacks would capture the address of the
    // temporary.
    auto& state = app.global<DevicePrivacyState>();
    state.hold(app.observe_keystrokes(
        [](const ui::Keystroke&, const ui::Action*, ui::Window&, ui::App& app) { record_activity(app); }));
    // Quitting need not wait: the clipboard is cleared before the hook hands back a task with nothing to do.
    state.hold(app.on_quit([](ui::App& app) {
        clear_pending_clipboard(app);
        return nothing_to_wait_for();
    }));
}

void load_privacy_for_account(ui::App& app)
{
    if (!app.has_global<DevicePrivacyState>())
        return;
    // The bool carries no meaning; change_privacy stores the operation's result in a variable, so
    // it needs a type other than void.
    change_privacy<bool>(app, [](DevicePrivacyState& state) {
        state.load_for_account();
        return true;
    });
}

Result<void> save_device_privacy_settings(ui::App& app, DevicePrivacySettings settings)
{
    return change_privacy<Result<void>>(
        app, [&](DevicePrivacyState& state) { return state.save_device_privacy_settings(std::move(settings)); });
}

Result<void> save_account_privacy_settings(ui::App& app, const Uuid& account_id, AccountPrivacySettings settings)
{
    return change_privacy<Result<void>>(app, [&](DevicePrivacyState& state) {
        return state.save_account_privacy_settings(account_id, std::move(settings));
    });
}

Result<AccountPrivacySettings> update_active_account_privacy(
    ui::App& app, const std::function<void(AccountPrivacySettings&)>& change)
{
    return change_privacy<Result<AccountPrivacySettings>>(
        app, [&](DevicePrivacyState& state) { return state.update_active_account_privacy(change); });
}

void record_activity(ui::App& app)
{
    // Goes straight to the state rather than through change_privacy, which would copy and compare
    // the settings on every keystroke.
    if (auto* state = app.try_global<DevicePrivacyState>())
        state->record_activity();
}

void clear_pending_clipboard(ui::App& app)
{
    if (auto* state = app.try_global<DevicePrivacyState>())
        state->clear_pending_clipboard();
}

} // namespace vh::app
