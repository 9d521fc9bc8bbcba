// The life of one session on its own thread: connect, check the host key, authenticate, run the caller's hooks,
// open the terminal, then move bytes and commands until the end, which it announces with exactly one Closed.
#pragma once

#include "vornhale_core/ssh/session.h"

#include <functional>

namespace vh::core {

// Runs a session's helper (its name resolution) on a thread of its own that, like the session threads, is joined
// once it ends and waited for at exit, so no thread is still tearing itself down when the exit handlers after ours
// run. The body must end on its own.
void start_helper_thread(std::function<void()> body);

// At quit: every running session closes at once, each on its own thread, as if it had been sent Close.
void close_sessions_for_quit();

void ssh_session_thread_main(SshSessionConfig config, EventEmitter emitter, Receiver<SshCommand> commands,
                             std::shared_ptr<SessionHooks> hooks);

} // namespace vh::core
