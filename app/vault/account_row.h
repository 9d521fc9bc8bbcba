// Reads one remembered account from the `accounts` table on a connection the caller has locked.
#pragma once

#include "app/storage/sqlite.h"
#include "base/uuid.h"

#include <optional>
#include <string>

namespace vh::app {

struct RememberedAccount {
    Uuid id;
    std::string username;
    std::string avatar_color;
    std::optional<std::string> avatar_url;
    int64_t created_at = 0;
    std::string remembered_access_state;
};

// Maps a row of (id, username, avatar_color, avatar_url, created_at, remembered_access_state); a column of the
// wrong type is an error.
Result<RememberedAccount> account_from_row(const Statement& row);

// Exactly one row: none is "Query returned no rows", two are "Query returned more than one row".
Result<RememberedAccount> load_account_row(Connection& connection, const Uuid& account_id);

} // namespace vh::app
