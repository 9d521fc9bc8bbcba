// Runs a program of the build as a child process with a controlled environment and collects how it ended.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vh::app::test {

struct ChildResult {
    bool exited { false };
    int exit_code { -1 };
    int signal { 0 }; // the signal that ended it, if any
    std::string out;
    std::string err;
};

// `env` entries replace inherited ones; a nullopt value removes the variable.
ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env,
                      const std::filesystem::path& scratch);

std::filesystem::path build_dir();
std::string read_file(const std::filesystem::path& path);

// A fresh temporary folder, removed on destruction.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

} // namespace vh::app::test
