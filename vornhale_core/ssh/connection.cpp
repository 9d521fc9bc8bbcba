/*
 * Runs a libssh session and its channels around a poll loop of its own. pump waits on the socket
 * and the wake descriptor, lets libssh process traffic and keeps the keepalive clock; drive
 * repeats a libssh call around pump until it stops asking for another try. Incoming channel
 * traffic reaches SshChannel through callbacks and ends in an inbox or a data sink. Channels use
 * the connection's session and have to be destroyed before it.
 */
#include "vornhale_core/ssh/connection.h"

#include "base/log.h"

#include <libssh/server.h> // ssh_send_keepalive lives here but works for clients too

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vh::core {

namespace {
constexpr const char* connection_log_target = "vornhale_core::ssh";
// The largest channel packet payload servers accept by default.
constexpr size_t max_write_chunk = 32'768;
}

// A null session gives the fallback text and code 0. A session no longer connected yields Closed,
// which is_disconnect_error recognises; otherwise the kind is Ssh, which it does not take for a
// disconnect.
Error ssh_error(ssh_session session, std::string_view fallback)
{
    const char* text = session ? ssh_get_error(session) : nullptr;
    std::string message = (text && *text) ? std::string(text) : std::string(fallback);
    int code = session ? ssh_get_error_code(session) : 0;
    if (session && !ssh_is_connected(session))
        return Error(std::move(message), ErrorKind::Closed, code);
    return Error(std::move(message), ErrorKind::Ssh, code);
}

Error disconnect_error(std::string text) { return Error(std::move(text), ErrorKind::Closed); }

bool is_disconnect_error(const Error& error)
{
    if (error.kind() == ErrorKind::Closed)
        return true;
    if (error.kind() == ErrorKind::Io) {
        switch (error.native_code()) {
        case ECONNRESET:
        case ECONNABORTED:
        case ENOTCONN:
        case EPIPE:
            return true;
        default:
            return false;
        }
    }
    return false;
}

WakeFd::WakeFd() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    check(m_fd >= 0, "eventfd failed: out of file descriptors");
}

WakeFd::~WakeFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Adds one to the eventfd counter, which makes a poll on it return. Several rings before a drain
// merge into one wake-up, so the woken side has to look at its state and not count rings.
void WakeFd::ring() const
{
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_fd, &one, sizeof one);
}

void WakeFd::drain() const
{
    uint64_t count = 0;
    [[maybe_unused]] auto n = ::read(m_fd, &count, sizeof count);
}

SshConnection::SshConnection(ssh_session session, const WakeFd& wake)
    : m_session(session), m_wake(wake), m_last_rx(Clock::now()), m_last_keepalive(Clock::now())
{
}

SshConnection::~SshConnection()
{
    // The event holds the session's poll handles, so the two are parted before either is freed.
    if (m_event) {
        ssh_event_remove_session(m_event, m_session);
        ssh_event_free(m_event);
    }
    // Freeing the session closes a socket libssh still holds; one it let go of was closed by disconnect() or by
    // libssh's own error paths. Closing it again here could close a number another session has been given since.
    ssh_free(m_session);
}

void SshConnection::start_keepalive(KeepaliveSettings settings)
{
    m_keepalive = settings;
    m_keepalive_on = settings.interval_secs.has_value() && *settings.interval_secs > 0;
    // Starting both clocks now puts the first keepalive a full interval away, however long the
    // session has existed.
    m_last_rx = Clock::now();
    m_last_keepalive = m_last_rx;
    m_unanswered = 0;
    ssh_set_counters(m_session, &m_socket_counter, nullptr);
    m_seen_in_bytes = m_socket_counter.in_bytes;
    // The event is made even with keepalives off, because pump processes traffic through it. A
    // second call changes the settings and keeps the event.
    if (!m_event) {
        m_event = ssh_event_new();
        check(m_event != nullptr, "ssh_event_new failed: out of memory");
        if (ssh_event_add_session(m_event, m_session) != SSH_OK)
            log::warn(connection_log_target, "could not add the session to its poll set");
    }
}

bool SshConnection::is_alive() const { return !m_dead && ssh_is_connected(m_session); }

