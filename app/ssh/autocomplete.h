// The steps between authentication and the remote shell: the login-shell probe, then the shell companion's check,
// install or update (asking the view first), reported to the view as connection states.
#pragma once

#include "app/companion/companion_scripts.h"
#include "app/ssh/remote_exec.h"

namespace vh::app {

enum class CompanionFlavor : uint8_t { Bash = 0, Zsh, Fish };
std::optional<CompanionFlavor> companion_flavor(ShellKind kind);

// Bounds of the preparation's remote commands. The login-shell probe runs before the shell starts, so a hanging
// profile must not freeze the tab: on its time-out the preparation goes on without completion.
struct PreparationTimeouts {
    std::chrono::milliseconds login_shell { 10'000 };
    std::chrono::milliseconds companion_probe { 30'000 };
    std::chrono::milliseconds companion_install { 30'000 };
};

struct PreparationContext {
    ViewUpdates updates;
    std::string user;
    std::shared_ptr<RemoteShellContext> context;
    bool remote_autocomplete_enabled = true;
    bool companion_prompts_disabled = false;
    // The view's answers to companion questions (0 install/retry, 1 not now, 2 never); closed counts as 1.
    std::shared_ptr<Receiver<uint8_t>> decisions;
    PreparationTimeouts timeouts;
};

// "sh -lc" + the quoted probe script + " sh " + the quoted user name.
std::string login_shell_probe_command(std::string_view user);

// True when the installed companion must be replaced (unhealthy, other protocol, missing or older version).
bool companion_needs_update(const CompanionProbe& probe);

void prepare_remote_autocomplete(const PreparationContext& context, core::SshConnection& connection);

Result<void> install_companion(core::SshConnection& connection, CompanionFlavor flavor,
                               std::chrono::milliseconds timeout = std::chrono::milliseconds(30'000));
uint8_t await_companion_decision(ViewUpdates& updates, SshConnectionState request, Receiver<uint8_t>& decisions);

// Handed to the engine at session start: runs the preparation after authentication.
class SshSessionHooks : public core::SessionHooks {
public:
    explicit SshSessionHooks(PreparationContext context) : m_context(std::move(context)) {}
    Result<void> after_authentication(core::SshConnection& connection) override;

private:
    PreparationContext m_context;
};

} // namespace vh::app
