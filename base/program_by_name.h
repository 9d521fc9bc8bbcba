// One executable that holds several programs runs the one named by the base name of argv[0]: the build makes a
// link of each program's name to it, so what starts a program by its own path is unchanged.
#pragma once

#include <span>
#include <string_view>

namespace vh {

struct NamedProgram {
    std::string_view name;
    int (*run)(int argc, char** argv);
};

// Runs the program the executable was started as; an unknown name lists the names to stderr and returns 2.
// `executable` names the executable in that message.
int run_program_named(std::span<const NamedProgram> programs, std::string_view executable, int argc, char** argv);

} // namespace vh