// Makes one pass: wait, process, check keepalives. Success means just that the pass ended, be it
// by traffic, a ring, a signal or the timeout, so callers test their own condition again. Without
// a timeout the wait is unlimited unless a keepalive falls due.
Result<void> SshConnection::pump(std::optional<std::chrono::milliseconds> timeout)
{
    using namespace std::chrono;
    if (m_dead)
        return disconnect_error("keepalive timed out");
    if (m_event && !ssh_is_connected(m_session))
        return disconnect_error("the connection was closed");

    auto now = Clock::now();
    int timeout_ms = timeout ? static_cast<int>(std::max<int64_t>(0, timeout->count())) : -1;
    seconds interval {};
    if (m_keepalive_on) {
        interval = seconds(*m_keepalive.interval_secs);
        auto due = std::max(m_last_rx, m_last_keepalive) + interval;
        // duration_cast drops the fraction, so 1500.7 ms would become 1500 and wake too early; the
        // extra millisecond gives 1501. A due time already past becomes 0.
        auto until_due = duration_cast<milliseconds>(due - now).count() + 1;
        until_due = std::max<int64_t>(0, until_due);
        timeout_ms = timeout_ms < 0 ? static_cast<int>(until_due) : std::min<int>(timeout_ms, static_cast<int>(until_due));
    }

    pollfd fds[2] {};
    fds[0].fd = ssh_get_fd(m_session);
    fds[0].events = POLLIN;
    // Without POLLOUT, data libssh still has to send would wait until the server happened to send
    // something.
    if (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING)
        fds[0].events |= POLLOUT;
    fds[1].fd = m_wake.fd();
    fds[1].events = POLLIN;
    int n = ::poll(fds, 2, timeout_ms);
    if (n < 0 && errno != EINTR)
        return fail(errno_error("poll", errno));
    if (n > 0 && (fds[1].revents & POLLIN))
        m_wake.drain();
    if (m_event) {
        // Zero timeout, since the waiting was done by poll above, which also watches the wake
        // descriptor. Channel callbacks such as on_data run inside this call.
        ssh_event_dopoll(m_event, 0);
        if (!ssh_is_connected(m_session))
            return disconnect_error("the connection was closed");
        // A protocol error leaves the session "connected" but dead; waiting on it would hang.
        if (ssh_get_status(m_session) & (SSH_CLOSED | SSH_CLOSED_ERROR))
            return fail(ssh_error(m_session, "the connection failed"));
    }

    // Received bytes of whatever kind prove the server alive, not just keepalive answers.
    if (m_socket_counter.in_bytes != m_seen_in_bytes) {
        m_seen_in_bytes = m_socket_counter.in_bytes;
        m_last_rx = Clock::now();
        m_unanswered = 0;
    }
    if (m_keepalive_on) {
        now = Clock::now();
        // Both clocks must have run out, so continued silence does not send a request on each
        // pass. With interval 30 and max_unanswered 3, a silent server gets requests at about 30,
        // 60 and 90 seconds and is given up at 120; with max_unanswered 0 the count sets no limit.
        if (now - m_last_rx >= interval && now - m_last_keepalive >= interval) {
            if (m_keepalive.max_unanswered > 0 && m_unanswered >= m_keepalive.max_unanswered) {
                m_dead = true;
                log::info(connection_log_target, "no answer to {} keepalives; the connection is dead", m_unanswered);
                return disconnect_error("keepalive timed out");
            }
            // libssh keeps the previous request's answer until the next call collects it without sending, so a
            // second call sends when the first only collected; while an answer is outstanding neither sends.
            ssh_send_keepalive(m_session);
            ssh_send_keepalive(m_session);
            ++m_unanswered;
            m_last_keepalive = now;
        }
    }
    return ok();
}

// Makes the call at least once, even with the deadline past, and repeats it after a pump while the
// result is SSH_AGAIN. Other results, SSH_ERROR included, come back as a value, so the caller has
// to check the code. The call must be one that libssh can resume.
Result<int> SshConnection::drive(const std::function<int()>& call, std::optional<Clock::time_point> deadline)
{
    using namespace std::chrono;
    for (;;) {
        int rc = call();
        if (rc != SSH_AGAIN)
            return rc;
        std::optional<milliseconds> wait;
        if (deadline) {
            auto left = duration_cast<milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0)
                return fail("timed out waiting for the server", ErrorKind::Timeout);
            wait = left;
        }
        auto pumped = pump(wait);
        if (!pumped.has_value())
            return std::move(pumped).error();
        // Asked after a pump, so that a ring on the wake descriptor can end the wait with the
        // error this returns.
        if (m_interrupt) {
            if (auto stop = m_interrupt())
                return std::move(*stop);
        }
    }
}

