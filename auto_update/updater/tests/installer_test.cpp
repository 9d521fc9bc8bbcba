/*
 * Runs the signer check and the installer runner against real shell scripts in a temporary folder,
 * signed with throwaway publisher keys. Both larger tests are tables: each case rewrites the
 * script, signs it or leaves it unsigned, and compares the complete error text, with an empty
 * expected text standing for success. Scripts report back through a marker file, which shows
 * whether they ran and what they saw. The last test covers mock installs through the log.
 */
#include "auto_update/updater/installer_run.h"
#include "auto_update/updater/signer_check.h"
#include "auto_update/updater/tests/test_support.h"
#include "base/log.h"
#include "base/log_filter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::update {
namespace {

using test::publisher_keys;

// The expected texts below spell this name out, so a change here has to be repeated in them.
constexpr std::string_view signer_name = "Vornhale Test Publisher";

struct InstallerTest : ::testing::Test {
    test::TempDir tmp;

    // A configuration that accepts the test publisher. It creates the install folder too, and
    // repeated calls in one test give the same path.
    AutoUpdaterConfig config()
    {
        AutoUpdaterConfig c;
        c.installer_signer = std::string(signer_name);
        c.installer_trust_anchor = publisher_keys().ca_cert.string();
        c.install_dir = (tmp.path / "install").string();
        std::filesystem::create_directories(c.install_dir);
        return c;
    }

    std::filesystem::path write_script(const std::string& name, const std::string& body)
    {
        // The temporary stream closes at the end of the next statement, so the script is complete
        // on disk before it gets its mode and before a test signs it.
        auto path = tmp.path / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), 0600); // as a download leaves it
        return path;
    }
};

