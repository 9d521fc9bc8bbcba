// The companion scripts run by real shells against a temporary HOME, and the installed integration files
// loaded by real interactive bash, zsh and fish on a pseudo-terminal, whose marks pass the OSC interceptor.
#include "app/companion/companion_scripts.h"
#include "platform/pty/pty.h"
#include "terminal_ui/grid_text/grid_text.h"
#include "terminal_ui/osc/osc_interceptor.h"
#include "terminal_ui/runtime/local_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace vh::app;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

size_t count(std::string_view haystack, std::string_view needle)
{
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

const std::string start_marker = "# >>> vornhale shell companion >>>";
const std::string end_marker = "# <<< vornhale shell companion <<<";

class CompanionHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/vh-companion-XXXXXX";
        work = ::mkdtemp(tmpl);
        home = work / "home";
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(work); }

    struct Run {
        int status;
        std::string out;
    };

    // Runs `shell` with a clean environment: the script on standard input (`-s`) or as a login command (`-lc`).
    Run run(const std::string& shell, const std::string& script, bool as_command = false)
    {
        fs::path script_file = work / "script.sh";
        fs::path out_file = work / "out.txt";
        write_file(script_file, script);
        std::string cmd = "env -i HOME='" + home.string() + "' PATH='" + path + "' " + shell
            + (as_command ? " -lc \"$(cat '" + script_file.string() + "')\"" : " -s < '" + script_file.string() + "'")
            + " > '" + out_file.string() + "' 2> '" + (work / "err.txt").string() + "'";
        int status = std::system(cmd.c_str());
        return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out_file) };
    }

    Run install(RemoteShellKind kind, const std::string& shell = "dash")
    {
        return run(shell, build_companion_install_script(kind));
    }
    Run probe(RemoteShellKind kind, const std::string& shell = "dash")
    {
        return run(shell, build_companion_probe_script(kind), true);
    }

    fs::path work;
    fs::path home;
    std::string path = "/usr/bin:/bin";
};

} // namespace

TEST_F(CompanionHome, ProbeOnAHostWithoutTheCompanion)
{
    for (const char* shell : { "dash", "bash", "zsh" }) {
        SCOPED_TRACE(shell);
        auto r = probe(RemoteShellKind::Bash, shell);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "VORNHALE_COMPANION_STATUS=missing\n");
        EXPECT_FALSE(parse_companion_probe_output(r.out));
    }
}

