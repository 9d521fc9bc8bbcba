/*
 * Starts a program on a new pseudo-terminal, moves bytes through the master side without blocking,
 * and tracks the child until it is reaped. spawn prepares memory and paths before fork, and a
 * close-on-exec pipe tells the parent whether exec worked. Afterwards the owner reads, writes and
 * resizes through the Pty, while foreground queries from other threads share a locked record of
 * the descriptor, which release clears before closing it. An eventfd wrapper lets other threads
 * wake a poll loop.
 */
#include "platform/pty/pty.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace vh::platform {

namespace {

// How long a dropped Pty gives its child to end after the hang-up before it is killed.
constexpr auto hangup_grace = std::chrono::milliseconds(200);

// Made as a raw system call. On -1 there is no descriptor to watch, and the owner learns of the
// child's end through poll_exit alone.
int open_pidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The first match wins, the same rule spawn applies to duplicates. A name that is present with an
// empty value counts as found, so this process's own value is not consulted.
std::string lookup(const std::vector<std::pair<std::string, std::string>>& env, std::string_view name)
{
    for (const auto& [key, value] : env)
        if (key == name)
            return value;
    if (const char* value = ::getenv(std::string(name).c_str()))
        return value;
    return {};
}

// Resolves the program before fork, since the child may only make async-signal-safe calls.
std::string resolve_program(const PtySpawnOptions& options)
{
    // A name with a slash is not checked here. If it cannot be run, execve fails in the child and
    // the start pipe brings the error back. A relative one is resolved after the child's chdir, so
    // from the working directory.
    if (options.program.find('/') != std::string::npos)
        return options.program;
    std::string path = lookup(options.environment, "PATH");
    if (path.empty())
        path = "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // For "/usr/bin:/bin" the pieces are 0 to 8 and 9 to 13; start then becomes 14, past the size
    // of 13, and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        if (dir.empty())
            dir = ".";
        std::string candidate = dir + "/" + options.program;
        // X_OK also holds for a directory that may be searched, hence the second test.
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

winsize to_winsize(PtySize size)
{
    winsize ws {};
    ws.ws_row = size.rows;
    ws.ws_col = size.columns;
    // The kernel's pixel fields have 16 bits. The product is formed in 32 bits, where even 65535 *
    // 65535 fits, and then capped: 80 columns of 10 pixels give 800, 65535 columns of 2 give
    // 65535.
    ws.ws_xpixel = static_cast<unsigned short>(std::min<uint32_t>(65535u, uint32_t(size.columns) * size.cell_width));
    ws.ws_ypixel = static_cast<unsigned short>(std::min<uint32_t>(65535u, uint32_t(size.rows) * size.cell_height));
    return ws;
}

// Exit code 3 stays 3; a child killed by SIGKILL (9) gives 137.
int decode_status(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Sends errno to the parent as one int through the start pipe. _exit skips the exit handlers and
// stdio buffers copied from the parent, which would otherwise run or be flushed twice.
[[noreturn]] void child_fail(int report_fd, int err)
{
    ssize_t written = ::write(report_fd, &err, sizeof err);
    (void)written;
    ::_exit(127);
}

} // namespace

Result<Pty> Pty::spawn(const PtySpawnOptions& options)
{
    if (options.program.empty())
        return fail("no program to start", ErrorKind::InvalidInput);
    std::string program = resolve_program(options);
    if (program.empty())
        return fail("failed to start " + options.program + ": program not found", ErrorKind::NotFound, ENOENT);

    // Everything the child needs is built here, before fork.
    std::vector<std::string> argv_text;
    // argv[0] is the name as the caller gave it; the resolved path goes only to execve.
    argv_text.push_back(options.program);
    argv_text.insert(argv_text.end(), options.arguments.begin(), options.arguments.end());
    // These pointers refer into argv_text, so that vector must not change from here on: growing it
    // could move the strings.
    std::vector<char*> argv;
    for (auto& arg : argv_text)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    std::set<std::string, std::less<>> seen;
    for (const auto& [key, value] : options.environment) {
        // Skips names that cannot form a valid NAME=value entry, and repeats of a name already
        // taken.
        if (key.empty() || key.find('=') != std::string::npos || !seen.insert(key).second)
            continue;
        env_text.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : env_text)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string cwd = options.working_directory ? options.working_directory->string() : std::string();

    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of this process.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return fail(errno_error("open pseudo-terminal", errno));
    // From here the Pty owns the master, so an early return closes it through the destructor.
    // m_pid is still -1, so no process is signalled.
    Pty pty;
    pty.m_master = master;
    pty.m_foreground = std::make_shared<PtyForeground::Master>();
    pty.m_foreground->fd = master;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return fail(errno_error("unlock pseudo-terminal", errno));
    char slave_name[128];
    if (::ptsname_r(master, slave_name, sizeof slave_name) != 0)
        return fail(errno_error("name pseudo-terminal", errno));
    // Set before fork, so the program finds the right size on its first query.
    winsize ws = to_winsize(options.size);
    if (::ioctl(master, TIOCSWINSZ, &ws) != 0)
        return fail(errno_error("size pseudo-terminal", errno));

    // Both ends close on exec. A successful start therefore shows as end of file at the reading
    // end, a failed one as an errno value.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail(errno_error("create start pipe", errno));
    long open_max = ::sysconf(_SC_OPEN_MAX);
    int fd_limit = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;

    pid_t pid = ::fork();
    if (pid < 0) {
        int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(errno_error("fork", err));
    }
    if (pid == 0) {
        // Child: async-signal-safe calls only.
        ::close(report[0]);
        // Blocked and ignored signals survive exec, so the mask is emptied and the handlers are
        // reset; otherwise the new program would inherit this process's choices.
        sigset_t all;
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        for (int sig = 1; sig < NSIG; ++sig)
            ::signal(sig, SIG_DFL);
        // Only a session leader without a controlling terminal can take one with TIOCSCTTY, so
        // setsid has to come first.
        if (::setsid() < 0)
            child_fail(report[1], errno);
        int slave = ::open(slave_name, O_RDWR);
        if (slave < 0)
            child_fail(report[1], errno);
        if (::ioctl(slave, TIOCSCTTY, 0) != 0)
            child_fail(report[1], errno);
        for (int fd = 0; fd < 3; ++fd)
            if (::dup2(slave, fd) < 0)
                child_fail(report[1], errno);
        // When the open itself returned 0, 1 or 2, the descriptor is now one of the standard
        // streams and must stay open.
        if (slave > 2)
            ::close(slave);
        // Descriptors the program holds without close-on-exec (libcurl's sockets among them) must not reach the
        // shell. Marked rather than closed, so the start pipe still reports a failed exec.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd < fd_limit; ++fd)
                if (fd != report[1])
                    ::close(fd);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
            child_fail(report[1], errno);
        ::execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve failed, since on success it does not return.
        child_fail(report[1], errno);
    }

    pty.m_pid = pid;
    ::close(report[1]);
    // Waits until the child has either run exec or reported an error. The parent's own write end
    // had to be closed first, or the read would never see end of file.
    int child_errno = 0;
    ssize_t got;
    do
        got = ::read(report[0], &child_errno, sizeof child_errno);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof child_errno)) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child has been reaped, so its number may be reused; -1 keeps release from signalling
        // a stranger.
        pty.m_pid = -1;
        return fail(errno_error("failed to start " + options.program, child_errno));
    }

    // If this fails, the child is already running, and the destructor of pty hangs it up and reaps
    // it.
    int flags = ::fcntl(master, F_GETFL);
    if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(errno_error("make pseudo-terminal non-blocking", errno));
    pty.m_exit_fd = open_pidfd(pid);
    return pty;
}

