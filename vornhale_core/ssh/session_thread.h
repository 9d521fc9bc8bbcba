// The life of one session on its own thread: connect, check the host key, authenticate, run the caller's hooks,
// open the terminal, then move bytes and commands until the end, which it announces with exactly one Closed.
#pragma once

#include "vornhale_core/ssh/session.h"

namespace vh::core {

// At quit: every running session closes at once, each on its own thread, as if it had been sent Close.
void close_sessions_for_quit();

void ssh_session_thread_main(SshSessionConfig config, EventEmitter emitter, Receiver<SshCommand> commands,
                             std::shared_ptr<SessionHooks> hooks);

} // namespace vh::core
