// Reads one remembered account from the `accounts` table on a connection the caller has locked.
#pragma once

#include "app/vault/time_text.h"
#include "base/uuid.h"
#include "sqlite/sqlite.h"

#include <optional>
#include <string>

namespace vh::app {

// Whether a remembered account can be unlocked on this device or needs a full sign-in; stored as its text.
enum class RememberedAccessState : uint8_t { Unlockable, FullLoginRequired };
std::string_view remembered_access_state_text(RememberedAccessState state);

struct RememberedAccount {
    Uuid id;
    std::string username;
    std::string avatar_color;
    std::optional<std::string> avatar_url;
    UtcTime created_at {};
    RememberedAccessState remembered_access_state = RememberedAccessState::Unlockable;
};

// Maps a row of (id, username, avatar_color, avatar_url, created_at, remembered_access_state); a column of the
// wrong type is an error. `created_at` is the stored time text (older rows may hold Unix seconds).
Result<RememberedAccount> account_from_row(const Statement& row);

// Exactly one row: none is "Query returned no rows", two are "Query returned more than one row".
Result<RememberedAccount> load_account_row(Connection& connection, const Uuid& account_id);

} // namespace vh::app
