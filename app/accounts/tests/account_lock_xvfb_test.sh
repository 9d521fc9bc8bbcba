#!/usr/bin/env bash
# Locked accounts in the real program's window on an X server (Xvfb), against the reference server, driven with
# xdotool:
# - the idle lock at its shortest time-out fires after the account menu's "Lock" and the password's unlock, as it does
#   without that lock;
# - after "Lock all" and "Use a different account" on the lock screen, the next account's sign-in leaves the first
#   one locked: its row in the account menu reads "Locked", and a click on it opens the unlock dialog, not its
#   workspace; only its password opens it.
# Which account is open is what the program stores as the active one. Screenshots go to $VH_ACCOUNT_LOCK_SHOTS
# (default: a temporary folder).
# Usage: account_lock_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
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
shots=${VH_ACCOUNT_LOCK_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=account-lock
source "$here/../../testing/signed_in_window.sh"

palette() { # command
    xdotool key ctrl+shift+p
    sleep 1
    xdotool type --delay 20 "$1"
    xdotool key Return
}
unlock() { # user: the password into the lock screen's field
    xdotool mousemove --window "$wid" 400 310 click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 30 "pw-$1-1234"
    xdotool key Return
}
active_account() { query "SELECT value FROM kv_store WHERE key = 'active_account'"; }

signed_in_start aino
"$register" "$base" berit berit@example.test "pw-berit-1234" > /dev/null || fail "could not register the account"
wait_log "sync indicator: Vault is currently synced" 0 30
aino=$(active_account)
[ -n "$aino" ] || fail "no active account stored"

# 1. Settings › Privacy: "Auto-lock on idle" on, its shortest time-out.
palette "open settings"
sleep 1.5
xdotool mousemove --window "$wid" 46 180 click 1 # "Privacy"
sleep 1
xdotool mousemove --window "$wid" 746 210 click 1 # "Auto-lock on idle"
sleep 1
xdotool mousemove --window "$wid" 640 318 click 1 # the "Idle timeout" select
sleep 1
shot idle-timeouts
xdotool mousemove --window "$wid" 580 354 click 1 # "1 minute"
stored_minute="SELECT COUNT(*) FROM scoped_kv_store WHERE key = 'account_privacy_settings'"
stored_minute+=" AND value LIKE '%\"autoLockIdleMinutes\":1%'"
wait_for 1 10 "the idle time-out was not stored" query "$stored_minute"
xdotool mousemove --window "$wid" 771 68 click 1 # the settings' close control
sleep 1.5

# The account menu's "Lock", the password, and then nothing: the idle lock fires after its minute.
xdotool mousemove --window "$wid" 670 20 click 1 # the account menu
sleep 1
xdotool mousemove --window "$wid" 617 189 click 1 # "Lock"
wait_log "application phase 0" 0 20
sleep 0.8 # the lock screen fades in
unlock aino
wait_log "application phase 2" 1 60
unlocked_at=$SECONDS
shot unlocked
wait_log "application phase 0" 1 100
echo "the idle lock fired $((SECONDS - unlocked_at)) s after the unlock that followed the menu's Lock"
shot idle-locked

# 2. "Lock all" and another account at the lock screen: the first one stays locked.
sleep 0.8
unlock aino
wait_log "application phase 2" 2 60
sleep 0.6
xdotool key ctrl+l # "Lock all"
wait_log "application phase 0" 2 20
sleep 0.8
xdotool mousemove --window "$wid" 400 384 click 1 # "Use a different account"
sleep 1.5 # the sign-in screen, its first field focused
sign_in berit
wait_log "application phase 2" 3 60
sleep 1
berit=$(active_account)
[ "$berit" != "$aino" ] || fail "the second account is not the active one"
xdotool mousemove --window "$wid" 670 20 click 1 # the account menu: berit, then aino
sleep 1
shot menu
xdotool mousemove --window "$wid" 640 97 click 1 # aino's row
sleep 1.5
shot unlock-dialog
[ "$(active_account)" = "$berit" ] || fail "a click on the locked account's row opened it without its password"
xdotool type --delay 30 "pw-aino-1234"
xdotool key Return
wait_for "$aino" 60 "the locked account's own password did not open it" active_account
sleep 1
shot aino-unlocked
echo "after another account's sign-in at the lock screen, the locked account opened only with its password"
