#include "vornhale_core/ssh/sftp_client.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vh;
using namespace vh::core;
using namespace std::chrono_literals;

namespace {

// What the client did on the stream, read by the test once the stream belongs to the client.
struct StreamRecord {
    uint64_t written = 0;
    int waits = 0;
};

// OpenSSH's SFTP server on a socket pair, without sshd in front: the test counts every byte the client hands it
// and can hold it (SIGSTOP), so that the socket fills as a closed window does.
class SocketServer final : public SftpStream {
public:
    SocketServer(int fd, StreamRecord& record) : m_fd(fd), m_record(record) {}
    ~SocketServer() override { ::close(m_fd); }

    void set_data_sink(std::function<void(std::span<const uint8_t>)> sink) override { m_sink = std::move(sink); }
    Result<size_t> write_some(std::span<const uint8_t> bytes) override
    {
        ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        m_full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (m_full)
            return size_t { 0 };
        if (n < 0)
            return fail("send to the SFTP server", ErrorKind::Io, errno);
        m_record.written += uint64_t(n);
        return size_t(n);
    }
    bool is_gone() const override { return m_gone; }
    void take_ready() override
    {
        uint8_t buffer[65536];
        for (;;) {
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                m_sink(std::span<const uint8_t>(buffer, size_t(n)));
                continue;
            }
            m_gone = n == 0;
            return;
        }
    }
    Result<void> wait(std::chrono::milliseconds timeout) override
    {
        ++m_record.waits;
        pollfd fd { m_fd, short(POLLIN | (m_full ? POLLOUT : 0)), 0 };
        (void)::poll(&fd, 1, int(timeout.count()));
        take_ready();
        return ok();
    }
    void drop() override { m_gone = true; }

private:
    int m_fd;
    StreamRecord& m_record;
    std::function<void(std::span<const uint8_t>)> m_sink;
    bool m_full = false;
    bool m_gone = false;
};

struct SocketServerProcess {
    pid_t pid = -1;
    int fd = -1;
    ~SocketServerProcess()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    bool start()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return false;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 0);
            ::dup2(fds[1], 1);
            ::execl("/usr/lib/openssh/sftp-server", "sftp-server", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        fd = fds[0];
        return pid > 0;
    }
};

} // namespace

// A request cut off part-way (the session asked to close while it waited for room on a held server) loses the
// channel's framing: the client says the channel is unusable, and every later request fails at once without a
// byte, even once the server reads again, since the server would take those bytes for the rest of the cut one.
TEST(SftpClientCut, ARequestCutPartWayEndsTheChannelsWrites)
{
    vh::core::testing::TempDir dir;
    SocketServerProcess server;
    ASSERT_TRUE(server.start());
    StreamRecord record;
    auto client = SftpClient::start(std::make_unique<SocketServer>(server.fd, record), 2s);
    ASSERT_TRUE(client.has_value()) << client.error().to_string();
    const std::string temp = (dir.path() / "temp").string();
    auto handle = (*client)->open_file(temp, sftp_write_create_exclusive);
    ASSERT_TRUE(handle.has_value()) << handle.error().to_string();

    ::kill(server.pid, SIGSTOP);
    // What the session's hook answers once it was asked to close.
    (*client)->set_idle_hook([] { return fail("closing", ErrorKind::Cancelled); });
    uint64_t supplied = 0;
    auto written = (*client)->write_all(
        *handle, 65536,
        [&](std::span<uint8_t> buffer) -> Result<size_t> {
            if (supplied >= (uint64_t { 64 } << 20))
                return size_t { 0 };
            std::fill(buffer.begin(), buffer.end(), uint8_t { 0 });
            supplied += buffer.size();
            return buffer.size();
        },
        [](uint64_t) {}, [] { return ok(); });
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), "closing");
    EXPECT_FALSE((*client)->is_usable());

    // The server reads again, and the clean-up a dispatcher would send gets no byte through to it.
    (void)(*client)->take_idle_hook();
    ::kill(server.pid, SIGCONT);
    const uint64_t sent = record.written;
    const int waits = record.waits;
    struct Later {
        const char* name;
        std::function<bool()> fails;
    };
    const Later later[] = {
        { "close", [&] { return !(*client)->close_handle(*handle).has_value(); } },
        { "remove", [&] { return !(*client)->remove(temp).has_value(); } },
        { "stat", [&] { return !(*client)->stat(temp).has_value(); } },
    };
    for (const auto& request : later) {
        SCOPED_TRACE(request.name);
        EXPECT_TRUE(request.fails());
        EXPECT_EQ(record.written, sent);
        EXPECT_EQ(record.waits, waits);
    }
}