TEST_F(CompanionHome, InstallThenProbeForEachShellKind)
{
    struct Case {
        RemoteShellKind kind;
        const char* runner;
        fs::path hook;
        bool healthy;
    };
    const Case cases[] = {
        { RemoteShellKind::Bash, "dash", ".bashrc", true },
        { RemoteShellKind::Zsh, "bash", ".zshrc", true },
        { RemoteShellKind::Fish, "dash", ".config/fish/conf.d/vornhale.fish", true },
        { RemoteShellKind::Other, "bash", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        fs::remove_all(home);
        fs::create_directories(home);
        auto r = install(c.kind, c.runner);
        EXPECT_EQ(r.status, 0) << read_file(work / "err.txt");
        EXPECT_EQ(parse_companion_install_output(r.out), CompanionInstallOutcome::Installed);
        fs::path program = home / ".vornhale/bin/vornhale-companion";
        EXPECT_EQ(fs::status(program).permissions() & fs::perms::all, fs::perms::owner_all);
        for (const char* f : { "vornhale.bash", "vornhale.zsh", "vornhale.fish" })
            EXPECT_TRUE(fs::exists(home / ".vornhale/current/shell" / f)) << f;
        if (!c.hook.empty()) {
            std::string hook = read_file(home / c.hook);
            EXPECT_EQ(count(hook, start_marker), 1u);
            EXPECT_EQ(count(hook, end_marker), 1u);
        }
        for (const char* shell : { "dash", "zsh" }) {
            auto p = probe(c.kind, shell);
            auto parsed = parse_companion_probe_output(p.out);
            ASSERT_TRUE(parsed) << p.out;
            EXPECT_EQ(parsed->version, "0.1.3");
            EXPECT_EQ(parsed->protocol, 1u);
            EXPECT_EQ(parsed->healthy, c.healthy) << p.out;
            if (!c.healthy) {
                EXPECT_NE(p.out.find("VORNHALE_COMPANION_HEALTH_MISSING=payload\n"), std::string::npos);
                EXPECT_NE(p.out.find("VORNHALE_COMPANION_HEALTH_MISSING=hook\n"), std::string::npos);
            }
        }
    }
}

TEST_F(CompanionHome, BashProfileChoiceAndRepeatedInstalls)
{
    ASSERT_EQ(install(RemoteShellKind::Bash).status, 0);
    EXPECT_TRUE(fs::exists(home / ".bash_profile"));
    ASSERT_EQ(install(RemoteShellKind::Bash).status, 0);
    std::string bashrc = read_file(home / ".bashrc");
    EXPECT_EQ(count(bashrc, start_marker), 1u);
    EXPECT_EQ(count(read_file(home / ".bash_profile"), start_marker), 1u);
    EXPECT_TRUE(bashrc.starts_with("\n\n" + start_marker)); // one more blank line per installation
    // Only one staging folder survives.
    int stages = 0;
    for (const auto& e : fs::directory_iterator(home / ".vornhale"))
        stages += e.path().filename().string().starts_with("staging.");
    EXPECT_EQ(stages, 1);

    fs::remove_all(home);
    fs::create_directories(home);
    write_file(home / ".bash_login", "login\n");
    write_file(home / ".profile", "profile\n");
    ASSERT_EQ(install(RemoteShellKind::Bash).status, 0);
    EXPECT_FALSE(fs::exists(home / ".bash_profile"));
    EXPECT_EQ(count(read_file(home / ".bash_login"), start_marker), 1u);
    EXPECT_EQ(read_file(home / ".profile"), "profile\n");
}

TEST_F(CompanionHome, UninstallKeepsUserContentAndRemovesEverythingElse)
{
    write_file(home / ".bashrc", "alias ll='ls -l'\n");
    write_file(home / ".zshrc", "export A=1\n");
    ASSERT_EQ(install(RemoteShellKind::Bash).status, 0);
    ASSERT_EQ(install(RemoteShellKind::Zsh).status, 0);
    ASSERT_EQ(install(RemoteShellKind::Fish).status, 0);
    fs::permissions(home / ".bashrc", fs::perms::owner_read | fs::perms::owner_write);

    auto r = run("dash", "\"$HOME/.vornhale/bin/vornhale-companion\" uninstall --machine\n");
    EXPECT_EQ(parse_companion_install_output(r.out), CompanionInstallOutcome::Uninstalled);
    EXPECT_FALSE(fs::exists(home / ".vornhale"));
    // The blank line written before each block stays, the block goes, the file keeps its mode.
    EXPECT_EQ(read_file(home / ".bashrc"), "alias ll='ls -l'\n\n");
    EXPECT_EQ(fs::status(home / ".bashrc").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(home / ".zshrc"), "export A=1\n\n");
    EXPECT_EQ(read_file(home / ".config/fish/conf.d/vornhale.fish"), "\n");

    ASSERT_EQ(install(RemoteShellKind::Bash).status, 0);
    r = run("bash", "\"$HOME/.vornhale/bin/vornhale-companion\" uninstall\n");
    EXPECT_EQ(r.out, "Vornhale shell companion uninstalled from ~/.vornhale.\n");
    EXPECT_EQ(parse_companion_install_output(r.out), CompanionInstallOutcome::Unreported);

    // The program without arguments or with an unknown one exits with status 2.
    ASSERT_EQ(install(RemoteShellKind::Bash).status, 0);
    r = run("dash", "\"$HOME/.vornhale/bin/vornhale-companion\"\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Protocol: 1\n"), std::string::npos);
    EXPECT_EQ(run("dash", "\"$HOME/.vornhale/bin/vornhale-companion\" bogus\n").status, 2);
}

