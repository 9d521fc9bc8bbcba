// One libssh client session driven without blocking: our own poll over the socket and a wake-up descriptor that
// the command channel rings, plus the engine's keepalive bookkeeping (libssh 0.10 has no keepalive timer).
// Lives on the session thread only.
#pragma once

#include "base/result.h"
#include "vornhale_core/ssh/session.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace vh::core {

using Clock = std::chrono::steady_clock;

// A libssh failure with the library's own text.
Error ssh_error(ssh_session session, std::string_view fallback = "SSH protocol error");
// The session or the connection went away; is_disconnect_error() answers true for these.
Error disconnect_error(std::string text);
bool is_disconnect_error(const Error& error);

// An eventfd the command channel's waker rings, so a poll on the socket also wakes for commands.
class WakeFd {
public:
    WakeFd();
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;
    int fd() const { return m_fd; }
    void ring() const;
    void drain() const;

private:
    int m_fd { -1 };
};

struct KeepaliveSettings {
    std::optional<uint64_t> interval_secs;
    uint64_t max_unanswered = 1;
};

class SshConnection {
public:
    SshConnection(ssh_session session, const WakeFd& wake);
    ~SshConnection();
    SshConnection(const SshConnection&) = delete;
    SshConnection& operator=(const SshConnection&) = delete;

    ssh_session raw() const { return m_session; }
    // The connected socket given to libssh (SSH_OPTIONS_FD). libssh 0.10 closes it when the session is freed or on
    // some errors, but ssh_disconnect lets go of it open, so disconnect() closes it itself.
    void own_socket(int fd) { m_owned_fd = fd; }

    // Starts counting server silence; before this the connect deadline bounds every wait.
    void start_keepalive(KeepaliveSettings settings);

    // Waits up to `timeout` (nothing: no limit) for the socket or a wake-up, then lets libssh handle what arrived.
    // Fails when the connection is gone or the keepalive limit is reached.
    Result<void> pump(std::optional<std::chrono::milliseconds> timeout);

    // Runs a libssh call that answers SSH_AGAIN until it finishes; fails at `deadline` when one is given.
    Result<int> drive(const std::function<int()>& call, std::optional<Clock::time_point> deadline = std::nullopt);

    // Asked after every wait inside drive(); an error it returns ends the call (a Close while connecting).
    void set_interrupt(std::function<std::optional<Error>()> interrupt) { m_interrupt = std::move(interrupt); }

    bool is_alive() const;
    // Sends the disconnect message with reason 11 ("by application"), ignoring failures.
    void disconnect();

private:
    int m_owned_fd { -1 };
    ssh_session m_session;
    const WakeFd& m_wake;
    ssh_event m_event { nullptr };
    KeepaliveSettings m_keepalive;
    bool m_keepalive_on { false };
    // libssh counts every byte it reads from the socket, also inside its own calls (a keepalive answer is often
    // read there); any growth is a sign of life.
    ssh_counter_struct m_socket_counter {};
    uint64_t m_seen_in_bytes { 0 };
    Clock::time_point m_last_rx;
    Clock::time_point m_last_keepalive;
    uint64_t m_unanswered { 0 };
    bool m_dead { false };
    std::function<std::optional<Error>()> m_interrupt;
};

// One message of a channel, in arrival order.
struct ChannelMessage {
    enum class Kind : uint8_t { Data, ExtendedData, Eof, Close, ExitStatus, ExitSignal };
    Kind kind;
    Bytes bytes;
    uint32_t exit_status = 0;
};

// A session channel whose messages libssh hands to callbacks, queued for the owner to take.
class SshChannel {
public:
    static Result<std::unique_ptr<SshChannel>> open_session(SshConnection& connection,
                                                            std::optional<Clock::time_point> deadline = std::nullopt);
    ~SshChannel();
    SshChannel(const SshChannel&) = delete;
    SshChannel& operator=(const SshChannel&) = delete;

    ssh_channel raw() const { return m_channel; }
    SshConnection& connection() const { return m_connection; }

    // Queued messages; data callbacks append here.
    std::deque<ChannelMessage>& inbox() { return m_inbox; }
    bool closed_by_peer() const { return m_closed; }
    // Closed, and nothing held back is left to take.
    bool is_gone() const;

    // Writes every byte, waiting for window space as needed.
    Result<void> write_all(std::span<const uint8_t> bytes);
    // Writes as much as the window allows now; returns the count written.
    Result<size_t> write_some(std::span<const uint8_t> bytes);
    Result<void> send_eof();

    // For stream consumers (SFTP): data bytes arrive here instead of the inbox when set.
    void set_data_sink(std::function<void(std::span<const uint8_t>)> sink) { m_data_sink = std::move(sink); }

    // While held, data the server sends stays in libssh, whose window for this channel then closes, and the
    // messages after it wait too, so the order is kept. Releasing moves what libssh holds into the inbox.
    void hold_data() { m_held = true; }
    Result<void> release_data();
    bool is_held() const { return m_held; }
    // Data or messages are waiting behind a hold.
    bool has_held_back() const { return m_held_back_data || !m_held_back.empty(); }

private:
    SshChannel(SshConnection& connection, ssh_channel channel);
    static int on_data(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr, void* self);
    static void on_eof(ssh_session, ssh_channel, void* self);
    static void on_close(ssh_session, ssh_channel, void* self);
    static void on_exit_status(ssh_session, ssh_channel, int status, void* self);
    static void on_exit_signal(ssh_session, ssh_channel, const char*, int, const char*, const char*, void* self);
    // Queues a message that is not data, behind held data when there is some.
    void queue_message(ChannelMessage message);

    SshConnection& m_connection;
    ssh_channel m_channel;
    ssh_channel_callbacks_struct m_callbacks {};
    std::deque<ChannelMessage> m_inbox;
    std::function<void(std::span<const uint8_t>)> m_data_sink;
    std::deque<ChannelMessage> m_held_back; // messages that arrived after held data
    bool m_closed { false };
    bool m_held { false };
    bool m_held_back_data { false }; // libssh holds data we declined
};

} // namespace vh::core
