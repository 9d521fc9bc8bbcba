/*
 * Runs a real sshd and a scripted banner server on loopback ports, for tests that need an SSH
 * peer. `SshdServer::start` makes host keys and a config in its `TempDir`, then `launch` forks the
 * daemon and waits for its banner; a failed launch is retried, on another free port unless one was
 * asked for. `run_program` does the work with outside tools such as ssh-keygen. `m_pid` is the
 * shared state of start, stop, `start_again` and the destructor: above zero it names a child still
 * to be reaped. `BannerResetServer` serves from its own thread, which a pipe wakes when it must
 * end.
 */
#include "vornhale_core/testing/sshd_fixture.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vh::core::testing {

namespace fs = std::filesystem;

namespace {

// Numbers both client key files and session keys, so neither repeats within a process; atomic
// because tests may call from several threads.
std::atomic<int> counter { 0 };

// An empty file gives an empty string, not an error: the copy marks `ss` as failed, but its text
// is still returned.
Result<std::string> read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(errno_error(path.string(), errno));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Maps an ssh-keygen type to the host key algorithm name stored in the known-host entry. RSA gets
// its signature algorithm, not the "ssh-rsa" of the key file, and any type not listed here is
// treated as RSA.
std::string algorithm_for(const std::string& type)
{
    if (type == "ed25519")
        return "ssh-ed25519";
    if (type == "ecdsa")
        return "ecdsa-sha2-nistp256";
    return "rsa-sha2-512";
}

// True once something on the port answers with an SSH banner.
bool answers_ssh(uint16_t port)
{
    // A successful connect is not enough, as the port could belong to some other program; the
    // first four bytes must be "SSH-".
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        pollfd p { fd, POLLIN, 0 };
        char buf[8] {};
        // The poll keeps `recv` from blocking for ever on a silent peer. Fewer than four bytes
        // count as no answer, and `launch` simply asks again.
        if (::poll(&p, 1, 2000) > 0 && ::recv(fd, buf, 4, 0) == 4)
            ok = std::memcmp(buf, "SSH-", 4) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

namespace {

// A test process killed, timed out or ended by _exit leaves its folder: the folders of processes that are gone are
// removed before a new one is made. The owner's pid is in the name; a live process's folder is never touched.
void remove_folders_of_ended_processes(const fs::path& base)
{
    // A base folder that cannot be opened gives an empty iteration instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base, ec)) {
        std::string name = entry.path().filename().string();
        constexpr std::string_view prefix = "vh-ssh-";
        if (!name.starts_with(prefix))
            continue;
        // For "vh-ssh-4711-Ab3dEf" the rest is "4711-Ab3dEf", the dash is at 4 and the owner
        // becomes 4711. Names without a number before a dash are left alone.
        std::string_view rest = std::string_view(name).substr(prefix.size());
        size_t dash = rest.find('-');
        if (dash == std::string_view::npos || dash == 0)
            continue;
        pid_t owner = 0;
        bool digits = true;
        for (char c : rest.substr(0, dash)) {
            digits = digits && c >= '0' && c <= '9';
            owner = owner * 10 + (c - '0');
        }
        // Signal 0 sends nothing and only asks whether the process exists. A failure other than
        // ESRCH, such as EPERM for another user's process, means it is alive, so its folder stays.
        // The `owner <= 0` test must come before `kill`, where 0 and negative numbers address
        // process groups, and `errno` is meaningful only because it is read right after `kill`
        // failed.
        if (!digits || owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        // Errors are dropped: the folder may belong to another user, or another test process may
        // be removing it at the same moment.
        std::error_code remove_ec;
        fs::remove_all(entry.path(), remove_ec);
    }
}

} // namespace

TempDir::TempDir()
{
    // An empty TMPDIR counts as unset.
    const char* base_env = std::getenv("TMPDIR");
    std::string base = base_env && *base_env ? base_env : "/tmp";
    remove_folders_of_ended_processes(base);
    // `remove_folders_of_ended_processes` parses this name, so prefix, pid and dash must change in
    // both places together. `mkdtemp` writes the final name over the X's in `pattern`, and `made`
    // points into that string.
    std::string pattern = base + "/vh-ssh-" + std::to_string(::getpid()) + "-XXXXXX";
    char* made = ::mkdtemp(pattern.data());
    check(made != nullptr, "mkdtemp failed: the temporary folder is not writable");
    m_path = made;
}

TempDir::~TempDir()
{
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

// Forks, runs `argv[0]` through PATH and collects both outputs until the pipes close, then reaps
// the child. `argv` must have at least one element. A program that cannot be executed shows up as
// exit status 127, so as an error with no text from the program.
Result<std::string> run_program(const std::vector<std::string>& argv)
{
    // Close-on-exec keeps these pipe ends out of programs that other threads start meanwhile; a
    // stray copy of a write end would hold back the end of file awaited below. The copies made by
    // `dup2` lose the flag and survive the exec.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return fail(errno_error("pipe", errno));
    // Built before the fork: a threaded caller's child must not allocate (another thread may hold the lock).
    std::vector<char*> args;
    // The pointers borrow from `argv`, which outlives the call; `execvp` needs the closing null.
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0)
        return fail(errno_error("fork", errno));
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // A program that asks for input sees end of file instead of waiting on the test's
        // terminal.
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    std::string stdout_text, stderr_text;
    // Both pipes are drained together: reading one to its end first would hang as soon as the
    // child filled the other and blocked on writing.
    pollfd fds[2] { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                // `poll` skips negative descriptors, so a finished pipe no longer wakes the loop
                // while the other is still open.
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            (i == 0 ? stdout_text : stderr_text).append(buf, size_t(n));
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal is a failure too, whatever was printed before it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail(fmt::format("{} failed: {}", argv[0], stderr_text));
    return stdout_text;
}

// sshd runs the forced command for every session and passes what the client asked for in
// SSH_ORIGINAL_COMMAND. An SFTP request arrives there as "internal-sftp", the subsystem command
// `start` writes when `sftp_in_home` is off, so the two must agree. An empty value is a plain
// shell. The script is run anew for each session, so `dir` must outlive the server.
Result<std::unique_ptr<SshdServer>> start_sshd_with_sftp_command(const fs::path& dir, const std::string& sftp_command)
{
    auto script = dir / "login";
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before anything can run it.
    std::ofstream(script) << "#!/bin/sh\n"
                             "case \"$SSH_ORIGINAL_COMMAND\" in\n"
                             "internal-sftp)\n"
                          << sftp_command
                          << "\n  ;;\n"
                             "'') exec /bin/sh ;;\n"
                             "*) exec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\" ;;\n"
                             "esac\n";
    fs::permissions(script, fs::perms::owner_all);
    return SshdServer::start({ .host_key_types = { "ed25519" }, .extra_config = { "ForceCommand " + script.string() } });
}

namespace {

// `fd` belongs to whoever receives this: `free_port` closes it, `BannerResetServer` keeps it.
// `port` is in host byte order.
struct BoundSocket {
    int fd;
    uint16_t port;
};

// A TCP socket on a free loopback port, listening when asked.
Result<BoundSocket> bind_loopback(bool listen)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(errno_error("socket", errno));
    // The port stays 0, which lets the kernel pick a free one; `getsockname` then reads back
    // which.
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listen && ::listen(fd, 16) != 0)
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Saved first, because `close` may change `errno`.
        int error = errno;
        ::close(fd);
        return fail(errno_error("bind", error));
    }
    return BoundSocket { fd, uint16_t(ntohs(addr.sin_port)) };
}

} // namespace

