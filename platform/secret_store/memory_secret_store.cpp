/*
 * Keeps secrets in a map keyed by the pair of service and user, behind one mutex that each method
 * holds for its whole body. An injected failure message is checked before the map is touched, so a
 * failing call changes nothing.
 */
#include "platform/secret_store/secret_store.h"

namespace vh::platform {

Result<std::optional<std::string>> MemorySecretStore::get(std::string_view service, std::string_view user)
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return fail(*m_failure, ErrorKind::Other);
    auto it = m_entries.find(std::pair(std::string(service), std::string(user)));
    if (it == m_entries.end())
        return std::optional<std::string> {};
    return std::optional<std::string>(it->second);
}

Result<void> MemorySecretStore::set(std::string_view service, std::string_view user, std::string_view secret)
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return fail(*m_failure, ErrorKind::Other);
    // Creates the entry or overwrites the old text, so a pair has one entry at most.
    m_entries[std::pair(std::string(service), std::string(user))] = std::string(secret);
    return ok();
}

Result<void> MemorySecretStore::remove(std::string_view service, std::string_view user)
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return fail(*m_failure, ErrorKind::Other);
    m_entries.erase(std::pair(std::string(service), std::string(user)));
    return ok();
}

void MemorySecretStore::fail_with(std::optional<std::string> message)
{
    std::lock_guard lock(m_mutex);
    // nullopt ends the failure; the entries were kept meanwhile.
    m_failure = std::move(message);
}

size_t MemorySecretStore::size() const
{
    std::lock_guard lock(m_mutex);
    // Counts entries even while a failure is set.
    return m_entries.size();
}

} // namespace vh::platform
