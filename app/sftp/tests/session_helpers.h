// Ending a test's SSH session.
#pragma once

#include "vornhale_core/ssh/session.h"

namespace vh::app::test {

// Asks the session to close and waits until its events end.
inline void close_session(core::SshSessionHandle& handle)
{
    handle.commands.send(core::cmd::Close {});
    while (handle.events->recv()) {
    }
}

} // namespace vh::app::test
