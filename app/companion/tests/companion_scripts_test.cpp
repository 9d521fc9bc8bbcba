#include "app/companion/companion_scripts.h"

#include <gtest/gtest.h>

using namespace vh::app;

TEST(CompanionScripts, HeredocBlocks)
{
    struct Case {
        const char* name;
        std::string content;
        std::string expected_body;
    };
    const Case cases[] = {
        { "plain", "a\nb\n", "a\nb\n" },
        { "CR LF", "a\r\nb\r\n", "a\nb\n" },
        { "no final LF", "a\nb", "a\nb\n" },
        { "lone CR at end", "a\r", "a\n\n" },
        { "lone CR inside", "a\rb\n", "a\nb\n" },
        { "empty", "", "\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = "x\n";
        write_heredoc_file(script, "\"$stage_dir/shell/vornhale.bash\"", "__D__", c.content);
        EXPECT_EQ(script, "x\ncat > \"$stage_dir/shell/vornhale.bash\" <<'__D__'\n" + c.expected_body + "__D__\n");
    }
}

TEST(CompanionScripts, ProbeOutput)
{
    struct Case {
        const char* name;
        std::string output;
        std::optional<CompanionProbe> expected;
    };
    const std::string installed = "VORNHALE_COMPANION_STATUS=installed\n";
    const Case cases[] = {
        { "healthy", installed + "VORNHALE_COMPANION_VERSION=0.1.3\nVORNHALE_COMPANION_PROTOCOL=1\n"
                                 "VORNHALE_COMPANION_HEALTH=ok\n",
          CompanionProbe { "0.1.3", 1u, true } },
        { "CR LF and blanks", "  VORNHALE_COMPANION_STATUS=installed \r\nVORNHALE_COMPANION_HEALTH=ok\r\n",
          CompanionProbe { std::nullopt, std::nullopt, true } },
        { "plus protocol", installed + "VORNHALE_COMPANION_PROTOCOL=+1", CompanionProbe { std::nullopt, 1u, false } },
        { "decimal protocol", installed + "VORNHALE_COMPANION_PROTOCOL=1.0\nVORNHALE_COMPANION_HEALTH=ok",
          CompanionProbe { std::nullopt, std::nullopt, true } },
        { "negative protocol", installed + "VORNHALE_COMPANION_PROTOCOL=-1", CompanionProbe {} },
        { "overflowing protocol", installed + "VORNHALE_COMPANION_PROTOCOL=4294967296", CompanionProbe {} },
        { "largest protocol", installed + "VORNHALE_COMPANION_PROTOCOL=4294967295",
          CompanionProbe { std::nullopt, 4294967295u, false } },
        { "unhealthy", installed + "VORNHALE_COMPANION_HEALTH_MISSING=hook\nVORNHALE_COMPANION_HEALTH=unhealthy",
          CompanionProbe {} },
        { "later line wins", installed + "VORNHALE_COMPANION_VERSION=1\nVORNHALE_COMPANION_VERSION=2=x",
          CompanionProbe { "2=x", std::nullopt, false } },
        { "missing", "VORNHALE_COMPANION_STATUS=missing\nVORNHALE_COMPANION_VERSION=0.1.3\n", std::nullopt },
        { "no status", "VORNHALE_COMPANION_HEALTH=ok\n", std::nullopt },
        { "status replaced", installed + "VORNHALE_COMPANION_STATUS=missing", std::nullopt },
        { "empty", "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = parse_companion_probe_output(c.output);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->version, c.expected->version);
            EXPECT_EQ(got->protocol, c.expected->protocol);
            EXPECT_EQ(got->healthy, c.expected->healthy);
        }
    }
}

TEST(CompanionScripts, InstallOutput)
{
    struct Case {
        const char* name;
        std::string output;
        CompanionInstallOutcome expected;
    };
    const Case cases[] = {
        { "installed", "noise\n__VORNHALE_COMPANION_INSTALLED__\n", CompanionInstallOutcome::Installed },
        { "blanks around", "  __VORNHALE_COMPANION_INSTALLED__ \r\n", CompanionInstallOutcome::Installed },
        { "uninstalled first", "__VORNHALE_COMPANION_UNINSTALLED__\n__VORNHALE_COMPANION_INSTALLED__",
          CompanionInstallOutcome::Uninstalled },
        { "inside a longer line", "x __VORNHALE_COMPANION_INSTALLED__\n", CompanionInstallOutcome::Unreported },
        { "nothing", "", CompanionInstallOutcome::Unreported },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_companion_install_output(c.output), c.expected);
    }
}

TEST(CompanionScripts, ScriptShapes)
{
    std::string probe = build_companion_probe_script(RemoteShellKind::Zsh);
    EXPECT_TRUE(probe.starts_with("marker_start='# >>> vornhale shell companion >>>'\n"));
    EXPECT_NE(probe.find("health=ok\npayload=\"$HOME/.vornhale/current/shell/vornhale.zsh\"\nhook=\"$HOME/.zshrc\"\n\n"
                         "if [ -z \"$payload\" ]"),
              std::string::npos);
    EXPECT_TRUE(probe.ends_with("printf 'VORNHALE_COMPANION_HEALTH=%s\\n' \"$health\"\n"));
    EXPECT_EQ(build_companion_probe_script(static_cast<RemoteShellKind>(9)),
              build_companion_probe_script(RemoteShellKind::Other));

    std::string install = build_companion_install_script(RemoteShellKind::Bash);
    EXPECT_TRUE(install.starts_with("set -eu\nbase=\"${HOME}/.vornhale\"\nversion=0.1.3\n"));
    EXPECT_NE(install.find("cat > \"$stage_dir/shell/vornhale.bash\" <<'__VORNHALE_BASH__'\n"), std::string::npos);
    EXPECT_NE(install.find("version=0.1.3\nprotocol=1\n"), std::string::npos);
    EXPECT_TRUE(install.ends_with("cleanup_stale_payloads \"$base\" \"$stage_dir\"\n"
                                  "printf '%s\\n' '__VORNHALE_COMPANION_INSTALLED__'\n"));
    EXPECT_EQ(build_companion_install_script(RemoteShellKind::Other).find("install_managed_block \"$HOME"),
              std::string::npos);

    EXPECT_TRUE(build_companion_uninstall_script(true).ends_with(
        "rm -rf \"$HOME/.vornhale\"\nprintf '%s\\n' '__VORNHALE_COMPANION_UNINSTALLED__'\n"));
    EXPECT_TRUE(build_companion_uninstall_script(false).ends_with(
        "rm -rf \"$HOME/.vornhale\"\nprintf '%s\\n' 'Vornhale shell companion uninstalled from ~/.vornhale.'\n"));
}
