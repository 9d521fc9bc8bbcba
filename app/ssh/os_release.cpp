#include "app/ssh/os_release.h"
#include "app/ssh/shell_quote.h"

#include "terminal_ui/text/text_utils.h"

#include <array>
#include <utility>

namespace vh::app {
namespace {

// Order matters: the first keyword found wins ("opensuse tumbleweed" before "opensuse").
constexpr std::array<std::pair<std::string_view, HostOsKind>, 41> os_keywords { {
    { "alpine linux", HostOsKind::Alpine },
    { "almalinux", HostOsKind::Alma },
    { "alma linux", HostOsKind::Alma },
    { "arch linux", HostOsKind::Arch },
    { "centos", HostOsKind::CentOs },
    { "centos linux", HostOsKind::CentOs },
    { "debian gnu/linux", HostOsKind::Debian },
    { "debian", HostOsKind::Debian },
    { "endeavouros", HostOsKind::EndeavourOs },
    { "fedora linux", HostOsKind::Fedora },
    { "gentoo", HostOsKind::Gentoo },
    { "kali gnu/linux", HostOsKind::Kali },
    { "manjaro linux", HostOsKind::Manjaro },
    { "nixos", HostOsKind::NixOs },
    { "opensuse tumbleweed", HostOsKind::OpenSuseTumbleweed },
    { "opensuse", HostOsKind::OpenSuse },
    { "opensuse leap", HostOsKind::OpenSuse },
    { "oracle linux server", HostOsKind::OracleLinux },
    { "pop!_os", HostOsKind::PopOs },
    { "raspbian gnu/linux", HostOsKind::Raspbian },
    { "red hat enterprise linux", HostOsKind::Rhel },
    { "rocky linux", HostOsKind::Rocky },
    { "suse linux enterprise", HostOsKind::OpenSuse },
    { "sles", HostOsKind::OpenSuse },
    { "ubuntu", HostOsKind::Ubuntu },
    { "void linux", HostOsKind::Void },
    { "zorin os", HostOsKind::Zorin },
    { "macos", HostOsKind::MacOs },
    { "mac os", HostOsKind::MacOs },
    { "macosx", HostOsKind::MacOs },
    { "darwin", HostOsKind::MacOs },
    { "freebsd", HostOsKind::FreeBsd },
    { "openbsd", HostOsKind::OpenBsd },
    { "netbsd", HostOsKind::NetBsd },
    { "windows", HostOsKind::Windows },
    { "mswindows", HostOsKind::Windows },
    { "win32", HostOsKind::Windows },
    { "win32nt", HostOsKind::Windows },
    { "routeros", HostOsKind::RouterOs },
    { "openwrt", HostOsKind::OpenWrt },
    { "android", HostOsKind::Android },
} };

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

} // namespace

HostOsKind os_kind_from_name(std::string_view name)
{
    std::string_view trimmed = term_ui::trim(name);
    if (trimmed.empty())
        return HostOsKind::Unknown;
    std::string lower = ascii_lower(trimmed);
    if (lower.starts_with("unknown os"))
        return HostOsKind::Unknown;
    for (const auto& [keyword, kind] : os_keywords)
        if (lower.find(keyword) != std::string::npos)
            return kind;
    return HostOsKind::Unknown;
}

std::optional<std::string_view> os_icon_name(HostOsKind kind)
{
    switch (kind) {
    case HostOsKind::Alpine: return "os/alpine";
    case HostOsKind::Alma: return "os/alma";
    case HostOsKind::CentOs: return "os/centos";
    case HostOsKind::Debian: return "os/debian";
    case HostOsKind::Fedora: return "os/fedora";
    case HostOsKind::OpenSuse:
    case HostOsKind::OpenSuseTumbleweed: return "os/suse";
    case HostOsKind::OracleLinux: return "os/oracle";
    case HostOsKind::Rhel: return "os/rhel";
    case HostOsKind::Rocky: return "os/rocky";
    case HostOsKind::Ubuntu: return "os/ubuntu";
    case HostOsKind::MacOs: return "os/macos";
    case HostOsKind::FreeBsd: return "os/freebsd";
    case HostOsKind::Windows: return "os/windows";
    default: return std::nullopt;
    }
}

OsRelease parse_os_release(std::string_view text)
{
    std::optional<std::string> pretty_name, name, id, first_line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = term_ui::trim(line);
        if (!line.empty() && !first_line)
            first_line = std::string(line);
        if (!line.empty() && !line.starts_with('#')) {
            size_t eq = line.find('=');
            if (eq != std::string_view::npos) {
                std::string_view key = term_ui::trim(line.substr(0, eq));
                std::string value = unquote_value(line.substr(eq + 1));
                if (key == "PRETTY_NAME")
                    pretty_name = std::move(value);
                else if (key == "NAME")
                    name = std::move(value);
                else if (key == "ID")
                    id = std::move(value);
            }
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    std::optional<std::string> chosen = pretty_name ? pretty_name : name ? name : id;
    if (!pretty_name && !name && !id)
        chosen = first_line;
    if (!chosen)
        return {};
    HostOsKind kind = os_kind_from_name(*chosen);
    if (kind == HostOsKind::Unknown)
        return {};
    OsRelease result { std::move(chosen), std::nullopt };
    if (auto icon = os_icon_name(kind))
        result.icon = std::string(*icon);
    return result;
}

} // namespace vh::app
