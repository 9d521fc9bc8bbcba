// For tests of a helper process (a server, a daemon) that must end with the test process that started it: the
// start runs in a child process that reports what it started and then ends with _exit, running no destructor, as a
// crashed or killed test would.
#pragma once

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vh::testing {

struct OrphanedProcess {
    bool started = false;
    pid_t pid = 0;
    std::string dir;   // the folder the helper works in
    std::string reply; // what the child reported, for a failure message
};

// `start` runs in the child and returns "<pid> <folder>" of what it started, or "" when it could not.
inline OrphanedProcess start_in_ended_child(const std::function<std::string()>& start)
{
    OrphanedProcess out;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return out;
    pid_t child = ::fork();
    if (child < 0)
        return out;
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::string reply = start();
        (void)!::write(pipe_fds[1], reply.data(), reply.size());
        ::_exit(reply.empty() ? 1 : 0);
    }
    ::close(pipe_fds[1]);
    char buf[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
        out.reply.append(buf, size_t(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::istringstream fields(out.reply);
    fields >> out.pid >> out.dir;
    out.started = WIFEXITED(status) && WEXITSTATUS(status) == 0 && out.pid > 0;
    return out;
}

// Whether the process ends within the limit; one still running then is killed.
inline bool ends_within(pid_t pid, std::chrono::seconds limit)
{
    auto gone = [&] {
        if (::kill(pid, 0) != 0)
            return true;
        // Reparented, it may wait a moment to be reaped: a zombie has ended.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pid_text, name, state;
        stat >> pid_text >> name >> state;
        return state == "Z";
    };
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!gone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool ended = gone();
    if (!ended)
        ::kill(pid, SIGKILL);
    return ended;
}

} // namespace vh::testing
