/*
 * Pins down the text helpers with tables of inputs and results, including malformed UTF-8 and
 * incomplete escapes. The directory tests run under a temporary HOME, since the resolving
 * functions read that variable and look at the real file system.
 */
#include "terminal_ui/text/text_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace vh::term_ui;
namespace fs = std::filesystem;

namespace {

// A temporary HOME for the duration of a test.
class TempHome : public ::testing::Test {
protected:
    // GoogleTest runs this before the body of each TEST_F that uses the fixture, so the directory
    // and HOME are ready when the test starts.
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/vh-text-XXXXXX";
        root = ::mkdtemp(tmpl);
        if (const char* h = std::getenv("HOME"))
            saved = h;
        ::setenv("HOME", root.c_str(), 1);
    }
    void TearDown() override
    {
        if (saved)
            ::setenv("HOME", saved->c_str(), 1);
        fs::remove_all(root);
    }
    fs::path root;
    // Stays empty when HOME was not set beforehand, which differs from a HOME set to an empty
    // string.
    std::optional<std::string> saved;
};

} // namespace

TEST(TextUtils, PercentDecode)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // "%FF" decodes to a byte that is not valid UTF-8, so the input comes back whole. "100%" and
    // "%4" lack two digits after the sign, and "%4a" gives 4 * 16 + 10 = 74, the letter J.
    const Case cases[] = { { "a%20b", "a b" },     { "100%", "100%" },          { "%G1", "%G1" },
                           { "%e2%82%ac", "\xe2\x82\xac" }, { "%FF", "%FF" }, { "%4", "%4" },
                           { "%41%4a", "AJ" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(percent_decode(c.in), c.out);
    }
}

TEST(TextUtils, TruncateForLog)
{
    EXPECT_EQ(truncate_for_log(std::string(201, 'a')), std::string(200, 'a') + "...");
    // The four spaces are trimmed before counting, which leaves exactly 200 characters and
    // therefore no dots.
    EXPECT_EQ(truncate_for_log("  " + std::string(200, 'b') + "  "), std::string(200, 'b'));
    std::string euros;
    for (int i = 0; i < 201; ++i)
        euros += "\xe2\x82\xac";
    // The limit counts characters: 200 euro signs of three bytes each make 600 bytes.
    EXPECT_EQ(truncate_for_log(euros), euros.substr(0, 600) + "...");
}

TEST(TextUtils, ShellFromEnv)
{
    struct Case {
        std::optional<std::string> shell;
        std::optional<std::string> expected;
    };
    // A trailing slash is dropped before the last component is taken, so "/usr/bin/" gives "bin",
    // while "/" leaves an empty name.
    const Case cases[] = { { "/usr/bin/zsh", "zsh" }, { "/usr/bin/", "bin" }, { "..", std::nullopt },
                           { "/", std::nullopt },     { "fish", "fish" },      { std::nullopt, std::nullopt } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell.value_or("<unset>"));
        std::map<std::string, std::string> env { { "PATH", "/bin" } };
        if (c.shell)
            env["SHELL"] = *c.shell;
        EXPECT_EQ(shell_from_env(env), c.expected);
    }
}

TEST(TextUtils, TrimAndWhiteSpace)
{
    EXPECT_EQ(trim("\xe3\x80\x80 a b\t\n"), "a b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_TRUE(is_white_space(0x202F));
    // U+200B, the zero-width space, does not count as white space despite its name.
    EXPECT_FALSE(is_white_space(0x200B));
    // The stray byte 0xFF becomes one replacement character and does not swallow the "b" after it.
    EXPECT_EQ(chars_vec("a\xff" "b").size(), 3u);
    EXPECT_EQ(chars_vec("a\xff" "b")[1], U'\uFFFD');
}

TEST_F(TempHome, ResolveDirectory)
{
    fs::create_directories(root / "src");
    std::ofstream(root / "file.txt") << "x";
    fs::create_directory_symlink(root / "src", root / "link");
    EXPECT_EQ(resolve_directory("  ~/src  "), root / "src");
    EXPECT_EQ(resolve_directory("~"), root);
    EXPECT_EQ(resolve_directory((root / "src").string()), root / "src");
    EXPECT_EQ(resolve_directory((root / "file.txt").string()), std::nullopt);
    EXPECT_EQ(resolve_directory((root / "link").string()), std::nullopt); // a symlink does not count
    EXPECT_EQ(resolve_directory("   "), std::nullopt);
    EXPECT_EQ(resolve_directory(std::nullopt), std::nullopt);

    auto cwd = fs::current_path();
    // With home skipped, a missing directory falls through to the working directory; the next line
    // shows home being taken first otherwise.
    EXPECT_EQ(resolve_start_directory("~/missing", true), cwd);
    EXPECT_EQ(resolve_start_directory("~/missing", false), root);
    EXPECT_EQ(resolve_start_directory(std::nullopt, false), root);
    EXPECT_EQ(resolve_start_directory("~/src", true), root / "src");

    EXPECT_EQ(resolve_directory_text("~/src"), (root / "src").string());
    // Text that names no directory is still returned, only trimmed, whereas resolve_directory
    // gives nothing for it.
    EXPECT_EQ(resolve_directory_text("  not/here "), "not/here");
    EXPECT_EQ(resolve_directory_text(" "), std::nullopt);

    ::setenv("HOME", "   ", 1);
    // A HOME of only spaces counts as unset, so "~" cannot be resolved either.
    EXPECT_EQ(home_dir(), std::nullopt);
    EXPECT_EQ(resolve_directory("~"), std::nullopt);
}
