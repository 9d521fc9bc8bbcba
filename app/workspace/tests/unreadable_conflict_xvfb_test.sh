#!/usr/bin/env bash
# A conflict whose server side this device cannot read, in the real program's window on an X server (Xvfb), against
# the reference server and a Secret Service of its own, driven with xdotool. Twice: with the server gone the host is
# changed in its dialog; meanwhile another device puts a copy of the same host on the server that this device cannot
# read (sealed with another key); the unlock after a lock pushes the local change into the conflict. The card shows
# the marker and "Resolve"; the dialog says the server's copy cannot be read and offers "Keep Remote" and "Keep
# Local", not "Duplicate Local". The first time "Keep Local" pushes the local version over the unreadable one; the
# second time "Keep Remote" drops the local change and keeps the server's copy, stored unread, the card gone, and the
# indicator says that an item cannot be read rather than synced.
# Screenshots (the first round in Vornhale Light, the second in Vornhale Dark) go to $VH_UNREADABLE_CONFLICT_SHOTS
# (default: a temporary folder).
# Usage: unreadable_conflict_xvfb_test.sh vornhale vornhale-devserver register_account other_device screen_png
# Exits 77 (skipped) without Xvfb, xdotool, sqlite3 or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
other_device=$4
screen_png=$5
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool sqlite3 dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"

shots=${VH_UNREADABLE_CONFLICT_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=unreadable-conflict
source "$here/../../testing/xvfb_program.sh"

start_server 0
port=$started_port
base="http://127.0.0.1:$port"
"$register" "$base" xena xena@example.test "pw-xena-1234" > /dev/null || fail "could not register the account"
"$other_device" "$base" xena "pw-xena-1234" web web.example.org > /dev/null || fail "the other device's first push"

start_program
enter_workspace "xena"
sleep 0.5

# The conflict: a local change made while the server is away, an unreadable copy of the same host pushed by the other
# device meanwhile, then a lock and an unlock, whose first sync pushes the change against the old version.
unreadable_conflict() { # hostname round
    stop_server
    edit_first_host "$1"
    wait_query "SELECT count(*) FROM sync_outbox" 1 20 "the changed host waits in the outbox"
    start_server 0
    "$other_device" "http://127.0.0.1:$started_port" xena "pw-xena-1234" web unreadable.example.org unreadable \
        > /dev/null || fail "the other device's unreadable change"
    stop_server
    start_server "$port"
    local locked unlocked reviews
    locked=$(log_count "application phase 0")
    unlocked=$(log_count "application phase 2")
    reviews=$(log_count "sync indicator: 1 vault conflict cannot be read on this device")
    xdotool key ctrl+l
    wait_log "application phase 0" "$locked" 20
    sleep 0.8 # the unlock screen's field takes the focus with its first frame
    xdotool type --delay 30 "pw-xena-1234"
    xdotool key Return
    wait_log "application phase 2" "$unlocked" 60
    wait_log "sync indicator: 1 vault conflict cannot be read on this device" "$reviews" 60
    wait_query "SELECT count(*) FROM sync_conflicts" 1 10 "one conflict stored"
    xdotool mousemove --window "$wid" 374 158 # the card shows "Resolve" under the pointer
    sleep 0.5
    shot "card-$2"
    local opened
    opened=$(log_count "conflict dialog opened")
    xdotool mousemove --window "$wid" 463 158 click 1 # "Resolve"
    wait_log "conflict dialog opened" "$opened" 10
    sleep 0.6 # the dialog's entrance
    shot "dialog-$2"
}
remote_version() { query "SELECT remote_version FROM sync_conflicts"; }
conflicted_item() { query "SELECT hex(item_id) FROM sync_conflicts"; }
indicator() { grep -F "sync indicator: " "$log" | tail -n 1 | sed -e 's/.*sync indicator: //'; }

# --- Keep Local: the local version goes over the unreadable one.
unreadable_conflict local.example.org light
over=$(remote_version)
item=$(conflicted_item)
xdotool mousemove --window "$wid" 715 507 click 1 # "Keep Local", the last button
wait_query "SELECT count(*) FROM sync_conflicts" 0 20 "the conflict resolved with Keep Local"
wait_query "SELECT count(*) FROM sync_outbox" 0 30 "the local version pushed"
wait_query "SELECT count(*) FROM vault_items WHERE hex(id) = '$item' AND server_version > $over" 1 30 \
    "the local version on the server over the unreadable one"
wait_for "Vault is currently synced" 30 "the indicator back at synced" indicator
sleep 0.8
shot kept-local
echo "Keep Local pushed the local version over the server's unreadable copy"

# Vornhale Dark from the command palette's theme picker.
xdotool key ctrl+shift+p
sleep 1
xdotool type --delay 20 "theme"
xdotool key Return
sleep 1
xdotool type --delay 20 "Vornhale Dark"
xdotool key Return
sleep 1.5

# --- Keep Remote: the local change is dropped; the server's copy is kept unread and its card goes.
unreadable_conflict local-again.example.org dark
over=$(remote_version)
item=$(conflicted_item)
xdotool mousemove --window "$wid" 603 507 click 1 # "Keep Remote", the one before it
wait_query "SELECT count(*) FROM sync_conflicts" 0 20 "the conflict resolved with Keep Remote"
wait_query "SELECT count(*) FROM sync_outbox" 0 10 "no local change left to push"
wait_query "SELECT server_version FROM vault_items WHERE hex(id) = '$item' AND is_deleted = 0" "$over" 10 \
    "the server's copy stored"
wait_for "1 vault item cannot be read on this device" 30 "the indicator on the item kept unread" indicator
sleep 0.8
shot kept-remote
echo "Keep Remote dropped the local change and kept the server's unreadable copy"

quit_program
echo "screenshots in $shots"
