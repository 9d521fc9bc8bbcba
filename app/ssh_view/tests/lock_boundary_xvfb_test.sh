#!/usr/bin/env bash
# The lock screen and Forget as boundaries, in the real program's window on an X server (Xvfb), against the
# reference server and the sshd fixture (ssh_peers, as another device saved them), driven with xdotool.
# Usage: lock_boundary_xvfb_test.sh vornhale vornhale-devserver register_account ssh_peers screen_png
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
shots=${VH_LOCK_BOUNDARY_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=lock-boundary
source "$here/../../testing/xvfb_program.sh"
peers_pid=
cleanup() {
    exec 9>&- 2> /dev/null || true
    for _ in $(seq 1 50); do
        [ -n "$peers_pid" ] && kill -0 "$peers_pid" 2> /dev/null || break
        sleep 0.1
    done
    stop_processes "$peers_pid"
    xvfb_program_cleanup
}
trap cleanup EXIT

fail() { report_failure "$*" "$shots/lock-boundary-failed.png" "$work/peers.out"; }
palette() { # the command palette's entry, then the text typed on its page
    xdotool key ctrl+shift+p
    sleep 0.8
    xdotool type --delay 20 "$1"
    xdotool key Return
    if [ -n "${2:-}" ]; then
        sleep 0.8
        xdotool type --delay 20 "$2"
        xdotool key Return
    fi
}

start_server 0
base="http://127.0.0.1:$started_port"
"$register" "$base" yuki yuki@example.test "pw-yuki-1234" > /dev/null || fail "could not register the account"
"$register" "$base" mika mika@example.test "pw-mika-1234" > /dev/null || fail "could not register the account"
mkfifo "$work/peers.in"
"$peers" "$base" yuki "pw-yuki-1234" "$work/peers.ready" < "$work/peers.in" > "$work/peers.out" 2>&1 &
peers_pid=$!
exec 9> "$work/peers.in"
until [ -e "$work/peers.ready" ]; do sleep 0.1; done
read -r sshd_port reset_port < "$work/peers.ready"

program_log_filter="vornhale=debug,vornhale_core=info,warn"
start_program
sign_in yuki
wait_log "application phase 2" 0 60
wait_log "sync indicator: Vault is currently synced" 0 30
sleep 0.5
shot workspace
if [ -n "${VH_EXPLORE:-}" ]; then
    # Commands from a fifo, for finding the places on the screen.
    mkfifo "$work/explore"
    echo "explore: $work/explore DISPLAY=$DISPLAY"
    echo "$work/explore" > /tmp/lock_explore_fifo
    while true; do
        while read -r line; do
            [ "$line" = quit ] && exit 0
            eval "$line" || echo "command failed: $line"
            echo "done: $line"
        done < "$work/explore"
    done
fi
quit_program