TEST_F(InstallerTest, SignerCheck)
{
    auto good = publisher_keys().make_signer(std::string(signer_name));
    auto other = publisher_keys().make_signer("Someone Else");
    // Differs from the expected name in case alone, to pin down that the comparison is exact.
    auto lower = publisher_keys().make_signer("vornhale test publisher");
    // Carries the right name but does not chain to the configured anchor, so the name alone must
    // not be enough.
    auto self_signed = publisher_keys().make_signer(std::string(signer_name), true);
    ASSERT_TRUE(good && other && lower && self_signed);
    auto installer = write_script("setup.run", "exit 0\n");

    auto spaced = config();
    spaced.installer_signer = "  " + std::string(signer_name) + " \n";
    auto blank = config();
    blank.installer_signer = "   ";
    // The signature itself is good here; the refusal has to come from the empty certificate store.
    auto no_anchor = config();
    no_anchor.installer_trust_anchor.clear();

    struct Case {
        std::string name;
        std::optional<testing::Signer> signer; // none: no signature file
        AutoUpdaterConfig config;
        std::string expected; // empty: accepted
        bool tamper = false;
    };
    std::vector<Case> cases = {
        { "expected signer", *good, config(), "" },
        { "expected name with surrounding spaces", *good, spaced, "" },
        { "another signer", *other, config(),
          "unexpected Authenticode signer 'Someone Else'; expected 'Vornhale Test Publisher'" },
        { "signer differing in case", *lower, config(),
          "unexpected Authenticode signer 'vornhale test publisher'; expected 'Vornhale Test Publisher'" },
        { "untrusted chain", *self_signed, config(), "WinVerifyTrust rejected installer with status 0x800b0109" },
        { "no trust anchor configured", *good, no_anchor, "WinVerifyTrust rejected installer with status 0x800b0109" },
        { "no signature", std::nullopt, config(), "WinVerifyTrust rejected installer with status 0x800b0100" },
        { "file changed after signing", *good, config(), "WinVerifyTrust rejected installer with status 0x80096010", true },
        { "no signer name in this build", *good, blank, "this build does not embed a Windows signer name" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a signature, which would give the "no signature" case
        // one to read.
        std::filesystem::remove(installer_signature_path(installer));
        // Truncation removes the line that a tampering case appended.
        std::ofstream(installer, std::ios::trunc) << "#!/bin/sh\nexit 0\n";
        if (c.signer) {
            ASSERT_TRUE(testing::sign_installer(installer, *c.signer).has_value());
        }
        // Has to follow signing, or the signature would cover the extra line and match. The line
        // is not executed: this test verifies the file and does not run it.
        if (c.tamper)
            std::ofstream(installer, std::ios::app) << "rm -rf \"$HOME\"\n";
        auto checked = verify_installer_signer(c.config, installer);
        if (c.expected.empty()) {
            EXPECT_TRUE(checked.has_value()) << checked.error().to_string();
        } else {
            // The word "accepted" makes a wrongly accepted installer show up as a readable
            // mismatch, without calling error() on a success.
            EXPECT_EQ(checked.has_value() ? std::string("accepted") : checked.error().to_string(), c.expected);
        }
    }
}

TEST_F(InstallerTest, RunsOnlyASignedInstallerWithTheSilentArguments)
{
    auto signer = publisher_keys().make_signer(std::string(signer_name));
    ASSERT_TRUE(signer.has_value());
    // Written or touched by the scripts; its presence shows that a script really ran.
    auto marker = tmp.path / "ran";
    struct Case {
        std::string name;
        std::string script;
        std::string expected; // empty: success
        bool sign = true;
    };
    // In the first script printf repeats its format for each argument, so three arguments and the
    // folder give four fields, each ending in "|". The byte \377 is not valid UTF-8 and is
    // expected back as U+FFFD, the bytes EF BF BD. The loop writes over 100 KB to standard output,
    // more than a default 64 KiB Linux pipe holds, so a runner that waited without reading would
    // hang. It also shows that text on standard error is no failure when the exit code is 0.
    std::vector<Case> cases = {
        { "records its arguments and install folder",
          "printf '%s|' \"$@\" \"$VORNHALE_INSTALL_DIR\" > '" + marker.string() + "'\necho done\n", "" },
        { "exit 2 without error text", "exit 2\n", "installer failed: " },
        { "error text, invalid UTF-8 replaced", "printf 'disk full \\377\\n' >&2\nexit 1\n", "installer failed: disk full \xef\xbf\xbd\n" },
        { "much output on both streams",
          "i=0; while [ $i -lt 2000 ]; do echo 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'; echo e >&2; i=$((i+1)); done\n", "" },
        { "unsigned installer never starts", "touch '" + marker.string() + "'\n",
          "WinVerifyTrust rejected installer with status 0x800b0100", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the marker from the first case would make the unsigned case look as if it
        // had run.
        std::filesystem::remove(marker);
        auto path = write_script("my setup.run", c.script); // a path with a space is one program path
        std::filesystem::remove(installer_signature_path(path));
        if (c.sign) {
            ASSERT_TRUE(testing::sign_installer(path, *signer).has_value());
        }
        auto ran = run_installer(config(), path);
        if (c.expected.empty()) {
            ASSERT_TRUE(ran.has_value()) << ran.error().to_string();
        } else {
            ASSERT_FALSE(ran.has_value());
            EXPECT_EQ(ran.error().to_string(), c.expected);
        }
        if (c.name.starts_with("records")) {
            std::ifstream in(marker);
            std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Fixes the arguments, their order and the environment variable in one comparison.
            EXPECT_EQ(args, "/verysilent|/update=true|/MERGETASKS=!desktopicon|" + config().install_dir + "|");
        }
        // The error text alone would not prove that the script was not started first and refused
        // later.
        if (!c.sign) {
            EXPECT_FALSE(std::filesystem::exists(marker));
        }
    }

    // A descriptor the program holds without close-on-exec (as libcurl holds its sockets) does not reach the
    // installer. Placed high, away from the descriptor the shell reads its script from.
    int opened = ::open("/dev/null", O_RDONLY);
    // F_DUPFD returns the lowest free descriptor from 50 up, with close-on-exec cleared, so a
    // plain fork and exec would pass it on.
    int leaked = ::fcntl(opened, F_DUPFD, 50);
    ::close(opened);
    ASSERT_GE(leaked, 50);
    // The shell replaces $$ with its own process id and looks for the descriptor number in its own
    // /proc entry. Either outcome is written, so an empty marker means that the script did not get
    // that far.
    auto path = write_script("fds.run", "if [ -e /proc/$$/fd/" + std::to_string(leaked) + " ]; then echo held > '"
                                            + marker.string() + "'; else echo clean > '" + marker.string() + "'; fi\n");
    ASSERT_TRUE(testing::sign_installer(path, *signer).has_value());
    // The descriptor has to stay open across this call; closed earlier, the test would pass
    // without proving anything.
    auto ran = run_installer(config(), path);
    ::close(leaked);
    ASSERT_TRUE(ran.has_value()) << ran.error().to_string();
    std::ifstream in(marker);
    std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "clean\n");
}

// The path does not exist, so success shows that the mock setting is honoured without needing an
// installer or a signature.
TEST_F(InstallerTest, MockInstallStartsNothing)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    // Lets info lines of the updater through and silences other targets.
    log::set_filter(log::Filter::parse("auto_update=info,off").value_or_abort("a valid filter"));
    log::set_sink([&](log::Level, std::string_view, std::string_view message) {
        std::lock_guard lock(mutex);
        // Copied, because the view need not outlive the call to the sink.
        lines.emplace_back(message);
    });
    auto c = config();
    c.mock_install = true;
    EXPECT_TRUE(run_installer(c, tmp.path / "does not exist").has_value());
    // The sink refers to mutex and lines, which are locals, so it is removed before they go out of
    // scope and before lines is read without the lock.
    log::set_sink({});
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MOCK install — skipping real install"), lines.end());
}

} // namespace
} // namespace vh::update
