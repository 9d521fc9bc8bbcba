// key_latency: keystroke to pixels on screen, ours beside xterm and alacritty, in one run on one Xvfb. Every terminal
// shows the same 80×24 grid in DejaVu Sans Mono 16 px running `bash --norc` with its cursor hidden; letters are
// typed through XTEST, each after a quiet pause, and the prompt row is read back every 1 ms until it changes. Prints
// each terminal's median and p95 and their ratios to its peer's. Goal: ours ≤ the peer in both.
// Ours runs as terminal_host (the view's example) and as this program's own window around the view (a local tab
// and an SSH tab to the sshd fixture, completion on and off). A local row's peer is xterm running bash; an SSH row's
// is xterm running OpenSSH's ssh to the same sshd with the same key and user, so both pay the same round trip.
// Without a display it re-runs itself under xvfb-run; a peer that is not installed is left out.
// VH_BENCH_SMOKE=1: 3 keys, ours (local) and xterm only. VH_KEY_LATENCY_ONLY=TEXT: only the terminals whose label
// holds TEXT, beside their peers. VH_KEY_LATENCY_KEYS=N: N keys each instead of 60. VH_KEY_LATENCY_POLL_US=N: the row
// read every N µs instead of 1000: a 1 ms reading rounds every figure up to the next read, which hides a gap of a
// fraction of a millisecond (reading more often also keeps the X server busier, for every terminal alike).
#include "bench/common/child_program.h"
#include "bench/common/ssh_tab.h"
#include "bench/common/x_screen.h"
#include "bench/programs.h"
#include "terminal_ui/completion/sidecar_service.h"
#include "terminal_ui/runtime/local_shell.h"
#include "terminal_ui/view/examples/view_window.h"
#include "terminal_ui/view/terminal_view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace key_latency {

using namespace vh;
using namespace vh::term_ui;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int grid_columns = 80;
constexpr int grid_rows = 24;
constexpr int cell_width = 10;  // DejaVu Sans Mono at 16 px
constexpr int cell_height = 19;
// bash without start-up files, a bare prompt; the cursor is hidden once the terminal is up.
constexpr const char* shell_line = "exec env PS1='$ ' /bin/bash --norc --noprofile";

// ---- our window --------------------------------------------------------------------------------------------

TerminalAppearance appearance()
{
    TerminalAppearance a = TerminalAppearance::default_appearance();
    a.font.family = "DejaVu Sans Mono";
    a.font_size = { 16, FontSize::Unit::Pixels };
    a.padding = { 0, 0, 0, 0 };
    return a;
}

int run_window(TerminalView view, bool completion, const char* title)
{
    // The view keeps a column for its scrollbar beside the grid.
    const examples::ViewWindowOptions window { { cell_width * grid_columns + scrollbar_reservation,
                                                 cell_height * grid_rows },
                                               title, {} };
    return examples::run_view_window(std::move(view), window, [completion](ui::App& app, ui::WindowHandle<TerminalView> h) {
        if (!completion)
            return;
        (void)h.update(app, [](TerminalView& v, ui::Window&, ui::Context<TerminalView>& cx) {
            const fs::path self = fs::canonical("/proc/self/exe");
            auto paths = resolve_sidecar_paths(self.parent_path().parent_path() / "app");
            v.set_completion_service(
                make_autocomplete_handler(std::make_shared<FigAutocompleteService>(paths), cx.app().dispatcher()));
        });
    });
}

int run_local_view(bool completion)
{
    LocalShellRequest request;
    request.size = TerminalSize { cell_width, cell_height, grid_columns, grid_rows };
    request.config.shell_program = "/bin/bash";
    request.command = shell_line;
    auto started = start_local_terminal(request, appearance(), examples::plain_completion_hooks());
    if (!started.has_value()) {
        std::fprintf(stderr, "%s\n", started.error().to_string().c_str());
        return 1;
    }
    return run_window(std::move(*started), completion, "key_latency local");
}

