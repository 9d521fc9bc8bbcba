/*
 * Checks how a local shell is planned and then runs real shells through the whole runtime. The
 * plan and engine-config tests compare plain values and start nothing. The others start a child
 * through ShellDriver, which stands in for the view: its wait loops pump the event queue, write
 * query replies back and search the screen text. Nothing is drained or answered between those
 * waits, so a test has to wait after typing. Typed commands often print a computed value such as
 * $((6*7)), because the terminal echoes the command line and only real output holds 42.
 */
#include "terminal_ui/runtime/local_shell.h"

#include "terminal_ui/runtime/query_reply.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

using namespace vh::term_ui;
namespace term = vh::term;
namespace fs = std::filesystem;

namespace {

// A second match records a test failure but the search goes on, so the last value is returned.
std::optional<std::string> env_value(const Environment& env, std::string_view name)
{
    std::optional<std::string> found;
    for (const auto& [k, v] : env)
        if (k == name) {
            EXPECT_FALSE(found) << "twice: " << name;
            found = v;
        }
    return found;
}

// What the plan falls back to when no shell is configured or named by SHELL.
std::string passwd_shell_or_sh()
{
    // getpwuid may return null and pw_shell may be null or blank; all of these end in /bin/sh,
    // while any other value is returned untrimmed.
    const passwd* entry = ::getpwuid(::getuid());
    std::string shell = entry && entry->pw_shell ? entry->pw_shell : "";
    return shell.find_first_not_of(" \t") == std::string::npos ? "/bin/sh" : shell;
}

} // namespace

