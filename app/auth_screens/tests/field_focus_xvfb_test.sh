#!/usr/bin/env bash
# The field a screen shows after a switch takes the keys, in the real program's window on an X server (Xvfb) against
# the reference server, driven by the keyboard alone (the account menu aside, which is opened with the pointer):
# - sign-in with a second factor, then "Use a different account" (Tab to it, Enter): the identifier, Tab and the
#   password typed next sign in again, which the second code step shows;
# - that second code step: a code typed at once reaches the server, which refuses it;
# - the unlock-account dialog of a locked account with a PIN: Tab to "Use password", Enter, Tab to "Use PIN", Enter;
#   a wrong PIN typed at once counts as a wrong PIN; Tab to "Use password", Enter, and the password typed at once
#   unlocks the account.
# Screenshots go to $VH_FIELD_FOCUS_SHOTS (default: a temporary folder).
# Usage: field_focus_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb, xdotool, curl, sqlite3 or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool curl sqlite3 dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_FIELD_FOCUS_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=field-focus
source "$here/../../testing/xvfb_program.sh"
source "$here/../../ssh_view/tests/account_switch_window.sh"

start_server 0
base="http://127.0.0.1:$started_port"
for user in tove ulla vera; do
    "$register" "$base" "$user" "$user@example.test" "pw-$user-1234" > /dev/null || fail "could not register $user"
done
curl -sf -X POST -H "X-Devserver-Admin: $admin_token" -H "Content-Type: application/json" \
    -d '{"identifier":"tove"}' "$base/admin/require-totp" > /dev/null || fail "could not ask for tove's second factor"

# 1. The second factor, then "Use a different account": the sign-in form's identifier takes the keys.
start_program
sign_in tove
wait_log "Second factor required" 0 60
sleep 0.8 # the code step is drawn
shot code-step
xdotool key Tab Tab # "Verify", "Use a different account"
xdotool key Return
sleep 0.8
shot different-account
sign_in tove
wait_log "Second factor required" 1 60
echo "after \"Use a different account\" the identifier and password typed at once signed in again"

# 2. The code step shown a second time: its field takes the keys.
sleep 0.8
shot code-step-again
refused=$(log_count "Sign in failed: ")
xdotool type --delay 30 "000000"
xdotool key Return
wait_log "Sign in failed: " "$refused" 60
echo "on the second code step the code typed at once was sent"

# 3. The unlock-account dialog: the field shown after "Use password" or "Use PIN" takes the keys.
stop_processes "$pid"
pid=
rm -rf "$data"
start_program
enter_workspace ulla
xdotool key ctrl+shift+p
sleep 0.8
xdotool type --delay 20 "open settings"
xdotool key Return
sleep 1
xdotool mousemove --window "$wid" 46 180 click 1 # "Privacy"
sleep 1
xdotool mousemove --window "$wid" 746 318 click 1 # "PIN unlock"
sleep 1
xdotool type --delay 30 1234
xdotool key Tab
xdotool type --delay 30 1234
xdotool key Return
wait_for 1 20 "the PIN was not stored" query "SELECT COUNT(*) FROM scoped_kv_store WHERE key = 'unlock_pin'"
sleep 1.5 # the dialog closes
xdotool key Escape # the settings close
sleep 1.5
locked=$(log_count "application phase 0")
entered=$(log_count "application phase 2")
xdotool key ctrl+l
wait_log "application phase 0" "$locked" 20
sleep 0.8 # the lock screen fades in, its password field focused
xdotool key Tab Tab Tab Return # "Unlock", "Use PIN", "Use a different account"
sleep 1.2
shot vera-sign-in
sign_in vera
wait_log "application phase 2" "$entered" 60
sleep 1.5
xdotool mousemove --window "$wid" 670 20 click 1 # the account menu
sleep 1
xdotool mousemove --window "$wid" 640 90 click 1 # ulla's row, locked
sleep 1.2
shot unlock-dialog-pin
xdotool key Tab # "Use password"
sleep 0.3
shot unlock-dialog-switch-focused
xdotool key Return
sleep 0.5
shot unlock-dialog-password
xdotool key Tab Return # "Use PIN"
sleep 0.5
shot unlock-dialog-pin-again
attempts() { query "SELECT json_extract(value, '$.failedAttempts') FROM scoped_kv_store WHERE key = 'unlock_pin'"; }
[ "$(attempts)" = 0 ] || fail "ulla's PIN counts $(attempts) wrong attempts before any was typed"
xdotool type --delay 30 9999
xdotool key Return
wait_for 1 20 "the wrong PIN typed after \"Use PIN\" was not checked" attempts
echo "after \"Use PIN\" the PIN typed at once was checked"
sleep 0.5
xdotool key Tab Return # "Use password"
sleep 0.5
synced=$(log_count "sync indicator: Vault is currently synced")
xdotool type --delay 30 "pw-ulla-1234"
xdotool key Return
wait_log "sync indicator: Vault is currently synced" "$synced" 30
sleep 1
shot unlocked
echo "after \"Use password\" the password typed at once unlocked the account"
echo "screenshots in $shots"