int run_ssh_view(const bench::SshServerInfo& info, bool completion)
{
    auto tab = bench::start_ssh_tab(info, TerminalSize { cell_width, cell_height, grid_columns, grid_rows }, completion,
                                    std::string(shell_line) + "\n");
    if (!tab)
        return 1;
    const int code = run_window(TerminalView(std::move(tab->session.runtime), std::move(tab->wake), appearance(),
                                             examples::plain_completion_hooks()),
                                completion, "key_latency ssh");
    tab->session.helper.detach();
    tab->session.bridge.detach();
    ::_exit(code);
}

// ---- the measuring side ------------------------------------------------------------------------------------

struct Figures {
    double median { 0 }, p95 { 0 };
    size_t keys { 0 };
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

pid_t spawn(const std::vector<std::string>& argv)
{
    return bench::spawn_program(argv, [] {
        ::setenv("PS1", "$ ", 1);
        ::unsetenv("PROMPT_COMMAND");
        ::unsetenv("QT_QPA_PLATFORM");
        ::setenv("VORNHALE_LOG", "warn", 1);
        ::setenv("VH_BINARY_DIR", fs::canonical("/proc/self/exe").parent_path().parent_path().c_str(), 1);
        // terminal_host reports its screen on standard output: nothing to read here.
        if (int null = ::open("/dev/null", O_WRONLY); null >= 0)
            ::dup2(null, 1);
    });
}

// Waits until the area has shown the same pixels for `quiet`.
bool settle(bench::XScreen& x, const bench::XArea& area, std::chrono::milliseconds quiet, std::chrono::seconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    auto last = x.pixels(area);
    auto since = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto now = x.pixels(area);
        if (now != last) {
            last = std::move(now);
            since = Clock::now();
        } else if (Clock::now() - since >= quiet) {
            return true;
        }
    }
    return false;
}

