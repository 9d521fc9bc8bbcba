#include "app/storage/privacy_state.h"

#include <algorithm>

namespace vh::app {

DevicePrivacyState::DevicePrivacyState(AppDatabase database, PrivacyHost& host)
    : m_database(std::move(database)), m_host(host), m_device(load_device_privacy_settings(m_database)),
      m_last_activity(host.now())
{
}

void DevicePrivacyState::record_activity()
{
    m_last_activity = m_host.now();
}

void DevicePrivacyState::load_for_account()
{
    if (auto id = m_host.active_account_id()) {
        m_account = load_account_privacy_settings(m_database, *id);
        m_account_id = *id;
    }
    record_activity();
    schedule_idle_lock();
}

Result<void> DevicePrivacyState::save_device_privacy_settings(DevicePrivacySettings settings)
{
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
    AccountPrivacySettings settings = m_account;
    change(settings);
    auto saved = save_account_privacy_settings(*id, settings);
    if (!saved)
        return std::move(saved).error();
    normalize(settings);
    return settings;
}

std::optional<DevicePrivacyState::Clock::duration> DevicePrivacyState::idle_lock_timeout()
{
    std::optional<uint32_t> minutes;
    for (const auto& id : m_host.unlocked_account_ids()) {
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
    auto elapsed = std::max(m_host.now() - m_last_activity, Clock::duration::zero());
    auto remaining = elapsed >= *timeout ? Clock::duration::zero() : *timeout - elapsed;
    // The new task replaces (and so cancels) the previous one; it dies with this state, so `this` outlives it.
    m_idle_timer = m_host.start_timer(remaining, [this] { idle_check(); });
}

void DevicePrivacyState::idle_check()
{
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
    uint64_t generation = ++m_clipboard_generation;
    m_clipboard_timer = m_host.start_timer(std::chrono::seconds(*seconds),
                                           [this, generation] { clipboard_check(generation); });
}

void DevicePrivacyState::clipboard_check(uint64_t generation)
{
    if (m_clipboard_generation == generation && take_pending_clipboard_match())
        m_host.write_clipboard_text(std::string());
}

bool DevicePrivacyState::take_pending_clipboard_match()
{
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

} // namespace vh::app
