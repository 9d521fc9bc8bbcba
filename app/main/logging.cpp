/*
 * Sends the program's log lines to a fresh file, or to standard error when the file cannot be set
 * up. init_logging resolves the folder, rotates the files and passes the descriptor to
 * install_logger, which sets the filter and a sink that formats each line and writes it out.
 * logger_installed lets this happen once per process. The sink uses the descriptor from then on,
 * so it must stay open.
 */
#include "app/main/logging.h"

#include "base/log_filter.h"
#include "platform/paths/paths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace vh::app {
namespace {

constexpr std::string_view log_file_name = "Vornhale.log";
constexpr std::string_view old_log_file_name = "Vornhale.log.old";

// Never set back to false, so the first install_logger call wins even when several threads race
// for it.
std::atomic<bool> logger_installed { false };

// Gives only the opening sequence; format_log_line adds the reset after the level name.
std::string_view level_colour(log::Level level)
{
    switch (level) {
    case log::Level::Error: return "\x1b[31m";
    case log::Level::Warn: return "\x1b[33m";
    case log::Level::Info: return "\x1b[32m";
    case log::Level::Debug: return "\x1b[34m";
    case log::Level::Trace: return "\x1b[36m";
    }
    return "";
}

// Writes the whole buffer, retrying short writes; a line is one write where the kernel allows it, so lines of
// concurrent writers do not interleave.
void write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            // A signal arrived before any byte was written, so the same data is tried again.
            if (errno == EINTR)
                continue;
            return; // nowhere left to report it
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
}

// The filter from the environment: the variable replaces the default entirely when set.
log::Filter filter_from_env()
{
    const char* spec = std::getenv(std::string(log_filter_env).c_str());
    // A variable that is set but empty is parsed as an empty filter; the default does not step in.
    auto filter = log::Filter::parse(spec ? std::string_view(spec) : default_log_filter);
    if (filter)
        return std::move(*filter);
    // Goes straight to standard error because install_logger calls this before it sets the sink.
    std::fprintf(stderr, "warning: %s: %s; using \"%s\"\n", std::string(log_filter_env).c_str(),
                 filter.error().to_string().c_str(), std::string(default_log_filter).c_str());
    return log::Filter::parse(default_log_filter).value_or_abort("the default filter is a fixed text");
}

// The style variable outranks the terminal check: "always" colours even output redirected to a
// file.
bool colour_for(int fd)
{
    switch (parse_log_style(std::getenv(std::string(log_style_env).c_str()))) {
    case LogStyle::Always: return true;
    case LogStyle::Never: return false;
    case LogStyle::Auto: return ::isatty(fd) == 1;
    }
    return false;
}

Result<void> remove_if_present(const std::filesystem::path& path)
{
    // A missing file counts as success, as on a first run, when there is no old log yet.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return errno_error("remove " + path.string(), errno);
    return ok();
}

} // namespace

// Whatever made the platform lookup fail, callers see this one NotFound error.
Result<std::filesystem::path> logs_dir()
{
    auto dir = platform::logs_dir();
    if (!dir)
        return fail("could not resolve app data directory", ErrorKind::NotFound);
    return std::move(*dir);
}

LogStyle parse_log_style(const char* value)
{
    if (!value)
        return LogStyle::Auto;
    // The comparison is exact and case-sensitive, so "Always" ends up as Auto.
    std::string_view v(value);
    if (v == "always")
        return LogStyle::Always;
    if (v == "never")
        return LogStyle::Never;
    return LogStyle::Auto;
}

std::string format_log_line(std::chrono::system_clock::time_point time, log::Level level, std::string_view target,
                            std::string_view message, bool colour)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);

    auto name = log::level_name(level);
    std::string line;
    // 40 covers the fixed parts: 20 for the time, 5 for the level, 6 for brackets, blanks and the
    // newline, and 9 for the two colour codes. Indented continuation lines may still make the
    // string grow.
    line.reserve(message.size() + target.size() + 40);
    line += '[';
    line += stamp;
    line += ' ';
    if (colour)
        line += level_colour(level);
    line += name;
    if (colour)
        line += "\x1b[0m";
    // Pads to five columns, so a four-letter name gets one blank. The test keeps 5 - size from
    // wrapping to a huge count for a longer name. Colour codes are not counted, as only name is
    // measured.
    line.append(name.size() < 5 ? 5 - name.size() : 0, ' ');
    line += ' ';
    line += target;
    line += "] ";
    // "a\nb" becomes "a", then "    b" on the next line, so a line break in a message cannot pass
    // for the start of a new entry.
    for (char c : message) {
        line += c;
        if (c == '\n')
            line += "    ";
    }
    line += '\n';
    return line;
}

// The caller owns the returned descriptor. The old log is removed first, so it goes even when
// there is no current log to take its place.
Result<int> rotate_and_open_log(const std::filesystem::path& dir)
{
    auto current = dir / log_file_name;
    auto previous = dir / old_log_file_name;
    // Private like the data folder above it, which this may be the first to create (it later holds the vault).
    if (auto created = platform::create_private_dir(dir); !created)
        return std::move(created).error();
    if (auto r = remove_if_present(previous); !r)
        return std::move(r).error();
    if (::rename(current.c_str(), previous.c_str()) != 0 && errno != ENOENT)
        return errno_error("rename " + current.string(), errno);
    // Append mode puts each write at the end of the file, close-on-exec keeps the descriptor out
    // of programs started later, and 0600 limits access to the owner.
    int fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno_error("create " + current.string(), errno);
    return fd;
}

Result<void> install_logger(int fd, bool colour)
{
    if (logger_installed.exchange(true))
        return fail("attempted to set a logger after the logging system was already initialized");
    // Set before the sink, so the filter is in place when the first line arrives.
    log::set_filter(filter_from_env());
    log::set_sink([fd, colour](log::Level level, std::string_view target, std::string_view message) {
        write_all(fd, format_log_line(std::chrono::system_clock::now(), level, target, message, colour));
    });
    return ok();
}

void init_logging()
{
    auto setup = [&]() -> Result<void> {
        auto dir = logs_dir();
        if (!dir)
            return std::move(dir).error();
        auto fd = rotate_and_open_log(*dir);
        if (!fd)
            return std::move(fd).error();
        // The file never carries colour codes, whatever VORNHALE_LOG_STYLE says.
        auto installed = install_logger(*fd, false);
        // No sink took the descriptor over, so it is closed here or it would leak.
        if (!installed)
            ::close(*fd);
        return installed;
    };
    auto result = setup();
    if (result)
        return;
    auto note = "failed to initialize file logging: " + result.error().to_string() + "; falling back to stderr\n";
    // Written directly, since there may be no logger yet. If setup failed because one was already
    // installed, the call below fails too and the existing logger stays.
    write_all(STDERR_FILENO, note);
    (void)install_logger(STDERR_FILENO, colour_for(STDERR_FILENO));
}

} // namespace vh::app
