// auto_update_helper: started by the program's restart after an update was installed. Waits until the program that
// started it (VORNHALE_RESTART_PID) has exited, then starts the program installed beside it ("../vornhale" from the
// helper's own folder) without arguments. The installer itself already ran inside the program.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(50);
// A program that does not exit within this time after asking for a restart is stuck; start the new one anyway.
constexpr auto give_up_after = std::chrono::seconds(60);

bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

} // namespace

int main()
{
    if (const char* pid_text = std::getenv("VORNHALE_RESTART_PID")) {
        char* end = nullptr;
        long pid = std::strtol(pid_text, &end, 10);
        if (end != pid_text && *end == '\0' && pid > 1) {
            auto deadline = std::chrono::steady_clock::now() + give_up_after;
            while (process_alive(static_cast<pid_t>(pid)) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(poll_interval);
        }
    }
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "auto_update_helper: cannot find its own path: %s\n", ec.message().c_str());
        return 1;
    }
    auto program = self.parent_path().parent_path() / "vornhale";
    ::unsetenv("VORNHALE_RESTART_PID");
    std::string path = program.string();
    char* argv[] = { path.data(), nullptr };
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "auto_update_helper: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
}
