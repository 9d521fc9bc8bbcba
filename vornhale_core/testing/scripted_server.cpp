/*
 * Runs a scripted SSH server on the loopback address, so that client code can be exercised against
 * fixed behaviour. start() opens a listener and an acceptor thread, and unless the server is
 * silent, each accepted connection gets its own thread running serve(). That loop answers
 * authentication and channel requests, and hands exec commands to run_exec() and the sftp
 * subsystem to ScriptedSftp. All threads share one State through a raw pointer, so the destructor
 * must stop and join them before State goes away.
 */
#include "vornhale_core/testing/scripted_server.h"

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vh::core::testing {

// Lives on the heap behind a unique_ptr, so its address stays the same when ownership moves from
// start() into the server object. The threads rely on that. The mutex guards connection_fds and
// threads while the acceptor is running.
struct ScriptedSshServer::State {
    ScriptedServerOptions options;
    TempDir dir;
    std::string host { "127.0.0.1" };
    uint16_t port = 0;
    std::vector<KnownHostEntry> known_hosts;
    ssh_bind bind = nullptr;
    int listen_fd = -1; // the silent server's own socket
    std::atomic<bool> stopping { false };
    std::mutex mutex;
    std::condition_variable stopped;
    std::vector<int> connection_fds;
    std::vector<std::thread> threads;
    std::thread acceptor;

    void serve(ssh_session session);
    void run_exec(ssh_session session, ssh_channel channel, ssh_message message);
    // Blocks until the destructor sets stopping. The predicate is checked before the first wait,
    // so a stop that came earlier returns at once, and stopping is set under the same mutex, so
    // the notification can't slip in between check and wait.
    void wait_for_stop()
    {
        std::unique_lock lock(mutex);
        stopped.wait(lock, [&] { return stopping.load(); });
    }
    // Takes the mutex itself, so the caller must not already hold it.
    void track(int fd)
    {
        std::lock_guard lock(mutex);
        connection_fds.push_back(fd);
    }
};

namespace {

void close_channel(ssh_channel channel)
{
    ssh_channel_send_eof(channel);
    ssh_channel_close(channel);
}

} // namespace

namespace {

// A tiny SFTP version 3 server over a channel, enough for listings and walks.
class ScriptedSftp {
public:
    // Keeps references into the options, which therefore have to outlive this object. In serve()
    // they belong to State, which outlasts the connection threads.
    ScriptedSftp(ssh_channel channel, const ScriptedServerOptions& options)
        : m_channel(channel), m_listing(options.sftp_listing), m_options(options)
    {
    }

    // Rebuilds length-prefixed packets from the channel's byte stream, since one read may hold
    // part of a packet or several. For example, if 12 bytes arrive and the first packet has length
    // 5, 9 bytes are consumed and 3 stay in the buffer until more arrive. Returns on end of file
    // or a read error.
    void run()
    {
        std::vector<uint8_t> in;
        char buf[16384];
        for (;;) {
            int n = ssh_channel_read(m_channel, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            in.insert(in.end(), buf, buf + n);
            while (in.size() >= 4) {
                uint32_t len = get_u32(in.data());
                // The length is widened before adding 4, so a huge value such as 0xffffffff
                // doesn't wrap round in 32 bits and pass as a complete packet.
                if (in.size() < 4 + size_t(len))
                    break;
                std::vector<uint8_t> packet(in.begin() + 4, in.begin() + 4 + len);
                in.erase(in.begin(), in.begin() + 4 + len);
                // handle() reads packet[0] unconditionally, so zero-length packets are dropped
                // here.
                if (!packet.empty())
                    handle(packet);
            }
        }
    }

private:
    static uint32_t get_u32(const uint8_t* p)
    {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    static void put_u32(std::string& out, uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(char((v >> shift) & 0xff));
    }
    static void put_str(std::string& out, const std::string& s)
    {
        put_u32(out, uint32_t(s.size()));
        out += s;
    }
    // Size and permissions, and the owner and group ids when given.
    static void put_attrs(std::string& out, bool is_dir, std::optional<std::pair<uint32_t, uint32_t>> ids = std::nullopt)
    {
        // The flags word tells the client which fields follow: 0x1 size, 0x2 owner and group, 0x4
        // permissions. The fields must be written in that order, and the size is 64 bits wide,
        // hence the two zero words after the flags.
        put_u32(out, 0x1 | 0x4 | (ids ? 0x2 : 0));
        put_u32(out, 0);
        put_u32(out, 0);
        if (ids) {
            put_u32(out, ids->first);
            put_u32(out, ids->second);
        }
        put_u32(out, is_dir ? 040755 : 0100644);
    }
    // Frames a reply that carries a request id. The length counts the type byte and the four id
    // bytes plus the body, so a 4-byte body gives 9.
    void send(uint8_t type, uint32_t id, const std::string& body)
    {
        // With stray replies on, a status for an id one higher than the real one goes out first,
        // except when answering READ. status() comes back through send(), so m_in_stray stops the
        // stray reply from producing another.
        if (m_options.sftp_stray_replies && !m_in_stray && m_request_type != 5) {
            m_in_stray = true;
            status(id + 1, 4);
            m_in_stray = false;
        }
        std::string out;
        put_u32(out, uint32_t(body.size() + 5));
        out.push_back(char(type));
        put_u32(out, id);
        out += body;
        ssh_channel_write(m_channel, out.data(), uint32_t(out.size()));
    }
    void status(uint32_t id, uint32_t code, const std::string& text = {})
    {
        std::string body;
        put_u32(body, code);
        put_str(body, text);
        put_str(body, "");
        send(101, id, body);
    }
    // A listed name's own path is a file; everything else is a folder.
    bool is_file(const std::string& path) const
    {
        // The match needs a slash before the name: with "a.txt" listed, "/x/a.txt" is a file but a
        // bare "a.txt" is not. The folder part isn't looked at, so a listed name is a file at any
        // depth.
        for (const auto& name : m_listing)
            if (path.size() > name.size() && path.ends_with("/" + name))
                return true;
        return false;
    }

    void handle(const std::vector<uint8_t>& packet)
    {
        uint8_t type = packet[0];
        // INIT carries a version where other requests have an id, and its reply has no id either,
        // so it is answered before the id is parsed and without send(). The length 5 covers the
        // type byte and the version word.
        if (type == 1) { // INIT
            std::string out;
            put_u32(out, 5);
            out.push_back(char(2));
            put_u32(out, 3);
            ssh_channel_write(m_channel, out.data(), uint32_t(out.size()));
            return;
        }
        if (packet.size() < 5)
            return;
        uint32_t id = get_u32(packet.data() + 1);
        m_request_type = type;
        std::string arg;
        // The first string argument starts after the type (1 byte), id (4) and string length (4),
        // which makes offset 9. It is a path or a handle depending on the request, and stays empty
        // if the stated length runs past the packet.
        if (packet.size() >= 9) {
            uint32_t len = get_u32(packet.data() + 5);
            if (packet.size() >= 9 + size_t(len))
                arg.assign(packet.begin() + 9, packet.begin() + 9 + len);
        }
        const auto& refused = m_options.sftp_refused_paths;
        // CLOSE, READ and READDIR carry a handle instead of a path, so they are left out of the
        // path comparison. The match is exact, and for RENAME only the old path is compared.
        if (type != 4 && type != 5 && type != 12 && std::find(refused.begin(), refused.end(), arg) != refused.end()) {
            status(id, 3, m_options.sftp_refusal_text);
            return;
        }
        switch (type) {
        case 9:  // SETSTAT
        case 13: // REMOVE
        case 14: // MKDIR
        case 15: // RMDIR
        case 18: // RENAME
            status(id, 0);
            break;
        case 16: { // REALPATH
            std::string body;
            put_u32(body, 1);
            put_str(body, arg);
            put_str(body, arg);
            put_attrs(body, !is_file(arg));
            send(104, id, body);
            break;
        }
        case 7:    // LSTAT
        case 17: { // STAT
            std::string body;
            put_attrs(body, !is_file(arg));
            send(105, id, body);
            break;
        }
        case 3:    // OPEN
        case 11: { // OPENDIR
            std::string body;
            // Files and folders draw from one counter, giving handles such as "d0" and then "f1",
            // so no two opens share a handle. OPENDIR doesn't check the path, so every folder that
            // isn't refused shows the same listing.
            put_str(body, (type == 11 ? "d" : "f") + std::to_string(m_next_handle++));
            // Skips the four length bytes put_str() wrote, so the key equals the handle string the
            // client sends back in READDIR.
            m_listed[body.substr(4)] = 0;
            send(102, id, body);
            break;
        }
        case 12: { // READDIR: the listing in replies of at most 10,000 names (well under the client's packet cap)
            // A reference into the map, so the loop's increments are kept and the next READDIR on
            // this handle resumes there. With 3 listed names and 10,000 generated folders the
            // total is 10,005: replies carry 10,000 names, then 5, then the end-of-file status.
            size_t& next = m_listed[arg];
            size_t total = 2 + m_listing.size() + m_options.sftp_generated_folders;
            if (next >= total && !m_options.sftp_endless_listing) {
                status(id, 1);
                break;
            }
            std::string entries;
            uint32_t count = 0;
            // In endless mode the total no longer bounds the loop, so each reply is full and the
            // generated numbers keep rising.
            for (; count < 10'000 && (next < total || m_options.sftp_endless_listing); ++count, ++next) {
                std::string name = next == 0 ? "."
                    : next == 1             ? ".."
                    : next < 2 + m_listing.size() ? m_listing[next - 2]
                                                  : "n" + std::to_string(next - 2 - m_listing.size());
                // Each entry needs a file name and a long name; the same text serves for both.
                put_str(entries, name);
                put_str(entries, name);
                // Dot entries and generated names are folders and listed names are files, which
                // agrees with what is_file() reports for STAT.
                put_attrs(entries, next < 2 || next >= 2 + m_listing.size(), m_options.sftp_listing_ids);
            }
            std::string body;
            put_u32(body, count);
            send(104, id, body + entries);
            break;
        }
        case 5: // READ: every file is empty
            status(id, 1);
            break;
        case 4: // CLOSE
            status(id, 0);
            break;
        default:
            status(id, 8);
            break;
        }
    }

    ssh_channel m_channel;
    const std::vector<std::string>& m_listing;
    const ScriptedServerOptions& m_options;
    std::map<std::string, size_t> m_listed; // per handle: the next name to list
    uint8_t m_request_type = 0;
    bool m_in_stray = false;
    int m_next_handle = 0;
};

} // namespace

// The command text selects the behaviour, and unknown commands are echoed back with exit status 0.
// The message stays owned by serve(), which frees it afterwards. Every branch sends a reply,
// including the refusal, so serve() must not send a second one.
void ScriptedSshServer::State::run_exec(ssh_session, ssh_channel channel, ssh_message message)
{
    std::string command = ssh_message_channel_request_command(message);
    if (command == "refuse") {
        ssh_message_reply_default(message);
        ssh_channel_close(channel);
        return;
    }
    ssh_message_channel_request_reply_success(message);
    if (command == "eof-then-status") {
        ssh_channel_write(channel, "out\n", 4);
        ssh_channel_write_stderr(channel, "err\n", 4);
        // End of file goes out 300 ms before the exit status, so a client that stops at end of
        // file would miss the 7.
        ssh_channel_send_eof(channel);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ssh_channel_request_send_exit_status(channel, 7);
        ssh_channel_close(channel);
    } else if (command == "exit-signal") {
        ssh_channel_write(channel, "bye\n", 4);
        ssh_channel_request_send_exit_signal(channel, "KILL", 0, "killed", "");
        close_channel(channel);
    } else if (command == "cat") {
        char buf[4096];
        for (;;) {
            int n = ssh_channel_read(channel, buf, sizeof buf, 0);
            // Zero means the client sent end of file and a negative value is an error; both end
            // the echo.
            if (n <= 0)
                break;
            ssh_channel_write(channel, buf, uint32_t(n));
        }
        ssh_channel_request_send_exit_status(channel, 0);
        close_channel(channel);
    } else {
        ssh_channel_write(channel, command.data(), uint32_t(command.size()));
        ssh_channel_request_send_exit_status(channel, 0);
        close_channel(channel);
    }
}

// Handles one connection on its own thread; the caller disconnects and frees the session after it
// returns. Each message must be freed once, so the branches that return early free it themselves.
void ScriptedSshServer::State::serve(ssh_session session)
{
    if (ssh_handle_key_exchange(session) != SSH_OK)
        return;
    ssh_channel channel = nullptr;
    while (!stopping) {
        // Blocks until a message arrives. When the destructor shuts the socket down this yields
        // null and the loop ends.
        ssh_message message = ssh_message_get(session);
        if (!message)
            break;
        bool replied = false;
        int type = ssh_message_type(message);
        int subtype = ssh_message_subtype(message);
        if (type == SSH_REQUEST_AUTH) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // the message API is the simple one for a test server
            const char* password = ssh_message_auth_password(message);
#pragma GCC diagnostic pop
            if (subtype == SSH_AUTH_METHOD_PASSWORD && options.user == ssh_message_auth_user(message) && password
                && options.password == password) {
                ssh_message_auth_reply_success(message, 0);
                replied = true;
            } else {
                // Only sets the methods to advertise; replied stays false, so the default reply
                // below sends the actual failure. Public key is offered but not accepted by any
                // branch.
                ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_PUBLICKEY);
            }
        } else if (type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION) {
            channel = ssh_message_channel_request_open_reply_accept(message);
            replied = true;
        } else if (type == SSH_REQUEST_CHANNEL && channel) {
            if (subtype == SSH_CHANNEL_REQUEST_EXEC) {
                run_exec(session, channel, message);
                replied = true;
            } else if (subtype == SSH_CHANNEL_REQUEST_SHELL) {
                ssh_message_channel_request_reply_success(message);
                replied = true;
                if (options.freeze_after_shell) {
                    // From here the connection stays open but nothing more is read or written
                    // until the server is destroyed.
                    ssh_message_free(message);
                    wait_for_stop();
                    return;
                }
            } else if (subtype == SSH_CHANNEL_REQUEST_SUBSYSTEM
                       && std::string_view(ssh_message_channel_request_subsystem(message)) == "sftp") {
                ssh_message_channel_request_reply_success(message);
                ssh_message_free(message);
                ScriptedSftp(channel, options).run();
                return;
            } else if (subtype == SSH_CHANNEL_REQUEST_PTY || subtype == SSH_CHANNEL_REQUEST_ENV) {
                ssh_message_channel_request_reply_success(message);
                replied = true;
            }
        }
        if (!replied)
            ssh_message_reply_default(message);
        ssh_message_free(message);
    }
}

Result<std::unique_ptr<ScriptedSshServer>> ScriptedSshServer::start(ScriptedServerOptions options)
{
    auto state = std::make_unique<State>();
    state->options = std::move(options);
    auto port = free_port();
    if (!port.has_value())
        return std::move(port).error();

    if (state->options.silent) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // The port was left at zero, so the kernel picks a free one and getsockname() reads it
        // back.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return fail(errno_error("listen", errno));
        state->listen_fd = fd;
        state->port = ntohs(addr.sin_port);
        State* raw = state.get();
        state->acceptor = std::thread([raw] {
            while (!raw->stopping) {
                pollfd p { raw->listen_fd, POLLIN, 0 };
                // The 50 ms timeout lets the loop notice stopping without a connection arriving.
                // Accepted sockets are only recorded, so clients connect but receive no bytes.
                if (::poll(&p, 1, 50) > 0) {
                    int conn = ::accept4(raw->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (conn >= 0)
                        raw->track(conn);
                }
            }
        });
        return std::unique_ptr<ScriptedSshServer>(new ScriptedSshServer(std::move(state)));
    }

    auto key_path = state->dir.path() / "host_ed25519";
    auto made = run_program({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key_path.string() });
    if (!made.has_value())
        return std::move(made).error();

    // Another process can take the port between free_port() and listening, so each failure frees
    // the bind and tries a new port. After five failures the bind is null, which the check below
    // relies on.
    for (int attempt = 0; attempt < 5; ++attempt) {
        state->bind = ssh_bind_new();
        int no = 0;
        unsigned int bind_port = *port;
        // Keeps libssh from applying the machine's own server configuration files to this bind.
        ssh_bind_options_set(state->bind, SSH_BIND_OPTIONS_PROCESS_CONFIG, &no);
        ssh_bind_options_set(state->bind, SSH_BIND_OPTIONS_BINDADDR, "127.0.0.1");
        ssh_bind_options_set(state->bind, SSH_BIND_OPTIONS_BINDPORT, &bind_port);
        ssh_bind_options_set(state->bind, SSH_BIND_OPTIONS_HOSTKEY, key_path.c_str());
        if (ssh_bind_listen(state->bind) == SSH_OK) {
            state->port = *port;
            break;
        }
        ssh_bind_free(state->bind);
        state->bind = nullptr;
        port = free_port();
        if (!port.has_value())
            return std::move(port).error();
    }
    if (!state->bind)
        return fail("the scripted SSH server could not listen");

    // Made after listening succeeds, because the entry includes the port and a retry may have
    // changed it.
    auto entry = known_host_entry(key_path.string() + ".pub", "ssh-ed25519", state->host, state->port);
    if (!entry.has_value())
        return std::move(entry).error();
    state->known_hosts.push_back(std::move(*entry));

    State* raw = state.get();
    state->acceptor = std::thread([raw] {
        while (!raw->stopping) {
            pollfd p { ssh_bind_get_fd(raw->bind), POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            ssh_session session = ssh_new();
            if (ssh_bind_accept(raw->bind, session) != SSH_OK) {
                ssh_free(session);
                continue;
            }
            raw->track(ssh_get_fd(session));
            // Taken only after track() has released the mutex, which is not recursive.
            std::lock_guard lock(raw->mutex);
            // The new thread owns the session from here. Key exchange also runs there, so a slow
            // client doesn't hold up other connections.
            raw->threads.emplace_back([raw, session] {
                raw->serve(session);
                ssh_disconnect(session);
                ssh_free(session);
            });
        }
    });
    return std::unique_ptr<ScriptedSshServer>(new ScriptedSshServer(std::move(state)));
}

ScriptedSshServer::ScriptedSshServer(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// The order matters: set stopping and shut down sockets, wake frozen connections, join the
// acceptor so that no more threads are added, then join the connection threads. Only then are the
// descriptors and the bind released, since the threads use them.
ScriptedSshServer::~ScriptedSshServer()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        // Wakes connection threads blocked in a read.
        for (int fd : m_state->connection_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_state->stopped.notify_all();
    if (m_state->acceptor.joinable())
        m_state->acceptor.join();
    for (auto& t : m_state->threads)
        t.join();
    // Only the silent server closes its connections by hand; otherwise each descriptor belongs to
    // a libssh session and goes with it.
    if (m_state->options.silent) {
        for (int fd : m_state->connection_fds)
            ::close(fd);
        ::close(m_state->listen_fd);
    }
    if (m_state->bind)
        ssh_bind_free(m_state->bind);
}

const std::string& ScriptedSshServer::host() const { return m_state->host; }
uint16_t ScriptedSshServer::port() const { return m_state->port; }
const std::vector<KnownHostEntry>& ScriptedSshServer::known_hosts() const { return m_state->known_hosts; }

SshSessionConfig ScriptedSshServer::session_config() const
{
    // Shared by all server instances, so each call in a process gets a different key, such as
    // "scripted-4242-0" and then "scripted-4242-1". The process id separates test processes
    // running side by side.
    static std::atomic<int> next { 0 };
    SshSessionConfig config;
    config.session_key = fmt::format("scripted-{}-{}", ::getpid(), next++);
    config.host = m_state->host;
    config.port = m_state->port;
    config.known_hosts = m_state->known_hosts;
    config.auth = auth::Password { m_state->options.user, SecretBytes::from_text(m_state->options.password) };
    config.interactive = false;
    return config;
}

} // namespace vh::core::testing
