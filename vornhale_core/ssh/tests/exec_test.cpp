#include "sshd_helper.h"
#include "test_support.h"
#include "vornhale_core/testing/scripted_server.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::core;
using namespace vh::core::test;
using namespace vh::core::testing;

namespace {

// Runs commands with standard input from the after-authentication hook, the only place that allows it.
class StdinHooks : public SessionHooks {
public:
    struct Run {
        std::string command;
        Bytes input;
    };
    explicit StdinHooks(std::vector<Run> runs) : m_runs(std::move(runs)) {}
    Result<void> after_authentication(SshConnection& connection) override
    {
        for (const auto& run : m_runs)
            results.push_back(exec_on_connection(connection, run.command, run.input));
        return ok();
    }
    std::vector<Result<ExecOutput>> results;

private:
    std::vector<Run> m_runs;
};

void close_session(SshSessionHandle& handle)
{
    handle.commands.send(cmd::Close {});
    drain_until_closed(handle);
}

} // namespace

TEST(Exec, StandardInputStreamsAndExitStatus)
{
    auto sshd = start_sshd();
    ASSERT_TRUE(sshd.server);
    std::string big(300'000, 'y'); // more than one window's worth of packets
    auto hooks = std::make_shared<StdinHooks>(std::vector<StdinHooks::Run> {
        { "cat", to_bytes("line one\nline two\n") },
        { "wc -c", to_bytes(big) },
        { "echo out; echo err >&2; exit 3", {} },
        { "true", {} },
    });
    auto handle = start_ssh_session(sshd.server->session_config(sshd.key), hooks);
    ASSERT_TRUE(exec_with_stdin(handle, "true").wait().has_value()); // the hook has run by now
    close_session(handle);

    ASSERT_EQ(hooks->results.size(), 4u);
    for (const auto& r : hooks->results)
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(to_text(hooks->results[0]->stdout_bytes), "line one\nline two\n");
    EXPECT_EQ(hooks->results[0]->exit_status, 0u);
    EXPECT_EQ(to_text(hooks->results[1]->stdout_bytes), "300000\n");
    EXPECT_EQ(to_text(hooks->results[2]->stdout_bytes), "out\n");
    EXPECT_EQ(to_text(hooks->results[2]->stderr_bytes), "err\n");
    EXPECT_EQ(hooks->results[2]->exit_status, 3u);
    EXPECT_TRUE(hooks->results[3]->stdout_bytes.empty());
    EXPECT_TRUE(hooks->results[3]->stderr_bytes.empty());
}

TEST(Exec, ScriptedServerEndings)
{
    auto scripted = ScriptedSshServer::start();
    ASSERT_TRUE(scripted.has_value());
    struct Case {
        const char* command;
        const char* out;
        const char* err;
        std::optional<uint32_t> status;
    };
    const Case cases[] = {
        // The exit status comes 300 ms after end of file and must still be kept.
        { "eof-then-status", "out\n", "err\n", 7u },
        { "exit-signal", "bye\n", "", std::nullopt },
        { "refuse", "", "", std::nullopt },
    };
    for (bool interactive : { false, true }) {
        auto config = (*scripted)->session_config();
        config.interactive = interactive;
        auto handle = start_ssh_session(std::move(config), nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.command) + (interactive ? " (interactive)" : ""));
            auto out = exec_with_stdin(handle, c.command).wait();
            ASSERT_TRUE(out.has_value()) << out.error().to_string();
            EXPECT_EQ(to_text(out->stdout_bytes), c.out);
            EXPECT_EQ(to_text(out->stderr_bytes), c.err);
            EXPECT_EQ(out->exit_status, c.status);
        }
        close_session(handle);
    }
}

TEST(Exec, OneCommandAtATimeBesideTheTerminal)
{
    auto sshd = start_sshd();
    ASSERT_TRUE(sshd.server);
    auto config = sshd.server->session_config(sshd.key);
    config.interactive = true;
    auto handle = start_ssh_session(std::move(config), nullptr);
    auto first = exec_with_stdin(handle, "sleep 0.5; echo first");
    auto second = exec_with_stdin(handle, "echo second").wait();
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().message(), "an SSH command is already running");
    auto sftp = sftp_request_blocking(handle, sftp::Canonicalize { "." });
    ASSERT_FALSE(sftp.has_value());
    EXPECT_EQ(sftp.error().message(), "an SSH command is already running");
    auto done = first.wait();
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
    EXPECT_EQ(to_text(done->stdout_bytes), "first\n");

    // Closing while a command runs: its requester learns that the session went away.
    auto running = exec_with_stdin(handle, "sleep 5");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    handle.commands.send(cmd::Close {});
    auto abandoned = running.wait();
    ASSERT_FALSE(abandoned.has_value());
    EXPECT_EQ(abandoned.error().message(), "SSH session disconnected before command completed");
    drain_until_closed(handle);
}

TEST(Exec, NonInteractiveRunsCommandsInTurn)
{
    auto sshd = start_sshd();
    ASSERT_TRUE(sshd.server);
    auto handle = start_ssh_session(sshd.server->session_config(sshd.key), nullptr);
    auto first = exec_with_stdin(handle, "sleep 0.3; echo 1");
    auto second = exec_with_stdin(handle, "echo 2");
    auto a = first.wait();
    auto b = second.wait();
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(to_text(a->stdout_bytes), "1\n");
    EXPECT_EQ(to_text(b->stdout_bytes), "2\n");
    close_session(handle);
}
