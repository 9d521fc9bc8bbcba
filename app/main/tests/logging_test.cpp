#include "app/main/logging.h"
#include "child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

using namespace vh;
using namespace vh::app;

// Its own namespace: the file is compiled in a batch with the other tests (whose helpers may share these names).
namespace logging_test {

using vh::app::test::read_file;
using vh::app::test::run_child;
using vh::app::test::TempDir;

namespace {

std::filesystem::path vornhale()
{
    return vh::app::test::build_dir() / "app" / "vornhale";
}

// The program's environment for a test: its own data folder and none of our variables from outside.
std::map<std::string, std::optional<std::string>> program_env(const std::filesystem::path& data)
{
    return {
        { "VORNHALE_DATA_DIR", data.string() },
        { "VORNHALE_LOG", std::nullopt },
        { "VORNHALE_LOG_STYLE", std::nullopt },
        { "VORNHALE_CRASH_DSN", std::nullopt },
        { "VORNHALE_CRASH_ENVIRONMENT", std::nullopt },
        // The program opens its window; these runs only need it to start and end.
        { "VORNHALE_EXIT_AFTER_FIRST_FRAME", "1" },
    };
}

std::vector<std::string> folder_entries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// True when some line is "[YYYY-MM-DDTHH:MM:SSZ " followed by exactly `rest`.
bool has_line_shaped(const std::string& log, std::string_view rest)
{
    constexpr std::string_view shape = "[0000-00-00T00:00:00Z ";
    size_t start = 0;
    while (start < log.size()) {
        auto end = log.find('\n', start);
        std::string_view line(log.data() + start, (end == std::string::npos ? log.size() : end) - start);
        bool ok = line.size() == shape.size() + rest.size() && line.substr(shape.size()) == rest;
        for (size_t i = 0; ok && i < shape.size(); ++i)
            ok = shape[i] == '0' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i];
        if (ok)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

} // namespace

TEST(LogLine, Format)
{
    // 2026-05-01T09:30:00Z
    auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1777627800));
    struct Case {
        log::Level level;
        const char* target;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        { log::Level::Info, "vornhale::services::sentry", "hello",
          "[2026-05-01T09:30:00Z INFO  vornhale::services::sentry] hello\n" },
        { log::Level::Error, "terminal_ui::view", "x", "[2026-05-01T09:30:00Z ERROR terminal_ui::view] x\n" },
        { log::Level::Warn, "a", "x", "[2026-05-01T09:30:00Z WARN  a] x\n" },
        { log::Level::Debug, "a", "x", "[2026-05-01T09:30:00Z DEBUG a] x\n" },
        { log::Level::Trace, "a", "x", "[2026-05-01T09:30:00Z TRACE a] x\n" },
        { log::Level::Info, "a", "one\ntwo\nthree", "[2026-05-01T09:30:00Z INFO  a] one\n    two\n    three\n" },
        { log::Level::Info, "a", "", "[2026-05-01T09:30:00Z INFO  a] \n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(format_log_line(at, c.level, c.target, c.message), c.expected);
    }
    // Sub-second parts are cut, not rounded.
    EXPECT_EQ(format_log_line(at + std::chrono::milliseconds(999), log::Level::Info, "a", "x"),
              "[2026-05-01T09:30:00Z INFO  a] x\n");
    auto coloured = format_log_line(at, log::Level::Warn, "a", "x", true);
    EXPECT_EQ(coloured, "[2026-05-01T09:30:00Z \x1b[33mWARN\x1b[0m  a] x\n");
}

TEST(LogLine, Style)
{
    struct Case {
        const char* value;
        LogStyle style;
    };
    const Case cases[] = {
        { nullptr, LogStyle::Auto }, { "always", LogStyle::Always }, { "never", LogStyle::Never },
        { "auto", LogStyle::Auto },  { "ALWAYS", LogStyle::Auto },   { "", LogStyle::Auto },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(parse_log_style(c.value), c.style);
    }
}

TEST(LogFiles, RotationOnDisk)
{
    TempDir tmp;
    auto dir = tmp.path / "a" / "b" / "logs";
    auto write_run = [&](const std::string& text) {
        auto fd = rotate_and_open_log(dir);
        ASSERT_TRUE(fd.has_value()) << fd.error().to_string();
        EXPECT_EQ(::write(*fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(*fd);
    };
    write_run("run 1\n");
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string> { "Vornhale.log" }));
    // New folders of the chain are private: the data folder above will hold the vault.
    EXPECT_EQ(std::filesystem::status(tmp.path / "a").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    write_run("run 2\n");
    EXPECT_EQ(read_file(dir / "Vornhale.log.old"), "run 1\n");
    write_run("run 3\n");
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string> { "Vornhale.log", "Vornhale.log.old" }));
    EXPECT_EQ(read_file(dir / "Vornhale.log.old"), "run 2\n");
    EXPECT_EQ(read_file(dir / "Vornhale.log"), "run 3\n");