// The source is left with -1 in its descriptors and pid, so its destructor closes and signals
// nothing.
Pty::Pty(Pty&& other) noexcept
    : m_master(std::exchange(other.m_master, -1))
    , m_exit_fd(std::exchange(other.m_exit_fd, -1))
    , m_pid(std::exchange(other.m_pid, -1))
    , m_exit_status(other.m_exit_status)
    , m_foreground(std::move(other.m_foreground))
{
}

Pty& Pty::operator=(Pty&& other) noexcept
{
    if (this != &other) {
        // Ends the terminal held so far, which can block for the grace period. Without the
        // self-assignment test this would kill the object's own child.
        release();
        m_master = std::exchange(other.m_master, -1);
        m_exit_fd = std::exchange(other.m_exit_fd, -1);
        m_pid = std::exchange(other.m_pid, -1);
        m_exit_status = other.m_exit_status;
        m_foreground = std::move(other.m_foreground);
    }
    return *this;
}

Pty::~Pty() { release(); }

// The query shares the locked record, not ownership of the descriptor, so it may outlive the Pty.
PtyForeground Pty::foreground() const
{
    PtyForeground query;
    query.m_master = m_foreground;
    return query;
}

std::optional<uint32_t> PtyForeground::process_group() const
{
    if (!m_master)
        return std::nullopt;
    // Held across tcgetpgrp, so release cannot close the descriptor in the middle of the call.
    std::lock_guard lock(m_master->mutex);
    if (m_master->fd < 0)
        return std::nullopt;
    pid_t group = ::tcgetpgrp(m_master->fd);
    if (group <= 0)
        return std::nullopt;
    return static_cast<uint32_t>(group);
}