// The socket is closed before the port is returned, so another process can take it in between;
// `SshdServer::start` therefore makes several attempts.
Result<uint16_t> free_port()
{
    auto bound = bind_loopback(false);
    if (!bound.has_value())
        return std::move(bound).error();
    ::close(bound->fd);
    return bound->port;
}

Result<ClientKey> make_client_key(const fs::path& dir, const std::string& type, const std::string& passphrase)
{
    ClientKey key;
    // The number keeps names apart, as in "id_rsa_3": ssh-keygen would ask before overwriting an
    // existing file.
    key.private_path = dir / fmt::format("id_{}_{}", type, counter++);
    std::vector<std::string> argv { "ssh-keygen", "-q", "-t", type, "-N", passphrase, "-C", "vornhale-test", "-f",
                                    key.private_path.string() };
    if (type == "rsa") {
        // Position 4 is just after "-t" and the type, giving "ssh-keygen -q -t rsa -b 2048 -N
        // ...". Ed25519 keys have one fixed size and take no "-b".
        argv.insert(argv.begin() + 4, { "-b", "2048" });
    } else if (type == "ecdsa") {
        argv.insert(argv.begin() + 4, { "-b", "256" });
    }
    auto made = run_program(argv);
    if (!made.has_value())
        return std::move(made).error();
    auto priv = read_text(key.private_path);
    if (!priv.has_value())
        return std::move(priv).error();
    auto pub = read_text(key.private_path.string() + ".pub");
    if (!pub.has_value())
        return std::move(pub).error();
    key.private_key = std::move(*priv);
    key.public_key = std::move(*pub);
    return key;
}

