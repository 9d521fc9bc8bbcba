#include "app/ssh/autocomplete.h"
#include "app/ssh/key_install.h"
#include "app/ssh/remote_exec.h"
#include "app/ssh/search_score.h"
#include "app/ssh/shell_quote.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

TEST(ShellQuote, SingleWordsAndPathSegments)
{
    struct Case { std::string in, quoted, path; };
    const Case cases[] = {
        { "it's", "'it'\\''s'", "'it'\\''s'" },
        { "", "''", "" },
        { "a\nb", "'a\nb'", "'a\nb'" },
        { "src/my dir", "'src/my dir'", "'src'/'my dir'" },
        { "a//b/", "'a//b/'", "'a'//'b'/" },
        { "/abs", "'/abs'", "/'abs'" },
        { "$HOME `x` \\", "'$HOME `x` \\'", "'$HOME `x` \\'" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(shell_single_quote(c.in), c.quoted);
        EXPECT_EQ(shell_quote_path_segments(c.in), c.path);
    }
}

TEST(ShellQuote, UnquoteValue)
{
    const std::pair<std::string, std::string> cases[] = {
        { "'", "'" }, { "\"\"", "" }, { "'a' b'", "a' b" }, { "\"a'", "\"a'" }, { "  \"Debian GNU\"  ", "Debian GNU" },
        { "plain", "plain" },
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(unquote_value(in), out);
    }
}

TEST(ShellQuote, PathCommandsScriptQuotesNamesAndDropsControlCharacters)
{
    const std::string listing
        = "PATH_VALUE=${PATH:-}; OLD_IFS=$IFS; IFS=:; for dir in $PATH_VALUE; do [ -d \"$dir\" ] || continue; for "
          "entry in \"$dir\"/*; do [ -f \"$entry\" ] && [ -x \"$entry\" ] && printf \"%s\\n\" \"${entry##*/}\"; done; done; "
          "IFS=$OLD_IFS";
    EXPECT_EQ(build_path_commands_script({}), "sh -lc '" + listing + "' | sort -u");

    std::vector<std::string> names { "git", "ls" };
    auto script = build_path_commands_script(names);
    EXPECT_NE(script.find("for cmd in '\\''git'\\'' '\\''ls'\\''; do command -v"), std::string::npos) << script;

    std::vector<std::string> hostile { "x;rm -rf ~", "a\nb", "ok" };
    script = build_path_commands_script(hostile);
    EXPECT_EQ(script.find("a\nb"), std::string::npos);
    // The hostile name is a quoted word inside the quoted script, so the outer shell sees one word.
    EXPECT_NE(script.find("'\\''x;rm -rf ~'\\''"), std::string::npos) << script;
}

TEST(RemoteExec, CommandLineFromRequest)
{
    using Env = std::map<std::string, std::optional<std::string>>;
    struct Case {
        const char* name;
        TerminalAutocompleteExecRequest request;
        std::string expected;
    };
    const Case cases[] = {
        { "example", { "git", { "branch", "--list" }, "~/src", Env { { "FOO", std::nullopt }, { "LANG", "C" } }, {} },
          "unset FOO; cd -- ~/'src' && LANG='C' 'git' 'branch' '--list'" },
        { "blank cwd", { "ls", {}, "   ", {}, {} }, "'ls'" },
        { "lone tilde", { "ls", {}, "~", {}, {} }, "cd -- ~ && 'ls'" },
        { "tilde with space", { "ls", {}, "~/my dir", {}, {} }, "cd -- ~/'my dir' && 'ls'" },
        { "other user", { "ls", {}, "~bob/x", {}, {} }, "cd -- ~bob/'x' && 'ls'" },
        { "user name with space", { "ls", {}, "~bo b/x", {}, {} }, "cd -- '~bo b/x' && 'ls'" },
        { "tilde user without slash", { "ls", {}, "~bob", {}, {} }, "cd -- '~bob' && 'ls'" },
        { "invalid env names", { "env", {}, {}, Env { { "1X", "a" }, { "A-B", "b" }, { "_ok", "c'd" } }, {} },
          "_ok='c'\\''d' 'env'" },
        { "empty argument", { "echo", { "" }, {}, {}, {} }, "'echo' ''" },
        { "absolute cwd", { "ls", {}, "/srv/a b", {}, {} }, "cd -- '/srv/a b' && 'ls'" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_remote_exec_command(c.request), c.expected);
    }
}

TEST(RemoteExec, OutputCapKeepsWholeCharacters)
{
    std::string text = "ab\xC3\xA9";
    cap_utf8(text, 3);
    EXPECT_EQ(text, "ab");
    std::string small = "abc";
    cap_utf8(small, 10);
    EXPECT_EQ(small, "abc");
}

TEST(RemoteShell, LoginShellResolution)
{
    struct Case { std::string output, path; ShellKind kind; };
    const Case cases[] = {
        { "", "/bin/sh", ShellKind::Posix },
        { "C:\\Program Files\\PowerShell\\7\\pwsh.exe", "C:\\Program Files\\PowerShell\\7\\pwsh.exe", ShellKind::PowerShell },
        { "C:\\x\\BASH.EXE", "C:\\x\\BASH.EXE", ShellKind::Unknown },
        { "bash.exe.exe", "bash.exe.exe", ShellKind::Bash },
        { "/usr/bin/zsh\n", "/usr/bin/zsh", ShellKind::Zsh },
        { "/usr/bin/fish", "/usr/bin/fish", ShellKind::Fish },
        { "/bin/dash", "/bin/dash", ShellKind::Posix },
        { "/bin/ksh", "/bin/ksh", ShellKind::Posix },
        { "/usr/bin/tcsh", "/usr/bin/tcsh", ShellKind::Unknown },
        { "/", "/", ShellKind::Unknown },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        auto shell = resolve_login_shell(c.output);
        EXPECT_EQ(shell.path, c.path);
        EXPECT_EQ(shell.kind, c.kind);
    }
}

TEST(RemoteShell, ProbeLinesAndDiscoveryClaim)
{
    RemoteShellContext context;
    context.apply_probe_line("PWD=   ");
    EXPECT_EQ(context.cwd(), std::nullopt);
    context.apply_probe_line("HOME=/home/a");
    EXPECT_EQ(context.cwd(), "/home/a");
    EXPECT_EQ(context.snapshot().env.at("HOME"), "/home/a");
    context.apply_probe_line("PWD=/srv");
    EXPECT_EQ(context.cwd(), "/srv");
    EXPECT_EQ(context.snapshot().env.at("HOME"), "/home/a");
    context.apply_probe_line("HOME=");
    EXPECT_EQ(context.snapshot().env.count("HOME"), 0u);
    EXPECT_EQ(context.cwd(), "/srv");

    EXPECT_TRUE(context.claim_discovery());
    EXPECT_FALSE(context.claim_discovery());
    context.release_discovery();
    EXPECT_TRUE(context.claim_discovery());

    context.set_login_shell(resolve_login_shell("/bin/dash"));
    EXPECT_FALSE(context.generators_enabled());
    context.set_login_shell(resolve_login_shell("/usr/bin/fish"));
    EXPECT_TRUE(context.generators_enabled());
    EXPECT_EQ(context.snapshot().env.at("SHELL"), "/usr/bin/fish");
}

TEST(RemoteShell, ExecOutputWithoutExitStatusIsAFailure)
{
    core::ExecOutput output { { 'o', 0xff, 'k' }, {}, std::nullopt };
    auto text = exec_output_to_text(output);
    EXPECT_EQ(text.stdout_text, "o\xEF\xBF\xBDk");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.stderr_text, missing_exit_status_text);
    output.exit_status = 0;
    EXPECT_EQ(exec_output_to_text(output).status, 0);
}

