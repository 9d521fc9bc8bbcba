#!/usr/bin/env bash
# A local shell tab in the real program's window (Xvfb), signed in against the reference server, driven with xdotool;
# the shell is a stock bash with no start-up file, so it reports no folder (no OSC 7):
# - ctrl+click on `./notes.txt` after `cd` opens the file of the folder the shell is in, not the start folder's one
#   of the same name; where the current folder has no such file, nothing is opened (what the program hands the
#   desktop's opener, xdg-open, is written down by a stand-in of it on the PATH);
# - a shell that ends while the account menu's "Lock" has its tab parked does not come back as a dead tab: after
#   the unlock the tab is gone.
# Screenshots go to $VH_LOCAL_TAB_SHOTS (default: a temporary folder).
# Usage: local_tab_program_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb, xdotool or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool bash dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_LOCAL_TAB_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=local-tab
source "$here/../../testing/signed_in_window.sh"

last_tabs() { grep -F "tabs: " "$log" | tail -n 1 | sed -nE 's/.*tabs: ([0-9]+) open.*/\1/p'; }
wait_tabs() { wait_for "$1" "$2" "$1 tabs open besides the fixed ones" last_tabs; }
wait_file() { # path seconds what
    local deadline=$((SECONDS + $2))
    until [ -s "$1" ]; do
        [ $SECONDS -lt $deadline ] || fail "$3"
        sleep 0.1
    done
}
type_line() {
    xdotool type --delay 15 -- "$1"
    xdotool key Return
}
opened_count() { [ -f "$work/opened" ] && wc -l < "$work/opened" || echo 0; }
# Ctrl+click on the grid's first row, at its third column: where `./notes.txt` stands after a `clear`.
ctrl_click_first_word() {
    xdotool mousemove --window "$wid" 30 52
    sleep 0.3
    xdotool keydown ctrl click 1 keyup ctrl
}

# The shell's home holds a notes.txt, and so does its folder "sub"; "empty" holds none.
home=$work/home
mkdir -p "$home/sub" "$home/empty" "$work/bin"
echo start > "$home/notes.txt"
echo sub > "$home/sub/notes.txt"
# The desktop's opener as the program calls it (Qt hands a file URL to xdg-open): what it gets is written down.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> %q\n' "$work/opened" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

signed_in_start ada HOME="$home" SHELL=/bin/bash PATH="$work/bin:$PATH" HISTFILE=/dev/null XDG_CURRENT_DESKTOP= \
    DESKTOP_SESSION= ENV= BASH_ENV=
wait_log "sync indicator: Vault is currently synced" 0 30
xdotool key ctrl+t
wait_tabs 1 20
sleep 1.5 # bash draws its prompt

# --- Links: the folder of the shell, which says nothing of it.
type_line "cd empty && clear && echo ./notes.txt"
sleep 1
shot link-empty
ctrl_click_first_word # no notes.txt here: nothing may be opened, not the home's file
type_line "cd ../sub && clear && echo ./notes.txt"
sleep 1
shot link-sub
ctrl_click_first_word
wait_for 1 20 "the link opened" opened_count
[ "$(cat "$work/opened")" = "file://$home/sub/notes.txt" ] ||
    fail "ctrl+click on ./notes.txt in sub opened \"$(cat "$work/opened")\", not the file of sub"
echo "a relative link resolves against the shell's current folder; where the file is missing nothing opens"

# --- A shell that ends while its tab is parked.
type_line "clear; echo \$\$ > $work/shell-pid; while [ ! -e $work/go ]; do sleep 0.1; done; exit"
wait_file "$work/shell-pid" 20 "the shell did not run the command"
shell_pid=$(cat "$work/shell-pid")
locks=$(log_count "application phase 0")
xdotool mousemove --window "$wid" 670 20 click 1 # the account menu
sleep 1
xdotool mousemove --window "$wid" 617 189 click 1 # "Lock"
wait_log "application phase 0" "$locks" 20
sleep 0.8
shot locked
touch "$work/go" # the shell ends under the lock screen
deadline=$((SECONDS + 20))
while kill -0 "$shell_pid" 2> /dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the shell did not end under the lock screen"
    sleep 0.1
done
wait_log "its program ended while parked" 0 20 # the tab's end reached the tab manager while parked
xdotool mousemove --window "$wid" 400 310 click 1 # the password field
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 30 "pw-ada-1234"
xdotool key Return
wait_log "application phase 2" 1 60
wait_tabs 0 10
sleep 1
[ "$(last_tabs)" = 0 ] || fail "the ended shell's tab came back after the unlock"
shot unlocked
echo "a shell that ended while parked: its tab did not come back"

quit_program
echo "screenshots in $shots"
