// Where the program keeps secrets on this computer: entries named by a service and a user, each holding one text.
// On Linux the real store is the desktop's Secret Service (through libsecret); tests use the in-memory store.
// A missing entry is not a failure: get() answers nothing. Every other problem is an error whose message is the
// store's own description. There is deliberately no file fallback: without a reachable store, secrets are not kept.
#pragma once

#include "base/result.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vh::platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The entry's text, nothing when there is no such entry, or an error.
    virtual Result<std::optional<std::string>> get(std::string_view service, std::string_view user) = 0;
    // Creates the entry or replaces its text. The text must be valid UTF-8.
    virtual Result<void> set(std::string_view service, std::string_view user, std::string_view secret) = 0;
    // Removes the entry; a missing entry counts as removed.
    virtual Result<void> remove(std::string_view service, std::string_view user) = 0;
};

// The desktop Secret Service through libsecret, in its default collection (the login keyring). Calls block
// while the service answers (or asks the user to unlock the keyring).
std::unique_ptr<SecretStore> make_secret_service_store();

// A store in process memory, for tests. fail_with() makes every later call fail with that message until cleared.
class MemorySecretStore final : public SecretStore {
public:
    Result<std::optional<std::string>> get(std::string_view service, std::string_view user) override;
    Result<void> set(std::string_view service, std::string_view user, std::string_view secret) override;
    Result<void> remove(std::string_view service, std::string_view user) override;

    void fail_with(std::optional<std::string> message);
    size_t size() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> m_entries;
    std::optional<std::string> m_failure;
};

} // namespace vh::platform
