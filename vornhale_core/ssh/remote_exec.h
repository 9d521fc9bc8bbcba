// One remote command on a channel of its own beside the terminal: standard input written, then everything read
// until the channel closes, so an exit status sent after end of file is kept. Session thread only.
#pragma once

#include "vornhale_core/ssh/connection.h"

namespace vh::core {

class RemoteCommand {
public:
    static Result<std::unique_ptr<RemoteCommand>> start(SshConnection& connection, std::string_view command,
                                                        Bytes stdin_bytes);

    // Makes what progress it can without waiting; the result once the command has finished.
    std::optional<Result<ExecOutput>> poll();
    // When poll() must run again even if nothing arrives (the wait for an exit status after end of file).
    std::optional<Clock::time_point> deadline() const { return m_eof_deadline; }

private:
    explicit RemoteCommand(std::unique_ptr<SshChannel> channel, Bytes stdin_bytes);

    std::unique_ptr<SshChannel> m_channel;
    Bytes m_stdin;
    size_t m_stdin_written { 0 };
    bool m_eof_sent { false };
    bool m_eof_seen { false };
    std::optional<Clock::time_point> m_eof_deadline;
    ExecOutput m_output;
};

// Runs the command to its end, pumping the connection.
Result<ExecOutput> run_remote_command(SshConnection& connection, std::string_view command, Bytes stdin_bytes);

} // namespace vh::core
