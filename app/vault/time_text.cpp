#include "app/vault/time_text.h"

#include <fmt/format.h>
#include <limits>
#include <optional>

namespace vh::app {
namespace {

using namespace std::chrono;

Error time_error(std::string_view message)
{
    return Error(std::string(message), ErrorKind::Parse);
}

// Reads the fixed-width fields of an RFC 3339 text; the first problem is kept and later reads do nothing.
struct Cursor {
    std::string_view text;
    size_t at = 0;
    std::optional<Error> problem;

    bool done() const { return at >= text.size(); }
    void set_problem(std::string_view message)
    {
        if (!problem)
            problem = time_error(message);
    }
    int digits(size_t n)
    {
        int value = 0;
        for (size_t i = 0; i < n && !problem; ++i, ++at) {
            if (done())
                set_problem("premature end of input");
            else if (text[at] < '0' || text[at] > '9')
                set_problem("input contains invalid characters");
            else
                value = value * 10 + (text[at] - '0');
        }
        return value;
    }
    void expect(std::string_view accepted)
    {
        if (problem)
            return;
        if (done())
            set_problem("premature end of input");
        else if (accepted.find(text[at]) == std::string_view::npos)
            set_problem("input contains invalid characters");
        else
            ++at;
    }
};

Result<UtcTime> parse_time(std::string_view text, bool offset_optional);

} // namespace

UtcTime now_utc()
{
    auto now = time_point_cast<nanoseconds>(system_clock::now());
    auto ticks = now.time_since_epoch().count();
    return UtcTime(nanoseconds(ticks - ticks % 100));
}

std::string format_time_text(UtcTime time)
{
    // Split into whole seconds and nanoseconds by integer division first: the start of the day of the earliest
    // times is itself out of nanoseconds' range.
    int64_t ticks = time.time_since_epoch().count();
    int64_t nanos = ticks % 1'000'000'000;
    int64_t whole = ticks / 1'000'000'000;
    if (nanos < 0) {
        nanos += 1'000'000'000;
        --whole;
    }
    sys_seconds at { seconds(whole) };
    auto day = floor<days>(at);
    year_month_day ymd(day);
    hh_mm_ss<seconds> tod(at - day);
    std::string fraction;
    if (nanos != 0) {
        if (nanos % 1'000'000 == 0)
            fraction = fmt::format(".{:03}", nanos / 1'000'000);
        else if (nanos % 1'000 == 0)
            fraction = fmt::format(".{:06}", nanos / 1'000);
        else
            fraction = fmt::format(".{:09}", nanos);
    }
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}{}+00:00", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), tod.hours().count(),
                       tod.minutes().count(), tod.seconds().count(), fraction);
}

Result<UtcTime> parse_rfc3339(std::string_view text)
{
    return parse_time(text, false);
}

Result<UtcTime> parse_time_text(std::string_view text)
{
    return parse_time(text, true);
}

namespace {

Result<UtcTime> parse_time(std::string_view text, bool offset_optional)
{
    Cursor c { text, 0, std::nullopt };
    int y = c.digits(4);
    c.expect("-");
    int mo = c.digits(2);
    c.expect("-");
    int d = c.digits(2);
    c.expect("Tt ");
    int h = c.digits(2);
    c.expect(":");
    int mi = c.digits(2);
    c.expect(":");
    int s = c.digits(2);
    if (c.problem)
        return std::move(*c.problem);

    int64_t nanos = 0;
    if (!c.done() && text[c.at] == '.') {
        ++c.at;
        size_t count = 0;
        for (; !c.done() && text[c.at] >= '0' && text[c.at] <= '9'; ++c.at, ++count) {
            if (count < 9)
                nanos = nanos * 10 + (text[c.at] - '0');
        }
        if (count == 0)
            return time_error(c.done() ? "premature end of input" : "input contains invalid characters");
        for (size_t i = count; i < 9; ++i)
            nanos *= 10;
    }

    int offset_minutes = 0;
    char zone = 'Z';
    if (!c.done())
        zone = text[c.at++];
    else if (!offset_optional)
        return time_error("premature end of input");
    if (zone == '+' || zone == '-') {
        int oh = c.digits(2);
        c.expect(":");
        int om = c.digits(2);
        if (c.problem)
            return std::move(*c.problem);
        if (oh > 23 || om > 59)
            return time_error("input is out of range");
        offset_minutes = (oh * 60 + om) * (zone == '-' ? -1 : 1);
    } else if (zone != 'Z' && zone != 'z') {
        return time_error("input contains invalid characters");
    }
    if (!c.done())
        return time_error("trailing input");

    year_month_day ymd { year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d)) };
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59)
        return time_error("input is out of range");
    // Whole seconds first: they cannot overflow for any four-digit year, while nanoseconds since 1970 only reach
    // the years 1678 to 2261 and a time outside them is an error, not a wrapped value.
    auto utc = sys_days(ymd) + hours(h) + minutes(mi) + seconds(s) - minutes(offset_minutes);
    __int128 ticks = __int128(utc.time_since_epoch().count()) * 1'000'000'000 + nanos;
    if (ticks < std::numeric_limits<int64_t>::min() || ticks > std::numeric_limits<int64_t>::max())
        return time_error("input is out of range");
    return UtcTime(nanoseconds(int64_t(ticks)));
}

} // namespace

} // namespace vh::app

vh::Result<vh::app::UtcTime> vh::json::Codec<vh::app::UtcTime>::read(const Value& value)
{
    if (!value.is_string())
        return invalid_type(value, "an RFC 3339 formatted date and time string");
    return app::parse_rfc3339(value.get_ref<const std::string&>());
}

vh::json::Value vh::json::Codec<vh::app::UtcTime>::write(const vh::app::UtcTime& time)
{
    // The RFC 3339 form with a "T" and "Z".
    std::string text = app::format_time_text(time);
    text[10] = 'T';
    text.replace(text.size() - 6, 6, "Z");
    return text;
}
