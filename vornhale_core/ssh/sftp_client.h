// Our SFTP version 3 client over one session channel. libssh 0.10's own client needs a blocking session and does
// not pipeline writes, so transfers keep many read or write requests in flight here, the way OpenSSH's sftp does.
// Session thread only; every wait pumps the connection.
#pragma once

#include "vornhale_core/ssh/connection.h"

#include <functional>
#include <map>
#include <set>
#include <utility>

namespace vh::core {

struct SftpAttrs {
    std::optional<uint64_t> size;
    std::optional<uint32_t> uid;
    std::optional<uint32_t> gid;
    std::optional<uint32_t> permissions;
    std::optional<uint32_t> atime;
    std::optional<uint32_t> mtime;

    bool is_dir() const { return permissions && (*permissions & 0170000) == 0040000; }
};

struct SftpName {
    std::string name;
    std::string longname;
    SftpAttrs attrs;
};

// SFTP status codes (draft-ietf-secsh-filexfer-02).
enum class SftpStatus : uint32_t { Ok = 0, Eof = 1, NoSuchFile = 2, PermissionDenied = 3, Failure = 4 };

// Open flags.
inline constexpr uint32_t sftp_read_flag = 0x01;
inline constexpr uint32_t sftp_write_create_truncate = 0x02 | 0x08 | 0x10;
// Write, create and exclusive: the open fails when the name is taken, so nothing is ever overwritten.
inline constexpr uint32_t sftp_write_create_exclusive = 0x02 | 0x08 | 0x20;

// What one folder listing may hold.
inline constexpr size_t max_listing_entries = 200'000;
inline constexpr size_t max_listing_bytes = size_t { 64 } << 20; // names and long names

// The byte stream under the client: a session channel in the program, a scripted server in the fuzz target.
class SftpStream {
public:
    virtual ~SftpStream() = default;
    // The server's bytes reach `sink` from inside take_ready() and wait().
    virtual void set_data_sink(std::function<void(std::span<const uint8_t>)> sink) = 0;
    // Writes as much as the server takes now; 0 when it takes nothing yet.
    virtual Result<size_t> write_some(std::span<const uint8_t> bytes) = 0;
    // Closed, and nothing held back is left to read.
    virtual bool is_gone() const = 0;
    // Reads what has already arrived, without waiting.
    virtual void take_ready() = 0;
    // Waits up to `timeout` for the server, or less when the session is woken for a command.
    virtual Result<void> wait(std::chrono::milliseconds timeout) = 0;
    // Gives up on a server that broke the packet framing: nothing more is read from it.
    virtual void drop() = 0;
};

class SftpClient {
public:
    // Opens a channel, requests the "sftp" subsystem and negotiates version 3 (and the server's limits).
    // Every wait for the server fails with sftp_text::no_answer after `reply_timeout`: a reply counts from its
    // request's send (or, behind others in a pipeline, from the reply before it), window space for a request from
    // the last bytes the channel took. Bytes that answer no waiting request never extend a wait.
    static Result<std::unique_ptr<SftpClient>> open(SshConnection& connection,
                                                    std::chrono::milliseconds reply_timeout);
    // Negotiates over a stream that already reaches an SFTP server (what open() does after the subsystem request).
    static Result<std::unique_ptr<SftpClient>> start(std::unique_ptr<SftpStream> stream,
                                                     std::chrono::milliseconds reply_timeout);

    Result<SftpAttrs> stat(const std::string& path);
    // Fails with sftp_text::too_many_entries past `max_listing_entries` names or
    // `max_listing_bytes` bytes of names, so a server cannot make a listing grow without end.
    Result<std::vector<SftpName>> read_dir(const std::string& path);
    Result<void> mkdir(const std::string& path);
    Result<void> rmdir(const std::string& path);
    Result<void> remove(const std::string& path);
    Result<void> rename(const std::string& from, const std::string& to);
    // OpenSSH's "posix-rename@openssh.com": replaces an existing `to` in one step. Fails with
    // sftp_text::no_posix_rename, without asking, when the server did not offer it.
    Result<void> posix_rename(const std::string& from, const std::string& to);
    bool has_posix_rename() const { return m_has_posix_rename; }
    Result<void> setstat(const std::string& path, const SftpAttrs& attrs);
    Result<std::string> realpath(const std::string& path);

    // A file the open creates gets `permissions` (less the server's umask), or the server's default mode.
    Result<std::string> open_file(const std::string& path, uint32_t flags, std::optional<uint32_t> permissions = {});
    Result<void> close_handle(const std::string& handle);

    // Reads the file from offset 0 to its end in `chunk`-byte requests, many in flight, handing the bytes to
    // `sink` in order. Stops after `limit` bytes. `should_stop` runs before each request.
    using Sink = std::function<Result<void>(std::span<const uint8_t>)>;
    Result<uint64_t> read_all(const std::string& handle, uint32_t chunk, uint64_t limit, const Sink& sink,
                              const std::function<Result<void>()>& should_stop);

    // Writes what `source` yields (0 bytes: the end) from offset 0, many requests in flight; `acknowledged` is
    // called with each write's size once the server confirmed it.
    using Source = std::function<Result<size_t>(std::span<uint8_t>)>;
    Result<void> write_all(const std::string& handle, uint32_t chunk, const Source& source,
                           const std::function<void(uint64_t)>& acknowledged,
                           const std::function<Result<void>()>& should_stop);