void type_text(bench::XScreen& x, const std::string& text)
{
    for (char c : text) {
        if (c == ' ')
            x.tap_keysym(0x20);
        else if (c == '\n')
            x.tap_keysym(0xff0d); // Return
        else
            x.tap(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

// One terminal: starts it, hides its cursor, clears its screen, then times `keys` letters on the prompt row.
std::chrono::microseconds poll_interval()
{
    static const std::chrono::microseconds interval = [] {
        const char* n = std::getenv("VH_KEY_LATENCY_POLL_US");
        return n && std::atoi(n) > 0 ? std::chrono::microseconds(std::atoi(n)) : std::chrono::milliseconds(1);
    }();
    return interval;
}

std::optional<Figures> measure(bench::XScreen& x, const std::string& label, const std::vector<std::string>& argv,
                               int keys, bool resize)
{
    const auto before = x.mapped_windows();
    pid_t pid = spawn(argv);
    auto window = x.wait_for_new_window(before, 200, 200, std::chrono::seconds(20));
    if (!window) {
        std::fprintf(stderr, "key_latency: %s showed no window\n", label.c_str());
        bench::end_program(pid);
        return std::nullopt;
    }
    if (resize) {
        x.resize(*window, int(cell_width * grid_columns + scrollbar_reservation), cell_height * grid_rows);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    auto area = x.area(*window);
    x.point_at(area->x + area->width / 2, area->y + area->height / 2, *window);
    settle(x, *area, std::chrono::milliseconds(300), std::chrono::seconds(20));
    // Hidden by a key sequence typed at the prompt: "printf" of an escape needs no shifted keys through `tput`.
    type_text(x, "tput civis\nclear\n");
    settle(x, *area, std::chrono::milliseconds(300), std::chrono::seconds(10));
    area = x.area(*window);
    // The prompt row, with the padding above it: the top twelfth of the window holds it in every terminal.
    const bench::XArea row { area->x, area->y, area->width, area->height / 12 };
    std::vector<double> ms;
    for (int i = 0; i < keys; ++i) {
        // A quiet pause between keys, not a whole number of milliseconds, so the keys fall at every phase.
        std::this_thread::sleep_for(std::chrono::microseconds(40000 + 137 * i));
        const auto baseline = x.pixels(row);
        const char letter = char('a' + i % 26);
        const auto sent = Clock::now();
        x.tap(letter);
        std::optional<double> seen;
        while (Clock::now() - sent < std::chrono::seconds(2)) {
            if (x.pixels(row) != baseline) {
                seen = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                break;
            }
            std::this_thread::sleep_for(poll_interval());
        }
        if (seen)
            ms.push_back(*seen);
    }
    x.tap_keysym('u', true); // the typed line goes before the terminal does
    bench::end_program(pid);
    if (ms.empty()) {
        std::fprintf(stderr, "key_latency: %s never showed a key\n", label.c_str());
        return std::nullopt;
    }
    return Figures { percentile(ms, 0.5), percentile(ms, 0.95), ms.size() };
}

bool installed(const char* program)
{
    return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

// OpenSSH's client to the fixture, as a peer terminal runs it: the fixture's host key trusted through a known-hosts
// file of its own (nothing else is read or written), the same key and user as our SSH tab, a terminal forced, no
// agent, no shared connection, and the same bash line as the remote command.
std::optional<std::vector<std::string>> openssh_command(const bench::SshServed& served)
{
    const auto& i = served.info;
    const fs::path known = served.keys.path() / "known_hosts";
    {
        std::ofstream out(known);
        out << "[127.0.0.1]:" << i.port << " " << bench::file_text(i.host_key);
        if (!out)
            return std::nullopt;
    }
    return std::vector<std::string> { "ssh", "-F", "/dev/null", "-tt", "-p", std::to_string(i.port), "-i",
                                      i.key.string(), "-o", "IdentitiesOnly=yes", "-o", "IdentityAgent=none", "-o",
                                      "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o",
                                      "UserKnownHostsFile=" + known.string(), "-o", "GlobalKnownHostsFile=/dev/null",
                                      "-o", "ControlMaster=no", "-o", "ControlPath=none", "-o", "LogLevel=ERROR",
                                      i.user + "@127.0.0.1", shell_line };
}

int keys_per_terminal(bool smoke)
{
    if (smoke)
        return 3;
    if (const char* n = std::getenv("VH_KEY_LATENCY_KEYS"); n && std::atoi(n) > 0)
        return std::atoi(n);
    // p95 of 30 keys is the second worst key and moved by a whole poll from run to run; of 100 it is the sixth.
    return 100;
}

int run_all()
{
    auto x = bench::XScreen::connect();
    if (!x) {
        std::fprintf(stderr, "key_latency: no X server with XTEST\n");
        return 1;
    }
    const bool smoke = std::getenv("VH_BENCH_SMOKE") != nullptr;
    const int keys = keys_per_terminal(smoke);
    // This program again through its own link, by whose name the benchmarks' one executable picks it.
    const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    const fs::path self = build / "bench" / "key_latency";
    const fs::path host = build / "terminal_ui" / "view" / "terminal_host";
    const std::string geometry = std::to_string(grid_columns) + "x" + std::to_string(grid_rows);
    const std::string local_peer = "xterm";
    const std::string ssh_peer = "xterm over ssh";

    struct Entry {
        std::string label;
        std::vector<std::string> argv;
        bool ours;
        std::string peer;      // the row its ratios are taken against; empty for the peers' own reference rows
        bool resize { false }; // terminal_host opens at a size of its own
    };
    const std::vector<std::string> xterm_argv { "xterm", "-fa", "DejaVu Sans Mono:pixelsize=16", "-geometry", geometry,
                                                "+sb", "-e" };
    // Alacritty takes points: 12 pt is 16 px at the 96 dpi it assumes without a scale factor.
    const std::vector<std::string> alacritty_argv { "alacritty", "-o", "font.normal.family=DejaVu Sans Mono", "-o",
                                                    "font.size=12", "-o",
                                                    "window.dimensions.columns=" + std::to_string(grid_columns), "-o",
                                                    "window.dimensions.lines=" + std::to_string(grid_rows), "-o",
                                                    "window.padding.x=0", "-o", "window.padding.y=0", "-e" };
    auto running = [](std::vector<std::string> terminal, const std::vector<std::string>& command) {
        terminal.insert(terminal.end(), command.begin(), command.end());
        return terminal;
    };
    const std::vector<std::string> local_bash { "/bin/bash", "--norc", "--noprofile" };
    const bool have_xterm = installed("xterm");
    const bool have_alacritty = !smoke && installed("alacritty");

    std::vector<Entry> entries;
    entries.push_back({ "ours, local tab, completion off", { self.string(), "--view", "local", "off" }, true, local_peer });
    if (!smoke) {
        entries.push_back({ "ours, local tab, completion on", { self.string(), "--view", "local", "on" }, true, local_peer });
        if (fs::exists(host))
            entries.push_back({ "ours, terminal_host (completion on)", { host.string() }, true, local_peer, true });
    }
    if (have_xterm)
        entries.push_back({ local_peer, running(xterm_argv, local_bash), false, "" });
    if (have_alacritty)
        entries.push_back({ "alacritty", running(alacritty_argv, local_bash), false, local_peer });
    std::unique_ptr<bench::SshServed> served = smoke ? nullptr : bench::serve_sshd();
    if (served) {
        const auto& i = served->info;
        for (const char* completion : { "off", "on" })
            entries.push_back({ std::string("ours, SSH tab, completion ") + completion,
                                { self.string(), "--view", "ssh", completion, std::to_string(i.port), i.user,
                                  i.key.string(), i.host_key.string() },
                                true, ssh_peer });
        auto ssh = openssh_command(*served);
        if (!ssh)
            std::fprintf(stderr, "key_latency: no known-hosts file for ssh: the peers over ssh are left out\n");
        if (ssh && have_xterm)
            entries.push_back({ ssh_peer, running(xterm_argv, *ssh), false, "" });
        if (ssh && have_alacritty)
            entries.push_back({ "alacritty over ssh", running(alacritty_argv, *ssh), false, ssh_peer });
    }

    // VH_KEY_LATENCY_ONLY=text: only the terminals whose label holds the text, and the peers they are compared with.
    if (const char* only = std::getenv("VH_KEY_LATENCY_ONLY")) {
        std::set<std::string> kept;
        for (const auto& e : entries)
            if (e.label.find(only) != std::string::npos) {
                kept.insert(e.label);
                kept.insert(e.peer);
            }
        std::erase_if(entries, [&kept](const Entry& e) { return !kept.count(e.label); });
    }
    std::map<std::string, Figures> results;
    std::printf("key_latency: %d keys each, the prompt row read every %lld µs\n", keys,
                static_cast<long long>(poll_interval().count()));
    std::printf("%-40s %9s %9s\n", "terminal", "median", "p95");
    for (const auto& e : entries) {
        auto f = measure(*x, e.label, e.argv, keys, e.resize);
        if (!f) {
            if (e.ours)
                return 1;
            continue;
        }
        results[e.label] = *f;
        std::printf("%-40s %6.2f ms %6.2f ms  (%zu keys)\n", e.label.c_str(), f->median, f->p95, f->keys);
        std::fflush(stdout);
    }
    std::printf("ratios to the peer: local rows to xterm, SSH rows to xterm over ssh (goal: ours ≤ 1.00 in both)\n");
    for (const auto& e : entries) {
        auto r = results.find(e.label);
        auto peer = results.find(e.peer);
        if (r == results.end() || peer == results.end())
            continue;
        const std::string label = e.label + " / " + e.peer;
        std::printf("%-58s median %.2f×  p95 %.2f×\n", label.c_str(), r->second.median / peer->second.median,
                    r->second.p95 / peer->second.p95);
    }
    return 0;
}

} // namespace

int run(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--view" && args[1] == "local")
        return run_local_view(args[2] == "on");
    if (args.size() == 7 && args[0] == "--view" && args[1] == "ssh")
        return run_ssh_view({ uint16_t(std::stoul(args[3])), args[4], args[5], args[6] }, args[2] == "on");
    if (!std::getenv("VH_IN_XVFB")) {
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
            std::printf("key_latency: xvfb-run is not installed: skipped\n");
            return 0;
        }
        ::setenv("VH_IN_XVFB", "1", 1);
        std::vector<char*> xargs { const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                   const_cast<char*>("-screen 0 1280x1024x24") };
        for (int i = 0; argv[i]; ++i)
            xargs.push_back(argv[i]);
        xargs.push_back(nullptr);
        ::execvp("xvfb-run", xargs.data());
        std::perror("xvfb-run");
        return 1;
    }
    return run_all();
}

} // namespace key_latency

int key_latency_main(int argc, char** argv)
{
    return key_latency::run(argc, argv);
}
