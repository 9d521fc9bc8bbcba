/*
 * Reports a fatal message to the log, then to stderr, and aborts.
 */
#include "base/check.h"

#include "base/log.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

namespace vh {

void fatal(std::string_view message, SourceLocation loc)
{
    auto line = fmt::format("fatal: {} ({}:{} in {})", message, loc.file_name(), loc.line(), loc.function_name());
    log::write(log::Level::Error, "vornhale::fatal", line);
    std::fprintf(stderr, "%s\n", line.c_str());
    // std::abort need not flush stdio buffers, so this comes first.
    std::fflush(stderr);
    std::abort();
}

} // namespace vh