    // Runs whenever a wait for a reply is about to block, so the session can serve other commands while a long
    // transfer waits on the network; an error it returns ends the wait (and the operation) with that error.
    // Once it has, the session is closing: every wait of the channel, one already under way included, ends at
    // most `closing_reply_timeout` after that moment.
    using IdleHook = std::function<Result<void>()>;
    static constexpr std::chrono::milliseconds closing_reply_timeout { 1000 };
    void set_idle_hook(IdleHook hook) { m_idle_hook = std::move(hook); }
    IdleHook take_idle_hook() { return std::exchange(m_idle_hook, nullptr); }

    // Held while cleaning up after a failure or a cancel: a failing idle hook then does not end the clean-up's
    // waits (it would leave what the clean-up removes behind) but makes them the short ones of a closing session.
    class CleanUp {
    public:
        explicit CleanUp(SftpClient& client) : m_client(client), m_outer(std::exchange(client.m_cleaning, true)) {}
        ~CleanUp() { m_client.m_cleaning = m_outer; }
        CleanUp(const CleanUp&) = delete;
        CleanUp& operator=(const CleanUp&) = delete;

    private:
        SftpClient& m_client;
        bool m_outer;
    };

    // False once the channel underneath is gone; the dispatcher then opens a new one.
    // A channel whose server missed the time limit is not used again: its late replies would only be dropped.
    // Nor is one whose request was cut off part-way: the server would read the next bytes as the rest of it.
    bool is_usable() const { return !m_timed_out && !m_cut && !m_stream->is_gone(); }

    uint32_t max_read() const { return m_max_read; }
    uint32_t max_write() const { return m_max_write; }

private:
    struct Packet {
        uint8_t type = 0;
        uint32_t id = 0;
        Bytes body; // after type and id
    };

    SftpClient(std::unique_ptr<SftpStream> stream, std::chrono::milliseconds reply_timeout);
    Result<void> handshake();
    Result<void> send(uint8_t type, std::span<const uint8_t> payload);
    // Writes a whole packet, waiting for room within the time limit like any other wait for the server.
    Result<void> send_packet(std::span<const uint8_t> packet);
    // Every id handed out awaits its reply until the reply arrives or the request is abandoned.
    uint32_t next_id()
    {
        m_pending.emplace(m_next_id, Clock::now());
        return m_next_id++;
    }
    // When the wait for the reply to `id` started counting, and when it runs out of time.
    Clock::time_point reply_clock_start(uint32_t id) const;
    Clock::time_point reply_deadline(uint32_t id) const;
    // When a reply, or room in the window for a request, waited for since `start` is given up on: short once
    // the session is closing.
    Clock::time_point deadline_from(Clock::time_point start) const;
    void abandon(uint32_t id);
    Result<Packet> wait_reply(uint32_t id);
    // The reply to `id` handed to `use` as a view into the inbox where possible (no copy of the body); the view
    // is valid only during the call.
    using ReplyUse = std::function<Result<void>(uint8_t type, std::span<const uint8_t> body)>;
    Result<void> with_reply(uint32_t id, const ReplyUse& use);
    // One complete packet off the inbox (type, id, body as a view into the inbox); false when none is complete.
    struct RawPacket {
        uint8_t type = 0;
        uint32_t id = 0;
        std::span<const uint8_t> body;
    };
    bool take_packet(RawPacket& packet);
    // `since`: when the wait began, for the log line of a wait that ran out.
    Result<void> wait_for_more(Clock::time_point deadline, Clock::time_point since);
    // One wait on the connection, failing at `deadline`.
    Result<void> wait_for_server(Clock::time_point deadline, Clock::time_point since);
    void parse_inbox();
    Result<void> expect_status(uint32_t id);
    // Sends a request whose only reply is a status: most of the file-system operations.
    Result<void> status_request(uint8_t type, uint32_t id, std::span<const uint8_t> payload);
    Result<std::string> expect_handle(uint32_t id);

    std::unique_ptr<SftpStream> m_stream;
    Bytes m_inbox;
    size_t m_inbox_pos { 0 };
    std::map<uint32_t, Packet> m_replies;
    // Requests sent and not yet answered, with when each was sent: a reply to any other id (unsolicited, repeated
    // or abandoned) is dropped, so the server cannot grow `m_replies` or answer a request before it was made.
    std::map<uint32_t, Clock::time_point> m_pending;
    std::optional<Packet> m_version;
    uint32_t m_next_id { 1 };
    uint32_t m_max_read { 32768 };
    uint32_t m_max_write { 32768 };
    bool m_has_posix_rename { false };
    IdleHook m_idle_hook;
    int m_quick_reads { 0 };
    std::chrono::milliseconds m_reply_timeout;
    Clock::time_point m_last_answer; // the last reply to a waiting request
    bool m_timed_out { false };
    bool m_cut { false }; // a request went out only in part: nothing more may be written
    bool m_closing { false }; // the idle hook failed: the session is closing
    Clock::time_point m_closing_since {};
    bool m_cleaning { false }; // a CleanUp is held
};

} // namespace vh::core
