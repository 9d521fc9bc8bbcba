#include "app/companion/companion_scripts.h"

#include "terminal_ui/text/text_utils.h"

#include <vector>

namespace vh::app {

namespace {

// Script texts. The version lines carry @VERSION@, filled in from `companion_version`.
constexpr std::string_view probe_head = R"SH(marker_start='# >>> vornhale shell companion >>>'
marker_end='# <<< vornhale shell companion <<<'

if [ -x "$HOME/.vornhale/bin/vornhale-companion" ]; then
  "$HOME/.vornhale/bin/vornhale-companion" probe --machine 2>/dev/null
else
  printf '%s\n' 'VORNHALE_COMPANION_STATUS=missing'
  exit 0
fi

health=ok
)SH";

constexpr std::string_view probe_bash = R"SH(payload="$HOME/.vornhale/current/shell/vornhale.bash"
hook="$HOME/.bashrc"
)SH";

constexpr std::string_view probe_zsh = R"SH(payload="$HOME/.vornhale/current/shell/vornhale.zsh"
hook="$HOME/.zshrc"
)SH";

constexpr std::string_view probe_fish = R"SH(payload="$HOME/.vornhale/current/shell/vornhale.fish"
hook="${XDG_CONFIG_HOME:-$HOME/.config}/fish/conf.d/vornhale.fish"
)SH";

constexpr std::string_view probe_other = R"SH(payload=
hook=
)SH";

constexpr std::string_view probe_tail = R"SH(
if [ -z "$payload" ] || [ ! -r "$payload" ]; then
  printf '%s\n' 'VORNHALE_COMPANION_HEALTH_MISSING=payload'
  health=unhealthy
fi
if [ -z "$hook" ] || [ ! -f "$hook" ] || ! grep -Fqx "$marker_start" "$hook" || ! grep -Fqx "$marker_end" "$hook"; then
  printf '%s\n' 'VORNHALE_COMPANION_HEALTH_MISSING=hook'
  health=unhealthy
fi
printf 'VORNHALE_COMPANION_HEALTH=%s\n' "$health"
)SH";

constexpr std::string_view install_preamble = R"SH(set -eu
base="${HOME}/.vornhale"
version=@VERSION@
stage_dir="$base/staging.$$"
rm -rf "$stage_dir"
mkdir -p "$base/bin" "$stage_dir/shell"
)SH";

constexpr std::string_view install_link = R"SH(chmod 700 "$base/bin/vornhale-companion"
rm -f "$base/current"
ln -s "$stage_dir" "$base/current"
)SH";

constexpr std::string_view hooks_bash = R"SH(install_managed_block "$HOME/.bashrc" "$bash_block"
if [ -f "$HOME/.bash_profile" ]; then
  install_managed_block "$HOME/.bash_profile" "$bash_block"
elif [ -f "$HOME/.bash_login" ]; then
  install_managed_block "$HOME/.bash_login" "$bash_block"
elif [ -f "$HOME/.profile" ]; then
  install_managed_block "$HOME/.profile" "$bash_block"
else
  install_managed_block "$HOME/.bash_profile" "$bash_block"
fi
)SH";

constexpr std::string_view hooks_zsh = R"SH(install_managed_block "$HOME/.zshrc" "$zsh_block"
)SH";

constexpr std::string_view hooks_fish = R"SH(fish_conf_dir="${XDG_CONFIG_HOME:-$HOME/.config}/fish/conf.d"
mkdir -p "$fish_conf_dir"
install_managed_block "$fish_conf_dir/vornhale.fish" "$fish_block"
)SH";

constexpr std::string_view install_closing = R"SH(cleanup_stale_payloads "$base" "$stage_dir"
printf '%s\n' '__VORNHALE_COMPANION_INSTALLED__'
)SH";

