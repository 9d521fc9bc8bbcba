// The SSH engine's public surface: the configuration a caller starts a session with, the handle it gets back, the
// commands it sends and the events it reads. Each session runs on a thread of its own; the caller owns the handle.
#pragma once

#include "base/channel.h"
#include "base/result.h"
#include "vornhale_core/keys/secret_bytes.h"
#include "vornhale_core/ssh/sftp_types.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vh::core {

inline constexpr std::chrono::milliseconds default_sftp_reply_timeout { 30'000 };

// One trusted host key. `fingerprint` is "SHA256:" + unpadded Base64; the prefix is optional when comparing.
struct KnownHostEntry {
    std::string host;
    std::string key_type;
    std::string fingerprint;
    uint16_t port = 22;
};

// Secrets stay in wiping buffers from where they are decrypted to the library call that uses them; the session
// drops them once it has authenticated.
namespace auth {
struct Password {
    std::string user;
    SecretBytes password;
};
struct Key {
    std::string user;
    SecretBytes private_key; // OpenSSH or PEM private-key text
    std::optional<SecretBytes> passphrase;
    std::optional<SecretBytes> fallback_password; // tried with password authentication when the key is refused
};
} // namespace auth
using SshAuth = std::variant<auth::Password, auth::Key>;

struct SshSessionConfig {
    std::optional<uint64_t> keepalive_interval_secs; // absent: no keepalives (callers set 3)
    std::string session_key;                         // identity in the generation registry and every event
    std::string host;                                // used exactly as supplied
    std::vector<KnownHostEntry> known_hosts;
    std::string terminal_type = "xterm-256color";
    SshAuth auth;
    uint64_t generation = 0;
    uint64_t keepalive_max = 1; // unanswered keepalives tolerated; 0 means no limit
    uint32_t pixel_width = 0;
    uint32_t pixel_height = 0;
    uint16_t cols = 80;
    uint16_t rows = 24;
    uint16_t port = 22;
    bool interactive = true; // false: a session that only serves SFTP and remote commands
    // Bounds name resolution, TCP connect and key exchange together, so a dead host cannot hang a session.
    std::chrono::milliseconds connect_timeout { 20'000 };
    // An SFTP request fails once the server has sent nothing on its channel for this long.
    std::chrono::milliseconds sftp_reply_timeout { default_sftp_reply_timeout };
};

// The result of a remote command.
struct ExecOutput {
    Bytes stdout_bytes;
    Bytes stderr_bytes;
    std::optional<uint32_t> exit_status;
};
using ExecReply = Result<ExecOutput>;

// Values of the host-key answer byte the application sends.
enum class HostKeyAnswer : uint8_t { AcceptOnce = 0, AcceptAndSave = 1, Reject = 2 };

namespace cmd {
struct Sftp {
    SftpRequest request;
    Sender<SftpReply> reply;
};
struct Data {
    Bytes bytes;
};
struct Resize {
    uint16_t cols = 80;
    uint16_t rows = 24;
    uint32_t pixel_width = 0; // libssh 0.10 cannot send pixel sizes; kept for the interface
    uint32_t pixel_height = 0;
};
struct Exec {
    std::string command;
    Sender<ExecReply> reply;
};
struct HostKeyDecision {
    uint8_t answer = static_cast<uint8_t>(HostKeyAnswer::Reject);
};
struct PassphraseReply {
    SecretBytes passphrase;
    bool cancelled = false;
};
struct Close {};
} // namespace cmd

using SshCommand = std::variant<cmd::Sftp, cmd::Data, cmd::Resize, cmd::Exec, cmd::HostKeyDecision,
                                cmd::PassphraseReply, cmd::Close>;

// The command's kind number on the interface: 0-10 the SFTP request's own kind, then 11 Data ... 17 Close.
uint32_t command_kind(const SshCommand& command);

enum class ConnectionStep : uint8_t { Connecting = 0, Connected, Authenticated, Prepared, OpeningTerminal, Ready };

struct CloseReason {
    enum class Kind : uint8_t { Requested, RemoteEnded, Failed };
    Kind kind = Kind::Requested;
    std::string text; // Failed only: the same text as the Error event before it
};

struct SshStatus {
    ConnectionStep step;
    // Connected and later: the host key the server proved, trusted or accepted in answer to the question.
    std::optional<KnownHostEntry> host_key {};
};
struct SshHostKeyPrompt {
    std::string host;
    std::string key_type;
    std::string fingerprint;
    std::optional<std::string> previous_fingerprint;
    uint16_t port = 0;
};
struct SshPassphraseRequired {
    std::string user;
};
struct SshOutput {
    Bytes bytes;
};
struct SshError {
    std::string text;
};
struct SshClosed {
    CloseReason reason;
};

// Variant order is part of the interface (0 Status ... 5 Closed).
using SshEvent = std::variant<SshStatus, SshHostKeyPrompt, SshPassphraseRequired, SshOutput, SshError, SshClosed>;

struct SshEventEnvelope {
    std::string session_key;
    SshEvent event;
    uint64_t generation = 0;
};

// Terminal output the session has sent as Output events and its reader has not yet processed. Above `high_mark`
// the session stops reading the terminal channel, so the server's window stays closed and memory stays bounded
// whatever the server sends; it reads again once the reader is back under `low_mark`. The reader reports what it
// has processed; a reader that never reports gets output up to the high mark only.
class OutputBacklog {
public:
    static constexpr size_t high_mark = size_t { 4 } << 20;
    static constexpr size_t low_mark = size_t { 1 } << 20;

    // The reader: `bytes` of Output events are processed.
    void processed(size_t bytes);
    size_t pending() const { return m_pending.load(); }

    // The session thread's side.
    void add(size_t bytes) { m_pending.fetch_add(bytes); }
    bool over_high_mark() const { return m_pending.load() > high_mark; }
    // Marks the session as waiting for the reader; false (and not waiting) when the reader already caught up.
    bool start_waiting();
    bool waiting() const { return m_waiting.load(); }
    // True once the reader is under the low mark; the session reads again.
    bool try_stop_waiting();
    // Runs on the reader's thread when it gets under the low mark while the session waits.
    void set_waker(std::function<void()> waker);

private:
    std::atomic<size_t> m_pending { 0 };
    std::atomic<bool> m_waiting { false };
    std::mutex m_mutex;
    std::function<void()> m_waker; // behind m_mutex
};

// What a session keeps to send its events: its key, the event sender and its generation.
struct EventEmitter {
    std::string session_key;
    Sender<SshEventEnvelope> sender;
    uint64_t generation = 0;
    std::shared_ptr<OutputBacklog> output_backlog = std::make_shared<OutputBacklog>();
};

// Sends the event only while the emitter's generation is the one registered for its key; drops it otherwise.
void emit_session_event(EventEmitter& emitter, SshEvent event);

struct SshSessionHandle {
    std::string session_key;
    Sender<SshCommand> commands;
    // Shared so that copies of the handle on several threads read one event stream.
    std::shared_ptr<Receiver<SshEventEnvelope>> events;
    uint64_t generation = 0;
    // The reader of the events reports the Output bytes it has processed here.
    std::shared_ptr<OutputBacklog> output_backlog {};
};

// The authenticated connection handed to the after-authentication hook; opaque outside the engine.
class SshConnection;

// The caller's two steps between authentication and the terminal. Both run on the session thread.
class SessionHooks {
public:
    virtual ~SessionHooks() = default;
    // May run remote commands with standard input through exec_on_connection.
    virtual Result<void> after_authentication(SshConnection& connection);
    virtual Result<void> before_terminal();
};
using NoSessionHooks = SessionHooks;

// Registers the generation, creates both channels, starts the session thread and returns before any network I/O.
// At exit the process waits up to five seconds for session threads that are still closing.
SshSessionHandle start_ssh_session(SshSessionConfig config, std::shared_ptr<SessionHooks> hooks);

// Blocks the calling thread (never the session thread) until the session answers.
Result<SftpResponse> sftp_request_blocking(const SshSessionHandle& handle, SftpRequest request);

// Runs a remote command with standard input; only inside after_authentication.
Result<ExecOutput> exec_on_connection(SshConnection& connection, std::string_view command, const Bytes& stdin_bytes);

// A remote command sent to a running session; the reply arrives later.
class PendingExec {
public:
    explicit PendingExec(Result<ExecOutput> immediate) : m_immediate(std::move(immediate)) {}
    explicit PendingExec(Receiver<ExecReply> reply) : m_reply(std::move(reply)) {}

    Result<ExecOutput> wait();
    // Nothing when the reply has not arrived within `timeout`.
    std::optional<Result<ExecOutput>> wait_for(std::chrono::milliseconds timeout);

private:
    Result<ExecOutput> finish(std::optional<ExecReply> reply);

    std::optional<Result<ExecOutput>> m_immediate;
    Receiver<ExecReply> m_reply;
};

// Standard input is only possible before the shell starts, so non-empty `stdin_bytes` fails at once.
PendingExec exec_with_stdin(const SshSessionHandle& handle, std::string command, const Bytes& stdin_bytes = {});

// Error texts of the request-reply calls.
namespace session_text {
inline constexpr const char* disconnected = "SSH session is disconnected";
inline constexpr const char* disconnected_before_sftp = "SSH session disconnected before SFTP completed";
inline constexpr const char* disconnected_before_command = "SSH session disconnected before command completed";
inline constexpr const char* stdin_after_shell = "stdin remote execution is only available before shell startup";
inline constexpr const char* command_running = "an SSH command is already running";
} // namespace session_text

} // namespace vh::core