// ssh-keygen prints a line such as "256 SHA256:... comment (ED25519)", of which the second word is
// the fingerprint. `key_type` goes into the entry as given and is not compared with the file.
Result<KnownHostEntry> known_host_entry(const fs::path& public_key_file, const std::string& key_type,
                                        const std::string& host, uint16_t port)
{
    auto listed = run_program({ "ssh-keygen", "-l", "-E", "sha256", "-f", public_key_file.string() });
    if (!listed.has_value())
        return std::move(listed).error();
    std::istringstream in(*listed);
    std::string bits, fingerprint;
    in >> bits >> fingerprint;
    if (!fingerprint.starts_with("SHA256:"))
        return fail("unexpected ssh-keygen output: " + *listed);
    return KnownHostEntry { host, key_type, fingerprint, port };
}

Result<std::unique_ptr<SshdServer>> SshdServer::start(SshdOptions options)
{
    // The constructor is private, so `make_unique` cannot be used. From here on each early return
    // destroys the server, which ends a running daemon and removes the folder.
    std::unique_ptr<SshdServer> server(new SshdServer());
    const auto& dir = server->m_dir.path();
    if (auto* pw = ::getpwuid(::geteuid()))
        server->m_user = pw->pw_name;
    // sshd needs its privilege separation folder even when it runs without privilege separation users.
    ::mkdir("/run/sshd", 0755);

    std::string host_keys;
    for (const auto& type : options.host_key_types) {
        auto path = dir / ("host_" + type);
        std::vector<std::string> argv { "ssh-keygen", "-q", "-t", type, "-N", "", "-f", path.string() };
        if (type == "rsa")
            argv.insert(argv.begin() + 4, { "-b", "2048" });
        else if (type == "ecdsa")
            argv.insert(argv.begin() + 4, { "-b", "256" });
        auto made = run_program(argv);
        if (!made.has_value())
            return std::move(made).error();
        host_keys += "HostKey " + path.string() + "\n";
    }
    // Sessions get a home of their own: the login shell then skips the account's profile, which can take
    // seconds (version managers and the like) and is no part of what the tests look at.
    fs::create_directory(dir / "home");
    std::ofstream(dir / "authorized_keys").close();
    ::chmod((dir / "authorized_keys").c_str(), 0600);

    // A free port is chosen anew for each attempt, while a port set in the options is tried again
    // as it is. Keys and folders are made once, before the loop; the config is rewritten because
    // the port may differ.
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto port = options.port != 0 ? Result<uint16_t>(options.port) : free_port();
        if (!port.has_value())
            return std::move(port).error();
        auto config_path = dir / "sshd_config";
        {
            // The inner block closes the file, so the whole text is on disk before `launch` starts
            // a daemon that reads it.
            std::ofstream config(config_path);
            config << "Port " << *port << "\n"
                   << "ListenAddress 127.0.0.1\n"
                   << host_keys << "PidFile " << (dir / "sshd.pid").string() << "\n"
                   // The session HOME's own file too, so a key a test installs over SSH logs in afterwards.
                   << "AuthorizedKeysFile " << (dir / "authorized_keys").string() << " "
                   << (dir / "home" / ".ssh" / "authorized_keys").string() << "\n"
                   << "StrictModes no\n"
                   << "UsePAM no\n"
                   << "PermitRootLogin yes\n"
                   << "PubkeyAuthentication yes\n"
                   << "PasswordAuthentication no\n"
                   << "KbdInteractiveAuthentication no\n"
                   << "AcceptEnv LANG LC_*\n"
                   << (options.sftp_in_home ? "Subsystem sftp /usr/lib/openssh/sftp-server -d " + (dir / "home").string()
                                            : std::string("Subsystem sftp internal-sftp"))
                   << "\n"
                   << "SetEnv HOME=" << (dir / "home").string() << "\n"
                   << "UseDNS no\n"
                   << "GSSAPIAuthentication no\n"
                   << "LogLevel ERROR\n";
            // These come last, so a "Match" block among them cannot swallow the lines above. For
            // most keywords sshd keeps the first value it reads, so an extra line does not
            // override one already written.
            for (const auto& line : options.extra_config)
                config << line << "\n";
        }
        // Must be set before `launch`, which probes `m_port` for the banner.
        server->m_port = *port;
        auto launched = server->launch();
        if (!launched.has_value())
            return std::move(launched).error();
        const bool ready = *launched;
        if (ready) {
            // Entries are made after the port is settled, in the order of `host_key_types`, so
            // failed attempts leave none behind.
            for (const auto& type : options.host_key_types) {
                auto entry = known_host_entry(dir / ("host_" + type + ".pub"), algorithm_for(type), server->m_host,
                                              server->m_port);
                if (!entry.has_value())
                    return std::move(entry).error();
                server->m_known_hosts.push_back(std::move(*entry));
            }
            return server;
        }
        // Still above zero only if the daemon ran but never answered in time; one that exited was
        // already reaped in `launch`.
        if (server->m_pid > 0) {
            ::kill(server->m_pid, SIGTERM);
            ::waitpid(server->m_pid, nullptr, 0);
            server->m_pid = -1;
        }
    }
    auto log = read_text(dir / "sshd.log");
    return fail("sshd did not start: " + (log.has_value() ? *log : std::string("no log")));
}

