#!/usr/bin/env bash
# The workspace journey in the real program's window on an X server (Xvfb), against the reference server and a
# Secret Service of its own, driven with xdotool: the typed sign-in passes the syncing screen into the workspace
# with the host another device made; with the server gone a change made in the host dialog leaves the indicator at
# "Can't reach sync server"; another device changes the same host meanwhile, and the unlock after a lock pushes the
# local change into a conflict: the indicator and "Hosts" show it, the card's "Resolve" opens the conflict dialog
# and "Duplicate Local" resolves it (both copies pushed, nothing left to review); a 500 from the server shows its
# text in the indicator until the sync's own retry pushes the change. Screenshots, light then dark (the theme picked
# in the command palette), go to $VH_WORKSPACE_SHOTS (default: a temporary folder).
# The program's log tells the steps apart: the sync indicator's states, the end of the syncing screen and the
# conflict dialog's opening are logged at debug level.
# Usage: workspace_journey_xvfb_test.sh vornhale vornhale-devserver register_account other_device screen_png
# Exits 77 (skipped) without Xvfb, xdotool, sqlite3 or curl.
set -euo pipefail

program=$1
devserver=$2
register=$3
other_device=$4
screen_png=$5
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool sqlite3 curl dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"

shots=${VH_WORKSPACE_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=workspace-journey
source "$here/../../testing/xvfb_program.sh"

start_server 0
port=$started_port
base="http://127.0.0.1:$port"
"$register" "$base" xena xena@example.test "pw-xena-1234" > /dev/null || fail "could not register the account"
# The other device saves the host before this one signs in.
"$other_device" "$base" xena "pw-xena-1234" web web.example.org > /dev/null || fail "the other device's first push"

start_program

# Sign-in: the syncing screen shows while the first sync pulls the other device's host, then the workspace.
sign_in "xena"
wait_log "Pulled 1 vault items" 0 60
shot syncing-light
wait_log "application phase 1" 0 20 # the syncing screen over the workspace
wait_log "first sync ended; showing the workspace" 0 20
wait_log "application phase 2" 0 20
wait_log "sync indicator: Vault is currently synced" 0 20
sleep 0.3 # the syncing screen's last frame leaves
shot synced-light
echo "signed in: the syncing screen, then the workspace with the other device's host"

# The server goes away; the host is changed in its dialog (the card's edit action, shown under the pointer).
stop_server
edit_first_host "local.example.org"
wait_query "SELECT count(*) FROM sync_outbox" 1 20 "the changed host waits in the outbox"
wait_log "sync indicator: Can't reach sync server" 0 30
sleep 0.3
shot unreachable-light
echo "the server gone: the change waits and the indicator says the server cannot be reached"

# Meanwhile the other device changes the same host, on the same server under another port, so this program does not
# see it yet; then the server is back where this program looks for it.
start_server 0
"$other_device" "http://127.0.0.1:$started_port" xena "pw-xena-1234" web remote.example.org > /dev/null \
    || fail "the other device's change"
stop_server
start_server "$port"

# Locking and unlocking starts a new session, whose first sync pushes the local change against the old version.
xdotool key ctrl+l
wait_log "application phase 0" 0 20 # the unlock screen
sleep 0.8 # the unlock screen's field takes the focus with its first frame
xdotool type --delay 30 "pw-xena-1234"
xdotool key Return
wait_log "application phase 2" 1 60 # the unlocked workspace
wait_log "conflicts with the server copy" 0 60
wait_log "sync indicator: 1 vault conflict needs review" 0 30
wait_query "SELECT count(*) FROM sync_conflicts" 1 10 "one conflict stored"
xdotool mousemove --window "$wid" 374 158 # the card shows "Resolve" under the pointer
sleep 0.5
shot conflict-light

# The card's "Resolve" opens the conflict dialog.
open_dialog() {
    local opened
    opened=$(log_count "conflict dialog opened")
    xdotool mousemove --window "$wid" 463 158 click 1
    wait_log "conflict dialog opened" "$opened" 10
    sleep 0.6 # the dialog's entrance
}
open_dialog
shot conflict-dialog-light
xdotool key Escape
sleep 0.6

# Vornhale Dark from the command palette's theme picker; the choice is a synced setting, so it is pushed.
flushed=$(log_count "Flushed ")
xdotool key ctrl+shift+p
sleep 1
xdotool type --delay 20 "theme"
xdotool key Return
sleep 1
xdotool type --delay 20 "Vornhale Dark"
xdotool key Return
wait_log "Flushed " "$flushed" 30
sleep 0.8
shot conflict-dark
open_dialog
shot conflict-dialog-dark

# "Duplicate Local": the server's version stays, the local one becomes a copy; both reach the server.
items=$(query "SELECT count(*) FROM vault_items WHERE is_deleted = 0")
xdotool mousemove --window "$wid" 457 506 click 1
wait_query "SELECT count(*) FROM sync_conflicts" 0 20 "the conflict resolved"
wait_query "SELECT count(*) FROM vault_items WHERE is_deleted = 0" $((items + 1)) 20 "the local copy saved"
wait_query "SELECT count(*) FROM sync_outbox" 0 30 "the resolution pushed"
wait_query "SELECT count(*) FROM vault_items WHERE server_version < 0" 0 30 "every item on the server"
sleep 0.8
shot resolved-dark
echo "the conflict shown, opened from Resolve and resolved with Duplicate Local"

# The server answers the next request with 500: the indicator shows the failed run's text; the sync tries again by
# itself a few seconds later and recovers.
curl -sf -X POST -H "X-Devserver-Admin: $admin_token" -H "Content-Type: application/json" -d '{"status":500}' \
    "$base/admin/fail-next" > /dev/null || fail "could not ask the server for a 500"
shown=$(log_count "sync indicator: ")
synced=$(log_count "sync indicator: Vault is currently synced")
edit_first_host "db.example.org"
wait_log "sync indicator: " "$shown" 30
grep -F "sync indicator: " "$log" | tail -n 1 | grep -q "500" || fail "the indicator does not show the 500: $(grep -F "sync indicator: " "$log" | tail -n 1)"
xdotool mousemove --window "$wid" 600 500
sleep 0.5
shot server-error-dark
xdotool mousemove --window "$wid" 569 20 # the indicator's icon: its tooltip is the status line
sleep 1.2
shot server-error-tooltip-dark
wait_log "sync indicator: Vault is currently synced" "$synced" 30
wait_query "SELECT count(*) FROM sync_outbox" 0 30 "the change pushed by the retry after the failure"
edit_first_host "mail.example.org"
wait_query "SELECT count(*) FROM sync_outbox" 0 30 "the next change pushed"
echo "a forced 500 shows its text in the indicator and the retry recovers by itself"

quit_program
echo "screenshots in $shots"
