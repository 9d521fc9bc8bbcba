#include "vornhale_core/ssh/session_thread.h"

#include "base/base64.h"
#include "base/log.h"
#include "vornhale_core/ssh/connection.h"
#include "vornhale_core/ssh/host_key.h"
#include "vornhale_core/ssh/remote_exec.h"
#include "vornhale_core/ssh/sftp_dispatcher.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vh::core {

namespace {

constexpr const char* log_target = "vornhale_core::ssh";
constexpr const char* close_requested = "close requested";
constexpr const char* passphrase_not_provided = "SSH key passphrase was not provided";
// Input typed before the shell opens is kept up to this many bytes (a paste into a tab that never connects
// must not grow without end); what comes after is dropped.
constexpr size_t type_ahead_limit = 256 * 1024;

// The authentication calls answer SSH_AUTH_AGAIN (4), not SSH_AGAIN, while they wait for the server.
int again_as_ssh_again(int rc) { return rc == SSH_AUTH_AGAIN ? SSH_AGAIN : rc; }

Error close_requested_error() { return Error(close_requested, ErrorKind::Cancelled); }
bool is_close_requested(const Error& e) { return e.kind() == ErrorKind::Cancelled && e.message() == close_requested; }

// The process is quitting: every session closes as if asked to. Each session's wake descriptor is listed so that
// one ring reaches a session wherever it waits.
struct QuitState {
    std::atomic<bool> quitting { false };
    std::mutex mutex;
    std::vector<std::weak_ptr<WakeFd>> wakes;
};

QuitState& quit_state()
{
    static QuitState* instance = new QuitState; // never destroyed: read by session threads during exit
    return *instance;
}

bool quitting()
{
    return quit_state().quitting.load(std::memory_order_acquire);
}

void watch_for_quit(const std::shared_ptr<WakeFd>& wake)
{
    auto& q = quit_state();
    std::lock_guard lock(q.mutex);
    std::erase_if(q.wakes, [](const auto& w) { return w.expired(); });
    q.wakes.push_back(wake);
}

std::optional<Error> quit_interrupt()
{
    if (quitting())
        return close_requested_error();
    return std::nullopt;
}

const std::string& auth_user(const SshAuth& auth)
{
    return std::visit([](const auto& a) -> const std::string& { return a.user; }, auth);
}

// Authentication happens once per session; after it only the user name is still needed.
void forget_secrets(SshAuth& auth)
{
    if (auto* password = std::get_if<auth::Password>(&auth)) {
        password->password.clear();
        return;
    }
    auto& key = std::get<auth::Key>(auth);
    key.private_key.clear();
    key.passphrase.reset();
    key.fallback_password.reset();
}

// libssh 0.10 does not report which host-key algorithm was negotiated. Our preference list offers RSA keys with
// SHA-512 first, which every server since OpenSSH 7.2 accepts, so that is the name an RSA key gets.
std::string key_type_name(ssh_key key)
{
    switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_ED25519: return "ssh-ed25519";
    case SSH_KEYTYPE_ECDSA_P256: return "ecdsa-sha2-nistp256";
    case SSH_KEYTYPE_ECDSA_P384: return "ecdsa-sha2-nistp384";
    case SSH_KEYTYPE_ECDSA_P521: return "ecdsa-sha2-nistp521";
    case SSH_KEYTYPE_RSA: return "rsa-sha2-512";
    default: {
        const char* name = ssh_key_type_to_char(ssh_key_type(key));
        return name ? name : "unknown";
    }
    }
}

// Name resolution runs on a helper thread so that the session can give up on it (time-out or Close);
// the state is shared because the helper may outlive the session.
struct Resolution {
    std::mutex mutex;
    bool done = false;
    int status = 0;
    std::vector<sockaddr_storage> addresses;
    std::vector<socklen_t> lengths;
    WakeFd done_fd;
};

