#include "app/ssh/autocomplete.h"

#include "app/ssh/shell_quote.h"
#include "base/log.h"
#include "terminal_ui/text/text_utils.h"

#include <charconv>

namespace vh::app {
namespace {

constexpr std::string_view login_shell_script = R"SH(
if [ -n "${SHELL:-}" ]; then
  printf '%s\n' "$SHELL"
elif command -v getent >/dev/null 2>&1; then
  getent passwd "$1" | cut -d: -f7
elif command -v dscl >/dev/null 2>&1; then
  dscl . -read "/Users/$1" UserShell 2>/dev/null | awk '/UserShell:/ {print $2; exit}'
fi
)SH";

RemoteShellKind script_kind(CompanionFlavor flavor)
{
    switch (flavor) {
    case CompanionFlavor::Bash: return RemoteShellKind::Bash;
    case CompanionFlavor::Zsh: return RemoteShellKind::Zsh;
    case CompanionFlavor::Fish: break;
    }
    return RemoteShellKind::Fish;
}

struct Version {
    uint64_t major = 0, minor = 0, patch = 0;
    bool prerelease = false;
};

std::optional<Version> parse_version(std::string_view text)
{
    text = term_ui::trim(text);
    if (text.starts_with('v'))
        text.remove_prefix(1);
    Version v;
    auto plus = text.find('+');
    if (plus != std::string_view::npos)
        text = text.substr(0, plus);
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        if (dash + 1 == text.size())
            return std::nullopt;
        v.prerelease = true;
        text = text.substr(0, dash);
    }
    uint64_t* parts[] = { &v.major, &v.minor, &v.patch };
    for (int i = 0; i < 3; ++i) {
        auto dot = text.find('.');
        auto piece = text.substr(0, dot);
        if (piece.empty() || (piece.size() > 1 && piece[0] == '0'))
            return std::nullopt;
        auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), *parts[i]);
        if (ec != std::errc() || ptr != piece.data() + piece.size())
            return std::nullopt;
        if (i < 2) {
            if (dot == std::string_view::npos)
                return std::nullopt;
            text = text.substr(dot + 1);
        } else if (dot != std::string_view::npos) {
            return std::nullopt;
        }
    }
    return v;
}

bool version_lower(const Version& a, const Version& b)
{
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    if (a.patch != b.patch)
        return a.patch < b.patch;
    return a.prerelease && !b.prerelease;
}

void send(ViewUpdates& updates, SshConnectionState state) { (void)updates.send(std::move(state)); }

} // namespace

std::optional<CompanionFlavor> companion_flavor(ShellKind kind)
{
    switch (kind) {
    case ShellKind::Bash: return CompanionFlavor::Bash;
    case ShellKind::Zsh: return CompanionFlavor::Zsh;
    case ShellKind::Fish: return CompanionFlavor::Fish;
    default: return std::nullopt;
    }
}

std::string login_shell_probe_command(std::string_view user)
{
    return "sh -lc " + shell_single_quote(login_shell_script) + " sh " + shell_single_quote(user);
}

bool companion_needs_update(const CompanionProbe& probe)
{
    if (!probe.healthy || probe.protocol != std::optional<uint32_t>(companion_protocol) || !probe.version)
        return true;
    auto installed = parse_version(*probe.version);
    auto required = parse_version(companion_version);
    return !installed || !required || version_lower(*installed, *required);
}

Result<void> install_companion(core::SshConnection& connection, CompanionFlavor flavor,
                               std::chrono::milliseconds timeout)
{
    auto script = build_companion_install_script(script_kind(flavor));
    auto result = run_remote_exec_on_connection(connection, "sh -s", script, timeout, "companion install timed out after ");
    if (result.status != 0) {
        std::string message(term_ui::trim(result.stderr_text));
        if (message.empty())
            message = term_ui::trim(result.stdout_text);
        if (message.empty())
            message = "remote command exited with status " + std::to_string(result.status);
        return fail("Could not install shell companion: " + message);
    }
    switch (parse_companion_install_output(result.stdout_text)) {
    case CompanionInstallOutcome::Installed: return ok();
    case CompanionInstallOutcome::Uninstalled: return fail(std::string(companion_uninstalled_message));
    case CompanionInstallOutcome::Unreported: break;
    }
    return fail(std::string(companion_unreported_message));
}

