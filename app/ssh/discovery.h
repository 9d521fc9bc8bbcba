// What the discovery thread finds out once the remote shell is ready: the operating system (for the host's
// metadata), the working and home directory, and the commands on the remote PATH.
#pragma once

#include "app/ssh/os_release.h"
#include "app/ssh/remote_exec.h"

#include <functional>

namespace vh::app {

enum class HostProbeKind : uint8_t { Posix = 0, Cmd, PowerShell };
std::string_view host_probe_kind_name(HostProbeKind kind);
std::string os_probe_command(HostProbeKind kind);

struct OsMetadata {
    std::optional<std::string> os;
    std::optional<std::string> icon;
};
using OsReleaseParser = std::function<OsMetadata(std::string_view)>;

// The probe's output as host metadata: the os-release name and its icon (parse_os_release); nothing for a system
// that is not recognised.
inline OsMetadata parse_os_release_name(std::string_view text)
{
    OsRelease release = parse_os_release(text);
    return { std::move(release.name), std::move(release.icon) };
}

inline constexpr std::string_view directory_probe_command = "sh -lc 'printf \"PWD=%s\\n\" \"$PWD\"; printf \"HOME=%s\\n\" \"$HOME\"'";

struct DiscoveryInputs {
    core::SshSessionHandle handle;
    std::shared_ptr<RemoteShellContext> context;
    ViewUpdates updates;
    std::vector<std::string> candidate_commands;
    OsReleaseParser parse_os = parse_os_release_name;
};

void discover_remote_host(DiscoveryInputs inputs);

} // namespace vh::app
