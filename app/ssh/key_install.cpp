#include "app/ssh/key_install.h"

#include "app/ssh/host_auth.h"
#include "app/ssh/remote_exec.h"
#include "app/ssh/shell_quote.h"
#include "app/ssh/terminal_session.h"
#include "base/log.h"
#include "terminal_ui/text/text_utils.h"
#include "vornhale_core/ssh/private_key_check.h"

#include <fmt/format.h>

namespace vh::app {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* install_log_target = "vornhale::components::ssh::install";
constexpr std::string_view connection_closed_text = "SSH connection closed.";

// Runs the command once authentication is done, then lets the driver close the session.
class DedicatedCommand : public core::SessionHooks {
public:
    DedicatedCommand(std::string command, std::string input, Clock::time_point deadline,
                     Sender<Result<core::ExecOutput>> result)
        : m_command(std::move(command)), m_input(std::move(input)), m_deadline(deadline), m_result(std::move(result))
    {
    }
    Result<void> after_authentication(core::SshConnection& connection) override
    {
        auto done = run_on_connection_until(connection, m_command, m_input, m_deadline);
        if (done)
            (void)m_result.send(std::move(*done));
        return ok();
    }

private:
    std::string m_command;
    std::string m_input;
    Clock::time_point m_deadline;
    Sender<Result<core::ExecOutput>> m_result;
};

bool base64_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::string host_phrase(uint64_t n) { return n == 1 ? "1 host" : fmt::format("{} hosts", n); }

} // namespace

Result<core::ExecOutput> exec_on_new_connection(core::SshSessionConfig config, std::string command, std::string input,
                                                std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // A key that does not open with its stored passphrase fails here, before anything is sent: this connection
    // never asks for one.
    if (auto* key = std::get_if<core::auth::Key>(&config.auth))
        if (auto decoded = core::check_private_key(key->private_key, key->passphrase); !decoded)
            return std::move(decoded).error();
    config.interactive = false;
    auto [result_tx, result_rx] = channel<Result<core::ExecOutput>>();
    auto hooks = std::make_shared<DedicatedCommand>(std::move(command), std::move(input), deadline, std::move(result_tx));
    auto handle = core::start_ssh_session(std::move(config), hooks);
    std::optional<std::string> error_text;
    for (;;) {
        if (auto done = result_rx.try_recv()) {
            (void)handle.commands.send(core::cmd::Close {});
            return std::move(*done);
        }
        auto now = Clock::now();
        if (now >= deadline)
            break;
        auto wait = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(20));
        auto envelope = handle.events->recv_for(wait);
        if (!envelope) {
            if (!handle.events->is_disconnected())
                continue;
            // The session ended without a word: a closed connection, not a time-out.
            if (auto done = result_rx.try_recv())
                return std::move(*done);
            return fail(error_text.value_or(std::string(connection_closed_text)), ErrorKind::Ssh);
        }
        auto& event = envelope->event;
        if (std::holds_alternative<core::SshHostKeyPrompt>(event)) {
            // This connection never asks: a key not among the saved ones is refused.
            (void)handle.commands.send(core::cmd::HostKeyDecision { static_cast<uint8_t>(core::HostKeyAnswer::Reject) });
        } else if (std::holds_alternative<core::SshPassphraseRequired>(event)) {
            (void)handle.commands.send(core::cmd::PassphraseReply { {}, true });
        } else if (auto* error = std::get_if<core::SshError>(&event)) {
            error_text = error->text;
        } else if (auto* closed = std::get_if<core::SshClosed>(&event)) {
            if (auto done = result_rx.try_recv())
                return std::move(*done);
            if (closed->reason.kind == core::CloseReason::Kind::Failed && !closed->reason.text.empty())
                error_text = closed->reason.text;
            return fail(error_text.value_or(std::string(connection_closed_text)), ErrorKind::Ssh);
        }
    }
    (void)handle.commands.send(core::cmd::Close {});
    if (auto done = result_rx.try_recv())
        return std::move(*done);
    if (error_text)
        return fail(*error_text, ErrorKind::Ssh);
    return fail(key_install_timeout_error(timeout));
}

Result<void> validate_public_key_line(std::string_view line)
{
    auto invalid = [] { return fail("This SSH key's public key is not a single OpenSSH public key line", ErrorKind::InvalidInput); };
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7f)
            return invalid();
    auto space = line.find(' ');
    if (space == std::string_view::npos || space == 0)
        return invalid();
    auto type = line.substr(0, space);
    for (char c : type)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '@'))
            return invalid();
    auto rest = line.substr(space + 1);
    auto end = rest.find(' ');
    auto blob = rest.substr(0, end);
    if (blob.empty() || blob.size() % 4 != 0)
        return invalid();
    size_t pad = 0;
    for (size_t i = 0; i < blob.size(); ++i) {
        if (blob[i] == '=') {
            if (i + 2 < blob.size())
                return invalid();
            ++pad;
        } else if (pad > 0 || !base64_char(blob[i])) {
            return invalid();
        }
    }
    return ok();
}

