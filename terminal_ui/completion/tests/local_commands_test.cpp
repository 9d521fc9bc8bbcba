#include "terminal_ui/completion/local_commands.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vh::term_ui {
namespace {

namespace fs = std::filesystem;

class LocalCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/vh-cmds-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        for (auto name : { "a", "b" })
            fs::create_directory(dir / name);
        for (auto path : { "a/git", "a/ls", "b/ls", "b/zsh" })
            std::ofstream(dir / path) << "";
        fs::create_directory(dir / "b" / "subdir");
        std::ofstream(dir / "b" / "bad\xff") << "";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(LocalCommands, ListsEachNameOnce)
{
    const auto a = (dir / "a").string(), b = (dir / "b").string(), missing = (dir / "missing").string();
    struct Case {
        std::string name;
        std::string path;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { "two folders", a + ":" + b, { "git", "ls", "subdir", "zsh" } },
        { "same folder twice", a + ":" + a, { "git", "ls" } },
        { "missing folder skipped", missing + ":" + b, { "ls", "subdir", "zsh" } },
        { "blanks only", "   ", {} },
        { "empty", "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(local_command_list(c.path), c.expected);
    }
}

TEST_F(LocalCommands, ScanIsCachedPerPathValue)
{
    const auto path = (dir / "a").string();
    EXPECT_EQ(local_command_list(path), (std::vector<std::string> { "git", "ls" }));
    std::ofstream(dir / "a" / "new") << "";
    EXPECT_EQ(local_command_list(path), (std::vector<std::string> { "git", "ls" }));
    EXPECT_EQ(local_command_list(path + ":"), (std::vector<std::string> { "git", "ls", "new" }));
}

TEST_F(LocalCommands, ContextCarriesTheWholeEnvironment)
{
    std::map<std::string, std::string> env { { "PATH", (dir / "a").string() }, { "SHELL", "/usr/bin/zsh" },
                                             { "HOME", "/home/u" } };
    // More variables than any list of names a spec might read.
    for (int i = 0; i < 40; ++i)
        env["TOOL_SETTING_" + std::to_string(i)] = std::to_string(i);
    auto context = local_completion_context(dir, env);
    EXPECT_EQ(context.kind, CompletionBackendKind::Local);
    EXPECT_EQ(context.current_working_directory, dir.string());
    EXPECT_EQ(context.current_process, "zsh");
    EXPECT_TRUE(context.generators_supported);
    EXPECT_TRUE(context.accepted_suggestions.empty());
    EXPECT_EQ(context.available_commands, (std::vector<std::string> { "git", "ls" }));
    EXPECT_EQ(context.environment_variables, env);
}

} // namespace
} // namespace vh::term_ui