class Session {
public:
    Session(SshSessionConfig config, EventEmitter emitter, Receiver<SshCommand> commands,
            std::shared_ptr<SessionHooks> hooks)
        : m_config(std::move(config)), m_emitter(std::move(emitter)), m_commands(std::move(commands)),
          m_hooks(std::move(hooks)), m_wake(std::make_shared<WakeFd>())
    {
        std::weak_ptr<WakeFd> weak = m_wake;
        m_commands.set_waker([weak] {
            if (auto wake = weak.lock())
                wake->ring();
        });
        watch_for_quit(m_wake);
        m_sftp.reply_timeout = m_config.sftp_reply_timeout;
        m_sftp_side.reply_timeout = m_config.sftp_reply_timeout;
        m_emitter.output_backlog->set_waker([weak] {
            if (auto wake = weak.lock())
                wake->ring();
        });
    }

    Result<CloseReason> run();
    void finish(Result<CloseReason> outcome);

private:
    void emit(SshEvent event) { emit_session_event(m_emitter, std::move(event)); }
    void status(ConnectionStep step) { emit(SshStatus { step, m_host_key }); }

    std::optional<Error> check_close_while_connecting();
    std::optional<SshCommand> wait_for_answer();
    // A command that arrived before the session can serve it (typed input, a resize, a request): handled in order
    // once the shell is open.
    void keep_for_later(SshCommand command);
    Result<int> connect_socket(Clock::time_point deadline);
    Result<void> wait_fd(int fd, short events, Clock::time_point deadline);
    Result<void> handshake();
    Result<void> check_host_key();
    Result<void> authenticate();
    Result<void> password_auth(const std::string& user, const SecretBytes& password, bool report_library_error);
    Result<void> open_terminal();
    Result<CloseReason> interactive_loop();
    // Emits the terminal's output while its reader keeps up; holds the channel's data while it does not.
    Result<std::optional<CloseReason>> forward_terminal_output();
    // One round of the terminal's work outside the main loop: the pending command, output and input.
    Result<std::optional<CloseReason>> serve_terminal();
    // Sends what the window allows of the typed input; true when more is waiting and some went out.
    Result<bool> write_terminal_input();
    Result<CloseReason> command_loop();
    // Handles one command; a CloseReason when it ends the session.
    Result<std::optional<CloseReason>> handle_command(SshCommand command);
    std::optional<CloseReason> close_now();
    void drop_channels();
    // Called while an SFTP request waits for the server: answers the other SFTP requests that arrived (on a
    // second channel; not while already on it), runs the terminal, its input and remote commands, keeps the rest
    // for later, and ends the wait when a Close arrives or the terminal ends.
    Result<void> serve_during_sftp(bool on_side_channel);

    SshSessionConfig m_config;
    EventEmitter m_emitter;
    Receiver<SshCommand> m_commands;
    std::shared_ptr<SessionHooks> m_hooks;
    std::shared_ptr<WakeFd> m_wake; // shared with the command channel's waker, which may run after we are gone
    std::deque<SshCommand> m_queued; // commands that arrived while connecting, in order
    size_t m_queued_input { 0 };     // bytes of typed input among them
    bool m_type_ahead_dropped { false };
    std::unique_ptr<SshConnection> m_connection;
    std::unique_ptr<SshChannel> m_terminal;
    std::unique_ptr<RemoteCommand> m_pending;
    Sender<ExecReply> m_pending_reply;
    SftpSessionSlot m_sftp;
    SftpSessionSlot m_sftp_side; // requests answered while another waits on the first channel
    bool m_close_after_transfer { false };
    // The terminal ended, or failed, while an SFTP request waited.
    std::optional<CloseReason> m_ended_during_sftp;
    std::optional<Error> m_failed_during_sftp;
    Bytes m_input;
    size_t m_input_pos { 0 };
    // The connect time limit: the TCP connection, the key exchange and the authentication together, moved on by the
    // time the user takes to answer a question meanwhile.
    Clock::time_point m_deadline {};
    std::optional<KnownHostEntry> m_host_key; // the server's key once verified
    // The shell (or the command loop) is up: from here a dropped connection is the server ending the session,
    // before it a failure to connect.
    bool m_established { false };
};

std::optional<Error> Session::check_close_while_connecting()
{
    if (quitting())
        return close_requested_error();
    while (auto command = m_commands.try_recv()) {
        if (std::holds_alternative<cmd::Close>(*command))
            return close_requested_error();
        keep_for_later(std::move(*command));
    }
    return std::nullopt;
}

