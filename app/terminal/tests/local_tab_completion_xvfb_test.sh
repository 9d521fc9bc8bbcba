#!/usr/bin/env bash
# Command completion in a local shell tab of the real program's window (Xvfb), signed in against the reference
# server, driven with xdotool: "Terminal autocomplete" is switched on in Settings (ctrl+,), a new local tab (ctrl+t)
# runs a stock bash that sends no prompt marks, and `git ` typed at its prompt draws the completion list; the log's
# request (backend=local) and response lines are checked. Screenshots go to $VH_LOCAL_COMPLETION_SHOTS.
# Usage: local_tab_completion_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb, xdotool or the Secret Service tools, or without the staged completion sidecar.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
here=$(cd "$(dirname "$0")" && pwd)
# The completion sidecar's runtime, staged beside the program by the build (scripts/setup fetches it).
[ -x "$(dirname "$program")/resources/bun/bun" ] || [ -x "$(dirname "$program")/bun/bun" ] ||
    [ -x "$here/../../../node_modules/@oven/bun-linux-x64/bin/bun" ] || { echo "no completion sidecar runtime"; exit 77; }
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool bash dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_LOCAL_COMPLETION_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=local-completion
program_log_filter="vornhale=debug,terminal_ui=debug,warn"
source "$here/../../testing/signed_in_window.sh"

home=$work/home
mkdir -p "$home"
printf '%s\n' "PS1='\$ '" 'unset PROMPT_COMMAND' > "$home/.bashrc"

signed_in_start ada HOME="$home" SHELL=/bin/bash HISTFILE=/dev/null ENV= BASH_ENV=
wait_log "sync indicator: Vault is currently synced" 0 30

# The user's route to the setting: Settings, the Terminal page, its "Terminal autocomplete" switch.
xdotool key ctrl+comma
sleep 1.5 # the overlay's fade
xdotool mousemove --window "$wid" 60 214 click 1 # the sidebar's Terminal page
sleep 0.8
xdotool mousemove --window "$wid" 746 611 click 1 # the switch of "Terminal autocomplete"
sleep 0.8
shot setting-on
xdotool key Escape
sleep 0.8

xdotool key ctrl+t
wait_log "tabs: 1 open" 0 20
sleep 1.5 # bash draws its prompt
requests=$(log_count "terminal autocomplete request:")
xdotool type --delay 60 -- "git "
wait_log "terminal autocomplete request:" "$requests" 20
wait_log "terminal autocomplete response:" 0 30
sleep 0.8
shot git-list
request=$(grep -F "terminal autocomplete request:" "$log" | tail -n 1)
echo "$request"
case $request in
*"backend=local"*"line_len=4 "*) ;;
*) fail "the last request is not the local tab's \"git \": $request" ;;
esac
response=$(grep -F "terminal autocomplete response:" "$log" | tail -n 1)
echo "$response"
case $response in
*"visible=true"*) ;;
*) fail "no list was shown for \"git \": $response" ;;
esac
echo "a local bash without prompt marks completes \"git \" and draws the list"

# The list closes with escape; the window at its smallest still completes.
xdotool key Escape
xdotool key BackSpace BackSpace BackSpace BackSpace
xdotool windowsize --sync "$wid" 550 350
sleep 1
requests=$(log_count "terminal autocomplete request:")
responses=$(log_count "terminal autocomplete response:")
xdotool type --delay 60 -- "git "
wait_log "terminal autocomplete request:" "$requests" 20
wait_log "terminal autocomplete response:" "$responses" 30
sleep 0.8
shot git-list-550x350
grep -F "terminal autocomplete response:" "$log" | tail -n 1 | grep -qF "visible=true" ||
    fail "no list at 550x350: $(grep -F "terminal autocomplete request:" "$log" | tail -n 1)"
theme "Vornhale Dark"
xdotool key Escape BackSpace BackSpace BackSpace BackSpace
sleep 0.5
responses=$(log_count "terminal autocomplete response:")
xdotool type --delay 60 -- "git "
wait_log "terminal autocomplete response:" "$responses" 30
sleep 0.8
shot git-list-550x350-dark

# The shell ends (the tab closes with it) before the program quits: ctrl+q in a terminal goes to the shell.
closed=$(log_count "tabs: 0 open")
xdotool key Escape ctrl+u
xdotool type --delay 30 -- "exit"
xdotool key Return
wait_log "tabs: 0 open" "$closed" 20
quit_program
echo "screenshots in $shots"
