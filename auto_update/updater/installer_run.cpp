/*
 * Starts two kinds of child process: the installer, which is waited for, and a restart helper,
 * which is not. run_installer checks the signer, makes the file executable, spawns it with fixed
 * arguments and an adjusted environment, drains its output and then reaps it. Only exit status 0
 * counts as success; otherwise the child's standard error becomes the error text. start_after_exit
 * builds its environment in the same way but returns as soon as the helper is running.
 */
#include "auto_update/updater/installer_run.h"

#include "auto_update/updater/manifest.h"
#include "auto_update/updater/signer_check.h"
#include "base/log.h"

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vh::update {
namespace {

constexpr const char* installer_args[] = { "/verysilent", "/update=true", "/MERGETASKS=!desktopicon" };

// Copies well-formed UTF-8 and puts U+FFFD in place of each byte that cannot be part of it, moving
// on by one byte. A text cut off after e2 82 therefore ends in two replacement characters, one for
// each byte.
std::string lossy_utf8(const std::string& bytes)
{
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
        bool good = len > 0 && i + len <= bytes.size();
        uint32_t cp = good ? (len == 1 ? b : b & (0x7f >> len)) : 0;
        for (size_t k = 1; good && k < len; ++k) {
            auto c = static_cast<unsigned char>(bytes[i + k]);
            good = (c & 0xc0) == 0x80;
            cp = (cp << 6) | (c & 0x3f);
        }
        // Smallest code point each length may encode, indexed by length. It rejects overlong
        // forms: c0 80 decodes to 0, which is below 0x80.
        static constexpr uint32_t min_for_len[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (good && (cp < min_for_len[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)))
            good = false;
        if (good) {
            out.append(bytes, i, len);
            i += len;
        } else {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return out;
}

// Closes whatever ends are still open on every return path of run_installer.
struct Pipe {
    int fds[2] = { -1, -1 };
    ~Pipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    void close_end(int i)
    {
        if (fds[i] >= 0)
            ::close(fds[i]);
        // Without the reset the destructor would close the same number again, which by then could
        // belong to another open file.
        fds[i] = -1;
    }
};

Error run_error(std::string_view what, int err)
{
    return errno_error(what, err).with_context("failed to run installer");
}

std::vector<std::string> child_environment(const AutoUpdaterConfig& config)
{
    std::string install_dir = config.install_dir;
    // A configured folder wins; otherwise the folder of the running executable is used. If that
    // cannot be read either, the variable is passed on empty.
    if (install_dir.empty())
        if (auto exe = current_executable())
            install_dir = exe->parent_path().string();
    std::vector<std::string> env;
    // An inherited entry is dropped first, so the child sees exactly one value for the variable.
    for (char** e = environ; e && *e; ++e)
        if (!std::string_view(*e).starts_with("VORNHALE_INSTALL_DIR="))
            env.emplace_back(*e);
    env.push_back("VORNHALE_INSTALL_DIR=" + install_dir);
    return env;
}

} // namespace

std::optional<std::filesystem::path> current_executable()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return path;
}

Result<void> run_installer(const AutoUpdaterConfig& config, const std::filesystem::path& installer)
{
    // Returns before the signer check, so a mock run neither examines nor starts the file.
    if (config.mock_install) {
        log::info(log_target, "MOCK install — skipping real install");
        return ok();
    }
    // Must come before chmod and spawn, so that a refused file never becomes executable.
    if (auto signer = verify_installer_signer(config, installer); !signer)
        return std::move(signer).error();

    // The download is stored 0600; the verified file is made executable for its owner only.
    if (::chmod(installer.c_str(), 0700) != 0)
        return run_error("chmod", errno);

    Pipe out, err;
    if (::pipe2(out.fds, O_CLOEXEC) != 0 || ::pipe2(err.fds, O_CLOEXEC) != 0)
        return run_error("pipe", errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The pipe ends are close-on-exec, but the copies dup2 makes are not, so descriptors 1 and 2
    // survive into the installer.
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);
    // Nothing else the program holds open (sockets of the HTTP client among them) reaches the installer.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    std::string program = installer.string();
    std::vector<char*> argv { program.data() };
    for (const char* arg : installer_args)
        argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    auto env_strings = child_environment(config);
    // argv and envp only point into program and env_strings, which must stay alive and unchanged
    // until posix_spawn returns.
    std::vector<char*> envp;
    for (auto& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number itself, so errno is not consulted.
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run_error("spawn", spawned);
    // The parent has to give up its write ends: while it held them, the reads below would never
    // reach end of file and the loop would not finish.
    out.close_end(1);
    err.close_end(1);

    // Both pipes drained together, so a chatty installer never stalls on a full pipe.
    std::string captured[2];
    pollfd fds[2] = { { out.fds[0], POLLIN, 0 }, { err.fds[0], POLLIN, 0 } };
    int open_count = 2;
    std::optional<Error> read_error;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            read_error = run_error("poll", errno);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // poll skips entries whose descriptor is -1, which is how a finished pipe drops out.
            // POLLHUP counts as readable because a closed pipe may report nothing else; read then
            // returns 0.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            captured[i].append(buffer, static_cast<size_t>(n));
        }
    }
    int status = 0;
    // The child is reaped even after a poll error, so no zombie is left; read_error is returned
    // only afterwards.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return run_error("waitpid", errno);
    }
    if (read_error)
        return std::move(*read_error);
    // A child killed by a signal has not exited normally, so it counts as a failure too.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return ok();
    return fail(fmt::format("installer failed: {}", lossy_utf8(captured[1])), ErrorKind::Other);
}

Result<void> start_after_exit(const std::filesystem::path& program, int wait_pid)
{
    std::vector<std::string> env_strings;
    for (char** e = environ; e && *e; ++e)
        if (!std::string_view(*e).starts_with("VORNHALE_RESTART_PID="))
            env_strings.emplace_back(*e);
    env_strings.push_back("VORNHALE_RESTART_PID=" + std::to_string(wait_pid));
    std::vector<char*> envp;
    for (auto& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = { path.data(), nullptr };
    pid_t pid = -1;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID); // outlives the program it restarts
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 0 to 2 are inherited here, unlike in run_installer.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return errno_error("start restart program", rc);
    // Success means only that the helper was started; its exit status is not collected here.
    return ok();
}

} // namespace vh::update
