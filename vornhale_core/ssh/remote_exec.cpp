/*
 * Runs one command on a channel of its own, feeding its input and collecting its output and exit
 * status. After start has opened the channel and requested the command, poll does what it can
 * without waiting, and the connection must be pumped between polls so that new messages reach the
 * inbox. run_remote_command is that loop for callers that can block. A finished poll moves the
 * output out, so it must be the last one.
 */
#include "vornhale_core/ssh/remote_exec.h"

#include <string>

namespace vh::core {

namespace {
// Servers send the exit status after their end of file; how long to wait for it before giving up.
constexpr std::chrono::seconds exit_status_grace { 5 };
} // namespace

Result<std::unique_ptr<RemoteCommand>> RemoteCommand::start(SshConnection& connection, std::string_view command,
                                                            Bytes stdin_bytes)
{
    auto channel = SshChannel::open_session(connection);
    if (!channel.has_value())
        return std::move(channel).error();
    // A copy, because a string_view need not end in a null byte and drive may run the call several
    // times.
    std::string text(command);
    ssh_channel raw = (*channel)->raw();
    auto rc = connection.drive([&] { return ssh_channel_request_exec(raw, text.c_str()); });
    if (!rc.has_value())
        return std::move(rc).error();
    // A refusal is not an error here: the server closes the channel and the command ends without a status.
    return std::unique_ptr<RemoteCommand>(new RemoteCommand(std::move(*channel), std::move(stdin_bytes)));
}

RemoteCommand::RemoteCommand(std::unique_ptr<SshChannel> channel, Bytes stdin_bytes)
    : m_channel(std::move(channel)), m_stdin(std::move(stdin_bytes))
{
}

std::optional<Result<ExecOutput>> RemoteCommand::poll()
{
    if (!m_eof_sent && !m_channel->is_gone()) {
        while (m_stdin_written < m_stdin.size()) {
            auto n = m_channel->write_some(std::span(m_stdin).subspan(m_stdin_written));
            if (!n.has_value())
                return Result<ExecOutput>(std::move(n).error());
            // The window is full; the rest waits for a later poll, which goes on from
            // m_stdin_written.
            if (*n == 0)
                break;
            m_stdin_written += *n;
        }
        // Also true for empty input: the first poll then sends the end of file straight away, so a
        // command that reads its input does not wait for more.
        if (m_stdin_written == m_stdin.size()) {
            auto eof = m_channel->send_eof();
            if (!eof.has_value())
                return Result<ExecOutput>(std::move(eof).error());
            m_eof_sent = true;
            Bytes().swap(m_stdin);
            m_stdin_written = 0;
        }
    }

    auto& inbox = m_channel->inbox();
    while (!inbox.empty()) {
        auto message = std::move(inbox.front());
        inbox.pop_front();
        switch (message.kind) {
        case ChannelMessage::Kind::Data:
            m_output.stdout_bytes.insert(m_output.stdout_bytes.end(), message.bytes.begin(), message.bytes.end());
            break;
        case ChannelMessage::Kind::ExtendedData:
            m_output.stderr_bytes.insert(m_output.stderr_bytes.end(), message.bytes.begin(), message.bytes.end());
            break;
        case ChannelMessage::Kind::ExitStatus:
            m_output.exit_status = message.exit_status;
            // Status and end of file may come in either order; whichever is second ends the
            // command, here or in the Eof case.
            if (m_eof_seen)
                return std::move(m_output);
            break;
        case ChannelMessage::Kind::Eof:
            m_eof_seen = true;
            m_eof_deadline = Clock::now() + exit_status_grace;
            if (m_output.exit_status)
                return std::move(m_output);
            break;
        // A close ends the command even without a status, as after a refused request; exit_status
        // then stays unset.
        case ChannelMessage::Kind::Close:
            return std::move(m_output);
        case ChannelMessage::Kind::ExitSignal:
            break;
        }
    }
    if (m_channel->is_gone())
        return std::move(m_output);
    // After the end of file, a server that sends neither status nor close holds the command up for
    // 5 seconds at most.
    if (m_eof_deadline && Clock::now() >= *m_eof_deadline)
        return std::move(m_output);
    return std::nullopt;
}

Result<ExecOutput> run_remote_command(SshConnection& connection, std::string_view command, Bytes stdin_bytes)
{
    auto started = RemoteCommand::start(connection, command, std::move(stdin_bytes));
    if (!started.has_value())
        return std::move(started).error();
    auto& remote = **started;
    for (;;) {
        if (auto done = remote.poll())
            return std::move(*done);
        std::optional<std::chrono::milliseconds> wait;
        // The cast drops fractions of a millisecond, so 1 ms is added: with 0.4 ms left the wait
        // is 1 ms, not 0, which would make the loop spin until the deadline.
        if (auto deadline = remote.deadline())
            wait = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now())
                 + std::chrono::milliseconds(1);
        auto pumped = connection.pump(wait);
        if (!pumped.has_value()) {
            // The connection went away: what arrived so far is the command's output.
            if (auto done = remote.poll())
                return std::move(*done);
            return std::move(pumped).error();
        }
    }
}

Result<ExecOutput> exec_on_connection(SshConnection& connection, std::string_view command, const Bytes& stdin_bytes)
{
    return run_remote_command(connection, command, stdin_bytes);
}

} // namespace vh::core