void Session::keep_for_later(SshCommand command)
{
    if (auto* data = std::get_if<cmd::Data>(&command)) {
        if (m_queued_input + data->bytes.size() > type_ahead_limit) {
            if (!m_type_ahead_dropped)
                log::warn(log_target, "input typed while connecting passed {} bytes; the rest is dropped",
                          type_ahead_limit);
            m_type_ahead_dropped = true;
            return;
        }
        m_queued_input += data->bytes.size();
    }
    m_queued.push_back(std::move(command));
}

// The user's answer to a question; quitting ends the wait as a Close does, a dropped channel as nothing.
std::optional<SshCommand> Session::wait_for_answer()
{
    for (;;) {
        if (quitting())
            return SshCommand(cmd::Close {});
        if (auto command = m_commands.recv_for(std::chrono::milliseconds(50)))
            return command;
        if (m_commands.is_disconnected())
            return std::nullopt;
    }
}

Result<void> Session::wait_fd(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return fail(fmt::format("timed out connecting to {}:{}", m_config.host, m_config.port),
                        ErrorKind::Timeout);
        pollfd fds[2] { { fd, events, 0 }, { m_wake->fd(), POLLIN, 0 } };
        int n = ::poll(fds, 2, static_cast<int>(left));
        if (n < 0 && errno != EINTR)
            return fail(errno_error("poll", errno));
        if (n > 0 && (fds[1].revents & POLLIN)) {
            m_wake->drain();
            if (auto stop = check_close_while_connecting())
                return fail(std::move(*stop));
        }
        if (n > 0 && fds[0].revents)
            return ok();
    }
}

Result<int> Session::connect_socket(Clock::time_point deadline)
{
    auto resolution = std::make_shared<Resolution>();
    start_helper_thread([resolution, host = m_config.host, port = std::to_string(m_config.port)] {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
        std::lock_guard lock(resolution->mutex);
        resolution->status = rc;
        for (auto* ai = list; rc == 0 && ai; ai = ai->ai_next) {
            sockaddr_storage storage {};
            std::memcpy(&storage, ai->ai_addr, ai->ai_addrlen);
            resolution->addresses.push_back(storage);
            resolution->lengths.push_back(ai->ai_addrlen);
        }
        if (list)
            ::freeaddrinfo(list);
        resolution->done = true;
        resolution->done_fd.ring();
    });

    for (;;) {
        {
            std::lock_guard lock(resolution->mutex);
            if (resolution->done)
                break;
        }
        auto waited = wait_fd(resolution->done_fd.fd(), POLLIN, deadline);
        if (!waited.has_value())
            return std::move(waited).error();
    }
    std::lock_guard lock(resolution->mutex);
    if (resolution->status != 0)
        return fail(::gai_strerror(resolution->status), ErrorKind::NotFound, resolution->status);
    if (resolution->addresses.empty())
        return fail("could not resolve to any address", ErrorKind::InvalidInput);

    Error last("could not resolve to any address", ErrorKind::InvalidInput);
    for (size_t i = 0; i < resolution->addresses.size(); ++i) {
        const auto* addr = reinterpret_cast<const sockaddr*>(&resolution->addresses[i]);
        int fd = ::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            last = Error(std::strerror(errno), ErrorKind::Io, errno);
            continue;
        }
        int rc = ::connect(fd, addr, resolution->lengths[i]);
        if (rc != 0 && errno == EINPROGRESS) {
            auto waited = wait_fd(fd, POLLOUT, deadline);
            if (!waited.has_value()) {
                ::close(fd);
                return std::move(waited).error();
            }
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            rc = err == 0 ? 0 : -1;
            errno = err;
        }
        if (rc == 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return fd;
        }
        last = Error(std::strerror(errno), ErrorKind::Io, errno);
        ::close(fd);
    }
    return last;
}