TEST_F(CompanionHome, StartMarkerWithoutEndMarkerLeavesTheFileAlone)
{
    const std::string user = "one\n" + start_marker + "\ntwo\nthree\n";
    write_file(home / ".bashrc", user);
    auto r = install(RemoteShellKind::Bash);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(parse_companion_install_output(r.out), CompanionInstallOutcome::Unreported);
    EXPECT_EQ(read_file(home / ".bashrc"), user);
    EXPECT_NE(read_file(work / "err.txt").find("left unchanged"), std::string::npos);

    // Uninstall stops as well instead of cutting the file short.
    write_file(home / ".bashrc", "x\n");
    ASSERT_EQ(install(RemoteShellKind::Bash).status, 0);
    write_file(home / ".bashrc", user);
    r = run("dash", "\"$HOME/.vornhale/bin/vornhale-companion\" uninstall --machine\n");
    EXPECT_EQ(read_file(home / ".bashrc"), user);
    EXPECT_NE(parse_companion_install_output(r.out), CompanionInstallOutcome::Uninstalled);
    for (const auto& e : fs::directory_iterator(home))
        EXPECT_EQ(e.path().filename().string().find(".vornhale."), std::string::npos) << e.path();
}

TEST_F(CompanionHome, SymlinkedStartupFileStaysALink)
{
    write_file(home / "dotfiles/bashrc", "mine\n");
    fs::create_symlink(home / "dotfiles/bashrc", home / ".bashrc");
    ASSERT_EQ(install(RemoteShellKind::Bash).status, 0);
    EXPECT_TRUE(fs::is_symlink(home / ".bashrc"));
    EXPECT_EQ(count(read_file(home / "dotfiles/bashrc"), start_marker), 1u);
    ASSERT_EQ(run("dash", "\"$HOME/.vornhale/bin/vornhale-companion\" uninstall --machine\n").status, 0);
    EXPECT_TRUE(fs::is_symlink(home / ".bashrc"));
    EXPECT_EQ(read_file(home / "dotfiles/bashrc"), "mine\n\n");
}

