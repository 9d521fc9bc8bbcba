#include "vornhale_core/ssh/sftp_client.h"

#include "base/log.h"

#include <deque>
#include <fmt/format.h>

namespace vh::core {

namespace {

constexpr const char* sftp_client_log_target = "vornhale_core::sftp";

enum : uint8_t {
    fxp_init = 1, fxp_version = 2, fxp_open = 3, fxp_close = 4, fxp_read = 5, fxp_write = 6, fxp_setstat = 9,
    fxp_opendir = 11, fxp_readdir = 12, fxp_remove = 13, fxp_mkdir = 14, fxp_rmdir = 15, fxp_realpath = 16,
    fxp_stat = 17, fxp_rename = 18, fxp_status = 101, fxp_handle = 102, fxp_data = 103, fxp_name = 104,
    fxp_attrs = 105, fxp_extended = 200, fxp_extended_reply = 201,
};

enum : uint32_t { attr_size = 0x1, attr_uidgid = 0x2, attr_permissions = 0x4, attr_acmodtime = 0x8,
                  attr_extended = 0x80000000 };

// OpenSSH's server accepts packets up to 256 KiB; anything far above that is a broken or hostile peer.
constexpr uint32_t max_packet_length = 1024 * 1024;
// As OpenSSH's sftp: 64 requests in flight per transfer.
constexpr size_t max_in_flight = 64;
// Reads without a wait between two full waits (see wait_for_more).
constexpr int quick_reads_per_wait = 16;

struct Writer {
    Bytes out;
    void u8(uint8_t v) { out.push_back(v); }
    void u32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(v >> s));
    }
    void u64(uint64_t v)
    {
        u32(uint32_t(v >> 32));
        u32(uint32_t(v));
    }
    void str(std::string_view s)
    {
        u32(uint32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    void bytes(std::span<const uint8_t> s)
    {
        u32(uint32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
};

struct Reader {
    std::span<const uint8_t> in;
    size_t pos = 0;
    bool bad = false;

    bool need(size_t n)
    {
        if (bad || in.size() - pos < n) {
            bad = true;
            return false;
        }
        return true;
    }
    uint32_t u32()
    {
        if (!need(4))
            return 0;
        uint32_t v = (uint32_t(in[pos]) << 24) | (uint32_t(in[pos + 1]) << 16) | (uint32_t(in[pos + 2]) << 8) | in[pos + 3];
        pos += 4;
        return v;
    }
    uint64_t u64()
    {
        uint64_t hi = u32();
        return (hi << 32) | u32();
    }
    std::span<const uint8_t> raw_str()
    {
        uint32_t n = u32();
        if (!need(n))
            return {};
        auto s = in.subspan(pos, n);
        pos += n;
        return s;
    }
    std::string str()
    {
        auto s = raw_str();
        return std::string(s.begin(), s.end());
    }
    SftpAttrs attrs()
    {
        SftpAttrs a;
        uint32_t flags = u32();
        if (flags & attr_size)
            a.size = u64();
        if (flags & attr_uidgid) {
            a.uid = u32();
            a.gid = u32();
        }
        if (flags & attr_permissions)
            a.permissions = u32();
        if (flags & attr_acmodtime) {
            a.atime = u32();
            a.mtime = u32();
        }
        if (flags & attr_extended) {
            uint32_t count = u32();
            for (uint32_t i = 0; i < count && !bad; ++i) {
                raw_str();
                raw_str();
            }
        }
        return a;
    }
};

Error protocol_error(std::string text) { return Error(std::move(text), ErrorKind::Parse); }

Error status_error(uint32_t code, std::string message)
{
    if (message.empty()) {
        switch (code) {
        case 1: message = "End of file"; break;
        case 2: message = "No such file"; break;
        case 3: message = "Permission denied"; break;
        case 5: message = "Bad message"; break;
        case 6: message = "No connection"; break;
        case 7: message = "Connection lost"; break;
        case 8: message = "Operation unsupported"; break;
        default: message = "Failure"; break;
        }
    }
    ErrorKind kind = code == 2 ? ErrorKind::NotFound : ErrorKind::Io;
    return Error(std::move(message), kind, code);
}

void encode_attrs(Writer& w, const SftpAttrs& a)
{
    uint32_t flags = 0;
    if (a.size)
        flags |= attr_size;
    if (a.uid && a.gid)
        flags |= attr_uidgid;
    if (a.permissions)
        flags |= attr_permissions;
    if (a.atime && a.mtime)
        flags |= attr_acmodtime;
    w.u32(flags);
    if (flags & attr_size)
        w.u64(*a.size);
    if (flags & attr_uidgid) {
        w.u32(*a.uid);
        w.u32(*a.gid);
    }
    if (flags & attr_permissions)
        w.u32(*a.permissions);
    if (flags & attr_acmodtime) {
        w.u32(*a.atime);
        w.u32(*a.mtime);
    }
}

} // namespace

namespace {

// The program's stream: the session channel the "sftp" subsystem runs on.
class ChannelStream final : public SftpStream {
public:
    explicit ChannelStream(std::unique_ptr<SshChannel> channel) : m_channel(std::move(channel)) {}
    void set_data_sink(std::function<void(std::span<const uint8_t>)> sink) override
    {
        m_channel->set_data_sink(std::move(sink));
    }
    Result<size_t> write_some(std::span<const uint8_t> bytes) override { return m_channel->write_some(bytes); }
    bool is_gone() const override { return m_channel->is_gone(); }
    void take_ready() override { (void)ssh_channel_poll(m_channel->raw(), 0); }
    Result<void> wait(std::chrono::milliseconds timeout) override { return m_channel->connection().pump(timeout); }
    void drop() override
    {
        m_channel->inbox().push_back({ ChannelMessage::Kind::Close, {} });
        ssh_channel_close(m_channel->raw());
    }

private:
    std::unique_ptr<SshChannel> m_channel;
};

} // namespace

SftpClient::SftpClient(std::unique_ptr<SftpStream> stream, std::chrono::milliseconds reply_timeout)
    : m_stream(std::move(stream)), m_reply_timeout(reply_timeout), m_last_answer(Clock::now())
{
    m_stream->set_data_sink([this](std::span<const uint8_t> bytes) {
        if (m_inbox_pos > 0 && m_inbox_pos * 2 >= m_inbox.size()) {
            m_inbox.erase(m_inbox.begin(), m_inbox.begin() + static_cast<ptrdiff_t>(m_inbox_pos));
            m_inbox_pos = 0;
        }
        m_inbox.insert(m_inbox.end(), bytes.begin(), bytes.end());
    });
}

Result<std::unique_ptr<SftpClient>> SftpClient::open(SshConnection& connection,
                                                     std::chrono::milliseconds reply_timeout)
{
    auto no_answer = [](Error error) {
        return error.kind() == ErrorKind::Timeout ? Error(sftp_text::no_answer, ErrorKind::Timeout) : std::move(error);
    };
    auto channel = SshChannel::open_session(connection, Clock::now() + reply_timeout);
    if (!channel.has_value())
        return no_answer(std::move(channel).error());
    ssh_channel raw = (*channel)->raw();
    auto rc = connection.drive([&] { return ssh_channel_request_subsystem(raw, "sftp"); },
                               Clock::now() + reply_timeout);
    if (!rc.has_value())
        return no_answer(std::move(rc).error());
    if (*rc != SSH_OK)
        return fail(ssh_error(connection.raw(), "the server refused the SFTP subsystem"));
    return start(std::make_unique<ChannelStream>(std::move(*channel)), reply_timeout);
}

Result<std::unique_ptr<SftpClient>> SftpClient::start(std::unique_ptr<SftpStream> stream,
                                                      std::chrono::milliseconds reply_timeout)
{
    std::unique_ptr<SftpClient> client(new SftpClient(std::move(stream), reply_timeout));
    auto shaken = client->handshake();
    if (!shaken.has_value())
        return std::move(shaken).error();
    return client;
}

Result<void> SftpClient::send(uint8_t type, std::span<const uint8_t> payload)
{
    Writer w;
    w.out.reserve(payload.size() + 5);
    w.u32(uint32_t(payload.size() + 1));
    w.u8(type);
    w.out.insert(w.out.end(), payload.begin(), payload.end());
    return send_packet(w.out);
}

Result<void> SftpClient::send_packet(std::span<const uint8_t> packet)
{
    if (m_cut)
        return fail(disconnect_error("the SFTP channel broke off inside a request"));
    // A server that stops reading closes the window: the wait for room is a wait for the server like any other.
    std::span<const uint8_t> rest = packet;
    auto since = Clock::now();
    // Stopped part-way, the packet's framing is lost: whatever followed on the channel (a clean-up's request)
    // would be taken for the rest of it, a WRITE's data or a path, and every request after for garbage.
    auto stopped = [&](Error error) -> Result<void> {
        if (rest.size() != packet.size()) {
            m_cut = true;
            log::info(sftp_client_log_target, "an SFTP request was cut off after {} of its {} bytes; the channel is "
                      "not written to again", packet.size() - rest.size(), packet.size());
        }
        return fail(std::move(error));
    };
    while (!rest.empty()) {
        auto n = m_stream->write_some(rest);
        if (!n.has_value())
            return stopped(std::move(n).error());
        rest = rest.subspan(*n);
        if (*n > 0) {
            since = Clock::now();
            continue;
        }
        auto more = wait_for_more(deadline_from(since), since);
        if (!more.has_value())
            return stopped(std::move(more).error());
    }
    return ok();
}

bool SftpClient::take_packet(RawPacket& packet)
{
    for (;;) {
        size_t avail = m_inbox.size() - m_inbox_pos;
        if (avail < 5)
            return false;
        Reader header { std::span<const uint8_t>(m_inbox).subspan(m_inbox_pos, 5) };
        uint32_t length = header.u32();
        if (length == 0 || length > max_packet_length) {
            log::warn(sftp_client_log_target, "SFTP packet of {} bytes; dropping the channel", length);
            m_inbox.clear();
            m_inbox_pos = 0;
            m_stream->drop();
            return false;
        }
        if (avail < 4 + size_t(length))
            return false;
        auto body = std::span<const uint8_t>(m_inbox).subspan(m_inbox_pos + 4, length);
        m_inbox_pos += 4 + length;
        packet.type = body[0];
        if (packet.type == fxp_version) {
            Packet version;
            version.type = packet.type;
            version.body.assign(body.begin() + 1, body.end());
            m_version = std::move(version);
            continue;
        }
        if (body.size() < 5)
            continue;
        Reader r { body.subspan(1, 4) };
        packet.id = r.u32();
        packet.body = body.subspan(5);
        if (!m_pending.erase(packet.id)) {
            log::debug(sftp_client_log_target, "dropping an SFTP reply to unknown request {}", packet.id);
            continue;
        }
        m_last_answer = Clock::now();
        return true;
    }
}

void SftpClient::parse_inbox()
{
    RawPacket raw;
    while (take_packet(raw))
        m_replies[raw.id] = Packet { raw.type, raw.id, Bytes(raw.body.begin(), raw.body.end()) };
}

void SftpClient::abandon(uint32_t id)
{
    m_replies.erase(id);
    m_pending.erase(id);
}

Clock::time_point SftpClient::reply_clock_start(uint32_t id) const
{
    // A server answers in order: a request queued behind others starts its clock once the one before it is
    // answered, so a long pipeline on a slow link is not cut while every reply keeps coming.
    auto it = m_pending.find(id);
    return it == m_pending.end() ? Clock::now() : std::max(it->second, m_last_answer);
}

Clock::time_point SftpClient::reply_deadline(uint32_t id) const
{
    return deadline_from(reply_clock_start(id));
}

Clock::time_point SftpClient::deadline_from(Clock::time_point start) const
{
    const auto normal = start + m_reply_timeout;
    if (!m_closing)
        return normal;
    // The session is ending: a clean-up's requests get a short while, so a server that stopped answering does
    // not hold the connection of a session asked to close. A wait already under way when the close came gets the
    // same while from then on.
    return std::min(normal, std::max(start, m_closing_since) + closing_reply_timeout);
}

Result<void> SftpClient::wait_for_more(Clock::time_point deadline, Clock::time_point since)
{
    if (m_stream->is_gone())
        return fail(disconnect_error("the SFTP channel was closed"));
    // libssh reads the socket 4 KiB at a time, one read per wait: while a transfer streams, reading on without our
    // own poll first saves a system call per 4 KiB. Every few such reads the full wait runs all the same, so the
    // idle hook still serves the session's other commands during a long transfer.
    if (m_quick_reads < quick_reads_per_wait) {
        ++m_quick_reads;
        const size_t before = m_inbox.size() - m_inbox_pos;
        m_stream->take_ready();
        if (m_inbox.size() - m_inbox_pos != before)
            return ok();
    }
    m_quick_reads = 0;
    // Once the session is closing a clean-up has nothing more to learn from the hook.
    if (m_idle_hook && !(m_closing && m_cleaning)) {
        const size_t before = m_inbox.size() - m_inbox_pos;
        auto served = m_idle_hook();
        if (!served.has_value()) {
            if (!m_closing)
                m_closing_since = Clock::now();
            m_closing = true;
            // The clean-up goes on: its caller takes the closing deadline and waits again.
            if (m_cleaning)
                return ok();
            return served;
        }
        // Serving may have pumped the connection: what arrived meanwhile is read before waiting again.
        if (m_inbox.size() - m_inbox_pos != before || m_stream->is_gone())
            return ok();
    }
    return wait_for_server(deadline, since);
}

Result<void> SftpClient::wait_for_server(Clock::time_point deadline, Clock::time_point since)
{
    const auto now = Clock::now();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (left.count() <= 0) {
        // The time waited, not the limit: a closing session's clean-up gives up long before it.
        log::info(sftp_client_log_target, "no answer from the SFTP server for {} ms; giving up",
                  std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
        m_timed_out = true;
        return fail(sftp_text::no_answer, ErrorKind::Timeout);
    }
    // Woken early by any command, so the idle hook serves it without waiting for the limit.
    return m_stream->wait(left);
}

Result<SftpClient::Packet> SftpClient::wait_reply(uint32_t id)
{
    for (;;) {
        parse_inbox();
        auto it = m_replies.find(id);
        if (it != m_replies.end()) {
            Packet packet = std::move(it->second);
            m_replies.erase(it);
            return packet;
        }
        auto more = wait_for_more(reply_deadline(id), reply_clock_start(id));
        if (!more.has_value())
            return std::move(more).error();
    }
}

Result<void> SftpClient::with_reply(uint32_t id, const ReplyUse& use)
{
    for (;;) {
        if (auto it = m_replies.find(id); it != m_replies.end()) {
            Packet packet = std::move(it->second);
            m_replies.erase(it);
            return use(packet.type, packet.body);
        }
        RawPacket raw;
        while (take_packet(raw)) {
            if (raw.id == id)
                return use(raw.type, raw.body);
            m_replies[raw.id] = Packet { raw.type, raw.id, Bytes(raw.body.begin(), raw.body.end()) };
        }
        auto more = wait_for_more(reply_deadline(id), reply_clock_start(id));
        if (!more.has_value())
            return more;
    }
}

Result<void> SftpClient::handshake()
{
    Writer w;
    w.u32(3);
    auto sent = send(fxp_init, w.out);
    if (!sent.has_value())
        return sent;
    const auto version_sent = Clock::now();
    const auto version_deadline = version_sent + m_reply_timeout;
    while (!m_version) {
        parse_inbox();
        if (m_version)
            break;
        if (m_stream->is_gone())
            return fail(disconnect_error("the SFTP channel was closed"));
        auto waited = wait_for_server(version_deadline, version_sent);
        if (!waited.has_value())
            return waited;
    }
    Reader r { m_version->body };
    uint32_t version = r.u32();
    if (r.bad || version < 3)
        return fail(protocol_error(fmt::format("unsupported SFTP version {}", version)));
    bool has_limits = false;
    while (!r.bad && r.pos < r.in.size()) {
        std::string name = r.str();
        std::string data = r.str();
        if (name == "limits@openssh.com")
            has_limits = true;
        else if (name == "posix-rename@openssh.com" && data == "1")
            m_has_posix_rename = !r.bad;
    }
    if (!has_limits)
        return ok();
    uint32_t id = next_id();
    Writer req;
    req.u32(id);
    req.str("limits@openssh.com");
    sent = send(fxp_extended, req.out);
    if (!sent.has_value())
        return sent;
    auto reply = wait_reply(id);
    if (!reply.has_value())
        return std::move(reply).error();
    if (reply->type != fxp_extended_reply)
        return ok();
    Reader lr { reply->body };
    lr.u64(); // packet length
    uint64_t max_read = lr.u64();
    uint64_t max_write = lr.u64();
    if (!lr.bad) {
        if (max_read > 0)
            m_max_read = uint32_t(std::min<uint64_t>(max_read, 1u << 20));
        if (max_write > 0)
            m_max_write = uint32_t(std::min<uint64_t>(max_write, 1u << 20));
    }
    return ok();
}

Result<void> SftpClient::expect_status(uint32_t id)
{
    auto reply = wait_reply(id);
    if (!reply.has_value())
        return std::move(reply).error();
    if (reply->type != fxp_status)
        return fail(protocol_error("unexpected SFTP reply"));
    Reader r { reply->body };
    uint32_t code = r.u32();
    std::string message = r.str();
    if (code == 0)
        return ok();
    return fail(status_error(code, std::move(message)));
}

Result<std::string> SftpClient::expect_handle(uint32_t id)
{
    auto reply = wait_reply(id);
    if (!reply.has_value())
        return std::move(reply).error();
    Reader r { reply->body };
    if (reply->type == fxp_status) {
        uint32_t code = r.u32();
        return fail(status_error(code == 0 ? 4 : code, r.str()));
    }
    if (reply->type != fxp_handle)
        return fail(protocol_error("unexpected SFTP reply"));
    std::string handle = r.str();
    if (r.bad)
        return fail(protocol_error("malformed SFTP handle"));
    return handle;
}

namespace {
template<typename... Strings>
Bytes request_with_strings(uint32_t id, const Strings&... strings)
{
    Writer w;
    w.u32(id);
    (w.str(strings), ...);
    return std::move(w.out);
}
} // namespace

Result<SftpAttrs> SftpClient::stat(const std::string& path)
{
    uint32_t id = next_id();
    auto sent = send(fxp_stat, request_with_strings(id, path));
    if (!sent.has_value())
        return std::move(sent).error();
    auto reply = wait_reply(id);
    if (!reply.has_value())
        return std::move(reply).error();
    Reader r { reply->body };
    if (reply->type == fxp_status) {
        uint32_t code = r.u32();
        return fail(status_error(code == 0 ? 4 : code, r.str()));
    }
    if (reply->type != fxp_attrs)
        return fail(protocol_error("unexpected SFTP reply"));
    auto attrs = r.attrs();
    if (r.bad)
        return fail(protocol_error("malformed SFTP attributes"));
    return attrs;
}

Result<std::vector<SftpName>> SftpClient::read_dir(const std::string& path)
{
    uint32_t id = next_id();
    auto sent = send(fxp_opendir, request_with_strings(id, path));
    if (!sent.has_value())
        return std::move(sent).error();
    auto handle = expect_handle(id);
    if (!handle.has_value())
        return std::move(handle).error();
    std::vector<SftpName> names;
    size_t bytes = 0;
    for (;;) {
        uint32_t rid = next_id();
        sent = send(fxp_readdir, request_with_strings(rid, *handle));
        if (!sent.has_value())
            return std::move(sent).error();
        auto reply = wait_reply(rid);
        if (!reply.has_value())
            return std::move(reply).error();
        Reader r { reply->body };
        if (reply->type == fxp_status) {
            uint32_t code = r.u32();
            if (code == 1)
                break;
            auto error = status_error(code == 0 ? 4 : code, r.str());
            (void)close_handle(*handle);
            return fail(std::move(error));
        }
        if (reply->type != fxp_name)
            return fail(protocol_error("unexpected SFTP reply"));
        uint32_t count = r.u32();
        for (uint32_t i = 0; i < count && !r.bad; ++i) {
            SftpName name;
            name.name = r.str();
            name.longname = r.str();
            name.attrs = r.attrs();
            if (r.bad)
                break;
            bytes += name.name.size() + name.longname.size();
            if (names.size() == max_listing_entries || bytes > max_listing_bytes) {
                (void)close_handle(*handle);
                return fail(sftp_text::too_many_entries, ErrorKind::InvalidInput);
            }
            names.push_back(std::move(name));
        }
        if (r.bad)
            return fail(protocol_error("malformed SFTP name list"));
    }
    auto closed = close_handle(*handle);
    if (!closed.has_value())
        return std::move(closed).error();
    return names;
}

Result<void> SftpClient::mkdir(const std::string& path)
{
    uint32_t id = next_id();
    Writer w;
    w.u32(id);
    w.str(path);
    w.u32(0); // empty attribute set
    return status_request(fxp_mkdir, id, w.out);
}

Result<void> SftpClient::rmdir(const std::string& path)
{
    uint32_t id = next_id();
    return status_request(fxp_rmdir, id, request_with_strings(id, path));
}

Result<void> SftpClient::remove(const std::string& path)
{
    uint32_t id = next_id();
    return status_request(fxp_remove, id, request_with_strings(id, path));
}

Result<void> SftpClient::rename(const std::string& from, const std::string& to)
{
    uint32_t id = next_id();
    return status_request(fxp_rename, id, request_with_strings(id, from, to));
}

Result<void> SftpClient::posix_rename(const std::string& from, const std::string& to)
{
    if (!m_has_posix_rename)
        return fail(sftp_text::no_posix_rename, ErrorKind::Unsupported);
    uint32_t id = next_id();
    return status_request(fxp_extended, id, request_with_strings(id, std::string_view("posix-rename@openssh.com"), from, to));
}

Result<void> SftpClient::setstat(const std::string& path, const SftpAttrs& attrs)
{
    uint32_t id = next_id();
    Writer w;
    w.u32(id);
    w.str(path);
    encode_attrs(w, attrs);
    return status_request(fxp_setstat, id, w.out);
}

Result<void> SftpClient::status_request(uint8_t type, uint32_t id, std::span<const uint8_t> payload)
{
    auto sent = send(type, payload);
    if (!sent.has_value())
        return sent;
    return expect_status(id);
}

Result<std::string> SftpClient::realpath(const std::string& path)
{
    uint32_t id = next_id();
    auto sent = send(fxp_realpath, request_with_strings(id, path));
    if (!sent.has_value())
        return std::move(sent).error();
    auto reply = wait_reply(id);
    if (!reply.has_value())
        return std::move(reply).error();
    Reader r { reply->body };
    if (reply->type == fxp_status) {
        uint32_t code = r.u32();
        return fail(status_error(code == 0 ? 4 : code, r.str()));
    }
    if (reply->type != fxp_name || r.u32() == 0)
        return fail(protocol_error("unexpected SFTP reply"));
    std::string name = r.str();
    if (r.bad)
        return fail(protocol_error("malformed SFTP name list"));
    return name;
}

Result<std::string> SftpClient::open_file(const std::string& path, uint32_t flags, std::optional<uint32_t> permissions)
{
    uint32_t id = next_id();
    Writer w;
    w.u32(id);
    w.str(path);
    w.u32(flags);
    SftpAttrs attrs; // none: the server's default mode
    attrs.permissions = permissions;
    encode_attrs(w, attrs);
    auto sent = send(fxp_open, w.out);
    if (!sent.has_value())
        return std::move(sent).error();
    return expect_handle(id);
}

Result<void> SftpClient::close_handle(const std::string& handle)
{
    uint32_t id = next_id();
    return status_request(fxp_close, id, request_with_strings(id, handle));
}

Result<uint64_t> SftpClient::read_all(const std::string& handle, uint32_t chunk, uint64_t limit, const Sink& sink,
                                      const std::function<Result<void>()>& should_stop)
{
    struct InFlight {
        uint32_t id;
        uint64_t offset;
        uint32_t length;
    };
    std::deque<InFlight> in_flight;
    auto abandon_all = [&] {
        for (const auto& r : in_flight)
            abandon(r.id);
        in_flight.clear();
    };
    chunk = std::max<uint32_t>(1, std::min(chunk, m_max_read));
    uint64_t next_offset = 0;
    uint64_t delivered = 0;
    bool at_end = false;
    for (;;) {
        while (!at_end && in_flight.size() < max_in_flight && next_offset < limit) {
            auto stop = should_stop();
            if (!stop.has_value()) {
                abandon_all();
                return std::move(stop).error();
            }
            uint32_t length = uint32_t(std::min<uint64_t>(chunk, limit - next_offset));
            uint32_t id = next_id();
            Writer w;
            w.u32(id);
            w.str(handle);
            w.u64(next_offset);
            w.u32(length);
            auto sent = send(fxp_read, w.out);
            if (!sent.has_value())
                return std::move(sent).error();
            in_flight.push_back({ id, next_offset, length });
            next_offset += length;
        }
        if (in_flight.empty())
            return delivered;
        InFlight front = in_flight.front();
        in_flight.pop_front();
        // What the reply said, decided inside the callback (the bytes are handed on there, without a copy).
        enum class Outcome { Data, End, Short } outcome = Outcome::Data;
        size_t got = 0;
        auto used = with_reply(front.id, [&](uint8_t type, std::span<const uint8_t> body) -> Result<void> {
            Reader r { body };
            if (type == fxp_status) {
                uint32_t code = r.u32();
                std::string message = r.str();
                if (code == 1) {
                    outcome = Outcome::End;
                    return ok();
                }
                return fail(status_error(code == 0 ? 4 : code, std::move(message)));
            }
            if (type != fxp_data)
                return fail(protocol_error("unexpected SFTP reply"));
            auto data = r.raw_str();
            if (r.bad || data.size() > front.length)
                return fail(protocol_error("malformed SFTP data"));
            got = data.size();
            if (!data.empty()) {
                auto taken = sink(data);
                if (!taken.has_value())
                    return taken;
            }
            if (got < front.length)
                outcome = Outcome::Short;
            return ok();
        });
        if (!used.has_value()) {
            abandon_all();
            return std::move(used).error();
        }
        if (outcome == Outcome::End) {
            abandon_all();
            at_end = true;
            continue;
        }
        delivered += got;
        if (outcome == Outcome::Short) {
            // A short read: the later replies are for the wrong offsets now, so ask again from here.
            abandon_all();
            next_offset = front.offset + got;
            if (got == 0)
                at_end = true;
        }
    }
}

Result<void> SftpClient::write_all(const std::string& handle, uint32_t chunk, const Source& source,
                                   const std::function<void(uint64_t)>& acknowledged,
                                   const std::function<Result<void>()>& should_stop)
{
    struct InFlight {
        uint32_t id;
        uint32_t length;
    };
    std::deque<InFlight> in_flight;
    auto abandon_all = [&] {
        for (const auto& r : in_flight)
            abandon(r.id);
        in_flight.clear();
    };
    chunk = std::max<uint32_t>(1, std::min(chunk, m_max_write));
    // The source reads straight into the packet after its header: no copy of the data on our side.
    const size_t header = 4 + 1 + 4 + 4 + handle.size() + 8 + 4;
    Bytes packet(header + chunk);
    uint64_t offset = 0;
    bool source_done = false;
    for (;;) {
        while (!source_done && in_flight.size() < max_in_flight) {
            auto stop = should_stop();
            if (!stop.has_value()) {
                abandon_all();
                return std::move(stop).error();
            }
            auto n = source(std::span<uint8_t>(packet).subspan(header, chunk));
            if (!n.has_value()) {
                abandon_all();
                return std::move(n).error();
            }
            if (*n == 0) {
                source_done = true;
                break;
            }
            uint32_t id = next_id();
            Writer w;
            w.out.reserve(header);
            w.u32(uint32_t(header - 4 + *n));
            w.u8(fxp_write);
            w.u32(id);
            w.str(handle);
            w.u64(offset);
            w.u32(uint32_t(*n));
            std::copy(w.out.begin(), w.out.end(), packet.begin());
            auto sent = send_packet(std::span<const uint8_t>(packet).first(header + *n));
            if (!sent.has_value())
                return sent;
            in_flight.push_back({ id, uint32_t(*n) });
            offset += *n;
        }
        if (in_flight.empty())
            return ok();
        InFlight front = in_flight.front();
        in_flight.pop_front();
        auto status = expect_status(front.id);
        if (!status.has_value()) {
            abandon_all();
            return status;
        }
        acknowledged(front.length);
    }
}

} // namespace vh::core