Result<void> Session::handshake()
{
    const auto deadline = m_deadline;
    auto fd = connect_socket(deadline);
    if (!fd.has_value())
        return std::move(fd).error();

    ssh_session raw = ssh_new();
    check(raw != nullptr, "ssh_new failed: out of memory");
    m_connection = std::make_unique<SshConnection>(raw, *m_wake);
    m_connection->set_interrupt([this] { return check_close_while_connecting(); });

    int no = 0;
    socket_t socket = *fd;
    const auto& user = auth_user(m_config.auth);
    const auto host_keys = host_key_preference(m_config.known_hosts, m_config.host, m_config.port);
    // Never ~/.ssh/config, known_hosts files or the agent: the caller's known hosts are the only trust source.
    if (ssh_options_set(raw, SSH_OPTIONS_PROCESS_CONFIG, &no) != SSH_OK
        || ssh_options_set(raw, SSH_OPTIONS_FD, &socket) != SSH_OK
        || ssh_options_set(raw, SSH_OPTIONS_USER, user.c_str()) != SSH_OK
        || ssh_options_set(raw, SSH_OPTIONS_HOSTKEYS, host_keys.c_str()) != SSH_OK) {
        ::close(socket);
        return fail(ssh_error(raw, "could not configure the SSH session"));
    }
    m_connection->own_socket(socket);
    ssh_set_blocking(raw, 0);

    auto rc = m_connection->drive([raw] { return ssh_connect(raw); }, deadline);
    if (!rc.has_value()) {
        if (rc.error().kind() == ErrorKind::Timeout)
            return fail(fmt::format("timed out connecting to {}:{}", m_config.host, m_config.port),
                        ErrorKind::Timeout);
        return std::move(rc).error();
    }
    if (*rc != SSH_OK)
        return fail(ssh_error(raw, "SSH handshake failed"));
    return check_host_key();
}

Result<void> Session::check_host_key()
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(m_connection->raw(), &key) != SSH_OK || !key)
        return fail(ssh_error(m_connection->raw(), "the server sent no host key"));
    unsigned char* digest = nullptr;
    size_t digest_len = 0;
    int hashed = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &digest, &digest_len);
    std::string key_type = key_type_name(key);
    ssh_key_free(key);
    if (hashed != SSH_OK || !digest)
        return fail("could not read the server's host key", ErrorKind::Ssh);
    auto fingerprint = "SHA256:" + vh::base64_encode(std::span<const uint8_t>(digest, digest_len), false);
    ssh_clean_pubkey_hash(&digest);

    KnownHostEntry candidate { m_config.host, key_type, fingerprint, m_config.port };
    auto verdict = classify_host_key(m_config.known_hosts, candidate);
    if (verdict.status == HostKeyStatus::Trusted) {
        m_host_key = std::move(candidate);
        return ok();
    }

    emit(SshHostKeyPrompt { candidate.host, candidate.key_type, candidate.fingerprint, verdict.previous_fingerprint,
                            candidate.port });
    Error refused(fmt::format("the host key of {}:{} was not accepted", m_config.host, m_config.port),
                  ErrorKind::Ssh);
    const auto asked = Clock::now();
    for (;;) {
        auto command = wait_for_answer();
        if (!command)
            return fail(std::move(refused));
        if (auto* decision = std::get_if<cmd::HostKeyDecision>(&*command)) {
            if (!host_key_answer_accepts(decision->answer))
                return fail(std::move(refused));
            m_deadline += Clock::now() - asked;
            m_host_key = std::move(candidate);
            return ok();
        }
        if (std::holds_alternative<cmd::Close>(*command))
            return fail(close_requested_error());
        // Typed input and the rest wait for the shell; a stray answer to another question means nothing.
        if (!std::holds_alternative<cmd::PassphraseReply>(*command))
            keep_for_later(std::move(*command));
    }
}

Result<void> Session::password_auth(const std::string& user, const SecretBytes& password, bool report_library_error)
{
    ssh_session raw = m_connection->raw();
    const SecretCString password_text(password.text());
    auto rc = m_connection->drive(
        [&] { return again_as_ssh_again(ssh_userauth_password(raw, nullptr, password_text.c_str())); }, m_deadline);
    if (!rc.has_value())
        return std::move(rc).error();
    if (*rc == SSH_AUTH_SUCCESS)
        return ok();
    if (*rc == SSH_AUTH_ERROR) {
        auto error = ssh_error(raw, "password authentication error");
        if (report_library_error)
            return fail(Error(fmt::format("password authentication error for {}@{}: {}", user, m_config.host,
                                          error.message()),
                              error.kind(), error.native_code()));
        return fail(std::move(error));
    }
    return fail(fmt::format("authentication failed for {}@{}", user, m_config.host), ErrorKind::Ssh);
}

