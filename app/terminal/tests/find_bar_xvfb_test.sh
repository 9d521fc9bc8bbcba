#!/usr/bin/env bash
# The terminal's find bar in a real window on an X server (Xvfb), dark and light: a real click on its input and
# real typing (xdotool) find the shell's three lines, and the typed query shows in the input (its pixels differ
# from the bar's). Screenshots go to $VH_FIND_SHOTS (default: a temporary folder).
# Usage: find_bar_xvfb_test.sh path/to/find_bar_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
xvfb_screen=1280x900
shots_var=VH_FIND_SHOTS
source "$(dirname "$0")/../../testing/xvfb_walk.sh"

for theme in dark light; do
    out="$work/$theme.out"
    VH_FIND_THEME=$theme VH_FIND_SHOT="$shots/find-bar-$theme.png" HOME="$work" "$program" > "$out" 2> "$work/$theme.err" &
    pid=$!
    for _ in $(seq 1 600); do
        grep -q '^input ' "$out" 2> /dev/null && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if ! grep -q '^input ' "$out"; then
        echo "$theme: the find bar never opened"
        cat "$out" "$work/$theme.err"
        status=1
        kill "$pid" 2> /dev/null || true
        continue
    fi
    win=$(xdotool search --onlyvisible --name '^Vornhale find bar$' | head -n 1)
    read -r _ x y < <(grep '^input ' "$out")
    xdotool mousemove --window "$win" "$x" "$y"
    sleep 0.2
    xdotool click 1
    sleep 0.2
    xdotool type --delay 40 needle
    wait "$pid" || { echo "$theme: the program failed"; cat "$work/$theme.err"; status=1; }
    pid=
    cat "$out"
    grep -q '^matches 3$' "$out" || { echo "$theme: the typed query did not find the three lines"; status=1; }
    ink=$(sed -n 's/^query-ink //p' "$out")
    [ "${ink:-0}" -gt 40 ] || { echo "$theme: the typed query does not show in the input (${ink:-no} pixels)"; status=1; }
done
echo "screenshots in $shots"
exit $status
