# Sourced by the toast walks after app/testing/signed_in_window.sh (the program's log filter letting
# "primitives::toast" debug lines through): the toasts as the log numbers them when each is shown and taken away.

shown_count() { grep -cE "toast [0-9]+ shown" "$log" 2> /dev/null || true; }
last_shown() { grep -oE "toast [0-9]+ shown" "$log" | tail -n 1 | sed -E 's/toast ([0-9]+) shown/\1/'; }
wait_shown() { # count-before what
    local deadline=$((SECONDS + 30))
    until [ "$(shown_count)" -gt "$1" ]; do
        [ $SECONDS -lt $deadline ] || fail "no toast after $2"
        sleep 0.1
    done
}
check_for_updates() { # the device's "Update check failed", from the palette; prints the toast's number
    local before
    before=$(shown_count)
    xdotool key ctrl+shift+p
    sleep 1
    xdotool type --delay 20 "check for updates"
    xdotool key Return
    wait_shown "$before" "\"Check for Updates...\""
    last_shown
}
gone() { log_count "toast $1 gone"; }
