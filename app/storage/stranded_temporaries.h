// Hidden temporaries (".NAME.xxxxxx.part") that a broken upload or save left on a host because the session could
// not remove them, remembered on this device per host until a later session to that host removes them. Each keeps
// what identifies the file the program wrote, so that a file someone else put at that path since is never removed.
#pragma once

#include "app/storage/database.h"
#include "base/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

// The server and the account on it that a temporary was written through: the address and port as the session was
// given them, the user, and the host key that session verified ("type SHA256:..."). Only a session that verified
// the same key proves the same machine: another key trusted for the address may be another machine's, accepted
// since. Records from before the key was kept name none (their list of the keys trusted then is not read) and
// are never acted on.
struct StrandedServer {
    std::string address;
    uint16_t port = 22;
    std::string user;
    std::string host_key;
    bool operator==(const StrandedServer&) const = default;
};

struct StrandedTemporary {
    std::string host_id;
    std::string path; // as the server was given it
    // The size it was left at (a range when the connection died with writes unanswered) and, when the server
    // could still report it, its modification time. Records from before these were kept have none.
    std::optional<uint64_t> size_min;
    std::optional<uint64_t> size_max;
    std::optional<uint32_t> modified;
    // Where it was written; records from before this was kept have none and are never acted on.
    std::optional<StrandedServer> server;
    bool operator==(const StrandedTemporary&) const = default;
};
struct StrandedTemporaries {
    std::vector<StrandedTemporary> entries;
};

inline constexpr std::string_view stranded_temporaries_key = "sftp_stranded_temporaries"; // device kv_store

// The host's remembered temporaries, oldest first.
Result<std::vector<StrandedTemporary>> stranded_temporaries_of(const AppDatabase& database, std::string_view host_id);
// Those written through `server` (the same address, port, user and verified host key), whichever saved host they
// were written for, oldest first.
Result<std::vector<StrandedTemporary>> stranded_temporaries_on(const AppDatabase& database, const StrandedServer& server);
// Whether two sessions reached the same machine and account: the same address, port and user and the same host
// key verified. The one answer for everything that acts through a session other than the one it started with (the
// sweep of temporaries, an editor's save through the browser's newer session); a side that names no key proves
// nothing.
bool same_server(const StrandedServer& recorded, const StrandedServer& current);
// A path already listed for the same host and server takes the new record.
Result<void> remember_stranded_temporary(const AppDatabase& database, StrandedTemporary temporary);
// Forgets the record of the same host, path and server.
Result<void> forget_stranded_temporary(const AppDatabase& database, const StrandedTemporary& temporary);

} // namespace vh::app

namespace vh::json {
template<>
struct JsonRecord<app::StrandedServer> {
    using R = app::StrandedServer;
    static constexpr std::string_view name = "StrandedServer";
    static constexpr auto fields = std::make_tuple(field("address", &R::address), field("port", &R::port),
                                                   field("user", &R::user),
                                                   field("hostKey", &R::host_key, Missing::Default));
};
template<>
struct JsonRecord<app::StrandedTemporary> {
    using R = app::StrandedTemporary;
    static constexpr std::string_view name = "StrandedTemporary";
    static constexpr auto fields = std::make_tuple(
        field("hostId", &R::host_id), field("path", &R::path),
        field("sizeMin", &R::size_min, Missing::Default, WriteNone::Skip),
        field("sizeMax", &R::size_max, Missing::Default, WriteNone::Skip),
        field("modified", &R::modified, Missing::Default, WriteNone::Skip),
        field("server", &R::server, Missing::Default, WriteNone::Skip));
};
template<>
struct JsonRecord<app::StrandedTemporaries> {
    using R = app::StrandedTemporaries;
    static constexpr std::string_view name = "StrandedTemporaries";
    static constexpr auto fields = std::make_tuple(field("entries", &R::entries, Missing::Default));
};
} // namespace vh::json

extern template struct vh::json::Codec<vh::app::StrandedServer>;
extern template struct vh::json::Codec<vh::app::StrandedTemporary>;
extern template struct vh::json::Codec<vh::app::StrandedTemporaries>;
