// Invariant checks for bugs (never for outside input, which becomes an error value instead).
#pragma once

#include "base/source_location.h"

#include <string_view>

namespace vh {

// Logs the message with its source location and aborts. For states the program cannot continue from.
[[noreturn]] void fatal(std::string_view message, SourceLocation loc = SourceLocation::current());

// `check(cond, "likely cause")`: a broken invariant is a bug, so it stops the program with the cause.
inline void check(bool condition, std::string_view likely_cause,
                  SourceLocation loc = SourceLocation::current())
{
    if (!condition) [[unlikely]]
        fatal(likely_cause, loc);
}

} // namespace vh
