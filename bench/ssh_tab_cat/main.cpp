// ssh_tab_cat: a window with one SSH tab's terminal on a 200×60 grid, connected to OpenSSH's sshd on loopback,
// runs `cat` of a generated mixed file. Prints the wall time from the start of the session to the session's end
// reaching the view, and the frames the window drew in each full second meanwhile.
// Usage:
//   ssh_tab_cat --make FILE MB       writes the corpus (the terminal view benchmark's mix)
//   ssh_tab_cat --serve DIR          starts the server, writes its port, user and key files into DIR, serves until
//                                    standard input closes (run_under_xvfb.sh shares one server between clients)
//   ssh_tab_cat --tab DIR FILE       one timed tab against that server
// Under VH_BENCH_SMOKE it serves and cats a 1 MB file itself, offscreen when there is no display.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

#include "bench/common/ssh_tab.h"
#include "bench/common/terminal_cat.h"
#include "bench/programs.h"
#include "terminal_ui/runtime/local_shell.h"
#include "terminal_ui/runtime/runtime.h"

namespace ssh_tab_cat {

using namespace vh;
using namespace vh::term_ui;
namespace fs = std::filesystem;

namespace {

// Both clients are held to one cipher by the server.
constexpr const char* bench_cipher = "chacha20-poly1305@openssh.com";

using ServerInfo = bench::SshServerInfo;

std::unique_ptr<bench::SshServed> serve() { return bench::serve_sshd({ std::string("Ciphers ") + bench_cipher }); }

void write_info(const fs::path& dir, const ServerInfo& info)
{
    std::ofstream(dir / "port") << info.port;
    std::ofstream(dir / "user") << info.user;
    std::ofstream(dir / "key") << info.key.string();
    std::ofstream(dir / "host_key") << info.host_key.string();
}

ServerInfo read_info(const fs::path& dir)
{
    return { uint16_t(std::stoul(bench::file_text(dir / "port"))), bench::file_text(dir / "user"), bench::file_text(dir / "key"),
             bench::file_text(dir / "host_key") };
}

int run_tab(const ServerInfo& info, const std::string& file)
{
    bench::CatRun run;
    run.start = std::chrono::steady_clock::now();
    // Typed ahead of the prompt, as a user would; the shell's end closes the session and so the tab.
    auto tab = bench::start_ssh_tab(info, bench::cat_grid, false, "exec cat '" + file + "'\n");
    if (!tab)
        return 1;
    const int code = bench::run_cat_window(
        TerminalView(std::move(tab->session.runtime), std::move(tab->wake), bench::cat_appearance()), "ssh_tab_cat", run);
    if (!run.end)
        return code == 0 ? 1 : code;
    bench::print_cat_result("vornhale ssh", run);
    // The session's threads end with the connection; the process ends here without waiting on them.
    tab->session.helper.detach();
    tab->session.bridge.detach();
    return 0;
}

} // namespace

int run(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--make") {
        bench::write_mixed_corpus(args[1], std::stoul(args[2]));
        return 0;
    }
    if (args.size() == 2 && args[0] == "--serve") {
        auto served = serve();
        if (!served)
            return 1;
        write_info(args[1], served->info);
        std::printf("ready\n");
        std::fflush(stdout);
        char buffer[256];
        while (::read(0, buffer, sizeof buffer) > 0) {
        }
        return 0;
    }
    if (args.size() == 3 && args[0] == "--tab") {
        const int code = run_tab(read_info(args[1]), args[2]);
        ::_exit(code);
    }
    if (std::getenv("VH_BENCH_SMOKE")) {
        auto served = serve();
        if (!served)
            return 1;
        const fs::path corpus = served->keys.path() / "corpus.txt";
        bench::write_mixed_corpus(corpus, 1);
        if (!std::getenv("DISPLAY"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const int code = run_tab(served->info, corpus.string());
        served.reset(); // stops the server and removes its folders
        ::_exit(code);
    }
    std::fprintf(stderr, "usage: ssh_tab_cat --make FILE MB | --serve DIR | --tab DIR FILE\n");
    return 2;
}

} // namespace ssh_tab_cat

int ssh_tab_cat_main(int argc, char** argv)
{
    return ssh_tab_cat::run(argc, argv);
}
