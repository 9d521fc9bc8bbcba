# Sourced by the real-window tests of what an account leaves open (after peers_window.sh): the steps that take one
# account out of the front and bring it back, in the 800x630 window: ctrl+l and another account's sign-in through
# "Use a different account", and the locked account's unlock from the account menu (its row under the one in front).

focus_main() {
    xdotool windowraise "$wid"
    timeout 10 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
}
# Locks with ctrl+l, clicks "Use a different account" on the lock screen and signs the user in.
lock_and_sign_in() { # user phase-0-count-before shot-name phase-2-count-before
    xdotool key ctrl+l
    wait_log "application phase 0" "$2" 20
    sleep 0.8 # the lock screen fades in
    shot "$3-locked"
    xdotool mousemove --window "$wid" 400 384 click 1 # "Use a different account"
    sleep 1.2
    shot "$3-sign-in"
    sign_in "$1"
    wait_log "application phase 2" "$4" 60
    sleep 1.5
}
# From the account menu, the locked user's row ("Locked", under the account in front) and its unlock dialog.
unlock_from_menu() { # user shot-name
    xdotool mousemove --window "$wid" 670 20 click 1
    sleep 1
    shot "menu-$2"
    xdotool mousemove --window "$wid" 640 90 click 1
    sleep 1.2
    shot "unlock-$2"
    local synced
    synced=$(log_count "sync indicator: Vault is currently synced")
    xdotool type --delay 30 "pw-$1-1234"
    xdotool key Return
    wait_log "sync indicator: Vault is currently synced" "$synced" 30 # its vault in front, synced
    sleep 1.5
}