TEST(LocalShellPlan, ProgramArgumentsAndEnvironment)
{
    // TERM and COLORTERM hold values that differ from the defaults the plan sets, so a case shows
    // whether a variable was replaced or inherited.
    const Environment base { { "PATH", "/usr/bin:/bin" }, { "SHELL", "/usr/bin/zsh" }, { "COLORTERM", "24bit" },
                             { "VORNHALE_TAB_TITLE_PREFIX", "inherited" }, { "TERM", "dumb" } };
    struct Case {
        const char* name;
        LocalShellRequest request;
        Environment env;
        std::string program;
        std::vector<std::string> arguments;
        std::optional<std::string> colorterm;
        std::string integration;
        std::optional<std::string> prefix;
        std::string term;
    };
    auto request = [](auto edit) {
        LocalShellRequest r;
        edit(r);
        return r;
    };
    // A configured shell is trimmed, but SHELL from the environment is taken with its blanks, as "
    // /bin/dash " shows. A blank configured shell or command counts as unset, and a one-off
    // command replaces the shell with /bin/sh -c.
    const Case cases[] = {
        { "shell from SHELL", request([](auto&) {}), base, "/usr/bin/zsh", {}, "truecolor", "0", "inherited",
          "xterm-256color" },
        { "configured shell trimmed", request([](auto& r) { r.config.shell_program = "  /bin/bash  "; }), base,
          "/bin/bash", {}, "truecolor", "0", "inherited", "xterm-256color" },
        { "blank configured shell", request([](auto& r) { r.config.shell_program = "   "; }), base, "/usr/bin/zsh",
          {}, "truecolor", "0", "inherited", "xterm-256color" },
        { "SHELL kept as found", request([](auto&) {}), Environment { { "SHELL", " /bin/dash " } }, " /bin/dash ",
          {}, "truecolor", "0", std::nullopt, "xterm-256color" },
        { "SHELL not UTF-8 is skipped, other such values kept",
          request([](auto& r) { r.config.shell_program = std::nullopt; }),
          Environment { { "SHELL", "/bin/\xff" }, { "VH_RAW", "caf\xe9" } }, passwd_shell_or_sh(), {}, "truecolor", "0",
          std::nullopt, "xterm-256color" },
        { "one-off command", request([](auto& r) { r.command = "  ls -la /  "; }), base, "/bin/sh",
          { "-c", "ls -la /" }, "truecolor", "0", "inherited", "xterm-256color" },
        { "blank one-off command", request([](auto& r) { r.command = " \t "; }), base, "/usr/bin/zsh", {},
          "truecolor", "0", "inherited", "xterm-256color" },
        { "blank term, empty color term", request([](auto& r) {
              // The two settings differ when blank: TERM falls back to xterm-256color, while an
              // empty colour term leaves the inherited 24bit in place.
              r.config.term = "   ";
              r.config.color_term = "";
          }),
          base, "/usr/bin/zsh", {}, "24bit", "0", "inherited", "xterm-256color" },
        { "integration disabled", request([](auto& r) { r.shell_integration = ShellIntegrationOptions { "x:", false }; }),
          base, "/usr/bin/zsh", {}, "truecolor", "0", "inherited", "xterm-256color" },
        { "integration with empty prefix",
          request([](auto& r) { r.shell_integration = ShellIntegrationOptions { "  ", true }; }), base,
          "/usr/bin/zsh", {}, "truecolor", "1", "vornhale:tab:", "xterm-256color" },
        { "integration with prefix", request([](auto& r) {
              r.shell_integration = ShellIntegrationOptions { " tab: ", true };
              r.config.term = " xterm ";
          }),
          base, "/usr/bin/zsh", {}, "truecolor", "1", "tab:", "xterm" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = plan_local_shell(c.request, c.env);
        EXPECT_EQ(plan.program, c.program);
        EXPECT_EQ(plan.arguments, c.arguments);
        // SHELL follows the program that is started, so the one-off command expects /bin/sh here
        // and not the inherited zsh.
        EXPECT_EQ(env_value(plan.environment, "SHELL"), c.program);
        EXPECT_EQ(env_value(plan.environment, "TERM"), c.term);
        EXPECT_EQ(env_value(plan.environment, "COLORTERM"), c.colorterm);
        EXPECT_EQ(env_value(plan.environment, "TERM_PROGRAM"), "vornhale");
        EXPECT_EQ(env_value(plan.environment, "VORNHALE_SHELL_INTEGRATION"), c.integration);
        EXPECT_EQ(env_value(plan.environment, "VORNHALE_TAB_TITLE_PREFIX"), c.prefix);
        if (auto raw = env_value(c.env, "VH_RAW")) {
            EXPECT_EQ(env_value(plan.environment, "VH_RAW"), raw);
        }
    }
}

TEST(LocalShellPlan, EngineConfig)
{
    auto config = build_engine_config(1234, false);
    EXPECT_EQ(config.history_lines, 1234u);
    EXPECT_EQ(config.default_cursor_style.shape, term::CursorShape::Beam);
    EXPECT_FALSE(config.default_cursor_style.blinking);
    EXPECT_EQ(config.word_separators.size(), 32u);
    EXPECT_TRUE(config.kitty_keyboard);
    EXPECT_EQ(config.osc52, term::Osc52::OnlyCopy);
    EXPECT_EQ(build_engine_config(1, true).default_cursor_style.shape, term::CursorShape::Block);
}

namespace {

// Plays the view's part: drains events, answers queries, reads the screen.
class ShellDriver {
public:
    // On failure m_runtime stays empty and m_error holds the text. The other methods dereference
    // m_runtime, so a test checks m_error first.
    explicit ShellDriver(LocalShellRequest request)
    {
        auto [tx, rx] = vh::channel<WakeSignal>();
        m_wake = std::move(rx);
        request.wake = std::move(tx);
        auto runtime = start_local_shell(std::move(request));
        if (runtime.has_value())
            m_runtime.emplace(std::move(*runtime));
        else
            m_error = runtime.error().to_string();
    }

    TerminalRuntime& runtime() { return *m_runtime; }

    void type(std::string_view text) { m_runtime->write(std::vector<uint8_t>(text.begin(), text.end())); }

    // Rows are joined with line breaks, so text that wraps at the right edge is not found as one
    // string. History lines are not included.
    std::string screen()
    {
        auto& shared = m_runtime->shared();
        auto guard = shared.term_lock.lock();
        std::string out;
        for (int32_t l = 0; l < int32_t(shared.term.screen_lines()); ++l)
            out += shared.term.bounds_to_string({ l, 0 }, { l, shared.term.columns() - 1 }) + "\n";
        return out;
    }

    // Pumps events until the screen shows `text` (or, with an empty text, until `done` holds).
    bool wait_for(std::string_view text, std::chrono::seconds limit = std::chrono::seconds(15))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pump();
            if (screen().find(text) != std::string::npos)
                return true;
            // The result does not matter: a wake signal and a timeout both lead to another pump,
            // so a missed signal costs at most about 50 ms.
            m_wake.recv_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool wait_for_exit(std::chrono::seconds limit = std::chrono::seconds(15))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline && exits == 0) {
            pump();
            m_wake.recv_for(std::chrono::milliseconds(50));
        }
        return exits > 0;
    }

    void pump()
    {
        // Cleared before the drain: a wake-up sent while draining is then queued again instead of
        // being merged into one already taken.
        m_runtime->proxy().clear_wake_pending();
        while (auto event = m_runtime->events().try_recv()) {
            if (std::holds_alternative<runtime_event::Output>(*event))
                ++outputs;
            auto* engine = std::get_if<runtime_event::Engine>(&*event);
            if (!engine)
                continue;
            if (std::holds_alternative<term::event::Exit>(engine->event)) {
                ++exits;
                // Output marks fold while one waits, so outputs counts marks taken here and not
                // chunks; its value now tells how many came ahead of the exit.
                output_before_exit = outputs;
                continue;
            }
            std::optional<std::string> reply;
            {
                // The lock covers the read of the engine's colours and ends with this block,
                // before the reply is written to the child.
                auto guard = m_runtime->shared().term_lock.lock();
                reply = engine_event_reply(engine->event, m_runtime->size(), m_runtime->shared().term.colors(),
                                           m_runtime->color_config(), {});
            }
            if (reply)
                type(*reply);
        }
    }

    std::optional<std::string> m_error;
    int outputs = 0;
    int exits = 0;
    int output_before_exit = 0;

private:
    // Members are destroyed in reverse order, so the runtime goes before the receiver of its wake
    // signals.
    vh::Receiver<WakeSignal> m_wake;
    std::optional<TerminalRuntime> m_runtime;
};

class LocalShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name into its argument, so this has to be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/vh-shell-XXXXXX";
        // Links are resolved because the tests compare this path with the folder the shell itself
        // reports.
        home = fs::canonical(::mkdtemp(tmpl));
        // Gives the fixed prompt vh$ that tests wait for, and no PROMPT_COMMAND that could print
        // more.
        std::ofstream(home / ".bashrc") << "PS1='vh$ '\nunset PROMPT_COMMAND\n";
        if (const char* h = std::getenv("HOME"))
            saved_home = h;
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        if (saved_home)
            ::setenv("HOME", saved_home->c_str(), 1);
        fs::remove_all(home);
    }
    LocalShellRequest bash()
    {
        LocalShellRequest r;
        r.size = { 8, 16, 80, 24 };
        r.config.shell_program = "bash";
        return r;
    }
    fs::path home;
    std::optional<std::string> saved_home;
};

} // namespace

TEST_F(LocalShell, BashRunsThroughTheRuntimeAndTheEngine)
{
    ShellDriver shell(bash());
    ASSERT_FALSE(shell.m_error) << *shell.m_error;
    EXPECT_GT(shell.runtime().backend().process_id().value_or(0), 0u);
    EXPECT_FALSE(shell.runtime().backend().is_remote());
    EXPECT_EQ(shell.runtime().backend().working_directory(), home.string());
    ASSERT_TRUE(shell.wait_for("vh$")) << shell.screen();
    shell.type("echo hello-$((6*7)) $PWD $TERM_PROGRAM\r");
    ASSERT_TRUE(shell.wait_for("hello-42 " + home.string() + " vornhale")) << shell.screen();
    EXPECT_GT(shell.outputs, 0);

    shell.runtime().resize({ 9.5f, 19.5f, 100, 33 });
    shell.type("stty size\r");
    EXPECT_TRUE(shell.wait_for("33 100")) << shell.screen();

    // The engine's own reports reach the child through the view's replies: the shell reads its cursor position.
    shell.type("printf '\\e[6n'; IFS= read -rs -d R pos; echo \"got-$((1+1))-${pos#*[}\"\r");
    // The report has the form ESC [ row ; column R: read stops at R, and the expansion drops
    // everything up to the bracket. If no reply were pumped back, read would go on waiting and the
    // text would not appear.
    EXPECT_TRUE(shell.wait_for("got-2-")) << shell.screen();

    shell.type("exit 4\r");
    ASSERT_TRUE(shell.wait_for_exit());
    EXPECT_EQ(shell.exits, 1);
}

TEST_F(LocalShell, OutputOfAChildThatExitsAtOnceArrivesBeforeTheExit)
{
    auto r = bash();
    r.command = "printf 'last-words-%s' $((40+2))";
    ShellDriver shell(std::move(r));
    ASSERT_FALSE(shell.m_error) << *shell.m_error;
    ASSERT_TRUE(shell.wait_for_exit());
    EXPECT_NE(shell.screen().find("last-words-42"), std::string::npos) << shell.screen();
    EXPECT_GT(shell.output_before_exit, 0);
    // Reported once.
    shell.wait_for("never shown", std::chrono::seconds(1));
    // The wait above looks for text that does not come, so it pumps for a full second in which a
    // second exit would be counted.
    EXPECT_EQ(shell.exits, 1);
}

TEST_F(LocalShell, EnvironmentAndStartFolder)
{
    fs::create_directories(home / "proj");
    auto r = bash();
    r.start_directory = "~/proj";
    r.shell_integration = ShellIntegrationOptions { "", true };
    r.command = "printf '[%s|%s|%s|%s|%s]' \"$PWD\" \"$TERM\" \"$COLORTERM\" \"$VORNHALE_SHELL_INTEGRATION\" "
                "\"$VORNHALE_TAB_TITLE_PREFIX\"; sleep 1";
    ShellDriver shell(std::move(r));
    ASSERT_FALSE(shell.m_error) << *shell.m_error;
    // With a home such as /tmp/vh-shell-abcdef the text takes 68 columns, so it fits one 80-column
    // row and can be matched.
    EXPECT_TRUE(shell.wait_for("[" + (home / "proj").string() + "|xterm-256color|truecolor|1|vornhale:tab:]"))
        << shell.screen();
}

