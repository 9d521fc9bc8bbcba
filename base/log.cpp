#include "base/log.h"

#include "base/log_filter.h"

#include <cstdio>
#include <mutex>

namespace vh::log {
namespace {

struct Logger {
    std::mutex mutex;
    Filter filter { Level::Warn };
    Sink sink;
};

Logger& logger()
{
    static Logger* instance = new Logger; // never destroyed: threads may log during exit
    return *instance;
}

// Records carry text from servers and shells (disconnect messages, error replies). Control characters are written
// as escapes, so a record stays one line and cannot drive the terminal that shows the log. Tabs stay as they are.
bool is_control(unsigned char c)
{
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

// C1 controls in UTF-8: 0xC2 followed by 0x80..0x9F (an 8-bit CSI is 0xC2 0x9B).
bool is_c1_at(std::string_view text, size_t i)
{
    return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size()
        && static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

std::string escape_controls(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (is_control(c)) {
            out += fmt::format("\\x{:02x}", c);
        } else if (is_c1_at(text, i)) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool needs_escape(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (is_control(static_cast<unsigned char>(text[i])) || is_c1_at(text, i))
            return true;
    return false;
}

} // namespace

std::string_view level_name(Level level)
{
    switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    }
    return "?";
}

bool enabled(Level level, std::string_view target)
{
    auto& l = logger();
    std::lock_guard guard(l.mutex);
    return l.filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message)
{
    auto& l = logger();
    std::lock_guard guard(l.mutex);
    if (!l.filter.enabled(level, target))
        return;
    std::string escaped;
    if (needs_escape(message)) {
        escaped = escape_controls(message);
        message = escaped;
    }
    if (l.sink) {
        l.sink(level, target, message);
        return;
    }
    std::fprintf(stderr, "[%-5.*s %.*s] %.*s\n", int(level_name(level).size()), level_name(level).data(),
                 int(target.size()), target.data(), int(message.size()), message.data());
}

void set_sink(Sink sink)
{
    auto& l = logger();
    std::lock_guard guard(l.mutex);
    l.sink = std::move(sink);
}

void set_filter(Filter filter)
{
    auto& l = logger();
    std::lock_guard guard(l.mutex);
    l.filter = std::move(filter);
}

} // namespace vh::log
