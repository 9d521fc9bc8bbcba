/*
 * Parses version text into numbers and identifier lists, and orders the results. SemVer::parse
 * cuts off the build and pre-release parts first, then reads the three numbers, and hands the
 * identifier text to one shared splitter. Ordering is built in layers: single identifiers, then
 * lists, then precedence, and finally is_newer_release, which looks at build metadata and build
 * ids when precedence ties. The comparisons rely on the parser having refused empty identifiers.
 */
#include "auto_update/updater/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace vh::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// Empty text is not a number; all_of alone would return true for it.
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

Result<uint64_t> parse_number(std::string_view s)
{
    // A lone "0" passes, while "01", "" and "+1" are refused.
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0'))
        return fail("invalid version number", ErrorKind::Parse);
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Digits alone can still overflow: 18446744073709551616 is one above the largest uint64_t and
    // ends here.
    if (ec != std::errc() || end != s.data() + s.size())
        return fail("version number out of range", ErrorKind::Parse);
    return value;
}

// Splits at dots and checks each part. Empty text, "a..b" and a trailing dot as in "rc." all
// produce an empty part and fail.
Result<std::vector<std::string>> parse_identifiers(std::string_view s, bool numeric_rules)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t dot = s.find('.', start);
        std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_ident_char))
            return fail("invalid version identifier", ErrorKind::Parse);
        // Applies to pre-release identifiers: "rc.01" fails there, while build metadata may hold
        // "01". "0a" passes in both, as it is not all digits.
        if (numeric_rules && all_digits(part) && part.size() > 1 && part[0] == '0')
            return fail("numeric pre-release identifier has a leading zero", ErrorKind::Parse);
        out.emplace_back(part);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return out;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b)
{
    bool an = all_digits(a), bn = all_digits(b);
    if (an && bn) {
        // Numeric identifiers may exceed 64 bits; compare by length, then text (build metadata may keep zeros).
        std::string_view as = a, bs = b;
        // Stops at one digit, so "000" becomes "0" and does not vanish.
        while (as.size() > 1 && as[0] == '0')
            as.remove_prefix(1);
        while (bs.size() > 1 && bs[0] == '0')
            bs.remove_prefix(1);
        // Without leading zeros the longer number is the larger: "10" beats "9", though plain text
        // order says the opposite.
        if (as.size() != bs.size())
            return as.size() <=> bs.size();
        return as.compare(bs) <=> 0;
    }
    // A numeric identifier ranks below one with letters or hyphens, so "1" comes before "alpha".
    if (an != bn)
        return an ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (auto c = compare_identifier(a[i], b[i]); c != 0)
            return c;
    // When the shared part is equal the longer list is greater: "alpha" comes before "alpha.1".
    return a.size() <=> b.size();
}

} // namespace

Result<SemVer> SemVer::parse(std::string_view text)
{
    SemVer v;
    std::string_view rest = text;
    std::string_view build_text, pre_text;
    bool has_build = false, has_pre = false;
    // The plus sign has to be cut first, because build metadata may contain hyphens: in
    // "1.2.3+a-b" the hyphen does not start a pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        build_text = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
        // The flag records that a separator was seen, so "1.2.3+" reaches parse_identifiers with
        // empty text and fails instead of passing as "1.2.3".
        has_build = true;
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        pre_text = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
        has_pre = true;
    }
    uint64_t* parts[] = { &v.major, &v.minor, &v.patch };
    for (size_t i = 0; i < 3; ++i) {
        size_t dot = rest.find('.');
        if ((i < 2) != (dot != std::string_view::npos))
            return fail("version needs three numbers", ErrorKind::Parse);
        auto n = parse_number(rest.substr(0, dot));
        if (!n)
            return std::move(n).error();
        *parts[i] = *n;
        rest = dot == std::string_view::npos ? std::string_view {} : rest.substr(dot + 1);
    }
    if (has_pre) {
        auto ids = parse_identifiers(pre_text, true);
        if (!ids)
            return std::move(ids).error();
        v.pre_release = std::move(*ids);
    }
    if (has_build) {
        auto ids = parse_identifiers(build_text, false);
        if (!ids)
            return std::move(ids).error();
        v.build = std::move(*ids);
    }
    return v;
}

std::string SemVer::to_string() const
{
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    auto join = [&](char lead, const std::vector<std::string>& ids) {
        if (ids.empty())
            return;
        out += lead;
        for (size_t i = 0; i < ids.size(); ++i)
            out += (i ? "." : "") + ids[i];
    };
    join('-', pre_release);
    join('+', build);
    return out;
}

std::strong_ordering precedence(const SemVer& a, const SemVer& b)
{
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0)
        return c;
    // A release outranks its own pre-releases: 1.0.0 is above 1.0.0-rc.1. This needs its own test,
    // since compare_lists would rank the empty list lowest.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    return compare_lists(a.pre_release, b.pre_release);
}

bool is_newer_release(const SemVer& current, std::string_view current_build_id, const SemVer& candidate,
                      std::string_view candidate_build_id)
{
    if (auto c = precedence(candidate, current); c != 0)
        return c > 0;
    // Candidate 1.2.0+10 is newer than 1.2.0+9, and a candidate without build metadata is not
    // newer than 1.2.0+9.
    if (auto c = compare_lists(candidate.build, current.build); c != 0)
        return c > 0;
    // Build ids have no order, so a mere difference counts as newer, in either direction.
    return !current_build_id.empty() && !candidate_build_id.empty() && current_build_id != candidate_build_id;
}

} // namespace vh::update