// A bash that reports no folder (its start-up file sends no OSC 7): the back end's folder is where the shell is
// after `cd`, and the folder of a job it runs in front, not the one it started in.
TEST_F(LocalShell, TheFolderIsTheForegroundJobsNotTheStartFolder)
{
    fs::create_directories(home / "sub" / "deeper");
    ShellDriver shell(bash());
    ASSERT_FALSE(shell.m_error) << *shell.m_error;
    ASSERT_TRUE(shell.wait_for("vh$")) << shell.screen();
    const auto& backend = shell.runtime().backend();
    EXPECT_EQ(backend.working_directory(), home.string());
    shell.type("cd sub; echo in-$((1+1))\r");
    ASSERT_TRUE(shell.wait_for("in-2")) << shell.screen();
    EXPECT_EQ(backend.working_directory(), (home / "sub").string());
    // The parentheses make a subshell, whose cd leaves the shell's own folder alone; read keeps
    // that job in front until the Enter below.
    shell.type("(cd deeper; echo job-$((2+1)); read line)\r");
    ASSERT_TRUE(shell.wait_for("job-3")) << shell.screen();
    EXPECT_EQ(backend.working_directory(), (home / "sub" / "deeper").string());
    shell.type("\r");
}

TEST_F(LocalShell, VariablesThatAreNotUtf8ReachTheShellUnchanged)
{
    ::setenv("VH_LATIN1_NAME", "caf\xe9", 1);
    auto r = bash();
    // od turns the raw bytes into plain hex text, since a lone e9 is not valid UTF-8 and could not
    // be matched on the screen.
    r.command = "printf '%s' \"$VH_LATIN1_NAME\" | od -An -tx1; sleep 1";
    // The child gets its environment at the start, so the variable can be removed from this
    // process right after.
    ShellDriver shell(std::move(r));
    ::unsetenv("VH_LATIN1_NAME");
    ASSERT_FALSE(shell.m_error) << *shell.m_error;
    EXPECT_TRUE(shell.wait_for("63 61 66 e9")) << shell.screen();
}

TEST_F(LocalShell, LargeInputIsWrittenCompletely)
{
    auto r = bash();
    // Typing before stty has run would meet the canonical line buffer, which drops all past 4095 bytes.
    r.command = "stty -echo -icanon; echo raw-$((1+1)); head -c 300000 > \"$HOME/in.txt\"; "
                "echo stored-$(wc -c < \"$HOME/in.txt\")";
    ShellDriver shell(std::move(r));
    ASSERT_FALSE(shell.m_error) << *shell.m_error;
    ASSERT_TRUE(shell.wait_for("raw-2")) << shell.screen();
    // Six chunks of 50,000 make exactly the 300,000 bytes head waits for; one lost byte would
    // leave head waiting and let the test time out.
    std::string chunk(50000, 'z');
    for (int i = 0; i < 6; ++i)
        shell.type(chunk);
    EXPECT_TRUE(shell.wait_for("stored-300000")) << shell.screen();
}

TEST_F(LocalShell, AShellThatCannotStartIsAnError)
{
    auto r = bash();
    r.config.shell_program = "/nonexistent/vornhale-shell";
    ShellDriver shell(std::move(r));
    ASSERT_TRUE(shell.m_error);
    EXPECT_NE(shell.m_error->find("failed to start"), std::string::npos) << *shell.m_error;
}

TEST_F(LocalShell, DroppingTheRuntimeEndsTheShell)
{
    uint32_t pid = 0;
    {
        ShellDriver shell(bash());
        ASSERT_FALSE(shell.m_error);
        pid = *shell.runtime().backend().process_id();
        ASSERT_TRUE(shell.wait_for("vh$")) << shell.screen();
    }
    // Signal 0 only asks whether the process exists. An exited child that nobody has waited for
    // still exists, so the runtime must also have reaped it.
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

TEST_F(LocalShell, ExitIsReportedWhileABackgroundJobKeepsWriting)
{
    auto r = bash();
    // yes keeps writing from the background while the command ends after 0.3 seconds, so the exit
    // has to get past a stream of output.
    r.command = "yes & sleep 0.3";
    ShellDriver shell(std::move(r));
    ASSERT_FALSE(shell.m_error) << *shell.m_error;
    EXPECT_TRUE(shell.wait_for_exit(std::chrono::seconds(30)));
    EXPECT_EQ(shell.exits, 1);
}
