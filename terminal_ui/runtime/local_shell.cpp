/*
 * Starts a shell on a pseudo-terminal and returns a runtime connected to it. A plan is worked out
 * first from the request and the process environment: program, arguments, folder and variables.
 * The start then creates the engine state, spawns the child, links a channel to a waker and hands
 * the event loop to its own thread. After that the back end reaches the loop only by sending
 * messages, and its destructor ends the loop by closing the channel and then joining the thread.
 */
#include "terminal_ui/runtime/local_shell.h"

#include "base/log.h"
#include "terminal_ui/completion/local_commands.h"
#include "terminal_ui/completion/local_executor.h"
#include "terminal_ui/runtime/event_loop.h"
#include "terminal_ui/text/text_utils.h"

#include <algorithm>
#include <cmath>
#include <pthread.h>
#include <pwd.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace vh::term_ui {

namespace {

constexpr std::string_view default_term = "xterm-256color";
constexpr std::string_view default_tab_title_prefix = "vornhale:tab:";

// Drops the fraction, so a cell 16.8 pixels high is reported as 16. The test is written as a
// negation so that NaN gives 0 along with zero and negative values. The upper limit is checked
// before the cast, because converting a float outside the range of uint16_t is undefined.
uint16_t whole_pixels(float value)
{
    if (!(value > 0))
        return 0;
    return value >= 65535.0f ? 65535 : uint16_t(std::trunc(value));
}

std::optional<std::string> lookup(const Environment& env, std::string_view name)
{
    for (const auto& [key, value] : env)
        if (key == name)
            return value;
    return std::nullopt;
}

// Replaces the first entry of that name in place, or appends one. Names are compared exactly,
// including case, and a second entry with the same name would be left as it is.
void set_variable(Environment& env, std::string name, std::string value)
{
    for (auto& entry : env)
        if (entry.first == name) {
            entry.second = std::move(value);
            return;
        }
    env.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> passwd_shell()
{
    // sysconf returns -1 when the system states no limit, and a fixed size is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, with found left null, so both are
    // checked.
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr
        || found->pw_shell == nullptr)
        return std::nullopt;
    // The field points into buf, which ends with this function, hence the copy.
    return std::string(found->pw_shell);
}

// Trims only for the test: a value that passes is returned with its surrounding spaces intact.
std::optional<std::string> non_blank(const std::optional<std::string>& value)
{
    if (!value || trim(*value).empty())
        return std::nullopt;
    return value;
}

// Sends to the event loop; a loop that has ended simply drops what it is sent.
class LocalTerminalBackend final : public TerminalBackend {
public:
    // Members are initialized in the order they are declared, so m_start_directory must stay
    // declared before m_executor, which is built from it. The parameter of similar name has been
    // moved from by then.
    LocalTerminalBackend(vh::Sender<RuntimeMessage> messages, std::optional<std::filesystem::path> start_directory,
                         uint32_t pid, platform::PtyForeground foreground, std::thread thread,
                         const Environment& environment)
        : m_messages(std::move(messages))
        , m_start_directory(std::move(start_directory))
        , m_pid(pid)
        , m_foreground(std::move(foreground))
        , m_thread(std::move(thread))
        , m_environment(environment.begin(), environment.end())
        , m_executor(make_local_executor({ .start_directory = m_start_directory }))
    {
    }
    ~LocalTerminalBackend() override
    {
        m_messages = {}; // disconnects: a loop not told to shut down ends on the closed channel
        // The join has to follow the disconnect, or it could wait for a loop that has no reason to
        // end. It cannot be left out either: destroying a joinable std::thread terminates the
        // program.
        if (m_thread.joinable())
            m_thread.join();
    }