std::string build_key_install_script(std::string_view public_key)
{
    return "set -eu; KEY=" + shell_single_quote(public_key)
        + "; umask 077; mkdir -p \"$HOME/.ssh\"; touch \"$HOME/.ssh/authorized_keys\"; "
          "chmod 700 \"$HOME/.ssh\"; chmod 600 \"$HOME/.ssh/authorized_keys\"; "
          "if grep -Fqx -- \"$KEY\" \"$HOME/.ssh/authorized_keys\" 2>/dev/null; then printf '%s' '"
        + std::string(key_already_present_marker)
        + "'; else if [ -s \"$HOME/.ssh/authorized_keys\" ] && [ -n \"$(tail -c 1 \"$HOME/.ssh/authorized_keys\")\" ]; "
          "then printf '\\n' >> \"$HOME/.ssh/authorized_keys\"; fi; "
          "printf '%s\\n' \"$KEY\" >> \"$HOME/.ssh/authorized_keys\"; printf '%s' '"
        + std::string(key_installed_marker) + "'; fi";
}

std::string key_install_command(std::string_view public_key)
{
    return "sh -lc " + shell_single_quote(build_key_install_script(public_key));
}

Error key_install_timeout_error(std::chrono::milliseconds timeout)
{
    return Error(fmt::format("Timed out while installing the SSH public key after {}ms", timeout.count()),
                 ErrorKind::Timeout);
}

Result<KeyInstallStatus> install_public_key_blocking(const Uuid& host_id, const Uuid& key_id,
                                                     std::optional<core::SecretBytes> passphrase, KeyInstallLists lists,
                                                     std::chrono::milliseconds timeout)
{
    auto host = std::find_if(lists.hosts.begin(), lists.hosts.end(), [&](const auto& h) { return h.id == host_id; });
    if (host == lists.hosts.end())
        return fail("Unknown SSH host", ErrorKind::NotFound);
    auto auth = resolve_host_auth(host->record, lists.identities, lists.keys);
    if (!auth.has_value())
        return std::move(auth).error();
    auto key = std::find_if(lists.keys.begin(), lists.keys.end(), [&](const auto& k) { return k.id == key_id; });
    if (key == lists.keys.end())
        return fail("Unknown SSH key", ErrorKind::NotFound);
    std::string public_key(term_ui::trim(key->record.public_key));
    if (public_key.empty())
        return fail("This SSH key does not include a public key", ErrorKind::InvalidInput);
    if (auto valid = validate_public_key_line(public_key); !valid.has_value())
        return std::move(valid).error();
    auto known = known_host_entries(lists.known_hosts, host->record.hostname, host->record.port);
    if (known.empty())
        return fail("Save this host's key first by opening an SSH session and trusting the server", ErrorKind::NotFound);
    if (passphrase && !term_ui::trim(passphrase->text()).empty())
        if (auto* key_auth = std::get_if<core::auth::Key>(&*auth))
            key_auth->passphrase = std::move(*passphrase);

    auto config = build_ssh_session_config(host->record.hostname, host->record.port, std::move(*auth), std::move(known));
    auto output = exec_on_new_connection(std::move(config), key_install_command(public_key), "", timeout);
    if (!output.has_value())
        return std::move(output).error();
    return read_key_install_reply(exec_output_to_text(*output));
}

InstallSummary install_results_summary(uint64_t installed, uint64_t already_present, uint64_t failed, uint64_t switched)
{
    std::vector<std::string> parts;
    if (installed)
        parts.push_back("Installed on " + host_phrase(installed) + ".");
    if (already_present)
        parts.push_back("Already present on " + host_phrase(already_present) + ".");
    if (failed)
        parts.push_back("Failed on " + host_phrase(failed) + ".");
    if (switched)
        parts.push_back((switched == 1 ? std::string("That host") : host_phrase(switched))
                        + " will use this key next time.");
    InstallSummary summary;
    summary.body = fmt::format("{}", fmt::join(parts, " "));
    summary.title = failed ? "SSH key install finished with errors"
        : installed        ? "Public key installed"
                           : "Public key already installed";
    summary.success = failed == 0;
    return summary;
}

uint64_t switch_hosts_to_installed_key(std::span<const VaultEntry<SshHost>> hosts, std::span<const Uuid> host_ids,
                                       const Uuid& key_id, const VaultItemWriter& write)
{
    std::vector<VaultItemWrite> writes;
    for (const auto& entry : hosts) {
        if (std::find(host_ids.begin(), host_ids.end(), entry.id) == host_ids.end())
            continue;
        const auto& auth = entry.record.auth.value;
        std::string username;
        if (std::holds_alternative<SshHostAuth::Identity>(auth))
            continue;
        if (auto* key = std::get_if<SshHostAuth::Key>(&auth)) {
            if (key->key_id == key_id)
                continue;
            username = key->username;
        } else {
            username = std::get<SshHostAuth::Password>(auth).username;
        }
        SshHost changed = entry.record;
        changed.auth.value = SshHostAuth::Key { key_id, username };
        writes.push_back({ VaultItemWrite::Upsert { VaultItemKind::SshHost, entry.id, json::to_value(changed) } });
    }
    if (writes.empty())
        return 0;
    if (auto written = write(writes); !written.has_value()) {
        log::error(install_log_target, "failed to switch hosts to installed SSH key: {}", written.error().to_string());
        return 0;
    }
    return writes.size();
}

uint64_t switch_hosts_to_installed_key(std::span<const VaultEntry<SshHost>> hosts, std::span<const Uuid> host_ids,
                                       const Uuid& key_id, VaultContext& context)
{
    return switch_hosts_to_installed_key(hosts, host_ids, key_id,
                                         [&](std::vector<VaultItemWrite>& batch) { return write_vault_item(context, batch); });
}

} // namespace vh::app
