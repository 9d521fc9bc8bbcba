#include "vornhale_core/keys/tests/ssh_keygen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace vh::core::key_testing {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vh-keys-XXXXXX";
    char* made = ::mkdtemp(pattern.data());
    if (!made)
        std::abort();
    m_path = made;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

RunResult run_program(const std::vector<std::string>& argv)
{
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0)
        return {};
    // Built before the fork: the caller may have other threads (an SSH session's), and the child of a threaded
    // process must not allocate, since another thread may have held the allocator's lock at the fork.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null_fd = ::open("/dev/null", O_RDONLY);
        ::dup2(null_fd, 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        ::setsid(); // no controlling terminal, so ssh-keygen cannot prompt
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    RunResult result;
    pollfd fds[2] = { { out_pipe[0], POLLIN, 0 }, { err_pipe[0], POLLIN, 0 } };
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof(buf));
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buf, size_t(n));
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void keygen(const std::filesystem::path& path, const std::string& type, int bits, const std::string& passphrase,
            const std::string& format, const std::string& comment)
{
    std::vector<std::string> argv { "ssh-keygen", "-q", "-t", type, "-N", passphrase, "-C", comment, "-f", path };
    if (bits > 0) {
        argv.push_back("-b");
        argv.push_back(std::to_string(bits));
    }
    if (!format.empty()) {
        argv.push_back("-m");
        argv.push_back(format);
    }
    const auto r = run_program(argv);
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

std::optional<KeygenFingerprint> keygen_fingerprint(const std::filesystem::path& path)
{
    const auto r = run_program({ "ssh-keygen", "-l", "-E", "sha256", "-f", path });
    if (r.exit_code != 0)
        return std::nullopt;
    // "<bits> SHA256:<fp> <comment> (<TYPE>)"
    std::istringstream in(r.out);
    KeygenFingerprint f;
    in >> f.bits >> f.fingerprint;
    const auto open = r.out.rfind('(');
    const auto close = r.out.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    f.type = r.out.substr(open + 1, close - open - 1);
    return f;
}

std::optional<std::string> keygen_public_line(const std::filesystem::path& path, const std::string& passphrase)
{
    const auto r = run_program({ "ssh-keygen", "-y", "-P", passphrase, "-f", path });
    if (r.exit_code != 0)
        return std::nullopt;
    std::string line = r.out;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace vh::core::key_testing