uint8_t await_companion_decision(ViewUpdates& updates, SshConnectionState request, Receiver<uint8_t>& decisions)
{
    send(updates, std::move(request));
    if (auto answer = decisions.recv())
        return *answer;
    return 1;
}

void prepare_remote_autocomplete(const PreparationContext& ctx, core::SshConnection& connection)
{
    const std::string required(companion_version);
    ViewUpdates updates = ctx.updates;
    send(updates, ssh_state::Authenticated {});

    auto probe = run_remote_exec_on_connection(connection, login_shell_probe_command(ctx.user), "",
                                               ctx.timeouts.login_shell, "login shell probe timed out after ");
    LoginShell shell;
    if (probe.status != 0) {
        log::debug(session_log_target, "SSH autocomplete shell probe failed for {}: status={} stderr={}", ctx.user,
                   probe.status, term_ui::trim(probe.stderr_text));
        shell = resolve_login_shell("/bin/sh");
    } else {
        std::string_view out = probe.stdout_text;
        auto first = out.substr(0, out.find('\n'));
        shell = resolve_login_shell(first);
        log::debug(session_log_target, "SSH autocomplete shell probe resolved: username={} shell={} kind={}", ctx.user,
                   shell.path, shell_kind_name(shell.kind));
    }
    ctx.context->set_login_shell(shell);

    auto flavor = companion_flavor(shell.kind);
    if (!ctx.remote_autocomplete_enabled || !flavor || !ctx.decisions) {
        send(updates, ssh_state::AutocompleteUnavailable {});
        return;
    }
    send(updates, ssh_state::AutocompleteChecking {});
    auto check = run_remote_exec_on_connection(
        connection, "sh -lc " + shell_single_quote(build_companion_probe_script(script_kind(*flavor))), "",
        ctx.timeouts.companion_probe, "companion probe timed out after ");
    std::optional<CompanionProbe> installed;
    if (check.status != 0)
        log::debug(session_log_target, "SSH companion probe failed: status={} stderr={} stdout={}", check.status,
                   term_ui::truncate_for_log(check.stderr_text), term_ui::truncate_for_log(check.stdout_text));
    else
        installed = parse_companion_probe_output(check.stdout_text);

    auto& decisions = *ctx.decisions;
    if (!installed) {
        if (ctx.companion_prompts_disabled) {
            send(updates, ssh_state::AutocompleteUnavailable {});
            return;
        }
        SshConnectionState question = ssh_state::CompanionInstallOffer { required };
        for (;;) {
            if (await_companion_decision(updates, std::move(question), decisions) != 0) {
                send(updates, ssh_state::AutocompleteUnavailable {});
                return;
            }
            send(updates, ssh_state::AutocompleteInstalling {});
            auto done = install_companion(connection, *flavor, ctx.timeouts.companion_install);
            if (done.has_value()) {
                send(updates, ssh_state::AutocompleteReady {});
                return;
            }
            question = ssh_state::CompanionInstallFailed { done.error().to_string(), required };
        }
    }
    if (!companion_needs_update(*installed)) {
        send(updates, ssh_state::AutocompleteReady {});
        return;
    }
    for (;;) {
        send(updates, ssh_state::AutocompleteUpdating { installed->version.value_or("unknown") });
        auto done = install_companion(connection, *flavor, ctx.timeouts.companion_install);
        if (done.has_value()) {
            send(updates, ssh_state::AutocompleteReady {});
            return;
        }
        if (ctx.companion_prompts_disabled) {
            log::debug(session_log_target, "SSH companion update failed with prompts disabled: {}", done.error().to_string());
            send(updates, ssh_state::AutocompleteUnavailable {});
            return;
        }
        if (await_companion_decision(
                updates, ssh_state::CompanionUpdateFailed { done.error().to_string(), required, installed->version },
                decisions)
            != 0) {
            send(updates, ssh_state::AutocompleteUnavailable {});
            return;
        }
    }
}

Result<void> SshSessionHooks::after_authentication(core::SshConnection& connection)
{
    prepare_remote_autocomplete(m_context, connection);
    return ok();
}

} // namespace vh::app
