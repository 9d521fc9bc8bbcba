#!/usr/bin/env bash
# The keys a shell needs reach it in the real program's window on an X server (Xvfb), typed with xdotool: signed in,
# ctrl-t opens a local bash tab; there ctrl-w deletes a word, ctrl-a goes to the start of the line, ctrl-k kills to
# its end and ctrl-l clears the screen (nothing locks), each seen in what the shell runs; ctrl-shift-v pastes the
# clipboard; ctrl-shift-w closes the tab and its shell ends. Screenshots go to $VH_TERMINAL_KEYS_SHOTS.
# Usage: terminal_keys_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb, xdotool, xclip or bash.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630
xvfb_tools=(xdotool xclip bash dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"

shots=${VH_TERMINAL_KEYS_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=terminal-keys
source "$here/../../testing/signed_in_window.sh"
# Waits until the file holds exactly the text.
wait_file() { # path text what
    local deadline=$((SECONDS + 15))
    until [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; do
        [ $SECONDS -lt $deadline ] || fail "$3: $1 holds \"$(cat "$1" 2> /dev/null || echo '(nothing)')\", not \"$2\""
        sleep 0.1
    done
}

# The local shell: bash with a home and rc file of its own, so the machine's rc files play no part.
home=$work/home
mkdir -p "$home"
printf 'PS1="$ "\nunset PROMPT_COMMAND\n' > "$home/.bashrc"
out=$work/out
mkdir -p "$out"
signed_in_start kira HOME="$home" SHELL=/bin/bash

# Outside a terminal ctrl-t opens a local tab; its shell reports its process id.
xdotool key ctrl+t
sleep 3 # the shell starts and draws its prompt
xdotool type --delay 20 "echo \$\$ > $out/pid"
xdotool key Return
deadline=$((SECONDS + 20))
until [ -s "$out/pid" ]; do
    [ $SECONDS -lt $deadline ] || fail "the local shell did not run the first command"
    sleep 0.1
done
shell_pid=$(cat "$out/pid")
kill -0 "$shell_pid" 2> /dev/null || fail "no shell with the process id $shell_pid"
echo "a local bash tab, shell $shell_pid"

# ctrl-w deletes the word before the cursor.
xdotool type --delay 20 "echo one two"
xdotool key ctrl+w
xdotool type --delay 20 "three > $out/w"
xdotool key Return
wait_file "$out/w" "one three" "ctrl-w did not delete a word"
# ctrl-a goes to the start of the line and ctrl-k kills to its end.
xdotool type --delay 20 "junk"
xdotool key ctrl+a ctrl+k
xdotool type --delay 20 "echo start > $out/a"
xdotool key Return
wait_file "$out/a" "start" "ctrl-a and ctrl-k did not edit the line"
echo "ctrl-w, ctrl-a and ctrl-k edit the shell's line"

# ctrl-l clears the screen and locks nothing; the shell still runs what is typed next.
locks=$(log_count "application phase 0")
xdotool key ctrl+l
sleep 0.5
xdotool type --delay 20 "echo after-l > $out/l"
xdotool key Return
wait_file "$out/l" "after-l" "the shell did not run a command after ctrl-l"
[ "$(log_count "application phase 0")" -eq "$locks" ] || fail "ctrl-l in the terminal locked the account"
"$screen_png" "$shots/terminal-keys-after-ctrl-l.png" || true
echo "ctrl-l reaches the shell and locks nothing"

# ctrl-shift-v pastes the clipboard.
printf 'echo pasted > %s/v' "$out" | xclip -selection clipboard
sleep 0.3
xdotool key ctrl+shift+v
sleep 0.3
xdotool key Return
wait_file "$out/v" "pasted" "ctrl-shift-v did not paste"
echo "ctrl-shift-v pastes"

# ctrl-shift-w closes the tab, and its shell ends.
xdotool key ctrl+shift+w
deadline=$((SECONDS + 15))
while kill -0 "$shell_pid" 2> /dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the shell $shell_pid still runs after ctrl-shift-w"
    sleep 0.1
done
sleep 0.5
"$screen_png" "$shots/terminal-keys-tab-closed.png" || true
echo "ctrl-shift-w closes the tab"

xdotool key ctrl+q
wait_exit 0 "ctrl-q"
