#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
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
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t test_process = ::fork();
    ASSERT_GE(test_process, 0);
    if (test_process == 0) {
        ::close(pipe_fds[0]);
        auto server = SshdServer::start();
        // The daemon's pid, from its pid file (written once it listens), then the folder.
        pid_t daemon = 0;
        for (int i = 0; server.has_value() && daemon <= 0 && i < 200; ++i) {
            std::ifstream((*server)->dir() / "sshd.pid") >> daemon;
            if (daemon <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string reply = server.has_value() ? std::to_string(daemon) + " " + (*server)->dir().string() : "";
        (void)!::write(pipe_fds[1], reply.data(), reply.size());
        ::_exit(server.has_value() && daemon > 0 ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string reply;
    char buf[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
        reply.append(buf, size_t(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(test_process, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fixture did not start: " << reply;
    std::istringstream fields(reply);
    pid_t daemon = 0;
    std::string dir;
    fields >> daemon >> dir;
    ASSERT_GT(daemon, 0);
    auto gone = [&] {
        if (::kill(daemon, 0) != 0)
            return true;
        // Reparented, it may wait to be reaped a moment: a zombie has ended.
        std::ifstream stat("/proc/" + std::to_string(daemon) + "/stat");
        std::string pid_text, name, state;
        stat >> pid_text >> name >> state;
        return state == "Z";
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool ended = gone();
    if (!ended)
        ::kill(daemon, SIGKILL);
    EXPECT_TRUE(ended) << "sshd " << daemon << " outlived the test process that started it";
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
