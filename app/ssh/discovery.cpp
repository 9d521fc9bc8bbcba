#include "app/ssh/discovery.h"

#include "app/ssh/shell_quote.h"
#include "base/log.h"
#include "terminal_ui/text/text_utils.h"

#include <algorithm>

namespace vh::app {
namespace {

constexpr std::string_view posix_os_script = R"SH(HISTFILE=
OS=$(uname -s 2>/dev/null) || exit 0
case "$OS" in
  Linux)
    if [ -r /etc/os-release ]; then cat /etc/os-release
    elif [ -r /usr/lib/os-release ]; then cat /usr/lib/os-release
    else echo Linux; fi ;;
  Darwin)
    VERSION=$(sw_vers -productVersion 2>/dev/null)
    if [ -n "$VERSION" ]; then echo "macOS $VERSION"; else echo macOS; fi ;;
  FreeBSD|OpenBSD|NetBSD) echo "$OS" ;;
  MINGW*|CYGWIN*|MSYS*) echo "Windows (POSIX layer)" ;;
esac
)SH";

constexpr std::string_view powershell_os_script
    = "try { (Get-CimInstance Win32_OperatingSystem -ErrorAction Stop).Caption } catch { "
      "[System.Environment]::OSVersion.Platform }";

} // namespace

std::string_view host_probe_kind_name(HostProbeKind kind)
{
    switch (kind) {
    case HostProbeKind::Posix: return "posix";
    case HostProbeKind::Cmd: return "cmd";
    case HostProbeKind::PowerShell: break;
    }
    return "powershell";
}

std::string os_probe_command(HostProbeKind kind)
{
    switch (kind) {
    case HostProbeKind::Posix: return "sh -lc " + shell_single_quote(posix_os_script);
    case HostProbeKind::Cmd: return "ver";
    case HostProbeKind::PowerShell: break;
    }
    return std::string(powershell_os_script);
}

void discover_remote_host(DiscoveryInputs in)
{
    OsMetadata found;
    bool have = false;
    for (auto kind : { HostProbeKind::Posix, HostProbeKind::Cmd, HostProbeKind::PowerShell }) {
        auto result = run_remote_exec(in.handle, os_probe_command(kind));
        log::debug(session_log_target, "SSH host metadata probe completed: probe={} status={} stdout={} stderr={}",
                   host_probe_kind_name(kind), result.status, term_ui::trim(result.stdout_text),
                   term_ui::trim(result.stderr_text));
        if (result.status == 0 && !term_ui::trim(result.stdout_text).empty()) {
            auto meta = in.parse_os(result.stdout_text);
            if (meta.os || meta.icon) {
                log::debug(session_log_target, "SSH host metadata detected: probe={} os={} icon={}",
                           host_probe_kind_name(kind), meta.os.value_or(""), meta.icon.value_or(""));
                found = std::move(meta);
                have = true;
                break;
            }
        }
    }
    if (!have)
        log::debug(session_log_target, "SSH host metadata probe found no supported OS metadata");
    else
        (void)in.updates.send(ssh_state::HostMetadataDetected { found.os, found.icon });

    if (!in.context->claim_discovery())
        return;

    auto dir = run_exec_with_timeout(in.handle, std::string(directory_probe_command), 5000, nullptr);
    if (dir.status == 0)
        in.context->apply_probe_output(dir.stdout_text);

    auto listing = run_exec_with_timeout(in.handle, build_path_commands_script(in.candidate_commands), 5000, nullptr);
    if (listing.status != 0) {
        log::debug(session_log_target, "SSH autocomplete command discovery failed: status={} stderr={}", listing.status,
                   term_ui::truncate_for_log(listing.stderr_text));
        in.context->release_discovery();
        return;
    }
    in.context->set_remote_commands(remote_command_names(listing.stdout_text));
}

} // namespace vh::app
