#include "vornhale_core/testing/sshd_fixture.h"

#include "base/testing/orphaned_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vh::core::testing;

TEST(SshdFixture, StartsAndDescribesItsHostKeys)
{
    auto server = SshdServer::start({ .host_key_types = { "ed25519", "ecdsa" }, .extra_config = {} });
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    EXPECT_GT((*server)->port(), 0);
    ASSERT_EQ((*server)->known_hosts().size(), 2u);
    EXPECT_EQ((*server)->known_hosts()[0].key_type, "ssh-ed25519");
    EXPECT_TRUE((*server)->known_hosts()[0].fingerprint.starts_with("SHA256:"));
    EXPECT_EQ((*server)->known_hosts()[1].key_type, "ecdsa-sha2-nistp256");
}

TEST(SshdFixture, MakesClientKeys)
{
    TempDir dir;
    for (std::string type : { "ed25519", "rsa", "ecdsa" }) {
        SCOPED_TRACE(type);
        auto key = make_client_key(dir.path(), type, "pass phrase");
        ASSERT_TRUE(key.has_value()) << key.error().to_string();
        EXPECT_NE(key->private_key.find("PRIVATE KEY"), std::string::npos);
        EXPECT_FALSE(key->public_key.empty());
    }
}

// A test process that ends without running its destructors (killed, timed out, exited early) takes its daemon
// with it.
TEST(SshdFixture, DaemonEndsWithTheProcessThatStartedIt)
{
    auto started = vh::testing::start_in_ended_child([] {
        auto server = SshdServer::start();
        // The daemon's pid, from its pid file (written once it listens), then the folder.
        pid_t daemon = 0;
        for (int i = 0; server.has_value() && daemon <= 0 && i < 200; ++i) {
            std::ifstream((*server)->dir() / "sshd.pid") >> daemon;
            if (daemon <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return server.has_value() && daemon > 0 ? std::to_string(daemon) + " " + (*server)->dir().string()
                                                : std::string();
    });
    ASSERT_TRUE(started.started) << "the fixture did not start: " << started.reply;
    const std::string dir = started.dir;
    EXPECT_TRUE(vh::testing::ends_within(started.pid, std::chrono::seconds(10)))
        << "sshd " << started.pid << " outlived the test process that started it";
    // The ended process left its folder; the next fixture removes it, and keeps a live process's. A fixture that a
    // test running beside this one starts meanwhile may have removed it already, as designed.
    {
        TempDir next;
        EXPECT_FALSE(std::filesystem::exists(dir)) << dir << " outlived the test process that made it";
        EXPECT_TRUE(std::filesystem::exists(next.path()));
        TempDir another;
        EXPECT_TRUE(std::filesystem::exists(next.path())) << "a live process's folder was removed";
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The count is of this process's connections: another process that reaches the same port (a test elsewhere that
// connects to a port it took for free) is not one of them.
TEST(SshdFixture, CountsTheConnectionsOfThisProcessOnly)
{
    auto server = SshdServer::start();
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    auto connect_to_server = [&] {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons((*server)->port());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
        return fd;
    };
    auto eventually = [&](int expected) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((*server)->connections() != expected && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return (*server)->connections();
    };
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        int fd = connect_to_server();
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::pause(); // holds the connection until killed
        ::close(fd);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ((*server)->connections(), 0);
    int mine = connect_to_server();
    EXPECT_EQ(eventually(1), 1);
    ::close(mine);
    EXPECT_EQ(eventually(0), 0);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}
