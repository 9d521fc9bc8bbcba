#!/usr/bin/env bash
# The gallery's core scene on a real X server (Xvfb, Qt's xcb platform), driven with real input from xdotool:
# buttons (one disabled), the tooltip after its delay, a toast that appears in the bottom-right corner and leaves by
# itself, the tab switcher, and the wheel showing a scrollbar that fades a second later. The gallery
# (VH_GALLERY_PROBE=1) reports its state, with what the X server shows in the toast and the scrollbar's gutter.
# Then a screenshot in each theme. Usage: gallery_xvfb_test.sh path/to/primitives_gallery. Exits 77 (skipped)
# when Xvfb is missing.
set -euo pipefail

gallery=$1
here=$(cd "$(dirname "$0")" && pwd)

source "$here/gallery_session.sh"

# Lines before this one are not looked at by wait_for (see mark).
from=1
# The output from the mark on.
recent() { tail -n +"$from" "$log"; }
# Waits (at most 20 s) for a line after the mark matching the extended regex $1; prints it.
wait_for() {
    local deadline=$((SECONDS + 20))
    while ! recent | grep -q -E -- "$1"; do
        kill -0 "$pid" 2> /dev/null || fail "the gallery exited while waiting for /$1/"
        [ $SECONDS -lt $deadline ] || fail "no line matching /$1/ within 20 s"
        sleep 0.02
    done
    recent | grep -E -- "$1" | head -n 1
}
# The last state line.
last() { grep '^state ' "$log" | tail -n 1; }
field() { sed -E "s/.* $1=([^ ]+).*/\1/" <<< "$2"; }
centre() {
    local b
    b=$(field "$1" "$2")
    IFS=, read -r x y w h <<< "$b"
    echo "$((x + w / 2)) $((y + h / 2))"
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# From now on, wait_for sees only new lines.
mark() { from=$(($(wc -l < "$log") + 1)); }

VH_GALLERY_PROBE=1 VH_GALLERY_SCENE=core "$gallery" > "$log" 2> "$work/gallery.err" &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vornhale widget gallery$' | head -n 1) || true
[ -n "$wid" ] || fail "the gallery's window did not appear"
ready=$(wait_for '^ready ')
timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the gallery's window"
move() { xdotool mousemove --window "$wid" "$1" "$2"; }

# The bar of a new scroll area fades in, then out a second later.
wait_for 'thumb=hidden' > /dev/null

# Buttons: a click on the disabled one does nothing, one on Save counts.
read -r x y <<< "$(centre disabled-button "$ready")"
move "$x" "$y"; xdotool click 1
read -r x y <<< "$(centre save-button "$ready")"
move "$x" "$y"; xdotool click 1
wait_for 'saves=1 ' > /dev/null
sleep 0.3
grep -q 'saves=2' "$log" && fail "the disabled button counted"

# The tooltip: not before 700 ms of rest, shown after.
read -r x y <<< "$(centre tooltip-button "$ready")"
mark
start=$(now_ms)
move "$x" "$y"
wait_for 'tooltip=shown' > /dev/null
took=$(($(now_ms) - start))
echo "tooltip shown after $took ms"
[ "$took" -ge 650 ] || fail "the tooltip showed after $took ms, before its 700 ms delay"
move 600 80
wait_for 'tooltip=none' > /dev/null

# The toast: bottom-right, 16 px in (the window is 900 × 660), ink on the X server, gone by itself.
read -r x y <<< "$(centre toast-button "$ready")"
mark
move "$x" "$y"; xdotool click 1
shown=$(wait_for 'toasts=1 toast_stack=[0-9]')
move 600 80
stack=$(field toast_stack "$shown")
IFS=, read -r sx sy sw sh <<< "$stack"
echo "toast stack at $stack"
[ $((sx + sw)) -eq 884 ] || fail "the toast's right edge is at $((sx + sw)), not 16 px from the window's"
[ $((sy + sh)) -eq 644 ] || fail "the toast's bottom edge is at $((sy + sh)), not 16 px from the window's"
[ "$(field toast_ink "$(wait_for 'toast_ink=yes')")" = yes ] || fail "no toast on the screen"
wait_for 'toasts=0 ' > /dev/null

# The tab switcher.
read -r x y <<< "$(centre tab-switcher-1 "$ready")"
move "$x" "$y"; xdotool click 1
wait_for ' tab=1 ' > /dev/null

# The wheel scrolls the area and shows the bar, which fades about a second later.
read -r x y <<< "$(centre gallery-scroll "$ready")"
move $((x - 60)) "$y"
mark
start=$(now_ms)
xdotool click 5
wait_for 'thumb=visible' > /dev/null
scrolled=$(wait_for 'scroll_top=[1-9]')
[ "$(field scroll_top "$scrolled")" -gt 0 ] || fail "the wheel did not scroll the area"
# The scroll may be reported a frame before the bar shows: only a hidden bar after the shown one counts. On a busy
# machine the bar may already be gone again by now, so look from the first shown line on, not from here.
from=$((from - 1 + $(recent | grep -n -m1 -E 'thumb=visible' | cut -d: -f1)))
wait_for 'thumb=hidden' > /dev/null
took=$(($(now_ms) - start))
echo "scrollbar gone $took ms after the wheel"
[ "$took" -ge 900 ] || fail "the scrollbar faded after $took ms, before its second of quiet"

xdotool key Escape
deadline=$((SECONDS + 20))
while kill -0 "$pid" 2> /dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the gallery did not quit on Escape"
    sleep 0.05
done
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the gallery exited with status $status"

# A screenshot in each theme (with a toast showing).
for theme in dark light; do
    VH_GALLERY_THEME=$theme VH_GALLERY_SCREENSHOT="$work/$theme.png" "$gallery" > /dev/null 2> "$work/gallery.err" \
        || fail "the $theme screenshot run failed"
    [ "$(stat -c %s "$work/$theme.png")" -gt 10000 ] || fail "the $theme screenshot is empty"
done
echo "buttons, tooltip, toast, tab switcher and scrollbar went through the X server"