    void write(std::vector<uint8_t> bytes) override
    {
        m_messages.send(runtime_message::Input { std::move(bytes) });
    }
    void resize(TerminalSize size) override
    {
        m_messages.send(runtime_message::Resize { platform::PtySize {
            .rows = size.rows, .columns = size.columns, .cell_width = whole_pixels(size.cell_width),
            .cell_height = whole_pixels(size.cell_height) } });
    }
    void shutdown() override { m_messages.send(runtime_message::Shutdown {}); }
    std::optional<uint32_t> process_id() const override
    {
        // A pid of 0 stands for no process.
        return m_pid != 0 ? std::optional(m_pid) : std::nullopt;
    }
    bool is_remote() const override { return false; }
    // Where the job in the terminal's foreground is now (the shell at its prompt, after any `cd`): a shell that
    // reports no folder still has one. None when it cannot be read, rather than the folder the shell started in.
    std::optional<std::string> working_directory() const override
    {
        // Asks for the foreground process group on each call and looks up the folder of the
        // process with that number, so the answer follows the running job. Either step may fail,
        // and both failures give none.
        auto group = m_foreground.process_group();
        auto folder = group ? platform::process_working_directory(*group) : std::nullopt;
        if (!folder)
            return std::nullopt;
        return to_utf8(chars_vec(folder->string()));
    }
    AutocompleteContext completion_context() const override
    {
        return local_completion_context(m_start_directory, m_environment);
    }
    AutocompleteExecutor command_executor() const override { return m_executor; }

private:
    vh::Sender<RuntimeMessage> m_messages;
    std::optional<std::filesystem::path> m_start_directory;
    uint32_t m_pid;
    platform::PtyForeground m_foreground;
    std::thread m_thread;
    std::map<std::string, std::string> m_environment; // the child's, complete
    AutocompleteExecutor m_executor;
};

} // namespace

// Neither '/' nor '_' is among the word separators, while '.', '-' and ':' are.
term::Config build_engine_config(size_t scrollback_lines, bool block_cursor)
{
    return term::Config {
        .history_lines = scrollback_lines,
        .word_separators = U",\u2502`|:\"' ()[]{}<>\t.-=+*#&!@%^;?\\~",
        .default_cursor_style = { block_cursor ? term::CursorShape::Block : term::CursorShape::Beam, false },
        .kitty_keyboard = true,
        .osc52 = term::Osc52::OnlyCopy,
    };
}