// Start-up files are rewritten through a temporary file and a rename, so a failure half-way never truncates
// them (a symlinked file is rewritten at its target, found with plain `readlink`: some hosts' readlink has no -f). A start marker without an end marker after it would make
// the filter drop the rest of the file: such a file is left unchanged and the script stops with an error.
constexpr std::string_view shared_block = R"SH(
marker_start='# >>> vornhale shell companion >>>'
marker_end='# <<< vornhale shell companion <<<'
bash_block='if [ -n "${BASH_VERSION:-}" ] && [ -r "$HOME/.vornhale/current/shell/vornhale.bash" ]; then
  . "$HOME/.vornhale/current/shell/vornhale.bash"
fi'
zsh_block='if [ -n "${ZSH_VERSION:-}" ] && [ -r "$HOME/.vornhale/current/shell/vornhale.zsh" ]; then
  source "$HOME/.vornhale/current/shell/vornhale.zsh"
fi'
fish_block='if test -r "$HOME/.vornhale/current/shell/vornhale.fish"
  source "$HOME/.vornhale/current/shell/vornhale.fish"
end'

link_target() {
  link=$1
  hops=0
  while [ -L "$link" ]; do
    hops=$((hops + 1))
    if [ "$hops" -gt 40 ]; then
      printf '%s\n' "vornhale: $1 leads through too many symbolic links; left unchanged" >&2
      return 1
    fi
    target=$(readlink "$link")
    case $target in
      /*) link=$target ;;
      *) link=${link%/*}/$target ;;
    esac
  done
  printf '%s\n' "$link"
}

remove_managed_block() {
  file=$1
  [ -f "$file" ] || return 0
  if [ -L "$file" ]; then file=$(link_target "$file"); fi
  tmp="${file}.vornhale.$$"
  cp -p "$file" "$tmp"
  if ! awk -v start="$marker_start" -v end="$marker_end" '
    $0 == start { skip = 1; next }
    $0 == end { skip = 0; next }
    !skip { print }
    END { if (skip) exit 3 }
  ' "$file" > "$tmp"; then
    rm -f "$tmp"
    printf '%s\n' "vornhale: $file has a companion start marker without an end marker; left unchanged" >&2
    return 1
  fi
  mv -f "$tmp" "$file"
}

install_managed_block() {
  file=$1
  block=$2
  dir=${file%/*}
  [ "$dir" = "$file" ] || mkdir -p "$dir"
  touch "$file"
  remove_managed_block "$file"
  if [ -L "$file" ]; then file=$(link_target "$file"); fi
  cp -p "$file" "${file}.vornhale.$$"
  {
    cat "$file"
    printf '\n%s\n%s\n%s\n' "$marker_start" "$block" "$marker_end"
  } > "${file}.vornhale.$$"
  mv -f "${file}.vornhale.$$" "$file"
}

cleanup_stale_payloads() {
  base=$1
  current_stage=$2

  for path in "$base"/staging.*; do
    [ -d "$path" ] || continue
    [ "$path" = "$current_stage" ] && continue
    rm -rf "$path" || true
  done

  rm -rf "$base/versions" || true
}
)SH";

constexpr std::string_view bash_file = R"SH(if [[ -n "${VORNHALE_LOCAL_SHELL_INTEGRATION_LOADED:-}" ]]; then
  return
fi
VORNHALE_LOCAL_SHELL_INTEGRATION_LOADED=1
_vornhale_at_prompt=0
_vornhale_command_started=0
_vornhale_in_precmd=0
_vornhale_prompt_end_marker='\[\033]133;B\a\]'

_vornhale_url_encode_path() {
  local input="$1"
  local output=""
  local char hex i
  local LC_ALL=C

  for ((i = 0; i < ${#input}; i++)); do
    char="${input:i:1}"
    case "$char" in
      [a-zA-Z0-9.~_/-])
        output+="$char"
        ;;
      *)
        hex=$(printf '%02X' "'$char")
        output+="%$hex"
        ;;
    esac
  done

  printf '%s' "$output"
}

_vornhale_emit_prompt() {
  local host="${HOSTNAME:-localhost}"
  local encoded_path
  encoded_path=$(_vornhale_url_encode_path "$PWD")
  printf '\033]133;A\a'
  printf '\033]7;file://%s%s\a' "$host" "$encoded_path"
}

_vornhale_install_prompt_marker() {
  case "${PS1-}" in
    *"${_vornhale_prompt_end_marker}"*)
      ;;
    *)
      PS1="${PS1-}${_vornhale_prompt_end_marker}"
      ;;
  esac

  case "${PS2-}" in
    *"${_vornhale_prompt_end_marker}"*)
      ;;
    *)
      PS2="${PS2-}${_vornhale_prompt_end_marker}"
      ;;
  esac
}

_vornhale_preexec() {
  case "${BASH_COMMAND-}" in
    _vornhale_emit_*)
      return
      ;;
  esac

  if [[ ${_vornhale_in_precmd:-0} -eq 1 ]]; then
    return
  fi
  if [[ ${_vornhale_at_prompt:-0} -eq 1 ]]; then
    _vornhale_at_prompt=0
    _vornhale_command_started=1
    printf '\033]133;C\a'
  fi
}

_vornhale_precmd() {
  local exit_code=$?
  _vornhale_in_precmd=1
  if [[ ${_vornhale_command_started:-0} -eq 1 ]]; then
    printf '\033]133;D;%d\a' "$exit_code"
  fi
  _vornhale_command_started=0
  _vornhale_install_prompt_marker
  _vornhale_emit_prompt
  _vornhale_in_precmd=0
  _vornhale_at_prompt=1
}

trap '_vornhale_preexec' DEBUG
if declare -p PROMPT_COMMAND >/dev/null 2>&1; then
  if [[ "$(declare -p PROMPT_COMMAND 2>/dev/null)" == "declare -a"* ]]; then
    PROMPT_COMMAND+=(_vornhale_precmd)
  elif [[ -n "${PROMPT_COMMAND:-}" ]]; then
    PROMPT_COMMAND+=$'\n''_vornhale_precmd'
  else
    PROMPT_COMMAND=_vornhale_precmd
  fi
else
  PROMPT_COMMAND=_vornhale_precmd
fi

# Bash Readline hook bindings redisplay the active buffer on every keypress,
# which makes typed text flicker. Autocomplete is driven from terminal state.
)SH";

constexpr std::string_view zsh_file = R"SH(if [[ -n "${VORNHALE_LOCAL_SHELL_INTEGRATION_LOADED:-}" ]]; then
  return
fi
typeset -gx VORNHALE_LOCAL_SHELL_INTEGRATION_LOADED=1
typeset -g _vornhale_command_started=0
typeset -g _vornhale_prompt_end_marker=$'%{\033]133;B\a%}'

_vornhale_url_encode_path() {
  local input="$1"
  local output=""
  local char hex i
  local LC_ALL=C

  for (( i = 1; i <= ${#input}; i++ )); do
    char="${input[i]}"
    case "$char" in
      [a-zA-Z0-9.~_/-])
        output+="$char"
        ;;
      *)
        hex=$(printf '%02X' "'$char")
        output+="%$hex"
        ;;
    esac
  done

  printf '%s' "$output"
}

_vornhale_emit_prompt() {
  local host="${HOST:-localhost}"
  local encoded_path
  encoded_path=$(_vornhale_url_encode_path "$PWD")
  printf '\033]133;A\a'
  printf '\033]7;file://%s%s\a' "$host" "$encoded_path"
}

_vornhale_install_prompt_marker() {
  if [[ "${PROMPT-}" != *"${_vornhale_prompt_end_marker}"* ]]; then
    PROMPT="${PROMPT-}${_vornhale_prompt_end_marker}"
  fi

  if [[ "${PS2-}" != *"${_vornhale_prompt_end_marker}"* ]]; then
    PS2="${PS2-}${_vornhale_prompt_end_marker}"
  fi
}

_vornhale_preexec() {
  _vornhale_command_started=1
  printf '\033]133;C\a'
}

_vornhale_precmd() {
  local exit_code=$?
  if (( _vornhale_command_started )); then
    printf '\033]133;D;%d\a' "$exit_code"
    _vornhale_command_started=0
  fi
  _vornhale_install_prompt_marker
  _vornhale_emit_prompt
}

autoload -Uz add-zsh-hook
add-zsh-hook precmd _vornhale_precmd
add-zsh-hook preexec _vornhale_preexec
)SH";

// The exit status is saved before `test` runs, which would otherwise reset $status to its own.
constexpr std::string_view fish_file = R"SH(if set -q VORNHALE_LOCAL_SHELL_INTEGRATION_LOADED
  return
end
set -gx VORNHALE_LOCAL_SHELL_INTEGRATION_LOADED 1
set -g __vornhale_command_started 0

function __vornhale_url_encode_path
  set -l encoded (string escape --style=url -- $argv[1])
  string replace -a '%2F' '/' -- $encoded | string replace -a '%2f' '/'
end

function __vornhale_emit_prompt
  set -l host (hostname | string trim)
  set -l encoded_path (__vornhale_url_encode_path "$PWD")
  if test -z "$host"
    set host localhost
  end
  printf '\e]133;A\a'
  printf '\e]7;file://%s%s\a' "$host" "$encoded_path"
end

function __vornhale_on_preexec --on-event fish_preexec
  set -g __vornhale_command_started 1
  printf '\e]133;C\a'
end

function __vornhale_on_postexec --on-event fish_postexec
  set -l exit_status $status
  if test "$__vornhale_command_started" = 1
    printf '\e]133;D;%d\a' $exit_status
    set -g __vornhale_command_started 0
  end
end

function __vornhale_on_prompt --on-event fish_prompt
  __vornhale_emit_prompt
end

if functions -q fish_prompt
  functions -c fish_prompt __vornhale_original_fish_prompt

  function fish_prompt
    __vornhale_original_fish_prompt
    printf '\e]133;B\a'
  end
end
)SH";

constexpr std::string_view program_head = R"SH(#!/bin/sh
version=@VERSION@
protocol=1
case "${1:-}" in
  '')
    printf '%s\n' 'Vornhale shell companion'
    printf 'Version: %s\n' "$version"
    printf 'Protocol: %s\n' "$protocol"
    printf '%s\n' 'Commands: probe [--machine], uninstall [--machine]'
    exit 2
    ;;
  probe)
    if [ "${2:-}" = "--machine" ]; then
      printf '%s\n' 'VORNHALE_COMPANION_STATUS=installed'
      printf 'VORNHALE_COMPANION_VERSION=%s\n' "$version"
      printf 'VORNHALE_COMPANION_PROTOCOL=%s\n' "$protocol"
    else
      printf '%s\n' 'Vornhale shell companion is installed.'
      printf 'Version: %s\n' "$version"
      printf 'Protocol: %s\n' "$protocol"
    fi
    ;;
  uninstall)
    if [ "${2:-}" = "--machine" ]; then
      sh -s <<'__VORNHALE_UNINSTALL__'
)SH";

constexpr std::string_view program_middle = R"SH(__VORNHALE_UNINSTALL__
    else
      sh -s <<'__VORNHALE_UNINSTALL__'
)SH";

constexpr std::string_view program_tail = R"SH(__VORNHALE_UNINSTALL__
    fi
    ;;
  *)
    printf '%s\n' 'Usage: vornhale-companion [probe [--machine] | uninstall [--machine]]' >&2
    exit 2
    ;;
esac
)SH";

constexpr std::string_view uninstall_tail = R"SH(remove_managed_block "$HOME/.bashrc"
remove_managed_block "$HOME/.bash_profile"
remove_managed_block "$HOME/.bash_login"
remove_managed_block "$HOME/.profile"
remove_managed_block "$HOME/.zshrc"
remove_managed_block "${XDG_CONFIG_HOME:-$HOME/.config}/fish/conf.d/vornhale.fish"
rm -rf "$HOME/.vornhale"
printf '%s\n' '__VORNHALE_COMPANION_UNINSTALLED__'
)SH";

constexpr std::string_view uninstall_human_last = R"SH(printf '%s\n' 'Vornhale shell companion uninstalled from ~/.vornhale.'
)SH";

std::string with_version(std::string_view text)
{
    std::string out(text);
    constexpr std::string_view placeholder = "@VERSION@";
    for (size_t at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at))
        out.replace(at, placeholder.size(), companion_version);
    return out;
}

std::vector<std::string_view> output_lines(std::string_view output)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        std::string_view line = output.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                                  : end - start);
        if (!line.empty() && line.back() == '\r' && end != std::string_view::npos)
            line.remove_suffix(1);
        lines.push_back(vh::term_ui::trim(line));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::optional<uint32_t> parse_u32(std::string_view text)
{
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

} // namespace

void write_heredoc_file(std::string& script, std::string_view path_expression, std::string_view delimiter,
                        std::string_view content)
{
    script += "cat > ";
    script += path_expression;
    script += " <<'";
    script += delimiter;
    script += "'\n";
    for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r') {
            script += '\n';
            if (i + 1 < content.size() && content[i + 1] == '\n')
                ++i;
        } else {
            script += content[i];
        }
    }
    if (content.empty() || content.back() != '\n')
        script += '\n';
    script += delimiter;
    script += '\n';
}

std::string build_companion_probe_script(RemoteShellKind kind)
{
    std::string script(probe_head);
    switch (kind) {
    case RemoteShellKind::Bash: script += probe_bash; break;
    case RemoteShellKind::Zsh: script += probe_zsh; break;
    case RemoteShellKind::Fish: script += probe_fish; break;
    default: script += probe_other; break;
    }
    script += probe_tail;
    return script;
}

std::string build_companion_uninstall_script(bool machine)
{
    std::string script = "set -eu\n";
    script += shared_block;
    if (machine) {
        script += uninstall_tail;
    } else {
        std::string_view tail = uninstall_tail;
        tail.remove_suffix(tail.size() - tail.rfind("printf"));
        script += tail;
        script += uninstall_human_last;
    }
    return script;
}

std::string build_companion_install_script(RemoteShellKind kind)
{
    std::string script = with_version(install_preamble);
    write_heredoc_file(script, "\"$stage_dir/shell/vornhale.bash\"", "__VORNHALE_BASH__", bash_file);
    write_heredoc_file(script, "\"$stage_dir/shell/vornhale.zsh\"", "__VORNHALE_ZSH__", zsh_file);
    write_heredoc_file(script, "\"$stage_dir/shell/vornhale.fish\"", "__VORNHALE_FISH__", fish_file);

    std::string program = with_version(program_head);
    program += build_companion_uninstall_script(true);
    program += program_middle;
    program += build_companion_uninstall_script(false);
    program += program_tail;
    write_heredoc_file(script, "\"$base/bin/vornhale-companion\"", "__VORNHALE_COMPANION__", program);

    script += install_link;
    script += shared_block;
    switch (kind) {
    case RemoteShellKind::Bash: script += hooks_bash; break;
    case RemoteShellKind::Zsh: script += hooks_zsh; break;
    case RemoteShellKind::Fish: script += hooks_fish; break;
    default: break;
    }
    script += install_closing;
    return script;
}

std::optional<CompanionProbe> parse_companion_probe_output(std::string_view output)
{
    std::optional<std::string> status;
    CompanionProbe probe;
    for (std::string_view line : output_lines(output)) {
        auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, eq);
        std::string_view value = line.substr(eq + 1);
        if (key == "VORNHALE_COMPANION_STATUS")
            status = std::string(value);
        else if (key == "VORNHALE_COMPANION_HEALTH")
            probe.healthy = value == "ok";
        else if (key == "VORNHALE_COMPANION_VERSION")
            probe.version = std::string(value);
        else if (key == "VORNHALE_COMPANION_PROTOCOL")
            probe.protocol = parse_u32(value);
    }
    if (status != "installed")
        return std::nullopt;
    return probe;
}

CompanionInstallOutcome parse_companion_install_output(std::string_view output)
{
    for (std::string_view line : output_lines(output)) {
        if (line == "__VORNHALE_COMPANION_UNINSTALLED__")
            return CompanionInstallOutcome::Uninstalled;
        if (line == "__VORNHALE_COMPANION_INSTALLED__")
            return CompanionInstallOutcome::Installed;
    }
    return CompanionInstallOutcome::Unreported;
}

} // namespace vh::app
