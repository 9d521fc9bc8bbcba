// The fatal-signal handler. Everything it does is async-signal-safe: no allocation, no locks, no stdio; paths and
// texts are prepared when it is installed. backtrace() is called once at installation so that glibc loads the
// unwinder then rather than inside the handler.
#include "app/main/crash_reporting.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace vh::app {
namespace {

constexpr std::array fatal_signals { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS };
constexpr size_t max_frames = 64;
constexpr size_t alt_stack_size = 64 * 1024; // room for the handler when the fault was a stack overflow

char g_dir[4096];
char g_release[128];
volatile sig_atomic_t g_in_handler = 0;

const char* signal_name(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGSYS: return "SIGSYS";
    }
    return "UNKNOWN";
}

// A fixed buffer that appends without allocating.
struct Buffer {
    char data[4096 + 128];
    size_t size = 0;

    void add(const char* s)
    {
        while (*s && size + 1 < sizeof data)
            data[size++] = *s++;
        data[size] = 0;
    }
    void add(uint64_t v)
    {
        char digits[24];
        size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (n && size + 1 < sizeof data)
            data[size++] = digits[--n];
        data[size] = 0;
    }
};

void write_text(int fd, const char* s, size_t n)
{
    while (n) {
        ssize_t w = ::write(fd, s, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void die_with(int sig)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // Delivered with the default action once the handler returns (the signal is blocked until then); a real
    // fault re-executes the instruction and ends the same way.
    ::raise(sig);
}

void on_fatal_signal(int sig, siginfo_t*, void*)
{
    if (g_in_handler) {
        die_with(sig);
        return;
    }
    g_in_handler = 1;
    int saved_errno = errno;

    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    Buffer name;
    name.add(g_dir);
    name.add("/crash-");
    name.add(static_cast<uint64_t>(now.tv_sec));
    name.add("-");
    name.add(static_cast<uint64_t>(::getpid()));
    Buffer temp = name;
    temp.add(".tmp");
    name.add(".crash");

    int fd = ::open(temp.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        Buffer head;
        head.add("vornhale-crash 1\nrelease ");
        head.add(g_release);
        head.add("\nsignal ");
        head.add(static_cast<uint64_t>(sig));
        head.add(" ");
        head.add(signal_name(sig));
        head.add("\ntime ");
        head.add(static_cast<uint64_t>(now.tv_sec));
        head.add("\nbacktrace\n");
        write_text(fd, head.data, head.size);
        void* frames[max_frames];
        int n = ::backtrace(frames, static_cast<int>(max_frames));
        ::backtrace_symbols_fd(frames, n, fd);
        ::fsync(fd);
        ::close(fd);
        ::rename(temp.data, name.data); // only finished records are ever read
    }
    errno = saved_errno;
    die_with(sig);
}

} // namespace

Result<void> install_crash_handler(const std::filesystem::path& dir)
{
    const auto dir_text = dir.string();
    if (dir_text.size() >= sizeof g_dir)
        return fail("crash record folder path is too long", ErrorKind::InvalidInput);
    std::memcpy(g_dir, dir_text.c_str(), dir_text.size() + 1);
    const auto& release = release_name();
    std::memcpy(g_release, release.c_str(), std::min(release.size() + 1, sizeof g_release - 1));

    void* warm[1];
    (void)::backtrace(warm, 1);

    static std::array<char, alt_stack_size> alt_stack;
    stack_t ss {};
    ss.ss_sp = alt_stack.data();
    ss.ss_size = alt_stack.size();
    if (::sigaltstack(&ss, nullptr) != 0)
        return errno_error("sigaltstack", errno);

    struct sigaction sa {};
    sa.sa_sigaction = on_fatal_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : fatal_signals) {
        if (::sigaction(sig, &sa, nullptr) != 0)
            return errno_error("sigaction", errno);
    }
    return ok();
}

} // namespace vh::app