Result<void> Session::authenticate()
{
    if (auto* password = std::get_if<auth::Password>(&m_config.auth))
        return password_auth(password->user, password->password, true);

    const auto& key_auth = std::get<auth::Key>(m_config.auth);
    std::optional<SecretBytes> passphrase = key_auth.passphrase;
    ssh_key key = nullptr;
    for (;;) {
        int rc = SSH_ERROR;
        {
            const SecretCString key_text(key_auth.private_key.text());
            const std::optional<SecretCString> phrase
                = passphrase ? std::optional(SecretCString(passphrase->text())) : std::nullopt;
            rc = ssh_pki_import_privkey_base64(key_text.c_str(), phrase ? phrase->c_str() : nullptr, nullptr, nullptr,
                                               &key);
        }
        if (rc == SSH_OK)
            break;
        if (passphrase)
            return fail("failed to decode SSH key: the key is malformed or the passphrase is wrong", ErrorKind::Parse);
        emit(SshPassphraseRequired { key_auth.user });
        const auto asked = Clock::now();
        for (;;) {
            auto command = wait_for_answer();
            if (!command)
                return fail(passphrase_not_provided, ErrorKind::Cancelled);
            if (std::holds_alternative<cmd::Close>(*command))
                return fail(close_requested_error());
            if (auto* reply = std::get_if<cmd::PassphraseReply>(&*command)) {
                if (reply->cancelled)
                    return fail(passphrase_not_provided, ErrorKind::Cancelled);
                passphrase = std::move(reply->passphrase);
                m_deadline += Clock::now() - asked;
                break;
            }
            // Typed input and the rest wait for the shell, as while connecting.
            if (!std::holds_alternative<cmd::HostKeyDecision>(*command))
                keep_for_later(std::move(*command));
        }
    }

    ssh_session raw = m_connection->raw();
    auto rc = m_connection->drive([&] { return again_as_ssh_again(ssh_userauth_publickey(raw, nullptr, key)); },
                                  m_deadline);
    ssh_key_free(key);
    if (!rc.has_value())
        return std::move(rc).error();
    if (*rc == SSH_AUTH_SUCCESS)
        return ok();
    if (*rc == SSH_AUTH_ERROR)
        return fail(ssh_error(raw, "public key authentication error"));
    if (key_auth.fallback_password)
        return password_auth(key_auth.user, *key_auth.fallback_password, false);
    return fail(fmt::format("authentication failed for {}@{}", key_auth.user, m_config.host), ErrorKind::Ssh);
}

Result<void> Session::open_terminal()
{
    // A server that never answers the shell's requests must not leave the tab connecting for ever.
    const auto deadline = Clock::now() + m_config.connect_timeout;
    auto channel = SshChannel::open_session(*m_connection, deadline);
    if (!channel.has_value())
        return std::move(channel).error();
    m_terminal = std::move(*channel);
    ssh_channel raw = m_terminal->raw();
    // libssh 0.10 sends no pixel sizes with the pseudo-terminal request; columns and rows carry the size.
    auto rc = m_connection->drive(
        [&] { return ssh_channel_request_pty_size(raw, m_config.terminal_type.c_str(), m_config.cols, m_config.rows); },
        deadline);
    if (!rc.has_value())
        return std::move(rc).error();
    if (*rc != SSH_OK)
        return fail(ssh_error(m_connection->raw(), "the server refused the pseudo-terminal"));
    for (const char* name : { "LANG", "LC_CTYPE" }) {
        // A server that refuses the variable does not stop the session.
        auto env = m_connection->drive([&] { return ssh_channel_request_env(raw, name, "C.UTF-8"); }, deadline);
        if (!env.has_value())
            return std::move(env).error();
    }
    rc = m_connection->drive([&] { return ssh_channel_request_shell(raw); }, deadline);
    if (!rc.has_value())
        return std::move(rc).error();
    if (*rc != SSH_OK)
        return fail(ssh_error(m_connection->raw(), "the server refused the shell"));
    return ok();
}

void Session::drop_channels()
{
    // The pending command's requester learns from its dropped reply sender that the session ended.
    m_pending.reset();
    m_pending_reply = {};
    m_sftp.client.reset();
    m_sftp_side.client.reset();
    m_terminal.reset();
}