    // A file where the folder should be is an error, not a crash.
    std::ofstream(tmp.path / "blocked") << "x";
    auto blocked = rotate_and_open_log(tmp.path / "blocked" / "logs");
    EXPECT_FALSE(blocked.has_value());
}

TEST(LogFiles, ProgramStarts)
{
    TempDir tmp;
    auto data = tmp.path / "fresh" / "data";
    auto logs = data / "logs";

    // First start on a new machine: the whole folder chain and one log.
    auto first = run_child(vornhale(), {}, program_env(data), tmp.path);
    ASSERT_TRUE(first.exited) << first.err;
    EXPECT_EQ(first.exit_code, 0) << first.err;
    ASSERT_TRUE(std::filesystem::exists(logs / "Vornhale.log"));
    EXPECT_FALSE(std::filesystem::exists(logs / "Vornhale.log.old"));
    auto first_log = read_file(logs / "Vornhale.log");
    EXPECT_TRUE(has_line_shaped(first_log, "INFO  vornhale::services::sentry] crash reporting disabled "
                                           "(release: vornhale@0.1.3)"))
        << first_log;

    // Second start: the previous run becomes ".old", the new log starts empty and gets this run's lines.
    std::ofstream(logs / "Vornhale.log", std::ios::app) << "marker of run 1\n";
    auto second = run_child(vornhale(), {}, program_env(data), tmp.path);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_NE(read_file(logs / "Vornhale.log.old").find("marker of run 1"), std::string::npos);
    EXPECT_EQ(read_file(logs / "Vornhale.log").find("marker of run 1"), std::string::npos);
    auto entries = folder_entries(logs);
    entries.erase(std::remove(entries.begin(), entries.end(), "crashes"), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string> { "Vornhale.log", "Vornhale.log.old" }));
}

TEST(LogFiles, EnvironmentVariables)
{
    TempDir tmp;
    auto data = tmp.path / "data";
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        bool has_sentry_line;
        bool has_main_line;
    };
    const Case cases[] = {
        { "default filter", {}, true, true },
        { "off", { { "VORNHALE_LOG", "off" } }, false, false },
        { "replaces the default entirely", { { "VORNHALE_LOG", "vornhale::main=info" } }, false, true },
        { "warn only", { { "VORNHALE_LOG", "warn" } }, false, false },
        { "style always keeps the file plain", { { "VORNHALE_LOG_STYLE", "always" } }, true, true },
        { "bad filter falls back to the default", { { "VORNHALE_LOG", "vornhale=loud" } }, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto env = program_env(data);
        for (const auto& [k, v] : c.env)
            env[k] = v;
        auto r = run_child(vornhale(), {}, env, tmp.path);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        auto text = read_file(data / "logs" / "Vornhale.log");
        EXPECT_EQ(text.find("vornhale::services::sentry") != std::string::npos, c.has_sentry_line) << text;
        EXPECT_EQ(text.find("vornhale::main") != std::string::npos, c.has_main_line) << text;
        EXPECT_EQ(text.find('\x1b'), std::string::npos);
    }
}

TEST(LogFiles, FallbackToStandardError)
{
    TempDir tmp;
    auto data = tmp.path / "data";
    std::filesystem::create_directories(data);
    std::ofstream(data / "logs") << "a file where the log folder should be";

    auto r = run_child(vornhale(), {}, program_env(data), tmp.path);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.err.starts_with("failed to initialize file logging: ")) << r.err;
    EXPECT_NE(r.err.find("; falling back to stderr\n"), std::string::npos);
    // Records go to standard error for the rest of the run, uncoloured when it is not a terminal.
    EXPECT_NE(r.err.find("INFO  vornhale::services::sentry] crash reporting disabled"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);

    auto coloured_env = program_env(data);
    coloured_env["VORNHALE_LOG_STYLE"] = "always";
    auto coloured = run_child(vornhale(), {}, coloured_env, tmp.path);
    EXPECT_NE(coloured.err.find("\x1b[32mINFO\x1b[0m"), std::string::npos) << coloured.err;
}

TEST(LogFiles, LoggerInstallsOnce)
{
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto first = install_logger(fd, false);
    EXPECT_TRUE(first.has_value());
    auto second = install_logger(fd, false);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().message(), "attempted to set a logger after the logging system was already initialized");
}

} // namespace logging_test
