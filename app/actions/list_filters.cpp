#include "app/actions/list_filters.h"

namespace vh::app {

std::string known_host_key(std::string_view host, uint16_t port, std::string_view key_type, std::string_view fingerprint)
{
    std::string key;
    key.reserve(host.size() + key_type.size() + fingerprint.size() + 9);
    key.append(host).push_back('\0');
    key.append(std::to_string(port)).push_back('\0');
    key.append(key_type).push_back('\0');
    key.append(fingerprint);
    return key;
}

std::vector<LocalKnownHost> new_known_hosts(std::vector<LocalKnownHost> candidates,
                                            const std::unordered_set<std::string>& existing_keys)
{
    std::erase_if(candidates, [&](const LocalKnownHost& c) {
        return existing_keys.contains(known_host_key(c.host, c.port, c.key_type, c.fingerprint));
    });
    return candidates;
}

} // namespace vh::app