std::optional<CloseReason> Session::close_now()
{
    // libssh frees its channels on disconnect, so ours go first.
    drop_channels();
    m_connection->disconnect();
    return CloseReason { CloseReason::Kind::Requested, {} };
}

Result<std::optional<CloseReason>> Session::handle_command(SshCommand command)
{
    using Outcome = Result<std::optional<CloseReason>>;
    const bool interactive = m_config.interactive;
    return std::visit(
        [&](auto& c) -> Outcome {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, cmd::Data>) {
                if (interactive && m_terminal) {
                    if (m_input_pos == m_input.size()) {
                        m_input.clear();
                        m_input_pos = 0;
                    }
                    m_input.insert(m_input.end(), c.bytes.begin(), c.bytes.end());
                }
            } else if constexpr (std::is_same_v<C, cmd::Resize>) {
                if (interactive && m_terminal) {
                    if (ssh_channel_change_pty_size(m_terminal->raw(), c.cols, c.rows) != SSH_OK)
                        return fail(ssh_error(m_connection->raw(), "window change failed"));
                }
            } else if constexpr (std::is_same_v<C, cmd::Exec>) {
                if (interactive) {
                    if (m_pending) {
                        (void)c.reply.send(ExecReply(fail(session_text::command_running)));
                        return std::optional<CloseReason> {};
                    }
                    auto started = RemoteCommand::start(*m_connection, c.command, {});
                    if (!started.has_value()) {
                        (void)c.reply.send(ExecReply(std::move(started).error()));
                        return std::optional<CloseReason> {};
                    }
                    m_pending = std::move(*started);
                    m_pending_reply = std::move(c.reply);
                } else {
                    (void)c.reply.send(run_remote_command(*m_connection, c.command, {}));
                }
            } else if constexpr (std::is_same_v<C, cmd::Sftp>) {
                if (interactive && m_pending) {
                    (void)c.reply.send(SftpReply(fail(session_text::command_running)));
                    return std::optional<CloseReason> {};
                }
                auto reply = run_sftp_request(*m_connection, m_sftp, std::move(c.request),
                                              [this] { return serve_during_sftp(false); });
                // Closed while it waited: the reply is dropped, so the requester learns that the session ended.
                if (m_close_after_transfer)
                    return close_now();
                if (m_failed_during_sftp)
                    return *m_failed_during_sftp;
                if (m_ended_during_sftp)
                    return std::optional(*m_ended_during_sftp);
                (void)c.reply.send(std::move(reply));
            } else if constexpr (std::is_same_v<C, cmd::Close>) {
                return close_now();
            }
            // Host-key decisions and passphrase replies are only read while their question waits.
            return std::optional<CloseReason> {};
        },
        command);
}

Result<void> Session::serve_during_sftp(bool on_side_channel)
{
    const bool ended = m_ended_during_sftp || m_failed_during_sftp;
    if (m_close_after_transfer || ended || quitting()) {
        m_close_after_transfer = m_close_after_transfer || !ended;
        return fail(close_requested_error());
    }
    // Notes how a step ended the session; true when it did.
    auto ended_by = [this](Result<std::optional<CloseReason>> step) {
        if (!step.has_value())
            m_failed_during_sftp = std::move(step).error();
        else if (*step)
            m_ended_during_sftp = **step;
        return m_failed_during_sftp || m_ended_during_sftp;
    };
    while (auto command = m_commands.try_recv()) {
        if (std::holds_alternative<cmd::Close>(*command)) {
            m_close_after_transfer = true;
            return fail(close_requested_error());
        }
        auto* request = std::get_if<cmd::Sftp>(&*command);
        if (request && (on_side_channel || is_transfer(request->request) || (m_config.interactive && m_pending))) {
            m_queued.push_back(std::move(*command));
            continue;
        }
        if (request) {
            auto reply = run_sftp_request(*m_connection, m_sftp_side, std::move(request->request),
                                          [this] { return serve_during_sftp(true); });
            // Ended meanwhile: the reply is dropped, as the first request's is.
            if (m_close_after_transfer || m_ended_during_sftp || m_failed_during_sftp)
                return fail(close_requested_error());
            (void)request->reply.send(std::move(reply));
            continue;
        }
        // Terminal input, resizes and remote commands never wait on the server's SFTP side.
        if (ended_by(handle_command(std::move(*command))))
            return fail(close_requested_error());
    }
    // After the commands, so typed input goes out now rather than at the next wake-up.
    if (m_config.interactive && m_terminal && ended_by(serve_terminal()))
        return fail(close_requested_error());
    return ok();
}

