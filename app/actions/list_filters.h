// List rules of the workspace's views that are the program's own: the known hosts an import offers.
#pragma once

#include "app/storage/known_hosts.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vh::app {

// A known host's identity for the import: host name, port, key type and fingerprint joined with NUL characters.
std::string known_host_key(std::string_view host, uint16_t port, std::string_view key_type, std::string_view fingerprint);
// The candidates whose key is not among the existing ones, in their order; candidates are not compared with one
// another, so a line the file repeats is offered twice.
std::vector<LocalKnownHost> new_known_hosts(std::vector<LocalKnownHost> candidates,
                                            const std::unordered_set<std::string>& existing_keys);

} // namespace vh::app
