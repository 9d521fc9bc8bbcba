// Crash reporting: a fatal signal leaves a crash record (signal, backtrace, release) in the logs folder, written
// with async-signal-safe calls only; at the next start, pending records are sent to the crash-report service's
// envelope endpoint when a DSN is configured (build setting VH_CRASH_DSN or VORNHALE_CRASH_DSN; empty means
// disabled), else left where they are. A record holds no environment, secret or user text.
#pragma once

#include "base/result.h"
#include "base/uuid.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

inline constexpr std::string_view crash_dsn_env = "VORNHALE_CRASH_DSN";
inline constexpr std::string_view crash_environment_env = "VORNHALE_CRASH_ENVIRONMENT";
inline constexpr std::string_view crash_log_target = "vornhale::services::sentry";

// "vornhale@0.1.3", built once.
const std::string& release_name();

// scheme://public_key@host[:port][/path]/project_id
struct Dsn {
    std::string text;
    std::string scheme;
    std::string public_key;
    std::string host; // with the port, if any
    std::string path; // between the host and the project id, without slashes at either end
    std::string project_id;

    std::string envelope_url() const;
    std::string auth_header() const;
};
Result<Dsn> parse_dsn(std::string_view text);

struct CrashRecord {
    std::string release;
    int signal { 0 };
    std::string signal_name;
    int64_t time { 0 };              // Unix seconds
    std::vector<std::string> frames; // innermost first, as the backtrace gave them
};
Result<CrashRecord> read_crash_record(const std::filesystem::path& path);

// The finished records in the folder (a record whose writing was cut short is never listed), oldest first.
std::vector<std::filesystem::path> pending_crash_records(const std::filesystem::path& dir);

// The service's envelope: a header line, an item header line and the event.
std::string crash_envelope(const CrashRecord& record, const Dsn& dsn, const std::optional<std::string>& environment,
                           const Uuid& event_id);

// POSTs one envelope; succeeds on a 2xx answer.
Result<void> send_envelope(const Dsn& dsn, std::string_view envelope);

// Installs the fatal-signal handler that writes records into `dir` (which must exist).
Result<void> install_crash_handler(const std::filesystem::path& dir);

// "<logs dir>/crashes".
Result<std::filesystem::path> crash_dir();

// Reads the configuration, logs the state, installs the handler and starts sending pending records. Never fails.
void init_crash_reporting();

// Waits up to `timeout` for the pending records to be sent (the rest stay for the next start).
void shutdown_crash_reporting(std::chrono::milliseconds timeout = std::chrono::seconds(2));

} // namespace vh::app
