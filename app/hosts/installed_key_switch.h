// The "use this key to connect" step of a key install: the hosts move to the installed key in the vault the install
// started in. While another account is in front that vault is not the open one, so the step waits for it to open
// again (its account back in front) rather than writing into the vault in front or being dropped.
#pragma once

#include "base/uuid.h"
#include "ui/app.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vh::app {

// Told the number of hosts switched, with the install's vault open.
using InstalledKeySwitched = std::function<void(uint64_t switched, ui::App&)>;

// Switches those hosts (password logins and logins with another key) to `key_id` in `vault_id`: at once while that
// vault is open, else once it is open again. A host gone from the vault meanwhile is not written.
void switch_to_installed_key_in(ui::App& app, const Uuid& vault_id, std::vector<Uuid> host_ids, const Uuid& key_id,
                                InstalledKeySwitched done);

} // namespace vh::app
