#!/usr/bin/env bash
# The demo on a real X server (Xvfb, Qt's xcb platform), driven with real input from xdotool: typing into its
# focused field and clicking its button. The demo (VH_DEMO_PROBE=1) reports each change once it is on screen, with
# the number of dark pixels the X server shows in the field, so typed text must show up as ink, not only as state.
# Usage: demo_xvfb_test.sh path/to/ui_demo. Exits 77 (skipped) when Xvfb is missing.
set -euo pipefail

demo=$1
here=$(cd "$(dirname "$0")" && pwd)

source "$(dirname "$0")/under_xvfb.sh"

xvfb_scratch
log=$work/demo.out

# To stderr: it may run inside a command substitution, whose failure then ends the script (set -e).
fail() {
    {
        echo "FAILED: $*"
        echo "--- demo output"
        cat "$log" || true
        echo "--- demo errors"
        tail -n 60 "$work/demo.err" || true
    } >&2
    exit 1
}

# Waits (at most 20 s) until the demo's output has $2 (default 1) lines matching the extended regex $1; prints the
# last of them.
wait_for_line() {
    local deadline=$((SECONDS + 20))
    while [ "$(grep -c -E -- "$1" "$log")" -lt "${2:-1}" ]; do
        kill -0 "$pid" 2> /dev/null || fail "the demo exited while waiting for /$1/"
        [ $SECONDS -lt $deadline ] || fail "no line matching /$1/ within 20 s"
        sleep 0.05
    done
    grep -E -- "$1" "$log" | tail -n 1
}

ink_of() { sed -E 's/.*ink=([0-9-]+).*/\1/' <<< "$1"; }

VH_DEMO_PROBE=1 "$demo" > "$log" 2> "$work/demo.err" &
pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vornhale UI demo$' | head -n 1) || true
[ -n "$wid" ] || fail "the demo's window did not appear"
ready=$(wait_for_line '^ready ')
read -r cx cy cw ch <<< "$(sed -E 's/.*connect=([0-9]+),([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3 \4/' <<< "$ready")"
read -r fw fh <<< "$(sed -E 's/.*field=[0-9]+,[0-9]+,([0-9]+),([0-9]+).*/\1 \2/' <<< "$ready")"

# Keys go to the window with the X input focus; without a window manager nobody else gives it.
timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the demo's window"
initial='ssh deploy@build-07'
xdotool type --delay 20 'xy1'
typed=$(wait_for_line "typed=${initial}xy1\$")
xdotool key --delay 20 BackSpace BackSpace BackSpace
# The original text reported a second time: once at the start, once now.
restored=$(wait_for_line "typed=${initial}\$" 2)
with_text=$(ink_of "$typed")
without=$(ink_of "$restored")
area=$((fw * fh))
echo "field ink: $without px, with 'xy1' typed: $with_text px (field area $area px)"
[ "$without" -gt 0 ] || fail "no text ink in the field"
[ "$with_text" -gt "$without" ] || fail "typing added no ink to the field"
[ $((with_text * 4)) -lt "$area" ] || fail "the field is mostly dark: the grab did not show the window"

xdotool mousemove --window "$wid" $((cx + cw / 2)) $((cy + ch / 2)) click 1
wait_for_line 'clicks=1 ' > /dev/null

xdotool key Escape
deadline=$((SECONDS + 20))
while kill -0 "$pid" 2> /dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the demo did not quit on Escape"
    sleep 0.05
done
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the demo exited with status $status"
echo "typed text and a click went through the X server"
