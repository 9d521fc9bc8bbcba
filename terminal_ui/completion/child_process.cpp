#include "terminal_ui/completion/child_process.h"

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vh::term_ui {

namespace {

struct Pipe {
    int read_end { -1 };
    int write_end { -1 };
};

void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

Result<Pipe> make_pipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(std::strerror(errno), ErrorKind::Io, errno);
    return Pipe { fds[0], fds[1] };
}

bool is_executable_file(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> find_program(const std::filesystem::path& program,
                                                  const std::optional<std::string>& search_path)
{
    if (program.native().find('/') != std::string::npos)
        return program;
    std::string path_value;
    if (search_path) {
        path_value = *search_path;
    } else if (const char* env = std::getenv("PATH")) {
        path_value = env;
    }
    for (const auto& dir : search_path_folders(path_value)) {
        auto candidate = std::filesystem::path(dir) / program;
        if (is_executable_file(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> search_path_folders(std::string_view path_value)
{
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= path_value.size()) {
        size_t end = path_value.find(':', start);
        if (end == std::string_view::npos)
            end = path_value.size();
        if (end > start)
            folders.emplace_back(path_value.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::map<std::string, std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto eq = text.find('=');
        if (eq == std::string_view::npos)
            continue;
        env[std::string(text.substr(0, eq))] = std::string(text.substr(eq + 1));
    }
    for (const auto& [name, value] : changes) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> out;
    out.reserve(env.size());
    for (const auto& [name, value] : env)
        out.push_back(name + "=" + value);
    return out;
}

Result<Child> start_child(const ChildSpec& spec)
{
    auto program = find_program(spec.program, spec.search_path);
    if (!program)
        return fail("program not found", ErrorKind::NotFound, ENOENT);
    if (spec.cwd) {
        std::error_code ec;
        if (!std::filesystem::is_directory(*spec.cwd, ec))
            return fail(fmt::format("working directory not found: {}", spec.cwd->string()), ErrorKind::NotFound,
                        ENOENT);
    }

    Pipe in {}, out {}, err {};
    auto out_pipe = make_pipe();
    if (!out_pipe)
        return std::move(out_pipe).error();
    out = *out_pipe;
    auto err_pipe = make_pipe();
    if (!err_pipe) {
        close_fd(out.read_end);
        close_fd(out.write_end);
        return std::move(err_pipe).error();
    }
    err = *err_pipe;
    if (spec.pipe_stdin) {
        auto in_pipe = make_pipe();
        if (!in_pipe) {
            close_fd(out.read_end), close_fd(out.write_end), close_fd(err.read_end), close_fd(err.write_end);
            return std::move(in_pipe).error();
        }
        in = *in_pipe;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (spec.pipe_stdin)
        posix_spawn_file_actions_adddup2(&actions, in.read_end, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write_end, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write_end, STDERR_FILENO);
    // Nothing else the program holds open (sockets of the HTTP client among them) reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (spec.cwd)
        posix_spawn_file_actions_addchdir_np(&actions, spec.cwd->c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling whatever the program ignores (SIGPIPE in particular).
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv_text;
    argv_text.push_back(spec.program.string());
    argv_text.insert(argv_text.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    std::vector<char*> envp;
    char** env_ptr = environ;
    if (spec.environment) {
        env_text = *spec.environment;
        for (auto& e : env_text)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        env_ptr = envp.data();
    }

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(), env_ptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_fd(out.write_end);
    close_fd(err.write_end);
    close_fd(in.read_end);
    if (rc != 0) {
        close_fd(out.read_end);
        close_fd(err.read_end);
        close_fd(in.write_end);
        return fail(std::strerror(rc), rc == ENOENT ? ErrorKind::NotFound : ErrorKind::Io, rc);
    }
    return Child { pid, in.write_end, out.read_end, err.read_end };
}

Result<std::optional<int>> try_wait_child(pid_t pid)
{
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r < 0)
        return fail(std::strerror(errno), ErrorKind::Io, errno);
    if (r == 0)
        return std::optional<int> {};
    return std::optional<int>(exit_code_of(status));
}

int exit_code_of(int wait_status)
{
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status))
        return 128 + WTERMSIG(wait_status);
    return 1;
}

void stop_child(pid_t pid, std::chrono::milliseconds grace)
{
    if (pid <= 0)
        return;
    auto reaped = [pid] {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    };
    ::kill(pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (reaped())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (reaped())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stuck in the kernel: reap it whenever it ends, without holding up the caller.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
}

} // namespace vh::term_ui