std::optional<std::filesystem::path> process_working_directory(uint32_t pid)
{
    std::error_code ec;
    auto link = "/proc/" + std::to_string(pid) + "/cwd";
    auto target = std::filesystem::read_symlink(link, ec);
    if (ec || target.empty() || !target.is_absolute())
        return std::nullopt;
    // A folder removed since (the kernel adds " (deleted)" to its name) or another one at that name now is not the
    // process's folder.
    struct stat at_name {}, in_use {};
    // stat through the /proc link reaches the folder the process really uses, while target is only
    // its name. Device and inode must both agree: a folder deleted and made again under the same
    // name normally has another inode.
    if (::stat(target.c_str(), &at_name) != 0 || ::stat(link.c_str(), &in_use) != 0 || at_name.st_dev != in_use.st_dev
        || at_name.st_ino != in_use.st_ino)
        return std::nullopt;
    return target;
}

void Pty::release()
{
    if (m_foreground) {
        // No query reaches the number once it is closed (and maybe reused).
        std::lock_guard lock(m_foreground->mutex);
        m_foreground->fd = -1;
    }
    m_foreground.reset();
    if (m_master >= 0)
        ::close(m_master); // hangs the terminal up: the session gets SIGHUP
    m_master = -1;
    // Once an exit status is known the child has been reaped, and its pid must not be signalled
    // any more.
    if (m_pid > 0 && !m_exit_status) {
        // A shell that ignores the hang-up is killed rather than left behind as a stray process.
        ::kill(m_pid, SIGHUP);
        // Checks about every 5 ms and stops as soon as the child has ended, so the full wait falls
        // only on a child that ignores the hang-up.
        auto deadline = std::chrono::steady_clock::now() + hangup_grace;
        while (!poll_exit() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!m_exit_status) {
            ::kill(m_pid, SIGKILL);
            // SIGKILL cannot be caught, so this waits without a time limit, only to leave no
            // zombie behind.
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (m_exit_fd >= 0)
        ::close(m_exit_fd);
    m_exit_fd = -1;
    m_pid = -1;
}

Result<PtyReadResult> Pty::read(std::span<std::byte> buffer)
{
    // Reading into an empty buffer could return 0, which would be taken for a closed terminal
    // below.
    if (buffer.empty())
        return PtyReadResult { PtyRead::WouldBlock, 0 };
    for (;;) {
        ssize_t got = ::read(m_master, buffer.data(), buffer.size());
        if (got > 0)
            return PtyReadResult { PtyRead::Data, static_cast<size_t>(got) };
        if (got == 0)
            return PtyReadResult { PtyRead::Closed, 0 };
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return PtyReadResult { PtyRead::WouldBlock, 0 };
        // Linux reports EIO on the master when no slave side is open any more; it is the normal
        // end, not a failure.
        if (errno == EIO)
            return PtyReadResult { PtyRead::Closed, 0 };
        return fail(errno_error("read pseudo-terminal", errno));
    }
}

Result<size_t> Pty::write(std::span<const std::byte> bytes)
{
    if (bytes.empty())
        return size_t { 0 };
    for (;;) {
        ssize_t put = ::write(m_master, bytes.data(), bytes.size());
        // May be less than the span: if 100 of 300 bytes were taken, the caller has to offer the
        // other 200 again.
        if (put >= 0)
            return static_cast<size_t>(put);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return size_t { 0 };
        return fail(errno_error("write pseudo-terminal", errno));
    }
}

Result<void> Pty::resize(PtySize size)
{
    winsize ws = to_winsize(size);
    // When the size really changes, the kernel sends SIGWINCH to the foreground process group, so
    // programs can redraw.
    if (::ioctl(m_master, TIOCSWINSZ, &ws) != 0)
        return fail(errno_error("resize pseudo-terminal", errno));
    return ok();
}

std::optional<int> Pty::poll_exit()
{
    // After the child was reaped the kept status is returned without another waitpid, which could
    // meet a reused pid.
    if (m_exit_status || m_pid <= 0)
        return m_exit_status;
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(m_pid, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == m_pid)
        m_exit_status = decode_status(status);
    else if (got < 0 && errno == ECHILD)
        m_exit_status = -1; // reaped elsewhere; it has ended all the same
    return m_exit_status;
}

Result<Waker> Waker::create()
{
    // The counter starts at 0, so the descriptor is not readable until the first wake.
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return fail(errno_error("create waker", errno));
    Waker waker;
    waker.m_fd = fd;
    return waker;
}

Waker::Waker(Waker&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

Waker& Waker::operator=(Waker&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Waker::~Waker()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Waker::wake() const
{
    // An eventfd takes exactly 8 bytes and adds them to its counter, so wakes that come before a
    // drain merge into one.
    uint64_t one = 1;
    ssize_t put = ::write(m_fd, &one, sizeof one);
    (void)put; // a full counter already means "awake"
}

void Waker::drain() const
{
    // One read returns the whole count and resets it: after three wakes value is 3 and the
    // descriptor is quiet again. With nothing pending the non-blocking read fails at once, which
    // is harmless here.
    uint64_t value = 0;
    ssize_t got = ::read(m_fd, &value, sizeof value);
    (void)got;
}

} // namespace vh::platform
