/*
 * Renders an error with its context chain and builds errors from errno values.
 */
#include "base/error.h"

#include <cstring>

namespace vh {

std::string Error::to_string() const
{
    std::string out;
    // Contexts are stored innermost first, so walking backwards puts the outermost in front.
    for (auto it = m_context.rbegin(); it != m_context.rend(); ++it) {
        out += *it;
        out += ": ";
    }
    out += m_message;
    return out;
}

Error errno_error(std::string_view what, int err)
{
    std::string message(what);
    message += ": ";
    message += std::strerror(err);
    return Error(std::move(message), err == ENOENT ? ErrorKind::NotFound : ErrorKind::Io, err);
}

} // namespace vh
