// Starting and ending the programs a benchmark watches (ours, xterm, alacritty): exec with a few changes to the
// environment, and an end that asks first and then insists.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vh::bench {

// Forks and execs `argv` (searched on PATH); `prepare` runs in the child first (environment, descriptors).
inline pid_t spawn_program(const std::vector<std::string>& argv, const std::function<void()>& prepare = {})
{
    pid_t pid = ::fork();
    if (pid == 0) {
        if (prepare)
            prepare();
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// SIGTERM, up to 2 s to go, then SIGKILL; reaped either way.
inline void end_program(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 400 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace vh::bench