TEST(Companion, UpdateNeed)
{
    struct Case { const char* name; CompanionProbe probe; bool update; };
    const Case cases[] = {
        { "current", { "0.1.3", 1, true }, false },
        { "newer", { "0.2.0", 1, true }, false },
        { "older", { "0.1.2", 1, true }, true },
        { "protocol 2", { "0.1.3", 2, true }, true },
        { "no protocol", { "0.1.3", std::nullopt, true }, true },
        { "unhealthy", { "0.1.3", 1, false }, true },
        { "unparsable", { "zero", 1, true }, true },
        { "no version", { std::nullopt, 1, true }, true },
        { "pre-release", { "0.1.3-rc1", 1, true }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(companion_needs_update(c.probe), c.update);
    }
}

TEST(SearchScore, Levels)
{
    struct Case { std::string field, query; uint32_t level; };
    const Case cases[] = {
        { "Web", "web", 4 }, { "webserver", "web", 3 }, { "prod-web-01", "web", 2 }, { "cobweb", "web", 1 },
        { "w-e-b", "web", 0 }, { "ab", "abc", 0 }, { "ÉCOLE", "école", 4 }, { "la école", "éc", 2 },
        { "x", "", 3 }, { "cobweb web", "web", 2 }, { "a_b.web", "web", 2 }, { "a web-x", "eb-", 1 },
        { "a -web", "-web", 1 }, { "web2", "eb2", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field + " / " + c.query);
        EXPECT_EQ(search_match_level(c.field, c.query), c.level);
    }
}

TEST(SearchScore, WeightedBestField)
{
    const SearchField fields[] = { { "Production", 3 }, { "10.0.0.5", 1 } };
    EXPECT_EQ(search_match_score("10.", fields), 3u);
    EXPECT_EQ(search_match_score("prod", fields), 9u);
    EXPECT_EQ(search_match_score("PROD", fields), 9u);
    EXPECT_EQ(search_match_score("", fields), 0u);
    EXPECT_EQ(search_match_score("prod", {}), 0u);
}

TEST(KeyInstall, Summary)
{
    struct Case { uint64_t i, a, f, s; InstallSummary expected; };
    const Case cases[] = {
        { 1, 2, 0, 1,
          { "Public key installed", "Installed on 1 host. Already present on 2 hosts. That host will use this key next time.", true } },
        { 0, 0, 3, 0, { "SSH key install finished with errors", "Failed on 3 hosts.", false } },
        { 0, 0, 0, 0, { "Public key already installed", "", true } },
        { 0, 1, 0, 2, { "Public key already installed", "Already present on 1 host. 2 hosts will use this key next time.", true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.body);
        EXPECT_EQ(install_results_summary(c.i, c.a, c.f, c.s), c.expected);
    }
}

TEST(KeyInstall, PublicKeyLineValidation)
{
    struct Case { std::string line; bool valid; };
    const Case cases[] = {
        { "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl", true },
        { "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl it's me@host", true },
        { "ecdsa-sha2-nistp256 AAAAE2Vjds== c", true },
        { "ssh-ed25519", false },
        { "ssh-ed25519 not*base64", false },
        { "ssh-ed25519 AAAA\nssh-rsa AAAA", false },
        { "ssh-ed25519 AAAA comment\x1b[2J", false },
        { "command=\"x\" ssh-ed25519 AAAA", false },
        { "ssh-ed25519 AA=A", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(validate_public_key_line(c.line).has_value(), c.valid);
    }
}

} // namespace
} // namespace vh::app
