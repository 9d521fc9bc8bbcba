#!/usr/bin/env bash
# A toast's time runs only while it is drawn, in the real program's window on an X server (Xvfb), against the
# reference server, driven with xdotool (ctrl+l locks, the password unlocks):
# - a device toast ("Update check failed", from the palette's "Check for Updates...") shown before the lock keeps
#   the time it had left behind the lock screen, and goes after the unlock within what was left;
# - the pointer resting on a toast when the lock comes: after the unlock (the pointer then on the lock screen's
#   field) the toast goes after its time.
# The program logs each toast's number as it is shown and taken away. Screenshots go to $VH_TOAST_LOCK_SHOTS
# (default: a temporary folder).
# Usage: toast_lock_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb, xdotool or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool sqlite3 dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_TOAST_LOCK_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=toast-lock
program_log_filter="vornhale=debug,primitives::toast=debug,warn"
source "$here/../../testing/signed_in_window.sh"
source "$here/toast_steps.sh"

lock() {
    xdotool key ctrl+l
    wait_log "application phase 0" "$locks" 20
    locks=$((locks + 1))
    sleep 0.8 # the lock screen fades in
}
unlock() { # the password into the lock screen's field
    xdotool mousemove --window "$wid" 400 310 click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 30 "pw-aino-1234"
    xdotool key Return
    wait_log "application phase 2" "$unlocks" 60
    unlocks=$((unlocks + 1))
}
locks=0
unlocks=1 # the sign-in's

signed_in_start aino
wait_log "sync indicator: Vault is currently synced" 0 30

# 1. A device toast shown before the lock: behind the lock screen its time stands still.
toast=$(check_for_updates)
sleep 1
shot device-toast
lock
sleep 8 # longer than a toast's 5 s
[ "$(gone "$toast")" = 0 ] || fail "the device's toast ran out behind the lock screen"
shot locked
unlock
unlocked_at=$SECONDS
wait_for 1 15 "the device's toast to go after the unlock" gone "$toast"
echo "the device's toast went $((SECONDS - unlocked_at)) s after the unlock"
[ $((SECONDS - unlocked_at)) -ge 1 ] || fail "the device's toast went at once after the unlock, its time spent"

# 2. The pointer on a toast when the lock comes.
sleep 1
toast=$(check_for_updates)
sleep 0.5
xdotool mousemove --window "$wid" 640 590 # on the toast in the bottom right corner
sleep 1.5
shot pointer-on-toast
[ "$(gone "$toast")" = 0 ] || fail "the toast under the pointer went"
lock
unlock
unlocked_at=$SECONDS
wait_for 1 15 "the toast that had the pointer on it to go after the unlock" gone "$toast"
echo "the toast that had the pointer on it went $((SECONDS - unlocked_at)) s after the unlock"
shot after-unlock
