// The browser's and the editor's side of remote temporaries left behind: a sink that remembers each one the
// engine could not remove, and the sweep that removes them on the next session to the host.
#pragma once

#include "app/storage/database.h"
#include "app/storage/stranded_temporaries.h"
#include "vornhale_core/ssh/session.h"

#include <optional>
#include <string>
#include <vector>

namespace vh::app {

// Remembers each reported path for `host_id`, as written through `server` (called on the session thread). Records
// without a server are kept but never acted on.
core::StrandedSink stranded_recorder(AppDatabase database, std::string host_id,
                                     std::optional<StrandedServer> server = std::nullopt);

// Removes the temporaries remembered for `server` (the server, account and host key `session` verified) through
// `session`, each only while the file at its path is provably the one the program wrote: the same size and
// modification time, or the same exact size where no time could be read. Anything else there is kept; a record
// whose file is gone, or holds something the program did not write, is forgotten; a record that cannot decide
// (a size range without a time, or no size at all) stays, as do records of other servers, accounts or host keys and
// older records that name no server or no key. One that cannot be removed stays listed and is logged. Only hidden
// ".part" names are ever removed. Returns the records that cannot decide whose file is still there: no later
// sweep learns more of them, so the caller tells the user and forgets them (`forget_undecided_temporaries`).
// Blocking: run it off the UI thread.
std::vector<StrandedTemporary> sweep_stranded_temporaries(const AppDatabase& database, const StrandedServer& server,
                                                          const core::SshSessionHandle& session);
// Forgets records a sweep could not decide, once the user has been told of them; their files stay. Blocking.
void forget_undecided_temporaries(const AppDatabase& database, const std::vector<StrandedTemporary>& records);

} // namespace vh::app