TEST_F(CompanionHome, SymlinkedStartupFileWithoutReadlinkF)
{
    // A host whose readlink knows no -f (older macOS, minimal systems).
    write_file(home / "bin/readlink", "#!/bin/sh\n"
                                      "case \"$1\" in -*) echo \"readlink: illegal option -- $1\" >&2; exit 1;; esac\n"
                                      "exec /usr/bin/readlink \"$@\"\n");
    fs::permissions(home / "bin/readlink", fs::perms::owner_all);
    path = (home / "bin").string() + ":/usr/bin:/bin";

    struct Case {
        const char* name;
        RemoteShellKind kind;
        fs::path link;                 // the start-up file, a symbolic link
        std::vector<fs::path> targets; // what each link in the chain points to, relative or absolute
    };
    const fs::path fish_hook = home / ".config/fish/conf.d/vornhale.fish";
    const Case cases[] = {
        { "bash, relative chain", RemoteShellKind::Bash, home / ".bashrc", { "dotfiles/bashrc", "../real/bashrc" } },
        { "zsh, absolute", RemoteShellKind::Zsh, home / ".zshrc", { home / "real/zshrc" } },
        { "fish, relative then absolute", RemoteShellKind::Fish, fish_hook, { "../../../real/link", home / "real/fish" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each link sits where the previous one points; the last target is the real file.
        fs::path at = c.link;
        for (const auto& target : c.targets) {
            fs::create_directories(at.parent_path());
            fs::create_symlink(target, at);
            at = target.is_absolute() ? target : at.parent_path() / target;
        }
        write_file(at, "mine\n");
        auto r = install(c.kind);
        ASSERT_EQ(r.status, 0) << read_file(work / "err.txt");
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(count(read_file(at), start_marker), 1u);
        ASSERT_EQ(run("dash", "\"$HOME/.vornhale/bin/vornhale-companion\" uninstall --machine\n").status, 0)
            << read_file(work / "err.txt");
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(read_file(at), "mine\n\n");
    }
}

namespace {

// Runs an interactive shell on a PTY and collects the marks its integration emits.
class ShellSession {
public:
    ShellSession(const std::string& program, const fs::path& home)
    {
        vh::platform::PtySpawnOptions o;
        o.program = program;
        o.arguments = { "-i" };
        o.working_directory = home;
        o.environment = { { "HOME", home.string() }, { "PATH", "/usr/bin:/bin" }, { "TERM", "xterm-256color" },
                          { "LANG", "C.UTF-8" } };
        auto pty = vh::platform::Pty::spawn(o);
        if (pty)
            m_pty.emplace(std::move(*pty));
    }
    bool started() const { return m_pty.has_value(); }

    void send(std::string_view text)
    {
        auto bytes = std::as_bytes(std::span(text.data(), text.size()));
        while (!bytes.empty()) {
            auto n = m_pty->write(bytes);
            if (!n)
                return;
            bytes = bytes.subspan(*n);
        }
    }

    // Waits until the collected marks contain `needle` (as rendered by `marks`).
    bool wait_for(std::string_view needle, std::chrono::seconds limit = std::chrono::seconds(15))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        std::byte buf[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_marks.find(needle, m_consumed) != std::string::npos) {
                m_consumed = m_marks.find(needle, m_consumed) + needle.size();
                return true;
            }
            pollfd fd { m_pty->master_fd(), POLLIN, 0 };
            ::poll(&fd, 1, 50);
            auto r = m_pty->read(buf);
            if (!r || r->status == vh::platform::PtyRead::Closed)
                return false;
            if (r->status != vh::platform::PtyRead::Data)
                continue;
            auto items = m_interceptor.feed({ reinterpret_cast<const uint8_t*>(buf), r->count });
            for (const auto& item : items) {
                if (auto* e = std::get_if<vh::term_ui::OscEvent>(&item))
                    m_marks += render(*e);
                else if (auto* b = std::get_if<std::vector<uint8_t>>(&item); b && !b->empty())
                    m_marks += "."; // some output
            }
        }
        return false;
    }
    const std::string& marks() const { return m_marks; }

private:
    static std::string render(const vh::term_ui::OscEvent& e)
    {
        using namespace vh::term_ui::osc;
        if (auto* w = std::get_if<WorkingDirectory>(&e))
            return "[cwd " + w->path + "]";
        if (std::holds_alternative<ShellPromptStart>(e))
            return "[A]";
        if (std::holds_alternative<ShellCommandStart>(e))
            return "[B]";
        if (std::holds_alternative<ShellCommandExecuted>(e))
            return "[C]";
        if (auto* d = std::get_if<ShellCommandFinished>(&e))
            return "[D " + (d->exit_code ? std::to_string(*d->exit_code) : std::string("-")) + "]";
        return "[?]";
    }

    std::optional<vh::platform::Pty> m_pty;
    vh::term_ui::OscInterceptor m_interceptor;
    std::string m_marks;
    size_t m_consumed { 0 };
};

} // namespace

