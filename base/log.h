// The one logger of the program: levels, a target per library ("terminal_ui::view"), one line per record.
// Thread-safe. Where records go (file, standard error) and which pass is set once at start-up by the application.
#pragma once

#include <fmt/format.h>
#include <functional>
#include <string>
#include <string_view>

namespace vh::log {

enum class Level : uint8_t { Error, Warn, Info, Debug, Trace };

std::string_view level_name(Level level); // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"

// True when a record of this level and target would be written.
bool enabled(Level level, std::string_view target);

// Writes one record if the filter lets it through.
void write(Level level, std::string_view target, std::string_view message);

// The sink receives records that passed the filter; replaced at start-up (file logging) and in tests.
using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;
void set_sink(Sink sink);

// The filter decides per target; `Filter` lives in base/log_filter.h.
class Filter;
void set_filter(Filter filter);

template<typename... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args)
{
    if (enabled(Level::Error, target))
        write(Level::Error, target, fmt::format(f, std::forward<Args>(args)...));
}
template<typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args)
{
    if (enabled(Level::Warn, target))
        write(Level::Warn, target, fmt::format(f, std::forward<Args>(args)...));
}
template<typename... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args)
{
    if (enabled(Level::Info, target))
        write(Level::Info, target, fmt::format(f, std::forward<Args>(args)...));
}
template<typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args)
{
    if (enabled(Level::Debug, target))
        write(Level::Debug, target, fmt::format(f, std::forward<Args>(args)...));
}
template<typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> f, Args&&... args)
{
    if (enabled(Level::Trace, target))
        write(Level::Trace, target, fmt::format(f, std::forward<Args>(args)...));
}

} // namespace vh::log
