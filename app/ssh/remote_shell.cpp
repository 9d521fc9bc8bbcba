#include "app/ssh/remote_shell.h"

#include "app/ssh/shell_quote.h"
#include "terminal_ui/text/text_utils.h"

#include <algorithm>
#include <span>

namespace vh::app {
namespace {

// Appends `bytes` as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::span<const uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    auto cont = [&](size_t k) { return k < n && (bytes[k] & 0xC0) == 0x80; };
    while (i < n) {
        uint8_t b = bytes[i];
        size_t len = 0;
        if (b < 0x80) {
            len = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = cont(i + 1) ? 2 : 0;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (cont(i + 1) && cont(i + 2)) {
                uint8_t c = bytes[i + 1];
                bool bad = (b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F);
                len = bad ? 0 : 3;
            }
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (cont(i + 1) && cont(i + 2) && cont(i + 3)) {
                uint8_t c = bytes[i + 1];
                bool bad = (b == 0xF0 && c < 0x90) || (b == 0xF4 && c > 0x8F);
                len = bad ? 0 : 4;
            }
        }
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            // Skip the rest of a broken sequence's continuation bytes as one replacement.
            while (i < n && (bytes[i] & 0xC0) == 0x80)
                ++i;
            continue;
        }
        out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
        i += len;
    }
    return out;
}

// Split at line feeds, a carriage return before one dropped.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

std::vector<std::string> remote_command_names(std::string_view listing)
{
    std::vector<std::string> names;
    // Names printed by the host become completion entries: drop any with control characters.
    for (auto line : split_lines(listing))
        if (is_plain_command_name(line))
            names.emplace_back(line);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

ExecText exec_output_to_text(const core::ExecOutput& output)
{
    ExecText text { lossy_utf8(output.stdout_bytes), lossy_utf8(output.stderr_bytes), 0 };
    if (output.exit_status) {
        text.status = static_cast<int32_t>(*output.exit_status);
    } else {
        // No exit status (killed by a signal, or the channel just ended): never report that as success.
        text.status = 1;
        if (term_ui::trim(text.stderr_text).empty())
            text.stderr_text = std::string(missing_exit_status_text);
    }
    return text;
}

ExecText exec_failure(std::string stderr_text) { return ExecText { {}, std::move(stderr_text), 1 }; }

std::string_view shell_kind_name(ShellKind kind)
{
    switch (kind) {
    case ShellKind::Bash: return "Bash";
    case ShellKind::Zsh: return "Zsh";
    case ShellKind::Posix: return "Posix";
    case ShellKind::Fish: return "Fish";
    case ShellKind::PowerShell: return "PowerShell";
    case ShellKind::Unknown: break;
    }
    return "Unknown";
}

LoginShell resolve_login_shell(std::string_view output)
{
    std::string path(term_ui::trim(output));
    if (path.empty())
        path = "/bin/sh";
    std::string_view name = path;
    if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name = name.substr(slash + 1);
    while (name.size() >= 4 && name.substr(name.size() - 4) == ".exe")
        name = name.substr(0, name.size() - 4);
    std::string lower(name);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    ShellKind kind = ShellKind::Unknown;
    if (lower == "bash")
        kind = ShellKind::Bash;
    else if (lower == "zsh")
        kind = ShellKind::Zsh;
    else if (lower == "sh" || lower == "dash" || lower == "ksh" || lower == "ash")
        kind = ShellKind::Posix;
    else if (lower == "fish")
        kind = ShellKind::Fish;
    else if (lower == "pwsh" || lower == "powershell")
        kind = ShellKind::PowerShell;
    return { std::move(path), kind };
}

bool RemoteShellContext::claim_discovery()
{
    std::lock_guard lock(m_mutex);
    if (m_probe_in_flight)
        return false;
    m_probe_in_flight = true;
    return true;
}

void RemoteShellContext::release_discovery()
{
    std::lock_guard lock(m_mutex);
    m_probe_in_flight = false;
}

bool RemoteShellContext::generators_enabled() const
{
    std::lock_guard lock(m_mutex);
    return m_generators_supported;
}

void RemoteShellContext::set_remote_commands(std::vector<std::string> commands)
{
    std::lock_guard lock(m_mutex);
    m_commands = std::move(commands);
}

void RemoteShellContext::apply_probe_line(std::string_view line)
{
    std::lock_guard lock(m_mutex);
    if (line.starts_with("PWD=")) {
        auto value = term_ui::trim(line.substr(4));
        if (!value.empty())
            m_cwd = std::string(value);
        return;
    }
    if (line.size() > 4 && line.starts_with("HOME=")) {
        auto value = term_ui::trim(line.substr(5));
        if (value.empty()) {
            m_env.erase("HOME");
            return;
        }
        m_env["HOME"] = std::string(value);
        if (!m_cwd)
            m_cwd = std::string(value);
    }
}

void RemoteShellContext::apply_probe_output(std::string_view output)
{
    for (auto line : split_lines(output))
        apply_probe_line(term_ui::trim(line));
}

void RemoteShellContext::set_login_shell(const LoginShell& shell)
{
    std::lock_guard lock(m_mutex);
    m_env["SHELL"] = shell.path;
    m_generators_supported
        = shell.kind == ShellKind::Bash || shell.kind == ShellKind::Zsh || shell.kind == ShellKind::Fish;
}

std::optional<std::string> RemoteShellContext::cwd() const
{
    std::lock_guard lock(m_mutex);
    return m_cwd;
}

RemoteShellContext::Snapshot RemoteShellContext::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return { m_commands, m_cwd, m_env, m_generators_supported };
}

} // namespace vh::app
