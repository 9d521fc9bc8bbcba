// The browser's and the editor's side of remote temporaries left behind: a sink that remembers each one the
// engine could not remove, and the sweep that removes them on the next session to the host.
#pragma once

#include "app/storage/database.h"
#include "vornhale_core/ssh/session.h"

#include <string>

namespace vh::app {

// Remembers each reported path for `host_id` (called on the session thread).
core::StrandedSink stranded_recorder(AppDatabase database, std::string host_id);

// Removes the host's remembered temporaries through `session`, each only while the file at its path is still the
// one the program wrote (same size and modification time); anything else there is kept and the record forgotten,
// as is a path that is gone already. One that cannot be removed stays listed and is logged. Only hidden ".part"
// names are ever removed. Blocking: run it off the UI thread.
void sweep_stranded_temporaries(const AppDatabase& database, const std::string& host_id,
                                const core::SshSessionHandle& session);

} // namespace vh::app