void SshConnection::disconnect()
{
    if (!ssh_is_connected(m_session))
        return;
    // libssh sends SSH_DISCONNECT_BY_APPLICATION (11) with this description.
    ssh_session_set_disconnect_message(m_session, "");
    // ssh_disconnect lets go of a socket given to it without closing it (ssh_free would have closed it): the
    // connection ends only when we close it.
    bool ours = m_owned_fd >= 0 && ssh_get_fd(m_session) == m_owned_fd;
    // The descriptor was compared before this call because the session gives it up here. Resetting
    // m_owned_fd afterwards prevents a second close of a number that may be in use again.
    ssh_disconnect(m_session);
    if (ours)
        ::close(m_owned_fd);
    m_owned_fd = -1;
}

Result<std::unique_ptr<SshChannel>> SshChannel::open_session(SshConnection& connection,
                                                             std::optional<Clock::time_point> deadline)
{
    ssh_channel raw = ssh_channel_new(connection.raw());
    if (!raw)
        return fail(ssh_error(connection.raw(), "could not create a channel"));
    // Ownership is taken before opening, so a failed or timed-out open frees the channel on
    // return, and the callbacks are in place before the server can send data.
    std::unique_ptr<SshChannel> channel(new SshChannel(connection, raw));
    auto rc = connection.drive([&] { return ssh_channel_open_session(raw); }, deadline);
    if (!rc.has_value())
        return std::move(rc).error();
    if (*rc != SSH_OK)
        return fail(ssh_error(connection.raw(), "could not open a channel"));
    return channel;
}

SshChannel::SshChannel(SshConnection& connection, ssh_channel channel) : m_connection(connection), m_channel(channel)
{
    // libssh keeps this pointer and the address of m_callbacks, so the object must stay at one
    // address; open_session hands it out in a unique_ptr.
    m_callbacks.userdata = this;
    m_callbacks.channel_data_function = &SshChannel::on_data;
    m_callbacks.channel_eof_function = &SshChannel::on_eof;
    m_callbacks.channel_close_function = &SshChannel::on_close;
    m_callbacks.channel_exit_status_function = &SshChannel::on_exit_status;
    m_callbacks.channel_exit_signal_function = &SshChannel::on_exit_signal;
    // Sets the size field by which libssh tells which callbacks the struct has, so it comes before
    // registering.
    ssh_callbacks_init(&m_callbacks);
    ssh_set_channel_callbacks(m_channel, &m_callbacks);
}

SshChannel::~SshChannel()
{
    // Removed first, so closing and freeing cannot call back into an object being destroyed.
    ssh_remove_channel_callbacks(m_channel, &m_callbacks);
    if (ssh_channel_is_open(m_channel))
        ssh_channel_close(m_channel);
    ssh_channel_free(m_channel);
}

bool SshChannel::is_gone() const
{
    // A close that arrives behind held data leaves the channel open in libssh until the data is read.
    return !has_held_back() && (m_closed || !ssh_channel_is_open(m_channel));
}

// Ends a hold and delivers what it kept back: first the data still in libssh, then the messages
// that arrived behind it. Stdout is emptied before stderr, so their interleaving is not preserved.
Result<void> SshChannel::release_data()
{
    m_held = false;
    if (m_held_back_data) {
        m_held_back_data = false;
        std::array<uint8_t, 64 * 1024> buffer {};
        for (int is_stderr : { 0, 1 }) {
            for (;;) {
                // Reading takes the bytes out of libssh's buffer and reopens the window as it goes.
                int n = ssh_channel_read_nonblocking(m_channel, buffer.data(), uint32_t(buffer.size()), is_stderr);
                // SSH_ERROR is negative too, so it is tested before the n <= 0 that ends this
                // stream.
                if (n == SSH_ERROR)
                    return fail(ssh_error(m_connection.raw(), "channel read failed"));
                if (n <= 0)
                    break;
                m_inbox.push_back({ is_stderr ? ChannelMessage::Kind::ExtendedData : ChannelMessage::Kind::Data,
                                    Bytes(buffer.data(), buffer.data() + n) });
            }
        }
    }
    while (!m_held_back.empty()) {
        auto message = std::move(m_held_back.front());
        m_held_back.pop_front();
        if (message.kind == ChannelMessage::Kind::Close)
            m_closed = true;
        m_inbox.push_back(std::move(message));
    }
    return ok();
}

