#!/usr/bin/env bash
# The workspace in a real window on an X server (Xvfb) in Vornhale Dark and Light: the "Hosts" entry shows its
# conflict badge, a real click on the host's "Resolve" opens the conflict dialog, and the screen is saved.
# Screenshots go to $VH_WORKSPACE_SHOTS (default: a temporary folder). Usage: workspace_window_xvfb_test.sh
# path/to/workspace_window_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
xvfb_screen=1280x900
xvfb_tools=(xdotool)
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

shots=${VH_WORKSPACE_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
xvfb_scratch
status=0

for theme in dark light; do
    out="$work/$theme.out"
    go="$work/$theme.go"
    shot="$shots/workspace-window-$theme.png"
    VH_WORKSPACE_THEME=$theme VH_WORKSPACE_SHOT="$shot" VH_WORKSPACE_GO="$go" "$program" > "$out" 2> "$work/$theme.err" &
    pid=$!
    for _ in $(seq 1 600); do
        grep -q '^ready' "$out" 2> /dev/null && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if ! grep -q '^ready' "$out"; then
        echo "$theme: the window never became ready"
        cat "$work/$theme.err"
        status=1
        continue
    fi
    wid=$(xdotool search --onlyvisible --name '^Vornhale workspace$' | head -n 1)
    read -r _ _ x y < <(grep '^ready' "$out")
    xdotool mousemove --window "$wid" "$x" "$y" click 1
    touch "$go"
    wait "$pid" || { echo "$theme: the program failed"; cat "$work/$theme.err"; status=1; }
    pid=
    cat "$out"
    grep -q '^seen badge dialog$' "$out" || { echo "$theme: no badge or no dialog after the click"; status=1; }
    [ -s "$shot" ] || { echo "$theme: no screenshot"; status=1; }
done
echo "screenshots in $shots"
exit $status
