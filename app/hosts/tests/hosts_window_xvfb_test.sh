#!/usr/bin/env bash
# The hosts section in a real window on an X server (Xvfb) in Vornhale Dark and Light: groups and hosts, and a
# loose host's card carried by the pointer (xdotool) over a group, saved while held, then dropped into it with one
# write. Screenshots go to $VH_HOSTS_SHOTS (default: a temporary folder). Usage: hosts_window_xvfb_test.sh
# path/to/hosts_window_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
shots_var=VH_HOSTS_SHOTS
source "$(dirname "$0")/../../testing/xvfb_walk.sh"

for theme in dark light; do
    out=$work/$theme.out
    go=$work/$theme.go
    VH_HOSTS_THEME=$theme VH_HOSTS_SHOT="$shots/hosts-window-$theme.png" VH_HOSTS_SHOT_DRAG="$shots/hosts-window-drag-$theme.png" \
        VH_HOSTS_GO="$go" timeout 120 "$program" > "$out" 2> "$work/$theme.err" &
    pid=$!
    for _ in $(seq 1 600); do
        grep -q '^ready' "$out" 2> /dev/null && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if grep -q '^ready' "$out"; then
        read -r _ x1 y1 x2 y2 < <(grep '^ready' "$out")
        window=$(xdotool search --onlyvisible --name '^Vornhale hosts$' | head -n 1)
        eval "$(xdotool getwindowgeometry --shell "$window")" # X and Y: the window's place on the screen
        # A press, moves past the drag threshold and on over the group; held there until the program has its shot.
        xdotool mousemove $((X + x1)) $((Y + y1)) mousedown 1
        for step in 1 2 3 4 5 6 7 8; do
            xdotool mousemove $((X + x1 + (x2 - x1) * step / 8)) $((Y + y1 + (y2 - y1) * step / 8))
            sleep 0.05
        done
        touch "$go"
        for _ in $(seq 1 300); do
            [ -e "$go.shot" ] || ! kill -0 "$pid" 2> /dev/null && break
            sleep 0.1
        done
        xdotool mouseup 1
    fi
    wait "$pid" || status=1
    pid=
    echo "$theme:"
    cat "$out"
    for shot in "hosts-window-$theme.png" "hosts-window-drag-$theme.png"; do
        [ -s "$shots/$shot" ] || { echo "$theme: no $shot"; cat "$work/$theme.err"; status=1; }
    done
    if grep -q '^check .* bad' "$out" || [ "$(grep -c '^check .* ok' "$out")" -lt 4 ]; then
        echo "$theme: checks failed"
        cat "$work/$theme.err"
        status=1
    fi
done
echo "screenshots in $shots"
exit $status
