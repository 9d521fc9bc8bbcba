#include "terminal_ui/completion/local_executor.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vh::term_ui {
namespace {

namespace fs = std::filesystem;

class LocalExecutor : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/vh-exec-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        fs::create_directory(dir / "sub");
    }
    void TearDown() override { fs::remove_all(dir); }

    TerminalAutocompleteExecResponse run(TerminalAutocompleteExecRequest request)
    {
        return run_local_command(request, { .start_directory = dir, .default_timeout = std::chrono::milliseconds(5000),
                                            .output_cap = 1 << 20 });
    }

    fs::path dir;
};

TEST_F(LocalExecutor, RunsCommandsWithoutAShell)
{
    struct Case {
        std::string name;
        TerminalAutocompleteExecRequest request;
        std::string stdout_text;
        std::string stderr_text;
        int status;
    };
    const std::vector<Case> cases {
        { "output and status", { .command = "printf", .args = { "%s-%s", "a b", "$(id)" } }, "a b-$(id)", "", 0 },
        { "stderr only, exit 2", { .command = "sh", .args = { "-c", "echo oops >&2; exit 2" } }, "", "oops\n", 2 },
        { "program not found", { .command = "vh-no-such-program-xyz" }, "", "program not found", 1 },
        { "start directory by default", { .command = "pwd" }, dir.string() + "\n", "", 0 },
        { "explicit cwd", { .command = "pwd", .cwd = (dir / "sub").string() }, (dir / "sub").string() + "\n", "", 0 },
        { "standard input is empty", { .command = "cat" }, "", "", 0 },
        { "env sets and removes",
          { .command = "sh", .args = { "-c", "echo ${VH_A}-${HOME:-none}" },
            .env = std::map<std::string, std::optional<std::string>> { { "VH_A", "1" }, { "HOME", std::nullopt } } },
          "1-none\n", "", 0 },
        { "invalid UTF-8 becomes U+FFFD", { .command = "printf", .args = { "a\\377b" } }, "a\xEF\xBF\xBD" "b", "", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = run(c.request);
        EXPECT_EQ(response.stdout_text, c.stdout_text);
        EXPECT_EQ(response.stderr_text, c.stderr_text);
        EXPECT_EQ(response.status, c.status);
    }
}

TEST_F(LocalExecutor, ChildHoldsOnlyItsStandardStreams)
{
    // A descriptor opened without close-on-exec, as libcurl opens its sockets.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    // The shell lists its own descriptors, then exits itself (no exec into ls).
    auto response = run({ .command = "sh", .args = { "-c", "ls /proc/$$/fd; :" } });
    ::close(leaked);
    EXPECT_EQ(response.stdout_text, "0\n1\n2\n");
    EXPECT_EQ(response.status, 0);
}

TEST_F(LocalExecutor, MissingWorkingDirectoryFails)
{
    auto response = run({ .command = "pwd", .cwd = (dir / "missing").string() });
    EXPECT_EQ(response.status, 1);
    EXPECT_TRUE(response.stdout_text.empty());
    EXPECT_NE(response.stderr_text.find("not found"), std::string::npos);
}

TEST_F(LocalExecutor, TimeLimitKeepsOutputSoFar)
{
    auto start = std::chrono::steady_clock::now();
    auto response = run({ .command = "sh", .args = { "-c", "echo early; sleep 7; echo late" }, .timeout = 300 });
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(response.status, 1);
    EXPECT_EQ(response.stdout_text, "early\n");
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(LocalExecutor, LargeOutputIsReadWhileRunningAndCapped)
{
    // 8 MiB, far beyond a pipe's capacity: a reader that waits for the exit would stall until the limit.
    auto start = std::chrono::steady_clock::now();
    auto response = run({ .command = "head", .args = { "-c", "8388608", "/dev/zero" }, .timeout = 4000 });
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.stdout_text.size(), size_t { 1 } << 20);
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(LocalExecutor, ExecutorAnswersOnItsChannel)
{
    auto executor = make_local_executor({ .start_directory = dir });
    auto rx = (*executor)({ .command = "echo", .args = { "hi" } });
    auto answer = rx.recv_for(std::chrono::seconds(5));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->stdout_text, "hi\n");
}

} // namespace
} // namespace vh::term_ui