Result<std::optional<CloseReason>> Session::serve_terminal()
{
    if (m_pending) {
        if (auto done = m_pending->poll()) {
            (void)m_pending_reply.send(std::move(*done));
            m_pending.reset();
            m_pending_reply = {};
        }
    }
    auto forwarded = forward_terminal_output();
    if (!forwarded.has_value() || *forwarded)
        return forwarded;
    auto written = write_terminal_input();
    if (!written.has_value())
        return std::move(written).error();
    return std::optional<CloseReason> {};
}

Result<bool> Session::write_terminal_input()
{
    if (m_input_pos >= m_input.size())
        return false;
    auto n = m_terminal->write_some(std::span(m_input).subspan(m_input_pos));
    if (!n.has_value())
        return std::move(n).error();
    m_input_pos += *n;
    return m_input_pos < m_input.size() && *n > 0;
}

Result<std::optional<CloseReason>> Session::forward_terminal_output()
{
    auto& backlog = *m_emitter.output_backlog;
    if (m_terminal->is_held() && backlog.try_stop_waiting()) {
        auto released = m_terminal->release_data();
        if (!released.has_value())
            return std::move(released).error();
    }
    auto& inbox = m_terminal->inbox();
    while (!inbox.empty() && !m_terminal->is_held()) {
        // The reader is behind: stop taking data from the server until it catches up.
        if (backlog.over_high_mark() && backlog.start_waiting()) {
            m_terminal->hold_data();
            break;
        }
        auto message = std::move(inbox.front());
        inbox.pop_front();
        switch (message.kind) {
        case ChannelMessage::Kind::Data:
        case ChannelMessage::Kind::ExtendedData:
            backlog.add(message.bytes.size());
            emit(SshOutput { std::move(message.bytes) });
            break;
        case ChannelMessage::Kind::Eof:
        case ChannelMessage::Kind::Close:
            return std::optional(CloseReason { CloseReason::Kind::RemoteEnded, {} });
        default:
            break;
        }
    }
    if (inbox.empty() && m_terminal->is_gone())
        return std::optional(CloseReason { CloseReason::Kind::RemoteEnded, {} });
    return std::optional<CloseReason> {};
}

Result<CloseReason> Session::interactive_loop()
{
    std::minstd_rand random(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    std::array<int, 3> order { 0, 1, 2 };
    for (;;) {
        if (quitting())
            return *close_now();
        std::shuffle(order.begin(), order.end(), random);
        for (int source : order) {
            if (source == 0 && m_pending) {
                if (auto done = m_pending->poll()) {
                    (void)m_pending_reply.send(std::move(*done));
                    m_pending.reset();
                    m_pending_reply = {};
                }
            } else if (source == 1) {
                for (;;) {
                    std::optional<SshCommand> command;
                    if (!m_queued.empty()) {
                        command = std::move(m_queued.front());
                        m_queued.pop_front();
                    } else {
                        command = m_commands.try_recv();
                    }
                    if (!command) {
                        if (m_commands.is_disconnected())
                            return *close_now();
                        break;
                    }
                    auto handled = handle_command(std::move(*command));
                    if (!handled.has_value())
                        return std::move(handled).error();
                    if (*handled)
                        return **handled;
                }
            } else if (source == 2) {
                auto forwarded = forward_terminal_output();
                if (!forwarded.has_value())
                    return std::move(forwarded).error();
                if (*forwarded)
                    return **forwarded;
            }
        }

        // Terminal input goes out as the window allows, so output keeps flowing during a large paste.
        auto written = write_terminal_input();
        if (!written.has_value())
            return std::move(written).error();
        const bool input_waiting = *written;

        std::optional<std::chrono::milliseconds> wait;
        if (input_waiting)
            wait = std::chrono::milliseconds(0);
        if (m_pending) {
            if (auto deadline = m_pending->deadline()) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now())
                          + std::chrono::milliseconds(1);
                wait = wait ? std::min(*wait, left) : left;
            }
        }
        auto pumped = m_connection->pump(wait);
        if (!pumped.has_value()) {
            if (is_disconnect_error(pumped.error()))
                return CloseReason { CloseReason::Kind::RemoteEnded, {} };
            return std::move(pumped).error();
        }
    }
}

