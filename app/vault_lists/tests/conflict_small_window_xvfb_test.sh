#!/usr/bin/env bash
# The conflict dialog at the window's smallest size (550×350), in the real program's window on an X server (Xvfb),
# against the reference server and a Secret Service of its own, driven with xdotool. A host changed here while the
# server is away and changed meanwhile by another device meets a conflict at the unlock after a lock; the window is
# made 550×350 and the card's "Resolve" opens the dialog: its title, both sides and its three buttons lie within the
# window (light, then dark from the command palette's theme picker), and a click on "Keep Local" pushes the local
# version over the server's. Then the settings at that size, in both themes. Screenshots go to
# $VH_CONFLICT_SMALL_SHOTS (default: a temporary folder).
# Usage: conflict_small_window_xvfb_test.sh vornhale vornhale-devserver register_account other_device screen_png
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

shots=${VH_CONFLICT_SMALL_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=conflict-small
source "$here/../../testing/xvfb_program.sh"

start_server 0
port=$started_port
base="http://127.0.0.1:$port"
"$register" "$base" xena xena@example.test "pw-xena-1234" > /dev/null || fail "could not register the account"
"$other_device" "$base" xena "pw-xena-1234" web web.example.org > /dev/null || fail "the other device's first push"

start_program
enter_workspace "xena"
sleep 0.5

# The conflict: a local change made while the server is away, the other device's change of the same host meanwhile,
# then a lock and an unlock, whose first sync pushes the change against the old version.
stop_server
edit_first_host "local.example.org"
wait_query "SELECT count(*) FROM sync_outbox" 1 20 "the changed host waits in the outbox"
start_server 0
"$other_device" "http://127.0.0.1:$started_port" xena "pw-xena-1234" web remote.example.org > /dev/null \
    || fail "the other device's change"
stop_server
start_server "$port"
xdotool key ctrl+l
wait_log "application phase 0" 0 20
sleep 0.8 # the unlock screen's field takes the focus with its first frame
xdotool type --delay 30 "pw-xena-1234"
xdotool key Return
wait_log "application phase 2" 1 60
wait_log "sync indicator: 1 vault conflict needs review" 0 60
wait_query "SELECT count(*) FROM sync_conflicts" 1 10 "one conflict stored"

# The window at its minimum, as a user drags its corner.
xdotool windowsize "$wid" 550 350
wait_for "550x350" 10 "the window at 550x350" sh -c "xdotool getwindowgeometry '$wid' | sed -nE 's/.*Geometry: //p'"
sleep 0.8

open_dialog() { # theme
    local opened
    xdotool mousemove --window "$wid" 5 340
    sleep 0.2
    xdotool mousemove --window "$wid" "$card_x" "$card_y" # the card shows "Resolve" under the pointer
    sleep 0.5
    shot "card-$1"
    opened=$(log_count "conflict dialog opened")
    xdotool mousemove --window "$wid" "$resolve_x" "$resolve_y" click 1
    wait_log "conflict dialog opened" "$opened" 10
    sleep 0.8 # the dialog's entrance
    shot "dialog-$1"
}
card_x=300 card_y=203 resolve_x=490 resolve_y=203 # the card and its "Resolve" at 550x350, under the header's two lines
keep_local_x=468 keep_local_y=293 # the dialog's "Keep Local" at 550x350, by the window's right edge
open_dialog light
xdotool key Escape
sleep 0.8
theme "Vornhale Dark"
open_dialog dark

# "Keep Local", the last button, at the window's right: the local version goes over the server's.
over=$(query "SELECT remote_version FROM sync_conflicts")
item=$(query "SELECT hex(item_id) FROM sync_conflicts")
xdotool mousemove --window "$wid" "$keep_local_x" "$keep_local_y" click 1
wait_query "SELECT count(*) FROM sync_conflicts" 0 20 "the conflict resolved with Keep Local"
wait_query "SELECT count(*) FROM sync_outbox" 0 30 "the local version pushed"
wait_query "SELECT count(*) FROM vault_items WHERE hex(id) = '$item' AND server_version > $over" 1 30 \
    "the local version on the server over the remote one"
sleep 0.8
shot kept-local
echo "at 550x350 the conflict dialog fits the window and Keep Local takes the click"

# The settings at that size, dark and light.
xdotool key ctrl+comma
sleep 1.2
shot settings-dark
xdotool key Escape
sleep 0.8
theme "Vornhale Light"
xdotool key ctrl+comma
sleep 1.2
shot settings-light
xdotool key Escape
sleep 0.8

quit_program
echo "screenshots in $shots"
