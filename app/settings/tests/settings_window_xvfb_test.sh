#!/usr/bin/env bash
# The settings in the real program's window on an X server (Xvfb), driven with xdotool: signed in, ctrl-, opens them
# under the title bar, whose window controls stay; screenshots of the General, Terminal and Keymap Editor pages at
# 800x630 and at the 550x350 minimum, light and then dark (Vornhale Dark picked in the command palette), go to
# $VH_SETTINGS_WINDOW_SHOTS; the title bar's close control, clicked while the settings are open, ends the program.
# Usage: settings_window_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630
xvfb_tools=(xdotool dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"

shots=${VH_SETTINGS_WINDOW_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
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
        "$screen_png" "$shots/settings-window-failed.png" 2> /dev/null && echo "screen at the failure: $shots/settings-window-failed.png"
        echo "--- program log"
        tail -n 80 "$log" 2> /dev/null || true
        echo "--- program errors"
        tail -n 60 "$work/program.err" || true
    } >&2
    exit 1
}
log_count() { grep -cF -- "$1" "$log" 2> /dev/null || true; }
wait_log() { # text count seconds
    local deadline=$((SECONDS + $3))
    until [ "$(log_count "$1")" -gt "$2" ]; do
        kill -0 "$pid" 2> /dev/null || fail "the program exited while waiting for \"$1\""
        [ $SECONDS -lt $deadline ] || fail "no \"$1\" in the log within $3 s"
        sleep 0.1
    done
}
# Waits until the file holds exactly the text.
wait_file() { # path text what
    local deadline=$((SECONDS + 15))
    until [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; do
        [ $SECONDS -lt $deadline ] || fail "$3: $1 holds \"$(cat "$1" 2> /dev/null || echo '(nothing)')\", not \"$2\""
        sleep 0.1
    done
}

"$devserver" --port 0 --data "$work/server" > "$work/server.out" 2>&1 &
server=$!
deadline=$((SECONDS + 20))
until grep -qs '^listening on ' "$work/server.out"; do
    kill -0 "$server" 2> /dev/null || fail "the reference server exited: $(cat "$work/server.out")"
    [ $SECONDS -lt $deadline ] || fail "the reference server did not start"
    sleep 0.05
done
port=$(sed -nE 's/^listening on 127\.0\.0\.1:([0-9]+).*/\1/p' "$work/server.out" | head -n 1)
base="http://127.0.0.1:$port"
"$register" "$base" sage sage@example.test "pw-sage-1234" > /dev/null || fail "could not register the account"

mkdir -p "$data/logs"
VORNHALE_DATA_DIR="$data" VORNHALE_API_BASE="$base/" VORNHALE_LOG="vornhale=debug,warn" \
    "$program" > "$work/program.out" 2>> "$work/program.err" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vornhale$' | head -n 1) || true
[ -n "$wid" ] || fail "the window \"Vornhale\" did not appear"
wait_log "first frame drawn" 0 20
timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
sleep 0.5

xdotool type --delay 30 "sage"
xdotool key Tab
xdotool type --delay 30 "pw-sage-1234"
xdotool key Return
wait_log "application phase 2" 0 60
sleep 1

shot() { "$screen_png" "$shots/settings-window-$1.png" || fail "no screenshot $1"; }
# The three pages at both sizes, by the sidebar's rows: General at 112; Terminal and Keymap Editor where the sections
# the sidebar keeps open from the last visit put them.
pages() { # theme terminal_y keymap_y
    xdotool key ctrl+comma
    sleep 1.5 # the overlay's fade
    shot "general-$1-800x630"
    xdotool mousemove --window "$wid" 60 "$2" click 1
    sleep 0.8
    shot "terminal-$1-800x630"
    xdotool mousemove --window "$wid" 70 "$3" click 1
    sleep 0.8
    shot "keymap-$1-800x630"
    xdotool windowsize --sync "$wid" 550 350
    sleep 0.8
    shot "keymap-$1-550x350"
    xdotool mousemove --window "$wid" 60 112 click 1
    sleep 0.8
    shot "general-$1-550x350"
    xdotool windowsize --sync "$wid" 800 630
    sleep 0.8
}
pages light 214 346 # all sections closed
xdotool key Escape
sleep 0.8

# Vornhale Dark from the command palette's theme picker.
xdotool key ctrl+shift+p
sleep 1
xdotool type --delay 20 "theme"
xdotool key Return
sleep 1
xdotool type --delay 20 "Vornhale Dark"
xdotool key Return
sleep 1
pages dark 312 444 # General and Terminal open from the light pass
echo "the settings pages, light and dark"

# The window's close control at the right end of the title bar, with the settings open.
xdotool mousemove --window "$wid" 782 20 click 1
deadline=$((SECONDS + 60))
while kill -0 "$pid" 2> /dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the title bar's close control did not end the program"
    sleep 0.05
done
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program exited with status $status"
echo "the title bar's close control works over the settings"