Result<CloseReason> Session::command_loop()
{
    for (;;) {
        if (quitting())
            return *close_now();
        std::optional<SshCommand> command;
        if (!m_queued.empty()) {
            command = std::move(m_queued.front());
            m_queued.pop_front();
        } else {
            command = m_commands.try_recv();
        }
        if (command) {
            auto handled = handle_command(std::move(*command));
            if (!handled.has_value())
                return std::move(handled).error();
            if (*handled)
                return **handled;
            continue;
        }
        if (m_commands.is_disconnected())
            return *close_now();
        auto pumped = m_connection->pump(std::nullopt);
        if (!pumped.has_value())
            return std::move(pumped).error();
    }
}

Result<CloseReason> Session::run()
{
    status(ConnectionStep::Connecting);
    m_deadline = Clock::now() + m_config.connect_timeout;
    auto shaken = handshake();
    if (!shaken.has_value())
        return std::move(shaken).error();
    status(ConnectionStep::Connected);

    auto authenticated = authenticate();
    forget_secrets(m_config.auth);
    if (!authenticated.has_value())
        return std::move(authenticated).error();
    // From here on only an explicit Close, the process quitting or the loop's end stops the session.
    m_connection->set_interrupt(quit_interrupt);
    m_connection->start_keepalive({ m_config.keepalive_interval_secs, m_config.keepalive_max });
    status(ConnectionStep::Authenticated);

    auto after = m_hooks->after_authentication(*m_connection);
    if (!after.has_value())
        return std::move(after).error();
    status(ConnectionStep::Prepared);
    auto before = m_hooks->before_terminal();
    if (!before.has_value())
        return std::move(before).error();

    if (!m_config.interactive) {
        m_established = true;
        return command_loop();
    }

    status(ConnectionStep::OpeningTerminal);
    auto opened = open_terminal();
    if (!opened.has_value())
        return std::move(opened).error();
    m_established = true;
    status(ConnectionStep::Ready);
    return interactive_loop();
}

void Session::finish(Result<CloseReason> outcome)
{
    drop_channels();
    if (outcome.has_value()) {
        emit(SshClosed { std::move(*outcome) });
    } else if (is_close_requested(outcome.error())) {
        if (m_connection)
            m_connection->disconnect();
        emit(SshClosed { CloseReason { CloseReason::Kind::Requested, {} } });
    } else if (is_disconnect_error(outcome.error()) && m_established) {
        emit(SshClosed { CloseReason { CloseReason::Kind::RemoteEnded, {} } });
    } else {
        // Before the session was up a dropped connection (a reset during the key exchange, say) is a failure to
        // connect, shown with its reason.
        std::string text = is_disconnect_error(outcome.error()) && !m_established
                               ? fmt::format("the connection to {}:{} was closed while connecting: {}", m_config.host,
                                             m_config.port, outcome.error().message())
                               : outcome.error().message();
        log::info(log_target, "session ended: {}", text);
        emit(SshError { text });
        emit(SshClosed { CloseReason { CloseReason::Kind::Failed, text } });
    }
    m_connection.reset();
}

} // namespace

void close_sessions_for_quit()
{
    auto& q = quit_state();
    q.quitting.store(true, std::memory_order_release);
    std::lock_guard lock(q.mutex);
    for (const auto& weak : q.wakes)
        if (auto wake = weak.lock())
            wake->ring();
}

void ssh_session_thread_main(SshSessionConfig config, EventEmitter emitter, Receiver<SshCommand> commands,
                             std::shared_ptr<SessionHooks> hooks)
{
    Session session(std::move(config), std::move(emitter), std::move(commands), std::move(hooks));
    auto outcome = session.run();
    session.finish(std::move(outcome));
}

} // namespace vh::core