// Keeps events behind data that is still held: if data, Eof and Close arrive during a hold,
// release_data puts them into the inbox in that order. Queued directly, Close would overtake the
// data.
void SshChannel::queue_message(ChannelMessage message)
{
    if (has_held_back()) {
        m_held_back.push_back(std::move(message));
        return;
    }
    if (message.kind == ChannelMessage::Kind::Close)
        m_closed = true;
    m_inbox.push_back(std::move(message));
}

// Sends part of the bytes and returns how many; 0 is no error but asks the caller to pump and try
// again.
Result<size_t> SshChannel::write_some(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return size_t { 0 };
    if (is_gone())
        return fail(disconnect_error("the channel is closed"));
    // One packet's worth at a time, and only once libssh has sent what it holds: a large write handed over at
    // once goes out as one long blocking send while nothing reads the server's side.
    if (ssh_get_status(m_connection.raw()) & SSH_WRITE_PENDING)
        return size_t { 0 };
    uint32_t window = ssh_channel_window_size(m_channel);
    if (window == 0)
        return size_t { 0 };
    // For 100000 bytes and a window of 50000 this offers 32768; if the window is then 17232, the
    // next call offers that.
    uint32_t n = static_cast<uint32_t>(std::min<size_t>({ bytes.size(), window, max_write_chunk }));
    int rc = ssh_channel_write(m_channel, bytes.data(), n);
    if (rc == SSH_AGAIN)
        return size_t { 0 };
    if (rc < 0)
        return fail(ssh_error(m_connection.raw(), "channel write failed"));
    return static_cast<size_t>(rc);
}

Result<void> SshChannel::write_all(std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        auto n = write_some(bytes);
        if (!n.has_value())
            return std::move(n).error();
        bytes = bytes.subspan(*n);
        // Nothing was accepted, so pump lets libssh flush its buffer or receive a window
        // adjustment. No time limit applies: the wait ends through progress or an error, such as a
        // keepalive timeout.
        if (*n == 0) {
            auto pumped = m_connection.pump(std::nullopt);
            if (!pumped.has_value())
                return pumped;
        }
    }
    return ok();
}

Result<void> SshChannel::send_eof()
{
    if (ssh_channel_send_eof(m_channel) != SSH_OK)
        return fail(ssh_error(m_connection.raw(), "could not send end of file"));
    return ok();
}

// The return value tells libssh how many bytes were consumed and can be dropped from its buffer.
int SshChannel::on_data(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr, void* self)
{
    auto* channel = static_cast<SshChannel*>(self);
    auto* bytes = static_cast<const uint8_t*>(data);
    // A sink takes stdout even during a hold and bypasses the inbox; stderr goes on to the checks
    // below. The span points into libssh's buffer, so the sink must copy what it wants to keep.
    if (channel->m_data_sink && !is_stderr) {
        channel->m_data_sink(std::span<const uint8_t>(bytes, len));
        return static_cast<int>(len);
    }
    if (channel->m_held) {
        // Not consumed: libssh keeps the bytes and offers them again with the next data, and stops opening the
        // window once it holds enough.
        channel->m_held_back_data = true;
        return 0;
    }
    channel->m_inbox.push_back({ is_stderr ? ChannelMessage::Kind::ExtendedData : ChannelMessage::Kind::Data,
                                 Bytes(bytes, bytes + len) });
    return static_cast<int>(len);
}

void SshChannel::on_eof(ssh_session, ssh_channel, void* self)
{
    static_cast<SshChannel*>(self)->queue_message({ ChannelMessage::Kind::Eof, {} });
}

void SshChannel::on_close(ssh_session, ssh_channel, void* self)
{
    static_cast<SshChannel*>(self)->queue_message({ ChannelMessage::Kind::Close, {} });
}

void SshChannel::on_exit_status(ssh_session, ssh_channel, int status, void* self)
{
    static_cast<SshChannel*>(self)->queue_message(
        { ChannelMessage::Kind::ExitStatus, {}, static_cast<uint32_t>(status) });
}

// The signal's name and message are dropped; readers of the inbox learn just that a signal ended
// the command.
void SshChannel::on_exit_signal(ssh_session, ssh_channel, const char*, int, const char*, const char*, void* self)
{
    static_cast<SshChannel*>(self)->queue_message({ ChannelMessage::Kind::ExitSignal, {} });
}

} // namespace vh::core