Result<std::unique_ptr<BannerResetServer>> BannerResetServer::start()
{
    std::unique_ptr<BannerResetServer> server(new BannerResetServer());
    auto bound = bind_loopback(true);
    if (!bound.has_value())
        return std::move(bound).error();
    if (::pipe2(server->m_stop, O_CLOEXEC) != 0) {
        ::close(bound->fd);
        return fail(errno_error("pipe", errno));
    }
    // The server owns the socket from here on; before this, a failure has to close it by hand. The
    // thread starts last, so `serve` finds every field filled in, and its plain pointer stays
    // valid because the destructor joins.
    server->m_listen_fd = bound->fd;
    server->m_port = bound->port;
    server->m_thread = std::thread([s = server.get()] { s->serve(); });
    return server;
}

// Handles one client at a time, so a second one waits in the listen queue until the first has been
// reset.
void BannerResetServer::serve()
{
    for (;;) {
        pollfd fds[2] { { m_listen_fd, POLLIN, 0 }, { m_stop[0], POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Looked at before the listening socket, so a stop request wins over clients still
        // waiting.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int client = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        static constexpr char banner[] = "SSH-2.0-OpenSSH_9.2p1\r\n";
        (void)!::send(client, banner, sizeof banner - 1, MSG_NOSIGNAL);
        // The client's banner and key exchange offer, then a reset: no orderly close, no SSH message.
        pollfd in { client, POLLIN, 0 };
        // A client that sends nothing is reset as well, after two seconds.
        char buf[4096];
        if (::poll(&in, 1, 2000) > 0)
            (void)!::recv(client, buf, sizeof buf, 0);
        // Lingering on with a time of zero makes `close` drop the connection with a TCP reset
        // instead of the usual orderly end.
        linger reset { 1, 0 };
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(client);
        // Counted after the close, so a client may notice its reset slightly before `resets()`
        // shows it.
        ++m_resets;
    }
}

BannerResetServer::~BannerResetServer()
{
    if (m_thread.joinable()) {
        (void)!::write(m_stop[1], "x", 1);
        // Joined before the descriptors are closed, since `serve` still polls them. The wait can
        // last about two seconds if a silent client is being served.
        m_thread.join();
    }
    for (int fd : { m_listen_fd, m_stop[0], m_stop[1] })
        if (fd >= 0)
            ::close(fd);
}

// Leaves `m_pid` in one of two states on false: -1 when the daemon exited and was reaped, or the
// live pid when it did not answer within the deadline. Callers must kill and reap in the second
// case before trying again.
Result<bool> SshdServer::launch()
{
    const auto& dir = m_dir.path();
    // Both paths are built before the fork, so the child of a possibly threaded process need not
    // allocate.
    auto log_path = dir / "sshd.log";
    auto config_path = dir / "sshd_config";
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0)
        return fail(errno_error("fork", errno));
    if (pid == 0) {
        // The daemon ends with the test, however the test ends (killed, timed out, exited early); a parent
        // gone before the request was made is caught by the check after it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(0);
        // Appending keeps the output of earlier attempts for the final error message. "-D" below
        // keeps sshd in the foreground, so the forked pid is the daemon's own, and "-e" sends its
        // log to this file.
        int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(log, 2);
        ::dup2(log, 1);
        ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", config_path.c_str(), nullptr);
        ::_exit(127);
    }
    m_pid = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Asked before the port is probed: if this daemon lost the port to another SSH server,
        // that one would answer with a banner too.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            m_pid = -1;
            return false; // lost the port race, or a bad configuration
        }
        if (answers_ssh(m_port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void SshdServer::stop()
{
    // Makes a second stop harmless. The children are killed first because `pkill -P` finds them by
    // their parent, and they get a new one once the listener dies. Its result is ignored, as it
    // also reports failure when there was no connection to kill.
    if (m_pid <= 0)
        return;
    // Every connection the listener accepted (its children), then the listener: a machine that went away.
    (void)run_program({ "pkill", "-KILL", "-P", std::to_string(m_pid) });
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

// Reuses the config, port and host keys on disk, so the entries in `m_known_hosts` stay valid. A
// server that is already running is left as it is.
Result<void> SshdServer::start_again()
{
    if (m_pid > 0)
        return ok();
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto launched = launch();
        if (!launched.has_value())
            return std::move(launched).error();
        if (*launched)
            return ok();
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    auto log = read_text(m_dir.path() / "sshd.log");
    return fail("sshd did not start again: " + (log.has_value() ? *log : std::string("no log")));
}

// The body runs before the members are destroyed, so the listener has ended by the time `m_dir`
// removes its folder.
SshdServer::~SshdServer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

// Appends, so keys authorized earlier keep working. sshd reads the file at each login, so no
// restart is needed.
Result<void> SshdServer::authorize(const ClientKey& key)
{
    std::ofstream out(dir() / "authorized_keys", std::ios::app);
    out << key.public_key;
    // Without the line end, the next key would be glued to this one and neither line would parse
    // as meant.
    if (!key.public_key.ends_with('\n'))
        out << "\n";
    if (!out)
        return fail("could not write authorized_keys");
    return ok();
}

// Reads the kernel's TCP table, finds which sockets this process holds, and counts the server ends
// whose matching client end is one of them.
int SshdServer::connections() const
{
    // /proc/net/tcp: "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...", addresses as
    // hex "ADDR:PORT", state 01 established. Both ends of a loopback connection are listed.
    struct End {
        unsigned long local_port = 0, remote_port = 0, inode = 0;
        bool established = false;
    };
    // "0100007F:1F90" gives 0x1F90, port 8080; text without a colon gives 0.
    auto port_of = [](const std::string& address) {
        auto colon = address.rfind(':');
        return colon == std::string::npos ? 0ul : std::stoul(address.substr(colon + 1), nullptr, 16);
    };
    std::vector<End> ends;
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    // Drops the heading line.
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        End end;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> end.inode;
        end.local_port = port_of(local);
        end.remote_port = port_of(remote);
        end.established = state == "01";
        ends.push_back(end);
    }
    // Only this process's clients count: another test process that reaches the same port number by chance (one that
    // connects to a port it found free, to see a connection refused) is no connection of this server's tests.
    std::set<unsigned long> ours;
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
        // A descriptor can be closed between listing and reading its link; such entries are
        // skipped.
        std::error_code link_error;
        std::string target = fs::read_symlink(fd.path(), link_error).string();
        // Links read "socket:[12345]": the first 8 characters are cut off and `stoul` stops at the
        // bracket, leaving the inode that the TCP table also shows.
        if (!link_error && target.starts_with("socket:["))
            ours.insert(std::stoul(target.substr(8)));
    }
    int count = 0;
    for (const End& server_end : ends) {
        if (!server_end.established || server_end.local_port != m_port)
            continue;
        // The client end mirrors the server end: with the server on 40022 and a client on 51000,
        // the entries are 40022 to 51000 and 51000 to 40022. A client that has closed is no longer
        // established, so its pair drops out even while the server's end lingers.
        for (const End& client_end : ends)
            if (client_end.established && client_end.local_port == server_end.remote_port
                && client_end.remote_port == m_port && ours.count(client_end.inode)) {
                ++count;
                break;
            }
    }
    return count;
}

SshSessionConfig SshdServer::session_config(const ClientKey& key) const
{
    SshSessionConfig config;
    // Pid and number make keys such as "test-4711-0", different on each call, so two
    // configurations for one server do not share a session key.
    config.session_key = fmt::format("test-{}-{}", ::getpid(), counter++);
    config.host = m_host;
    config.port = m_port;
    config.known_hosts = m_known_hosts;
    config.auth = auth::Key { m_user, SecretBytes::from_text(key.private_key), std::nullopt, std::nullopt };
    config.interactive = false;
    return config;
}

} // namespace vh::core::testing
