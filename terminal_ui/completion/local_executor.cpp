#include "terminal_ui/completion/local_executor.h"

#include "terminal_ui/completion/child_process.h"
#include "terminal_ui/text/text_utils.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vh::term_ui {

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(10);
// Once the child has ended, a grandchild may still hold the pipes open; stop reading after this.
constexpr auto drain_limit = std::chrono::milliseconds(200);

TerminalAutocompleteExecResponse failure(std::string text)
{
    return { .stdout_text = {}, .stderr_text = std::move(text), .status = 1 };
}

std::string lossy_utf8(const std::string& bytes)
{
    if (is_valid_utf8(bytes))
        return bytes;
    return to_utf8(chars_vec(bytes));
}

// Reads whatever the pipe has; false at end of stream.
bool read_available(int& fd, std::string& into, size_t cap)
{
    char buffer[8192];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        size_t room = into.size() < cap ? cap - into.size() : 0;
        into.append(buffer, std::min(room, static_cast<size_t>(n)));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    ::close(fd);
    fd = -1;
    return false;
}

void poll_pipes(int& out_fd, int& err_fd, std::string& out, std::string& err, size_t cap,
                std::chrono::milliseconds wait)
{
    pollfd fds[2] = { { out_fd, POLLIN, 0 }, { err_fd, POLLIN, 0 } };
    int n = ::poll(fds, 2, static_cast<int>(wait.count()));
    if (n <= 0)
        return;
    if (out_fd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
        read_available(out_fd, out, cap);
    if (err_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        read_available(err_fd, err, cap);
}

} // namespace

TerminalAutocompleteExecResponse run_local_command(const TerminalAutocompleteExecRequest& request,
                                                   const LocalExecutorOptions& options)
{
    ChildSpec spec;
    spec.program = request.command;
    spec.args = request.args;
    if (request.cwd && !trim(*request.cwd).empty()) {
        spec.cwd = std::filesystem::path(resolve_directory_text(*request.cwd).value_or(std::string(trim(*request.cwd))));
    } else if (options.start_directory) {
        spec.cwd = options.start_directory;
    }
    if (request.env) {
        spec.environment = environment_with(*request.env);
        auto path = request.env->find("PATH");
        if (path != request.env->end() && path->second)
            spec.search_path = *path->second;
    }
    auto limit = request.timeout ? std::chrono::milliseconds(static_cast<int64_t>(
                                       std::min<uint64_t>(*request.timeout, uint64_t { 1 } << 40)))
                                 : options.default_timeout;

    auto started = start_child(spec);
    if (!started)
        return failure(started.error().message());
    Child child = *started;
    const auto start = std::chrono::steady_clock::now();

    std::string out, err;
    std::optional<int> status;
    // Both pipes are read while the child runs, so a chatty command never blocks on a full pipe.
    while (!status) {
        auto waited = try_wait_child(child.pid);
        if (!waited) {
            ::kill(child.pid, SIGKILL);
            stop_child(child.pid, std::chrono::milliseconds(0));
            if (child.stdout_fd >= 0)
                ::close(child.stdout_fd);
            if (child.stderr_fd >= 0)
                ::close(child.stderr_fd);
            return failure(waited.error().message());
        }
        if (*waited) {
            status = **waited;
            break;
        }
        if (std::chrono::steady_clock::now() - start >= limit) {
            ::kill(child.pid, SIGKILL);
            int ignored = 0;
            ::waitpid(child.pid, &ignored, 0);
            status = 1;
            break;
        }
        if (child.stdout_fd >= 0 || child.stderr_fd >= 0)
            poll_pipes(child.stdout_fd, child.stderr_fd, out, err, options.output_cap, poll_interval);
        else
            std::this_thread::sleep_for(poll_interval);
    }
    auto drain_end = std::chrono::steady_clock::now() + drain_limit;
    while ((child.stdout_fd >= 0 || child.stderr_fd >= 0) && std::chrono::steady_clock::now() < drain_end)
        poll_pipes(child.stdout_fd, child.stderr_fd, out, err, options.output_cap, poll_interval);
    if (child.stdout_fd >= 0)
        ::close(child.stdout_fd);
    if (child.stderr_fd >= 0)
        ::close(child.stderr_fd);
    return { .stdout_text = lossy_utf8(out), .stderr_text = lossy_utf8(err), .status = *status };
}

AutocompleteExecutor make_local_executor(LocalExecutorOptions options)
{
    auto fn = [options](TerminalAutocompleteExecRequest request) {
        auto [tx, rx] = channel<TerminalAutocompleteExecResponse>();
        std::thread([options, request = std::move(request), tx = std::move(tx)]() mutable {
            tx.send(run_local_command(request, options));
        }).detach();
        return std::move(rx);
    };
    return std::make_shared<const std::function<Receiver<TerminalAutocompleteExecResponse>(
        TerminalAutocompleteExecRequest)>>(std::move(fn));
}

} // namespace vh::term_ui
