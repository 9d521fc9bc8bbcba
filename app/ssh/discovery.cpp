#include "app/ssh/discovery.h"

#include "app/components/os_release.h"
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

std::vector<std::string> split_lines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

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

OsMetadata parse_os_release_name(std::string_view text)
{
    OsRelease release = parse_os_release(text);
    return { std::move(release.name), std::move(release.icon) };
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
        for (const auto& line : split_lines(dir.stdout_text))
            in.context->apply_probe_line(term_ui::trim(line));

    auto listing = run_exec_with_timeout(in.handle, build_path_commands_script(in.candidate_commands), 5000, nullptr);
    if (listing.status != 0) {
        log::debug(session_log_target, "SSH autocomplete command discovery failed: status={} stderr={}", listing.status,
                   term_ui::truncate_for_log(listing.stderr_text));
        in.context->release_discovery();
        return;
    }
    auto names = split_lines(listing.stdout_text);
    // Names printed by the host become completion entries: drop any with control characters.
    std::erase_if(names, [](const std::string& n) { return !is_plain_command_name(n); });
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    in.context->set_remote_commands(std::move(names));
}

} // namespace vh::app
