#!/usr/bin/env bash
# The real program in a real window on an X server (Xvfb, Qt's xcb platform) against the reference server: the main
# window is titled "Vornhale", 800x630, centred on the screen, announces its minimum size in its size hints (a bare
# Xvfb has no window manager to enforce it), draws its first frame, and quits with exit status 0 on ctrl-q,
# logging that it quit. Usage: window_xvfb_test.sh path/to/vornhale path/to/vornhale-devserver.
# Exits 77 (skipped) when Xvfb is missing.
set -euo pipefail

program=$1
devserver=$2
here=$(cd "$(dirname "$0")" && pwd)

source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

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

log=$work/data/logs/Vornhale.log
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

# The reference server on a free port.
"$devserver" --port 0 --data "$work/server" > "$work/server.out" 2>&1 &
server=$!
deadline=$((SECONDS + 20))
until grep -q '^listening on ' "$work/server.out"; do
    kill -0 "$server" 2> /dev/null || fail "the reference server exited: $(cat "$work/server.out")"
    [ $SECONDS -lt $deadline ] || fail "the reference server did not start"
    sleep 0.05
done
port=$(sed -nE 's/^listening on 127\.0\.0\.1:([0-9]+).*/\1/p' "$work/server.out" | head -n 1)

VORNHALE_DATA_DIR="$work/data" VORNHALE_API_BASE="http://127.0.0.1:$port/" VORNHALE_LOG="vornhale=info,warn" \
    "$program" > "$work/program.out" 2> "$work/program.err" &
pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vornhale$' | head -n 1) || true
[ -n "$wid" ] || fail "the window \"Vornhale\" did not appear"

deadline=$((SECONDS + 20))
until grep -q 'first frame drawn' "$log" 2> /dev/null; do
    kill -0 "$pid" 2> /dev/null || fail "the program exited before its first frame"
    [ $SECONDS -lt $deadline ] || fail "no first frame within 20 s"
    sleep 0.05
done

geometry=$(xdotool getwindowgeometry "$wid")
echo "$geometry"
grep -q 'Geometry: 800x630' <<< "$geometry" || fail "the window is not 800x630"
# Centred on the 1280x1024 screen.
grep -q 'Position: 240,197' <<< "$geometry" || fail "the window is not centred"
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
echo "$hints"
grep -q 'minimum size: 550 by 350' <<< "$hints" || fail "no minimum size of 550x350 in the size hints"

timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
xdotool key ctrl+q
# The quit is logged at once; a sanitized build's teardown and leak check on a busy machine can take many seconds.
deadline=$((SECONDS + 60))
while kill -0 "$pid" 2> /dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the program did not quit within 60 s of ctrl-q"
    sleep 0.05
done
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program exited with status $status"
grep -q 'application quit (exit code 0)' "$log" || fail "no quit line in the log"
echo "the main window opened, drew and quit on ctrl-q"
