/*
 * Starts SSH sessions for terminals and for SFTP, and runs a bridge thread for each that turns
 * engine events into view updates. Keystrokes, resizes and host key answers go to the engine
 * through its command channel; output and status come back through its event channel, which the
 * bridge reads until the session closes. A terminal also has a helper thread for remote commands,
 * and one shared shell context that the hooks, the back end, the helper and discovery all use.
 * Both bridges report a failure to the view once, however many events describe it.
 */
#include "app/ssh/terminal_session.h"

#include "base/log.h"
#include "base/uuid.h"
#include "terminal_ui/text/text_utils.h"

#include <cmath>
#include <limits>

namespace vh::app {
namespace {

// Answers with the view's byte; a closed answer channel rejects.
void answer_host_key(const core::SshSessionHandle& handle, Receiver<uint8_t>& answers)
{
    // Stays in force when the receive yields nothing, so a view that goes away without answering
    // counts as a refusal and the engine still gets its decision.
    uint8_t answer = static_cast<uint8_t>(core::HostKeyAnswer::Reject);
    if (auto got = answers.recv())
        answer = *got;
    auto commands = handle.commands;
    (void)commands.send(core::cmd::HostKeyDecision { answer });
}

// Takes the inputs by value: the thread is detached and may outlive the bridge that started it, so
// it must own all it uses.
void discovery_thread_main(DiscoveryInputs inputs) { discover_remote_host(std::move(inputs)); }

} // namespace

std::string new_session_key() { return Uuid::new_v4().to_string(); }

uint32_t pixel_extent(float cell, uint16_t cells)
{
    // A float times a 16-bit count fits a double exactly, so only the final cast rounds: 8.5 by 81
    // cells is 688.5 and gives 688.
    double product = static_cast<double>(cell) * cells;
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // ends up as 0.
    if (!(product > 0))
        return 0;
    // Converting a double beyond the target's range is undefined behaviour, so the limit is
    // applied before the cast.
    if (product >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(product);
}

// Common starting point for both kinds of session, with a new session key on each call. The 80 by
// 24 size, the zero pixel sizes and the interactive flag are defaults: the terminal start
// overwrites the sizes, the SFTP start clears the flag.
core::SshSessionConfig build_ssh_session_config(std::string host, uint16_t port, core::SshAuth auth,
                                                std::vector<core::KnownHostEntry> known_hosts)
{
    core::SshSessionConfig config { .keepalive_interval_secs = 3,
                                    .session_key = new_session_key(),
                                    .host = std::move(host),
                                    .known_hosts = std::move(known_hosts),
                                    .terminal_type = "xterm-256color",
                                    .auth = std::move(auth) };
    config.generation = 0;
    config.keepalive_max = 1;
    config.pixel_width = 0;
    config.pixel_height = 0;
    config.cols = 80;
    config.rows = 24;
    config.port = port;
    config.interactive = true;
    return config;
}

namespace {

// The sidecar's executor on top of the blocking remote one: each command waits on a thread of its own, so the
// sidecar's reader never blocks on the network. Only a weak reference is kept: a strong one held by a late
// completion request would keep the job channel open, and the helper thread (joined when the tab closes) with it.
term_ui::AutocompleteExecutor make_remote_executor(std::weak_ptr<RemoteCommandExecutor> remote)
{
    using Response = term_ui::TerminalAutocompleteExecResponse;
    return std::make_shared<const std::function<Receiver<Response>(term_ui::TerminalAutocompleteExecRequest)>>(
        [remote = std::move(remote)](term_ui::TerminalAutocompleteExecRequest request) {
            // Each request gets its own channel, so answers of commands that run at the same time
            // cannot be mixed up.
            auto [tx, rx] = channel<Response>();
            // The strong reference lives only for this call or, once moved into the thread below,
            // until that command has finished.
            auto executor = remote.lock();
            // The back end is gone: the answer, with status 1, is queued before the receiver is
            // returned, so the caller does not wait.
            if (!executor) {
                (void)tx.send(Response { {}, std::string(core::session_text::disconnected), 1 });
                return std::move(rx);
            }
            std::thread([executor = std::move(executor), request = std::move(request), tx = std::move(tx)]() mutable {
                auto text = executor->execute(TerminalAutocompleteExecRequest { std::move(request.command),
                                                                                std::move(request.args),
                                                                                std::move(request.cwd),
                                                                                std::move(request.env),
                                                                                request.timeout });
                (void)tx.send(Response { std::move(text.stdout_text), std::move(text.stderr_text), text.status });
            }).detach();
            return std::move(rx);
        });
}

} // namespace

// The executor built here gets a weak reference to the remote one, which must already exist; this
// holds because the members are declared, and so initialised, in that order.
SshTerminalBackend::SshTerminalBackend(Sender<core::SshCommand> commands, Sender<RemoteExecJob> jobs,
                                       std::shared_ptr<RemoteShellContext> context)
    : m_commands(std::move(commands))
    , m_remote(std::make_shared<RemoteCommandExecutor>(std::move(jobs)))
    , m_context(std::move(context))
    , m_executor(make_remote_executor(m_remote))
{
}

void SshTerminalBackend::write(std::vector<uint8_t> bytes) { (void)m_commands.send(core::cmd::Data { std::move(bytes) }); }

// Sends the size in cells and in pixels together; the pixel extents cover the whole grid, not one
// cell.
void SshTerminalBackend::resize(term_ui::TerminalSize size)
{
    (void)m_commands.send(core::cmd::Resize { size.columns, size.rows, pixel_extent(size.cell_width, size.columns),
                                              pixel_extent(size.cell_height, size.rows) });
}

void SshTerminalBackend::shutdown() { (void)m_commands.send(core::cmd::Close {}); }

std::optional<std::string> SshTerminalBackend::working_directory() const { return m_context->cwd(); }

term_ui::AutocompleteContext SshTerminalBackend::completion_context() const
{
    // One snapshot feeds all the fields, rather than a separate read of the context for each.
    auto snap = m_context->snapshot();
    term_ui::AutocompleteContext out;
    out.kind = term_ui::CompletionBackendKind::Ssh;
    out.current_working_directory = std::move(snap.cwd);
    // Must come before the environment is moved out of the snapshot below, since the shell is
    // derived from it.
    out.current_process = term_ui::shell_from_env(snap.env);
    out.available_commands = std::move(snap.commands);
    out.environment_variables = std::move(snap.env);
    out.generators_supported = snap.generators_supported;
    return out;
}

// Runs on its own thread and handles events strictly in order. It ends at the closed event, or
// when the event channel itself ends.
void ssh_bridge_thread_main(BridgeInputs in)
{
    bool error_reported = false;
    bool discovery_started = false;
    while (auto envelope = in.handle.events->recv()) {
        auto& event = envelope->event;
        if (auto* status = std::get_if<core::SshStatus>(&event)) {
            if (status->step != core::ConnectionStep::Ready)
                continue;
            (void)in.updates.send(ssh_state::Connected {});
            // Connected goes out for every Ready status, but discovery starts only at the first.
            // Its inputs are copied because the loop goes on using its own.
            if (!discovery_started) {
                discovery_started = true;
                std::thread(discovery_thread_main,
                            DiscoveryInputs { in.handle, in.context, in.updates, in.candidate_commands, in.parse_os })
                    .detach();
            }
        } else if (auto* prompt = std::get_if<core::SshHostKeyPrompt>(&event)) {
            (void)in.updates.send(ssh_state::HostKeyPrompt { *prompt });
            // Blocks until the view answers or drops its sender; later events wait in the channel
            // meanwhile.
            answer_host_key(in.handle, in.host_key_answers);
        } else if (std::holds_alternative<core::SshPassphraseRequired>(event)) {
            (void)in.handle.commands.send(core::cmd::PassphraseReply { {}, true });
            (void)in.updates.send(ssh_state::Failed { std::string(passphrase_required_text) });
            // Set although no error event has come yet: the engine's own error and a failed close
            // that follow are then not shown on top of the passphrase message.
            error_reported = true;
        } else if (auto* output = std::get_if<core::SshOutput>(&event)) {
            term_ui::terminal_push_remote_output(in.output, output->bytes);
            // Only now is the output off the session's books: while the terminal is slower than the server, the
            // session stops reading the channel instead of queueing without end.
            if (in.handle.output_backlog)
                in.handle.output_backlog->processed(output->bytes.size());
        } else if (auto* error = std::get_if<core::SshError>(&event)) {
            log::error(session_log_target, "SSH session error: {}", error->text);
            // Our engine follows a refused passphrase with its own error; the view shows the first failure only.
            if (!error_reported)
                (void)in.updates.send(ssh_state::Failed { error->text });
            error_reported = true;
        } else if (auto* closed = std::get_if<core::SshClosed>(&event)) {
            // Covers a session that fails without an error event before it; otherwise the view
            // already has its message.
            if (closed->reason.kind == core::CloseReason::Kind::Failed && !error_reported)
                (void)in.updates.send(ssh_state::Failed { closed->reason.text });
            // Sent for failed and orderly closes alike, with status 0, and ahead of the exit
            // event.
            in.proxy.send(term::event::ChildExit { 0 });
            // The end of the stream, as a local shell's event loop reports it: the tab's view waits for this.
            in.proxy.send(term::event::Exit {});
            break;
        }
    }
}

SshTerminalSession start_terminal_session(TerminalSessionRequest request, ViewUpdates updates,
                                          Receiver<uint8_t> host_key_answers, Receiver<uint8_t> companion_decisions)
{
    // Created first because the hooks, the back end, the helper and the bridge must all hold the
    // same instance.
    auto context = std::make_shared<RemoteShellContext>();
    (void)updates.send(ssh_state::Connecting {});

    // The authentication is a variant, and each alternative carries its own user name. The
    // configuration below gets a copy, so the request stays intact.
    std::string user = std::visit([](const auto& a) { return a.user; }, request.auth);
    auto config = build_ssh_session_config(request.host, request.port, request.auth, request.known_hosts);
    config.cols = request.size.columns;
    config.rows = request.size.rows;
    config.pixel_width = pixel_extent(request.size.cell_width, request.size.columns);
    config.pixel_height = pixel_extent(request.size.cell_height, request.size.rows);

    auto hooks = std::make_shared<SshSessionHooks>(PreparationContext {
        updates, user, context, request.remote_autocomplete_enabled, request.companion_prompts_disabled,
        std::make_shared<Receiver<uint8_t>>(std::move(companion_decisions)), request.timeouts });
    // Connecting was queued before this point, so it reaches the view ahead of anything the engine
    // or its hooks cause.
    auto handle = core::start_ssh_session(std::move(config), hooks);

    // The back end gets a copy of the sender; this local one goes away on return, so it does not
    // keep the helper's job channel open.
    auto [jobs_tx, jobs_rx] = channel<RemoteExecJob>();
    auto backend = std::make_unique<SshTerminalBackend>(handle.commands, jobs_tx, context);
    auto runtime = term_ui::create_terminal_runtime(std::move(backend), request.terminal_config, request.size,
                                                    request.colors, request.wake);

    std::thread helper(serve_remote_exec_requests, handle, context, std::move(jobs_rx));
    // The output and the event proxy are taken from the runtime here, before it is moved into the
    // result.
    std::thread bridge(ssh_bridge_thread_main,
                       BridgeInputs { handle, updates, std::move(host_key_answers), runtime.remote_output(),
                                      runtime.proxy(), context, std::move(request.candidate_commands),
                                      std::move(request.parse_os) });
    // Both threads are returned joinable. The owner must join or detach them before the result is
    // destroyed, or the program terminates.
    return SshTerminalSession { std::move(handle), std::move(context), std::move(runtime), std::move(helper),
                                std::move(bridge) };
}

void sftp_bridge_thread_main(core::SshSessionHandle handle, Sender<SftpSessionEvent> statuses,
                             Receiver<uint8_t> host_key_answers)
{
    bool error_reported = false;
    bool connected_sent = false;
    while (auto envelope = handle.events->recv()) {
        auto& event = envelope->event;
        if (auto* status = std::get_if<core::SshStatus>(&event)) {
            // Either step is enough, and whichever comes first is announced, once. Unlike the
            // terminal bridge, this one does not wait for Ready. A status without a host key
            // yields an empty entry.
            if ((status->step == core::ConnectionStep::Authenticated || status->step == core::ConnectionStep::Prepared)
                && !connected_sent) {
                connected_sent = true;
                (void)statuses.send(sftp_event::Connected { status->host_key.value_or(core::KnownHostEntry {}) });
            }
        } else if (auto* prompt = std::get_if<core::SshHostKeyPrompt>(&event)) {
            (void)statuses.send(sftp_event::HostKeyPrompt { *prompt });
            answer_host_key(handle, host_key_answers);
        } else if (std::holds_alternative<core::SshPassphraseRequired>(event)) {
            (void)handle.commands.send(core::cmd::PassphraseReply { {}, true });
            (void)statuses.send(sftp_event::Failed { std::string(passphrase_required_text) });
            error_reported = true;
        } else if (auto* error = std::get_if<core::SshError>(&event)) {
            if (!error_reported)
                (void)statuses.send(sftp_event::Failed { error->text });
            error_reported = true;
        } else if (auto* closed = std::get_if<core::SshClosed>(&event)) {
            // The failure goes out before the closed event, so the view knows the reason by the
            // time the session ends.
            if (closed->reason.kind == core::CloseReason::Kind::Failed && !error_reported)
                (void)statuses.send(sftp_event::Failed { closed->reason.text });
            (void)statuses.send(sftp_event::Closed {});
            return;
        }
    }
}

SftpSession start_sftp_session(std::string host, uint16_t port, core::SshAuth auth,
                               std::vector<core::KnownHostEntry> known_hosts)
{
    auto [status_tx, status_rx] = channel<SftpSessionEvent>();
    auto [answer_tx, answer_rx] = channel<uint8_t>();
    auto config = build_ssh_session_config(std::move(host), port, std::move(auth), std::move(known_hosts));
    // An SFTP session has no terminal, so the default size in the configuration is left as it is.
    config.interactive = false;
    auto handle = core::start_ssh_session(std::move(config), std::make_shared<core::NoSessionHooks>());
    // Detached, since the returned session holds no thread to join: the bridge owns its handle
    // copy and channel ends, and finishes by itself when the session closes.
    std::thread(sftp_bridge_thread_main, handle, std::move(status_tx), std::move(answer_rx)).detach();
    return SftpSession { std::move(handle), std::move(status_rx), std::move(answer_tx) };
}

} // namespace vh::app
