#!/usr/bin/env bash
# The settings' account questions stay their account's, in the real program's window on an X server (Xvfb), against
# the reference server, driven with xdotool. aino and berit share the device; berit comes in through ctrl+l and
# "Use a different account":
# - aino's "Forget account?" is open when aino locks: berit's settings show no question of aino's, and a click where
#   its "Forget" was, then Enter, forget nobody. berit's own Forget forgets berit only; aino's unlock brings aino's
#   question back, and its "Forget" forgets aino.
# - aino's "Set a PIN" holds aino's digits when aino locks: a click where its "Save PIN" was, then Enter, store no
#   PIN for berit; berit's own dialog starts empty and stores berit's PIN; aino's unlock brings aino's dialog back
#   with aino's digits and the caret in the field that had it, by the account menu and by aino's own lock and
#   unlock, and Enter stores aino's PIN.
# Screenshots go to $VH_SETTINGS_ACCOUNTS_SHOTS (default: a temporary folder).
# Usage: settings_accounts_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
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
shots=${VH_SETTINGS_ACCOUNTS_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=settings-accounts
source "$here/../../testing/signed_in_window.sh"
source "$here/../../ssh_view/tests/account_switch_window.sh"

accounts() { query "SELECT username FROM accounts ORDER BY username" | tr '\n' ' '; }
pins() {
    query "SELECT a.username FROM scoped_kv_store s JOIN accounts a ON a.id = s.account_id
           WHERE s.key = 'unlock_pin' ORDER BY a.username" | tr '\n' ' '
}
settings() { # opens them afresh, on their first page
    xdotool key ctrl+comma
    sleep 1.5 # the overlay's fade
}
expect() { # what expected actual
    [ "$2" = "$3" ] || fail "$1: \"$3\", not \"$2\""
}

signed_in_start aino
"$register" "$base" berit berit@example.test "pw-berit-1234" > /dev/null || fail "could not register the account"
wait_log "sync indicator: Vault is currently synced" 0 30

# 1. Forget. aino asks, and locks with the question open; berit signs in.
settings
xdotool mousemove --window "$wid" 532 252 click 1 # the account card's "Forget"
sleep 1
shot aino-forget-question
lock_and_sign_in berit "$(log_count "application phase 0")" forget "$(log_count "application phase 2")"
settings
shot berit-settings
xdotool mousemove --window "$wid" 537 349 click 1 # where the question's "Forget" was
sleep 0.3
xdotool key Return
sleep 2
expect "aino's question answered in berit's settings forgot an account" "aino berit " "$(accounts)"
# berit's own question forgets berit; the program locks.
xdotool mousemove --window "$wid" 532 252 click 1 # "Forget"
sleep 1
shot berit-forget-question
phase0=$(log_count "application phase 0")
xdotool mousemove --window "$wid" 537 349 click 1 # "Forget"
wait_log "application phase 0" "$phase0" 20
sleep 1.5
expect "berit's Forget did not forget berit alone" "aino " "$(accounts)"
# aino's unlock from the remembered accounts: aino's question is back and forgets aino.
shot signed-out
phase2=$(log_count "application phase 2")
xdotool mousemove --window "$wid" 300 441 click 1 # aino's row
sleep 1.5
xdotool type --delay 30 "pw-aino-1234"
xdotool key Return
wait_log "application phase 2" "$phase2" 60
sleep 1.5
settings
shot aino-forget-question-back
phase0=$(log_count "application phase 0")
xdotool mousemove --window "$wid" 537 349 click 1 # "Forget"
wait_log "application phase 0" "$phase0" 20
sleep 1.5
expect "aino's question, back, did not forget aino" "" "$(accounts)"
echo "aino's Forget question acted for aino only, berit's for berit"

# 2. PIN. aino signs in again and types a PIN, and locks with the dialog open; berit signs in again.
phase2=$(log_count "application phase 2")
sign_in aino
wait_log "application phase 2" "$phase2" 60
sleep 1.5
settings
xdotool mousemove --window "$wid" 46 180 click 1 # "Privacy"
sleep 1
xdotool mousemove --window "$wid" 746 318 click 1 # "PIN unlock"
sleep 1.2
xdotool type --delay 30 "1357"
xdotool key Tab
xdotool type --delay 30 "1357"
sleep 0.5
shot aino-pin
lock_and_sign_in berit "$(log_count "application phase 0")" pin "$(log_count "application phase 2")"
settings
xdotool mousemove --window "$wid" 551 430 click 1 # where the dialog's "Save PIN" was
sleep 0.3
xdotool key Return
sleep 4 # the PIN's hash takes a moment
expect "aino's PIN dialog answered in berit's settings stored a PIN" "" "$(pins)"
# berit's own dialog, empty, stores berit's PIN.
xdotool mousemove --window "$wid" 46 180 click 1 # "Privacy"
sleep 1
xdotool mousemove --window "$wid" 746 318 click 1 # "PIN unlock"
sleep 1.2
shot berit-pin
xdotool type --delay 30 "2468"
xdotool key Tab
xdotool type --delay 30 "2468"
xdotool key Return
wait_for "berit " 30 "berit's PIN dialog did not store berit's PIN" pins
berit_pin=$(query "SELECT value FROM scoped_kv_store WHERE key = 'unlock_pin'")
# aino's unlock from the account menu: aino's dialog is back with aino's digits.
sleep 1 # the dialog's exit
xdotool mousemove --window "$wid" 771 68 click 1 # the settings' close control: the account menu is under them
sleep 1.5
unlock_from_menu aino pin
settings
shot aino-pin-back
# Each road back gives the caret back to the field that had it, aino's "Confirm PIN", with no click: what aino types
# next reaches it, as the PIN stored at the end shows (a key lost leaves the two fields unequal, a lost Enter stores
# nothing). Back through berit's account menu, the settings closed by berit and opened again by aino:
xdotool type --delay 30 "9" # "13579"
sleep 0.3
# aino's own lock, and the unlock on the lock screen:
phase0=$(log_count "application phase 0")
phase2=$(log_count "application phase 2")
xdotool key ctrl+l
wait_log "application phase 0" "$phase0" 20
sleep 0.8 # the lock screen fades in
shot pin-aino-locked
xdotool type --delay 30 "pw-aino-1234"
xdotool key Return
wait_log "application phase 2" "$phase2" 60
sleep 1.5
settings
shot aino-pin-back-again
xdotool key BackSpace # "1357"
xdotool key Return # "Save PIN"
wait_for "aino berit " 30 "aino's PIN dialog, back, did not take aino's keys where the caret was" pins
expect "aino's PIN changed berit's" "$berit_pin" \
    "$(query "SELECT s.value FROM scoped_kv_store s JOIN accounts a ON a.id = s.account_id
              WHERE s.key = 'unlock_pin' AND a.username = 'berit'")"
echo "aino's PIN dialog acted for aino only, berit's for berit"

# 3. Password reset. aino types a reset token of aino's and a new password, and locks with the dialog open; berit
# signs in. A click where its "Reset password" was, then Enter, change neither aino's account on the server nor
# berit's password here. berit's own dialog refuses aino's token and changes nothing either.
server_row() { # user: its KDF salt, OPAQUE record and wrapped vault key on the server
    sqlite3 -readonly "$work/server/devserver.sqlite" "SELECT hex(u.kdf_salt) || hex(u.opaque_record) || hex(v.key)
        FROM users u JOIN vaults v ON v.user_id = u.id WHERE u.username = '$1'"
}
local_row() { # user: its KDF salt, verification blob and sealed vault key on this device
    query "SELECT hex(a.kdf_salt) || hex(a.verification_blob) || hex(v.key) FROM accounts a
           JOIN vaults v ON v.account_id = a.id WHERE a.username = '$1'"
}
token=$(curl -s -H "X-Devserver-Admin: $admin_token" -d '{"identifier":"aino"}' "$base/admin/reset-token" |
    sed -nE 's/.*"token":"([^"]*)".*/\1/p')
[ -n "$token" ] || fail "no reset token for aino"
reset_in_dialog() { # token password: typed into the open dialog
    xdotool type --delay 20 "$1"
    xdotool key Tab
    xdotool type --delay 20 "$2"
    xdotool key Tab
    xdotool type --delay 20 "$2"
}
sleep 1 # the PIN dialog's exit
xdotool mousemove --window "$wid" 46 112 click 1 # "General"
sleep 1
xdotool mousemove --window "$wid" 702 348 click 1 # "Reset password"
sleep 1.2
reset_in_dialog "$token" "aino-new-5678"
sleep 0.5
shot aino-reset
server_before="$(server_row aino) $(server_row berit)"
phase0=$(log_count "application phase 0")
phase2=$(log_count "application phase 2")
xdotool key ctrl+l
wait_log "application phase 0" "$phase0" 20
sleep 0.8
shot reset-locked
xdotool mousemove --window "$wid" 400 412 click 1 # "Use a different account", under aino's PIN form
sleep 1.2
sign_in berit
wait_log "application phase 2" "$phase2" 60
sleep 1.5
local_before="$(local_row aino) $(local_row berit)" # berit's sign-in has sealed its verification blob anew
settings
xdotool mousemove --window "$wid" 527 461 click 1 # where the dialog's "Reset password" was
sleep 0.3
xdotool key Return
sleep 0.5
xdotool mousemove --window "$wid" 702 348 click 1 # berit's own "Reset password"
sleep 1.2
shot berit-reset
failed=$(log_count "Password reset failed")
reset_in_dialog "$token" "berit-new-5678"
xdotool key Return
# Until berit's reset is refused, or an account on the server has changed.
reset_settled() {
    if [ "$(log_count "Password reset failed")" -gt "$failed" ] ||
        [ "$(server_row aino) $(server_row berit)" != "$server_before" ]; then
        echo settled
    fi
}
wait_for settled 60 "berit's reset was neither refused nor done" reset_settled
shot berit-reset-refused
what="a reset answered for aino in berit's settings, or with aino's token in berit's, changed"
expect "$what an account on the server" "$server_before" "$(server_row aino) $(server_row berit)"
expect "$what a password on this device" "$local_before" "$(local_row aino) $(local_row berit)"
grep -F "Password reset failed" "$log" | tail -n 1 | grep -qF "for another account" ||
    fail "berit's reset failed otherwise: $(grep -F "Password reset failed" "$log" | tail -n 1)"
expect "aino's token was spent" 1 \
    "$(sqlite3 -readonly "$work/server/devserver.sqlite" "SELECT COUNT(*) FROM reset_tokens WHERE token = '$token'")"
echo "aino's reset dialog acted for aino only; berit's refused aino's token"
