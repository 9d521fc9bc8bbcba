/*
 * Picks a program by the part of argv[0] after its last slash, passes it the arguments unchanged
 * and returns its result.
 */
#include "base/program_by_name.h"

#include <cstdio>

namespace vh {

int run_program_named(std::span<const NamedProgram> programs, std::string_view executable, int argc, char** argv)
{
    // A missing argv[0] becomes an empty name, which is looked up like any other.
    std::string_view called = argc > 0 && argv[0] ? argv[0] : "";
    if (auto slash = called.rfind('/'); slash != std::string_view::npos)
        called.remove_prefix(slash + 1);
    for (const NamedProgram& program : programs)
        if (program.name == called)
            return program.run(argc, argv);
    // A string_view need not be null-terminated, so each length is passed.
    std::fprintf(stderr, "%.*s: no program named \"%.*s\"; run it through a link named one of:\n",
                 int(executable.size()), executable.data(), int(called.size()), called.data());
    for (const NamedProgram& program : programs)
        std::fprintf(stderr, "  %.*s\n", int(program.name.size()), program.name.data());
    return 2;
}

} // namespace vh
