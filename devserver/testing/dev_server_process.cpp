/*
 * Runs a server program as a child process and controls it over loopback HTTP. Starting goes
 * through spawn, which forks, executes the program with its standard output on a pipe, and reads
 * from that text the port and admin token the later calls rely on. Stopping reaps the child but
 * keeps port and folder, so a restart can reuse both. The admin helpers send JSON through one
 * shared POST method that carries the token.
 */
#include "devserver/testing/dev_server_process.h"

#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace vh::devserver {

namespace {

std::filesystem::path make_temp_dir()
{
    // mkdtemp fills in the X characters in place, so it needs a writable buffer. Its null result
    // becomes an empty path, which the caller tests as failure.
    std::string pattern = (std::filesystem::temp_directory_path() / "vh-devserver-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

} // namespace

Result<std::unique_ptr<DevServerProcess>> DevServerProcess::start(std::filesystem::path data_dir)
{
    std::unique_ptr<DevServerProcess> p(new DevServerProcess());
    if (data_dir.empty()) {
        data_dir = make_temp_dir();
        if (data_dir.empty())
            return fail("cannot create a temporary folder", ErrorKind::Io, errno);
        // Set before the spawn, so that a failed start, which destroys p on return, also removes
        // the new folder. A folder given by the caller is left alone.
        p->m_owns_dir = true;
    }
    p->m_data_dir = data_dir;
    // Port 0 stands for any free port; spawn stores the number the server prints in m_port.
    if (auto spawned = p->spawn(0); !spawned)
        return std::move(spawned).error();
    return p;
}

Result<void> DevServerProcess::restart()
{
    stop();
    // The port just given up may take a moment to be free again.
    for (int attempt = 0;; ++attempt) {
        auto spawned = spawn(m_port);
        // Attempts count from 0 to 50: 51 tries with 50 pauses of 100 ms, about 5 s plus the time
        // of the spawns. Every kind of failure is retried, and the last one is returned.
        if (spawned || attempt == 50)
            return spawned;
        usleep(100'000);
    }
}

Result<void> DevServerProcess::spawn(uint16_t port)
{
    DevServerProcess* p = this;
    std::string port_text = std::to_string(port);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return fail("pipe", ErrorKind::Io, errno);
    std::string program = VH_DEVSERVER_PATH;
    std::string data = m_data_dir.string();
    // The array holds bare pointers into these local strings, so they must live until execv. It is
    // built before the fork because allocating in the child could block on a lock another thread
    // held.
    std::vector<char*> argv = { program.data(), const_cast<char*>("--port"), port_text.data(),
                                const_cast<char*>("--data"), data.data(), nullptr };
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // The server ends with the test, however the test ends (a sanitizer's abort, a crash, a time-out): left
        // running, it would hold the test's standard error open and the test runner would wait on it for ever. A
        // parent gone before the request was made is caught by the check after it. Only calls that are safe
        // after a fork of a threaded process come before exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(0);
        // The copy made by dup2 does not inherit close-on-exec, so standard output survives the
        // exec while the original pipe ends close.
        if (dup2(fds[1], STDOUT_FILENO) < 0)
            _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    const int fork_errno = errno;
    // With its own write end open, the parent would never read end of file, and a child that died
    // early would go unnoticed until the deadline.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return fail("start " + program, ErrorKind::Io, fork_errno);
    }
    p->m_pid = pid;

    // Read the two start-up lines; give up after a generous while (sanitizer builds start slowly).
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // While out is empty the find fails first, so back() is not reached. The newline test keeps a
    // partial read such as "admin token: ab" from passing as a whole token.
    while (out.find("admin token: ") == std::string::npos || out.back() != '\n') {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd { fds[0], POLLIN, 0 };
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[256];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    auto at = out.find("listening on 127.0.0.1:");
    auto token_at = out.find("admin token: ");
    if (at == std::string::npos || token_at == std::string::npos) {
        // The child may still run after a time-out or already have exited; kill and waitpid cover
        // both, and -1 keeps stop() from signalling a reaped pid.
        if (p->m_pid > 0) {
            int status = 0;
            kill(p->m_pid, SIGKILL);
            waitpid(p->m_pid, &status, 0);
            p->m_pid = -1;
        }
        return fail("devserver did not start: " + out, ErrorKind::Io);
    }
    // 23 is the length of the "listening on" text up to its colon; stoi then stops at the first
    // non-digit.
    p->m_port = static_cast<uint16_t>(std::stoi(out.substr(at + 23)));
    auto token_end = out.find('\n', token_at);
    // 13 is the length of "admin token: ". With the label at 30 and the newline at 46, 46 - 30 -
    // 13 = 3 characters are taken.
    p->m_admin_token = out.substr(token_at + 13, token_end - token_at - 13);
    return ok();
}

DevServerProcess::~DevServerProcess()
{
    // The server must be gone before its folder is removed, or it could still be writing there.
    stop();
    if (m_owns_dir) {
        std::error_code ec;
        std::filesystem::remove_all(m_data_dir, ec);
    }
}

void DevServerProcess::stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // A server that does not stop must not hang the test: give it 10 s, then kill it.
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            usleep(10'000);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

std::string DevServerProcess::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

Result<json::Value> DevServerProcess::admin_post(const std::string& path, const json::Value& body)
{
    httplib::Client client("127.0.0.1", m_port);
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    httplib::Headers headers = { { "X-Devserver-Admin", m_admin_token } };
    auto res = client.Post(path.c_str(), headers, json::write(body), "application/json");
    if (!res)
        return fail("admin request failed: " + httplib::to_string(res.error()), ErrorKind::Io);
    if (res->status != 200)
        return fail("admin request: HTTP " + std::to_string(res->status) + " " + res->body, ErrorKind::Http,
                    res->status);
    return json::parse(res->body);
}

Result<std::vector<uint8_t>> DevServerProcess::require_totp(const std::string& identifier)
{
    auto reply = admin_post("/admin/require-totp", json::Value { { "identifier", identifier } });
    if (!reply)
        return std::move(reply).error();
    return json::from_value<std::vector<uint8_t>>((*reply)["secret"]);
}

Result<std::string> DevServerProcess::issue_reset_token(const std::string& identifier)
{
    auto reply = admin_post("/admin/reset-token", json::Value { { "identifier", identifier } });
    if (!reply)
        return std::move(reply).error();
    return json::from_value<std::string>((*reply)["token"]);
}

Result<void> DevServerProcess::fail_next(int status)
{
    auto reply = admin_post("/admin/fail-next", json::Value { { "status", status } });
    if (!reply)
        return std::move(reply).error();
    return ok();
}

Result<void> DevServerProcess::set_avatar(const std::string& identifier, const std::string& name,
                                          const std::vector<uint8_t>& data)
{
    auto reply = admin_post("/admin/avatar",
                            json::Value { { "identifier", identifier }, { "name", name }, { "data", data } });
    if (!reply)
        return std::move(reply).error();
    return ok();
}

} // namespace vh::devserver
