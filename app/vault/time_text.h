// Times of the vault tables: UTC with 100-nanosecond resolution, stored as "%F %T%.f%:z" text
// ("2025-01-31 09:05:07.123456700+00:00"), and read from the server as RFC 3339.
#pragma once

#include "base/json.h"
#include "base/result.h"

#include <chrono>
#include <string>
#include <string_view>

namespace vh::app {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// The system clock, cut to 100 ns.
UtcTime now_utc();

// Date, blank, time, then the fraction with 3, 6 or 9 digits (the fewest that are exact; none when zero), "+00:00".
std::string format_time_text(UtcTime time);

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)"; the separator may also be "t" or a blank. Other offsets are
// converted to UTC; an offset of a whole day or more is refused.
Result<UtcTime> parse_rfc3339(std::string_view text);

// A time read back from a table: as above, and a text that ends without an offset is UTC (rows written by older
// versions carry none).
Result<UtcTime> parse_time_text(std::string_view text);

} // namespace vh::app

template<>
struct vh::json::Codec<vh::app::UtcTime> {
    static Result<vh::app::UtcTime> read(const Value& value);
    static Value write(const vh::app::UtcTime& time);
};