Environment process_environment()
{
    Environment env;
    // The list ends with a null pointer, and environ itself can be null once the environment has
    // been cleared.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        // Splits at the first '=', so "A=b=c" gives the name A and the value "b=c". Entries with
        // no '=' or with an empty name are left out.
        auto eq = text.find('=');
        // Values that are not UTF-8 (a Latin-1 file name, say) reach the child byte for byte.
        if (eq == std::string_view::npos || eq == 0)
            continue;
        env.emplace_back(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
    return env;
}

// Chooses the program from the first source that is not blank: the one-off command, the configured
// shell, SHELL, the passwd entry, then /bin/sh. The environment starts as a copy of the process's
// own, and the terminal's variables are then set over it.
LocalShellPlan plan_local_shell(const LocalShellRequest& request, const Environment& process_env)
{
    LocalShellPlan plan;
    const auto& config = request.config;
    if (request.command && !trim(*request.command).empty()) {
        plan.program = "/bin/sh";
        // The command stays one argument, so /bin/sh does the splitting and quoting.
        plan.arguments = { "-c", std::string(trim(*request.command)) };
    } else if (config.shell_program && !trim(*config.shell_program).empty()) {
        // The whole trimmed setting is the program; it is not split into arguments.
        plan.program = std::string(trim(*config.shell_program));
    } else if (auto shell = non_blank(lookup(process_env, "SHELL")); shell && is_valid_utf8(*shell)) {
        // A SHELL that is blank or not valid UTF-8 is passed over in favour of the passwd entry.
        plan.program = *shell; // used as found
    } else if (auto entry = non_blank(passwd_shell())) {
        plan.program = *entry;
    } else {
        plan.program = "/bin/sh";
    }

    plan.start_directory = resolve_start_directory(request.start_directory, config.skip_home_directory);

    plan.environment = process_env;
    std::string term(trim(config.term));
    set_variable(plan.environment, "TERM", term.empty() ? std::string(default_term) : term);
    // With a blank setting, a COLORTERM inherited from the process stays as it was.
    if (config.color_term && !trim(*config.color_term).empty())
        set_variable(plan.environment, "COLORTERM", std::string(trim(*config.color_term)));
    set_variable(plan.environment, "TERM_PROGRAM", "vornhale");
    bool integration = request.shell_integration && request.shell_integration->enabled;
    // Written in both cases, so that a "1" inherited from an enclosing terminal does not reach a
    // shell started with integration off. A request without integration options counts as off.
    set_variable(plan.environment, "VORNHALE_SHELL_INTEGRATION", integration ? "1" : "0");
    if (integration) {
        std::string prefix(trim(request.shell_integration->tab_title_prefix));
        set_variable(plan.environment, "VORNHALE_TAB_TITLE_PREFIX",
                     prefix.empty() ? std::string(default_tab_title_prefix) : prefix);
    }
    // Set last, once the program is settled, so the child sees the shell it really runs under. For
    // a one-off command that is /bin/sh.
    set_variable(plan.environment, "SHELL", plan.program);
    return plan;
}

// Any failure returns before the reader thread exists, so there is no thread to stop on those
// paths.
Result<TerminalRuntime> start_local_shell(LocalShellRequest request)
{
    // The proxy adds events to this queue from the reader thread, and the returned runtime holds
    // the same queue to take them out.
    auto events = std::make_shared<RuntimeEventQueue>();
    RuntimeEventProxy proxy(events, request.wake);

    const TerminalSize size = request.size;
    // The engine gets at least one column and one row, so a view not yet laid out, with size 0 by
    // 0, still gives a 1 by 1 grid.
    auto shared = std::make_shared<RuntimeShared>(
        build_engine_config(request.config.scrollback_lines, request.config.block_cursor),
        term::Size { .columns = std::max<size_t>(size.columns, 1), .screen_lines = std::max<size_t>(size.rows, 1),
                     .cell_width = size.cell_width, .cell_height = size.cell_height },
        proxy);

    LocalShellPlan plan = plan_local_shell(request, process_environment());
    platform::PtySpawnOptions options {
        .program = plan.program,
        .arguments = plan.arguments,
        .working_directory = plan.start_directory,
        .environment = plan.environment,
        .size = { .rows = size.rows, .columns = size.columns, .cell_width = whole_pixels(size.cell_width),
                  .cell_height = whole_pixels(size.cell_height) },
    };
    auto pty = platform::Pty::spawn(options);
    if (!pty.has_value())
        return fail(std::move(pty).error().with_context("start local shell"));
    // The pid and the foreground handle are taken now because the pty is moved into the event loop
    // below.
    uint32_t pid = pty->pid();
    platform::PtyForeground foreground = pty->foreground();

    auto waker = platform::Waker::create();
    if (!waker.has_value())
        return fail(std::move(waker).error().with_context("start local shell"));
    // Shared by the loop, which polls it, and the channel's callback, which signals it, so it
    // lives as long as either needs it.
    auto shared_waker = std::make_shared<platform::Waker>(std::move(*waker));
    auto [messages_tx, messages_rx] = vh::channel<RuntimeMessage>();
    // Set before the receiver moves into the loop and before anything is sent. Without it a
    // message would sit in the channel while the loop sleeps in poll with no timeout.
    messages_rx.set_waker([shared_waker] { shared_waker->wake(); });

    auto loop = std::make_unique<EventLoop>(EventLoop {
        .pty = std::move(*pty),
        .waker = shared_waker,
        .messages = std::move(messages_rx),
        .shared = shared,
        .proxy = proxy,
        .drain_on_exit = true,
        .interceptor = {},
        .buffer = {},
    });
    // The thread owns the loop, and with it the pty and the receiver, which are released when the
    // thread's function is destroyed. Linux limits a thread name to 15 characters; this one has
    // 10.
    std::thread thread([loop = std::move(loop)] {
        ::pthread_setname_np(::pthread_self(), "PTY reader");
        run_event_loop(*loop);
    });

    // The back end receives the only sender, which is why dropping it in the destructor closes the
    // channel. It also takes the thread, so destroying the back end waits for the loop to end.
    auto backend = std::make_unique<LocalTerminalBackend>(std::move(messages_tx), plan.start_directory, pid,
                                                          std::move(foreground), std::move(thread),
                                                          plan.environment);
    return TerminalRuntime(std::move(shared), std::move(proxy), std::move(backend), std::move(events), size,
                           request.config.colors);
}

} // namespace vh::term_ui
