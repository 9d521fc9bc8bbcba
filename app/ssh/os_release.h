// What a remote host runs: the operating-system family a name (an os-release NAME, PRETTY_NAME or ID, or a bare
// system name such as "Darwin") belongs to, the icon drawn for it, and the reader of the probe's output that the
// remote discovery stores in the host's metadata. No UI here, so the SSH code can use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

enum class HostOsKind : uint8_t {
    Alpine = 0,
    Alma,
    Arch,
    CentOs,
    Debian,
    EndeavourOs,
    Fedora,
    Gentoo,
    Kali,
    Manjaro,
    NixOs,
    OpenSuse,
    OpenSuseTumbleweed,
    OracleLinux,
    PopOs,
    Raspbian,
    Rhel,
    Rocky,
    Ubuntu,
    Void,
    Zorin,
    MacOs,
    FreeBsd,
    OpenBsd,
    NetBsd,
    Windows,
    RouterOs,
    OpenWrt,
    Android,
    Unknown,
};

// The first keyword of the fixed table found anywhere in the trimmed, ASCII-lower-cased name; "unknown os…" and
// blank names are Unknown.
HostOsKind os_kind_from_name(std::string_view name);
// "os/ubuntu" and the like; none for the families the icon set has no logo for.
std::optional<std::string_view> os_icon_name(HostOsKind kind);

struct OsRelease {
    std::optional<std::string> name;
    std::optional<std::string> icon;
    bool operator==(const OsRelease&) const = default;
};

// PRETTY_NAME, else NAME, else ID of os-release text; without any of them the first non-blank line (probes that
// print a bare system name). An unrecognised system gives nothing at all.
OsRelease parse_os_release(std::string_view text);

} // namespace vh::app
