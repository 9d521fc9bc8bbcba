/*
 * Helpers for tests that start a program as a separate process and check how it ended and what it
 * printed. run_child sends the child's output to two files in a scratch folder, waits for it, then
 * reads them back with read_file; TempDir can supply such a folder. The file names are fixed, so
 * runs at the same time need separate scratch folders.
 */
#include "child_process.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vh::app::test {

std::filesystem::path build_dir()
{
    if (const char* dir = std::getenv("VH_BINARY_DIR"))
        return dir;
    return VH_TEST_BUILD_DIR; // when run by hand, outside ctest
}

// Gives an empty string for a file that cannot be opened, the same as for an empty one.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TempDir::TempDir()
{
    auto base = std::filesystem::temp_directory_path() / "vh-app-main-XXXXXX";
    std::string text = base.string();
    // mkdtemp replaces the six X in place, so it needs a writable string, and the final path is
    // known only afterwards.
    if (!::mkdtemp(text.data()))
        throw std::runtime_error("mkdtemp failed");
    path = text;
}

TempDir::~TempDir()
{
    // The error_code overload does not throw on file system errors, which would end the program if
    // it happened in a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Blocks until the child ends, with no time limit. The child inherits this process's environment
// with the changes in env applied.
ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env,
                      const std::filesystem::path& scratch)
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // nullopt removes a variable, while an empty string keeps it set to an empty value.
    for (const auto& [k, v] : env) {
        if (v)
            vars[k] = *v;
        else
            vars.erase(k);
    }
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : vars)
        env_strings.push_back(k + "=" + v);
    // Pointers are taken only once env_strings is complete; a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_strings { program.string() };
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    auto out_path = scratch / "child.out";
    auto err_path = scratch / "child.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildResult result;
    // posix_spawn returns the error code rather than setting errno; err then holds the reason in
    // place of child output.
    if (rc != 0) {
        result.err = "spawn " + program.string() + ": " + std::strerror(rc);
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // An exit code is recorded only for a normal exit, a signal number only for a child that a
    // signal ended.
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return result;
}

} // namespace vh::app::test
