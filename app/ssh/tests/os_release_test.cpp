#include "app/ssh/os_release.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

TEST(OsKind, NamesAreMatchedByTheFirstKeywordAnywhereInTheLowerCasedName)
{
    struct Case {
        const char* name;
        HostOsKind kind;
    } cases[] = {
        { "Ubuntu 24.04.1 LTS", HostOsKind::Ubuntu },
        { "  Debian GNU/Linux 12 (bookworm)  ", HostOsKind::Debian },
        { "Rocky Linux", HostOsKind::Rocky },
        { "Fedora", HostOsKind::Unknown },
        { "Fedora Linux Asahi Remix", HostOsKind::Fedora },
        { "Unknown OS", HostOsKind::Unknown },
        { "Unknown OS Ubuntu", HostOsKind::Unknown }, // the prefix wins over any keyword
        { "unknown", HostOsKind::Unknown },
        { "Microsoft Windows Server", HostOsKind::Windows },
        { "Darwin", HostOsKind::MacOs },
        { "openSUSE Tumbleweed", HostOsKind::OpenSuseTumbleweed },
        { "openSUSE Leap 15.6", HostOsKind::OpenSuse },
        { "", HostOsKind::Unknown },
        { " \t\n", HostOsKind::Unknown },
        { "\xC2\xA0" "Alpine Linux v3.19\xE2\x80\x83", HostOsKind::Alpine }, // Unicode blanks are trimmed
        { "ARCH LINUX", HostOsKind::Arch },
        { "Pop!_OS 22.04 LTS", HostOsKind::PopOs },
        { "SLES 15", HostOsKind::OpenSuse },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os_kind_from_name(c.name), c.kind);
    }
}

TEST(OsRelease, ProbeOutputGivesTheNameAndTheIconOfKnownSystems)
{
    struct Case {
        const char* name;
        const char* text;
        OsRelease expected;
    } cases[] = {
        { "pretty name in quotes", "NAME=\"Ubuntu\"\nPRETTY_NAME=\"Ubuntu 22.04.4 LTS\"\nID=ubuntu\n",
          { "Ubuntu 22.04.4 LTS", "os/ubuntu" } },
        { "crlf and single quotes", "# comment\r\nNAME='Debian GNU/Linux'\r\nID=debian\r\n", { "Debian GNU/Linux", "os/debian" } },
        { "only an id that matches nothing", "ID=arch\n", {} },
        { "bare system name", "Darwin\n", { "Darwin", "os/macos" } },
        { "known kind without a logo", "OpenBSD", { "OpenBSD", std::nullopt } },
        { "unknown pretty name", "PRETTY_NAME=\"Unknown OS\"\nNAME=Ubuntu\n", {} },
        { "later line replaces", "PRETTY_NAME=Debian\nPRETTY_NAME=\"Rocky Linux 9\"\n", { "Rocky Linux 9", "os/rocky" } },
        { "keys are case-sensitive: the line counts as a bare name", "pretty_name=Ubuntu\n", { "pretty_name=Ubuntu", "os/ubuntu" } },
        { "key with blanks", "  NAME = \"Fedora Linux\"  \n", { "Fedora Linux", "os/fedora" } },
        { "empty text", "", {} },
        { "blank lines only", "\n \n\r\n", {} },
        { "openSUSE shares the suse logo", "NAME=\"openSUSE Tumbleweed\"", { "openSUSE Tumbleweed", "os/suse" } },
        { "Windows caption", "Microsoft Windows 11 Pro\r\n", { "Microsoft Windows 11 Pro", "os/windows" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_os_release(c.text), c.expected);
    }
}

} // namespace
} // namespace vh::app
