/*
 * Turns a filter spec into a default level and a list of per-target directives, and answers from
 * them whether a record passes. Parsing sorts the directives once, and the lookup relies on that
 * order to stop at the first match.
 */
#include "base/log_filter.h"

#include "base/ascii.h"

#include <algorithm>
#include <cctype>

namespace vh::log {
namespace {

bool target_matches(std::string_view prefix, std::string_view target)
{
    if (!target.starts_with(prefix))
        return false;
    // The "::" test keeps "ssh" from matching "sshd", while "ssh" and "ssh::agent" both match.
    return target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::");
}

} // namespace

std::optional<Level> parse_level(std::string_view text)
{
    std::string lower(text);
    // Going through unsigned char matters: tolower is undefined for negative char values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "error") return Level::Error;
    if (lower == "warn") return Level::Warn;
    if (lower == "info") return Level::Info;
    if (lower == "debug") return Level::Debug;
    if (lower == "trace") return Level::Trace;
    return std::nullopt;
}

Result<Filter> Filter::parse(std::string_view spec)
{
    Filter filter;
    // Without a bare level, targets no directive matches stay off: "net=debug" passes nothing
    // outside net, and an empty spec passes nothing at all.
    filter.m_default = std::nullopt;
    while (!spec.empty()) {
        auto comma = spec.find(',');
        auto part = trim_ascii_space(spec.substr(0, comma));
        // The npos case needs its own branch, since npos + 1 wraps to 0 and the loop would never
        // end.
        spec = comma == std::string_view::npos ? std::string_view {} : spec.substr(comma + 1);
        if (part.empty())
            continue;
        auto eq = part.find('=');
        std::optional<Level> level;
        bool off = false;
        std::string_view level_text = eq == std::string_view::npos ? part : trim_ascii_space(part.substr(eq + 1));
        std::string lowered(level_text);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lowered == "off") // level names are case-insensitive, "off" too
            off = true;
        else
            level = parse_level(level_text);
        if (eq == std::string_view::npos) {
            if (!level && !off) {
                // A bare word that is no level names a target at the most verbose level.
                filter.m_directives.push_back({ std::string(part), Level::Trace });
                continue;
            }
            // A later bare level replaces an earlier one; for "off" the level is empty, which
            // clears the default.
            filter.m_default = level;
            continue;
        }
        auto target = trim_ascii_space(part.substr(0, eq));
        if (target.empty() || (!level && !off))
            return fail("invalid log filter directive `" + std::string(part) + "`", ErrorKind::Parse);
        filter.m_directives.push_back({ std::string(target), level });
    }
    // Longest targets first, so the most specific directive wins.
    std::stable_sort(filter.m_directives.begin(), filter.m_directives.end(),
                     [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
    return filter;
}

bool Filter::enabled(Level level, std::string_view target) const
{
    // The first match decides even when it is off, so "net=debug,net::dns=off" silences net::dns.
    // For a target given twice, the stable sort lets the directive written first win.
    for (const auto& d : m_directives) {
        if (target_matches(d.target, target))
            return d.level && level <= *d.level;
    }
    // Lower values are more severe: with a default of Info (2), Warn (1) passes and Debug (3) does
    // not.
    return m_default && level <= *m_default;
}

} // namespace vh::log
