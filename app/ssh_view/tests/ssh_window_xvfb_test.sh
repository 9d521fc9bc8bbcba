#!/usr/bin/env bash
# The SSH tab in the real program's window on an X server (Xvfb), against the reference server, the sshd fixture and
# a server that resets during the key exchange (ssh_peers, as another device saved them), driven with xdotool:
# - input typed from the moment the host is picked, while the tab connects, reaches the shell after its prompt;
# - on the lock screen a press on an empty spot and typing reach nothing under it (the shell runs nothing), and after
#   the unlock the terminal in front takes the keys again without a click;
# - closing the tab ends its SSH connection (the server sees the disconnect);
# - a server that resets during the key exchange ends in "Connection Failed" within the connect time limit;
# - forgetting the account closes its tabs and their connections, and the next sign-in shows none of them;
# - at the 550×350 minimum, Reject on the host-key question of a host whose key is not trusted: the "Connection
#   Failed" card fits under the tab bar, its steps scroll with the wheel and its Close closes the tab.
# The shell's commands touch files in the scratch folder (the fixture's sessions run as this user on this machine),
# so what reached the shell is what exists. The program's log tells the steps apart (phases, the tab count, the
# session's end). Screenshots go to $VH_SSH_WINDOW_SHOTS (default: a temporary folder).
# Usage: ssh_window_xvfb_test.sh vornhale vornhale-devserver register_account ssh_peers screen_png
# Exits 77 (skipped) without Xvfb, xdotool or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
peers=$4
screen_png=$5
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool awk cmp dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_SSH_WINDOW_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=ssh-window
source "$here/peers_window.sh"

start_server 0
base="http://127.0.0.1:$started_port"
"$register" "$base" yuki yuki@example.test "pw-yuki-1234" > /dev/null || fail "could not register the account"

start_peers yuki "pw-yuki-1234" stranger

program_log_filter="vornhale=debug,vornhale_core=info,warn"
start_program

enter_workspace yuki
sleep 0.5
shot workspace

# Type-ahead: typed from the moment the host is picked, while the tab connects.
palette "connect" "shell"
xdotool type --delay 15 "touch $work/typed-ahead"
xdotool key Return
wait_file "$work/typed-ahead" 30 "the command typed while connecting never ran"
wait_tabs 1 5
[ "$(connections)" -ge 1 ] || fail "no connection to the sshd fixture"
sleep 0.3
shot connected
echo "typed while connecting: the command ran after the prompt"

# The lock screen over the shell: a press on an empty spot and what is typed then reach nothing under it.
palette "lock all"
wait_log "application phase 0" 0 20
sleep 0.8
shot locked
xdotool mousemove --window "$wid" 100 500 click 1 # an empty spot of the lock screen, over the terminal
sleep 0.3
xdotool type --delay 20 "touch $work/leaked"
xdotool key Return
sleep 1
[ ! -e "$work/leaked" ] || fail "a command typed on the lock screen ran in the shell under it"
xdotool mousemove --window "$wid" 400 310 click 1 # the password field
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 30 "pw-yuki-1234"
xdotool key Return
wait_log "application phase 2" 1 60
sleep 0.6 # the lock screen fades
# The terminal in front takes the keys again, with no click.
xdotool type --delay 15 "touch $work/after-unlock"
xdotool key Return
wait_file "$work/after-unlock" 20 "after the unlock the shell did not get what was typed"
[ ! -e "$work/leaked" ] || fail "a command typed on the lock screen ran in the shell after the unlock"
shot unlocked
echo "the lock screen: nothing typed on it reached the shell; after the unlock the shell has the keys again"

# Closing the tab (a middle press on it) ends its SSH connection.
[ "$(connections)" -ge 1 ] || fail "no connection to the sshd fixture before the tab closed"
xdotool mousemove --window "$wid" 196 20 click 2
wait_tabs 0 10
wait_connections 0 10 "the SSH connection outlived its tab"
echo "closing the tab ended its connection"

# A server that resets during the key exchange: "Connection Failed" with the reason, within the time limit.
errors=$(log_count "SSH session error:")
started=$SECONDS
palette "connect" "broken"
wait_log "SSH session error:" "$errors" 20 # the connect time limit
grep -F "SSH session error:" "$log" | tail -n 1 | grep -q "closed while connecting" \
    || fail "not the reason of the failure: $(grep -F "SSH session error:" "$log" | tail -n 1)"
echo "the broken-off key exchange failed after $((SECONDS - started)) s"
sleep 0.8
shot connection-failed
xdotool mousemove --window "$wid" 196 20 click 2
wait_tabs 0 10

# Forgetting the account closes its tabs and their connections; the next sign-in shows none of them.
# Typed as the palette closes, before the new tab is drawn: the keys are the new tab's.
palette "connect" "shell"
xdotool type --delay 15 "touch $work/before-forget"
xdotool key Return
wait_file "$work/before-forget" 30 "the second tab's shell did not start"
wait_tabs 1 5
palette "open settings"
sleep 1
xdotool mousemove --window "$wid" 533 252 click 1 # "Forget"
sleep 1
shot forget-question
gone=$(log_count "the tab's view is gone")
xdotool mousemove --window "$wid" 537 350 click 1 # the question's "Forget"
wait_log "application phase 0" 1 20
wait_log "the tab's view is gone" "$gone" 10
wait_connections 0 10 "the forgotten account's SSH connection stayed open"
sleep 0.8
shot forgotten
sign_in yuki
wait_log "application phase 2" 2 60
wait_tabs 0 10 # the workspace, drawn again, shows no tab of the forgotten account
sleep 1
[ "$(last_tabs)" = 0 ] || fail "a tab of the forgotten account came back at the next sign-in"
[ "$(connections)" -eq 0 ] || fail "an SSH connection of the forgotten account came back"
shot signed-in-again
echo "forgetting the account closed its tab and connection; the next sign-in shows none"

# At the smallest window size: Reject on the host-key question, then the failed card's Close.
wait_log "sync indicator: Vault is currently synced" 1 30
xdotool windowsize "$wid" 550 350
wait_for "550x350" 10 "the window at 550x350" sh -c "xdotool getwindowgeometry '$wid' | sed -nE 's/.*Geometry: //p'"
sleep 0.8
questions=$(log_count "host key question for stranger")
errors=$(log_count "SSH session error:")
palette "connect" "stranger"
wait_log "host key question for stranger" "$questions" 30
sleep 1 # the question's entrance
shot host-key-small
xdotool mousemove --window "$wid" 201 291 click 1 # the question's "Reject"
wait_log "SSH session error:" "$errors" 20
sleep 0.8
shot connection-failed-small-light
# The steps scroll under the wheel; the card's title and its buttons stay in the window.
xdotool mousemove --window "$wid" 275 190 click 5 click 5 click 5
sleep 0.8
shot connection-failed-small-scrolled
! cmp -s "$shots/$shot_prefix-connection-failed-small-light.png" "$shots/$shot_prefix-connection-failed-small-scrolled.png" ||
    fail "the wheel over the card's steps moved nothing"
palette "theme" "Vornhale Dark"
sleep 1.5
shot connection-failed-small-dark
palette "theme" "Vornhale Light"
sleep 1.5
tabs_before=$(last_tabs)
[ "$tabs_before" = 1 ] || fail "not one tab open before the card's Close (the log says $tabs_before)"
xdotool mousemove --window "$wid" 310 296 click 1 # the card's "Close", in the window
wait_tabs 0 10
echo "at 550x350 the failed card fits, scrolls, and its Close closes the tab"

quit_program
echo "screenshots in $shots"