TEST_F(CompanionHome, InteractiveShellsEmitMarksThroughTheInstalledIntegration)
{
    struct Case {
        RemoteShellKind kind;
        const char* shell;
    };
    const Case cases[] = { { RemoteShellKind::Bash, "bash" }, { RemoteShellKind::Zsh, "zsh" },
                           { RemoteShellKind::Fish, "fish" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        fs::remove_all(home);
        fs::create_directories(home / "a b");
        ASSERT_EQ(install(c.kind).status, 0);
        ShellSession session(c.shell, home);
        ASSERT_TRUE(session.started());
        // The first prompt: A, the working directory, then B at the end of the prompt text.
        ASSERT_TRUE(session.wait_for("[A][cwd " + home.string() + "]")) << session.marks();
        ASSERT_TRUE(session.wait_for("[B]")) << session.marks();
        session.send("cd 'a b'\n");
        ASSERT_TRUE(session.wait_for("[C]")) << session.marks();
        ASSERT_TRUE(session.wait_for("[D 0]")) << session.marks();
        ASSERT_TRUE(session.wait_for("[A][cwd " + (home / "a b").string() + "]")) << session.marks();
        ASSERT_TRUE(session.wait_for("[B]")) << session.marks();
        session.send("false\n");
        ASSERT_TRUE(session.wait_for("[C]")) << session.marks();
        ASSERT_TRUE(session.wait_for("[D 1]")) << session.marks();
        session.send("exit\n");
    }
}

namespace {

// Collects the runtime's events of a local shell until a predicate holds.
struct RuntimeEvents {
    std::vector<vh::term_ui::TerminalRuntimeEvent> all;

    template<typename Pred>
    bool pump_until(vh::term_ui::TerminalRuntime& runtime, vh::Receiver<vh::term_ui::WakeSignal>& wake, Pred done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            runtime.proxy().clear_wake_pending();
            while (auto e = runtime.events().try_recv())
                all.push_back(std::move(*e));
            if (done())
                return true;
            wake.recv_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    template<typename T>
    std::vector<T> of() const
    {
        std::vector<T> out;
        for (const auto& e : all)
            if (auto* x = std::get_if<T>(&e))
                out.push_back(*x);
        return out;
    }
};

} // namespace

TEST_F(CompanionHome, IntegratedBashThroughTheRuntimeReportsMarks)
{
    using namespace vh::term_ui;
    fs::create_directories(home / "a b");
    ASSERT_EQ(install(RemoteShellKind::Bash).status, 0);
    ::setenv("HOME", home.c_str(), 1);
    auto [wake_tx, wake_rx] = vh::channel<WakeSignal>();
    LocalShellRequest request;
    request.size = { 8, 16, 80, 24 };
    request.wake = std::move(wake_tx);
    request.config.shell_program = "bash";
    request.shell_integration = ShellIntegrationOptions { "", true };
    auto started = start_local_shell(std::move(request));
    ASSERT_TRUE(started.has_value()) << started.error().to_string();
    TerminalRuntime& runtime = *started;
    RuntimeEvents events;

    using runtime_event::ShellCommandStart;
    using runtime_event::WorkingDirectory;
    ASSERT_TRUE(events.pump_until(runtime, wake_rx, [&] { return !events.of<ShellCommandStart>().empty(); }));
    EXPECT_EQ(events.of<runtime_event::ShellPromptStart>().size(), 1u);
    ASSERT_FALSE(events.of<WorkingDirectory>().empty());
    EXPECT_EQ(events.of<WorkingDirectory>().back().path, home.string());
    vh::term::Point start = events.of<ShellCommandStart>().back().point;
    EXPECT_GT(start.column, 0u); // after the prompt text

    // What is typed at the prompt reads back from the grid from the mark on.
    std::string typed = "cd 'a b'";
    runtime.write({ typed.begin(), typed.end() });
    std::optional<TypedCommand> command;
    ASSERT_TRUE(events.pump_until(runtime, wake_rx, [&] {
        command = typed_command_text(runtime.shared(), 80, { start });
        return command && command->text == typed;
    })) << (command ? command->text : "<none>");
    EXPECT_EQ(command->cursor_index, typed.size());

    runtime.write({ '\r' });
    ASSERT_TRUE(events.pump_until(runtime, wake_rx, [&] { return events.of<ShellCommandStart>().size() == 2; }));
    EXPECT_EQ(events.of<runtime_event::ShellCommandExecuted>().size(), 1u);
    auto finished = events.of<runtime_event::ShellCommandFinished>();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].exit_code, 0);
    EXPECT_EQ(events.of<WorkingDirectory>().back().path, (home / "a b").string());
}
