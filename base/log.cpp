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
