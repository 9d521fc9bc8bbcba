#!/usr/bin/env bash
# Signing in and unlocking in the real program's window on an X server (Xvfb, Qt's xcb platform), against the
# reference server and a Secret Service of its own: the first screen takes the typed identifier and password of an
# account registered elsewhere and Space on the focused "Sign in", the account becomes the active one, the title
# bar's close control quits with exit status 0, after a restart the typed password and Enter on the focused "Unlock"
# unlock the account, and with a fresh data folder Enter on the focused "Sign in" signs in. Usage:
# auth_window_xvfb_test.sh path/to/vornhale path/to/vornhale-devserver path/to/register_account. Exits 77 (skipped)
# without Xvfb, xdotool or sqlite3.
set -euo pipefail

program=$1
devserver=$2
register=$3
here=$(cd "$(dirname "$0")" && pwd)
xvfb_tools=(xdotool sqlite3)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"

work=$(mktemp -d)
pid=
server=
cleanup() {
    for p in "$pid" "$server"; do
        if [ -n "$p" ] && kill -0 "$p" 2> /dev/null; then
            kill "$p" 2> /dev/null || true
            wait "$p" 2> /dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

data=$work/data
log=$data/logs/Vornhale.log
fail() {
    {
        echo "FAILED: $*"
        echo "--- program log"
        cat "$log" 2> /dev/null || true
        echo "--- program errors"
        tail -n 60 "$work/program.err" || true
    } >&2
    exit 1
}
query() { sqlite3 -readonly "$data/app.sqlite" "$1" 2> /dev/null || true; }

"$devserver" --port 0 --data "$work/server" > "$work/server.out" 2>&1 &
server=$!
deadline=$((SECONDS + 20))
until grep -q '^listening on ' "$work/server.out"; do
    kill -0 "$server" 2> /dev/null || fail "the reference server exited: $(cat "$work/server.out")"
    [ $SECONDS -lt $deadline ] || fail "the reference server did not start"
    sleep 0.05
done
port=$(sed -nE 's/^listening on 127\.0\.0\.1:([0-9]+).*/\1/p' "$work/server.out" | head -n 1)
base="http://127.0.0.1:$port/"
"$register" "${base%/}" xena xena@example.test "pw-xena-1234" || fail "could not register the account"

# Starts the program and waits for its window's first frame; sets pid and wid.
start_program() {
    : > "$log" 2> /dev/null || true
    VORNHALE_DATA_DIR="$data" VORNHALE_API_BASE="$base" VORNHALE_LOG="vornhale=info,warn" \
        "$program" > "$work/program.out" 2>> "$work/program.err" &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vornhale$' | head -n 1) || true
    [ -n "$wid" ] || fail "the window \"Vornhale\" did not appear"
    local deadline=$((SECONDS + 20))
    until grep -q 'first frame drawn' "$log" 2> /dev/null; do
        kill -0 "$pid" 2> /dev/null || fail "the program exited before its first frame"
        [ $SECONDS -lt $deadline ] || fail "no first frame within 20 s"
        sleep 0.05
    done
    timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
    sleep 0.5
}

# Waits for the program to end by itself and checks its exit status.
expect_exit_0() {
    local deadline=$((SECONDS + 10))
    while kill -0 "$pid" 2> /dev/null; do
        [ $SECONDS -lt $deadline ] || fail "the program did not quit within 10 s ($1)"
        sleep 0.05
    done
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 0 ] || fail "the program exited with status $status ($1)"
}

# Waits until xena is the active account of the data folder.
expect_signed_in() {
    local deadline=$((SECONDS + 60))
    until [ "$(query "SELECT count(*) FROM accounts WHERE username = 'xena'")" = "1" ] \
        && [ -n "$(query "SELECT value FROM kv_store WHERE key = 'active_account'")" ]; do
        kill -0 "$pid" 2> /dev/null || fail "the program exited during the sign-in ($1)"
        [ $SECONDS -lt $deadline ] || fail "$1 did not make xena the active account"
        sleep 0.2
    done
}

# First start: the sign-in screen has the identifier's focus. Tab goes on to the password and to "Sign in", whose
# Space sends the request.
start_program
[ "$(query 'SELECT count(*) FROM accounts')" = "0" ] || fail "an account before the first sign-in"
xdotool type --delay 30 "xena"
xdotool key Tab
xdotool type --delay 30 "pw-xena-1234"
xdotool key Tab space
expect_signed_in "Space on the focused \"Sign in\""
echo "signed in with Space on the focused button"
first_use=$(query "SELECT last_used_at FROM accounts WHERE username = 'xena'")
sleep 1

# The title bar's close control: the rightmost caption button.
xdotool mousemove --window "$wid" 782 12 click 1
expect_exit_0 "close control"
echo "the close control quit with exit 0"

# A restart offers the account for unlock: the password alone opens it, here with Enter on the focused "Unlock".
start_program
xdotool type --delay 30 "pw-xena-1234"
xdotool key Tab Return
deadline=$((SECONDS + 60))
until [ "$(query "SELECT last_used_at FROM accounts WHERE username = 'xena'")" != "$first_use" ]; do
    kill -0 "$pid" 2> /dev/null || fail "the program exited during the unlock"
    [ $SECONDS -lt $deadline ] || fail "the typed password did not unlock xena"
    sleep 0.2
done
echo "unlocked after the restart"
xdotool key ctrl+q
expect_exit_0 "ctrl-q"

# A fresh data folder: Enter on the focused "Sign in" sends the request as well.
data=$work/data-enter
log=$data/logs/Vornhale.log
start_program
xdotool type --delay 30 "xena"
xdotool key Tab
xdotool type --delay 30 "pw-xena-1234"
xdotool key Tab Return
expect_signed_in "Enter on the focused \"Sign in\""
echo "signed in with Enter on the focused button"
xdotool key ctrl+q
expect_exit_0 "ctrl-q after the second sign-in"
echo "the sign-in, close, restart and unlock worked in the real window"
