// The program's one error type: a kind, the native code of the layer that failed, a message and a context chain
// that each layer extends on the way up ("open vault item: decrypt blob: failed to decrypt blob").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vh {

enum class ErrorKind : uint8_t {
    Other,
    Io,        // files, sockets; native code is errno
    NotFound,
    InvalidInput,
    Parse,     // JSON, keys, documents
    Crypto,    // OpenSSL and friends
    Database,  // native code is the SQLite result code
    Ssh,       // native code is the libssh error code
    Http,      // native code is the HTTP status
    Timeout,
    Cancelled,
    Closed,    // the peer or the channel went away
    Unsupported,
};

class Error {
public:
    Error() = default;
    explicit Error(std::string message, ErrorKind kind = ErrorKind::Other, int64_t native_code = 0)
        : m_message(std::move(message)), m_kind(kind), m_native_code(native_code) {}

    // The innermost message, exactly as its constructor gave it (user-facing texts compare against this).
    const std::string& message() const { return m_message; }
    ErrorKind kind() const { return m_kind; }
    int64_t native_code() const { return m_native_code; }
    const std::vector<std::string>& context() const { return m_context; }

    // Adds an outer layer's context; the chain reads outermost first.
    Error& with_context(std::string outer) & { m_context.push_back(std::move(outer)); return *this; }
    Error&& with_context(std::string outer) && { m_context.push_back(std::move(outer)); return std::move(*this); }

    // "outer: inner: message".
    std::string to_string() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::string m_message;
    ErrorKind m_kind { ErrorKind::Other };
    int64_t m_native_code { 0 };
    std::vector<std::string> m_context; // innermost first
};

// errno-based error with the system's text appended: "<what>: <strerror>".
Error errno_error(std::string_view what, int err);

} // namespace vh
