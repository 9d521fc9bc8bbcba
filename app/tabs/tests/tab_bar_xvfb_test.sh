#!/usr/bin/env bash
# The tab bar and the menu bar (product menu open) on a real X server (Xvfb) in Vornhale Dark and Light: saves a
# screenshot of each to $VH_TABS_SHOTS (default: a temporary folder) and checks the window's background pixel. Before
# that, real input (xdotool) that the program leads: a right-click on the fixed "Vault" tab opens nothing and closes
# nothing, one on a closable tab opens its menu, and the fixed tab dragged shows a preview that fits its title
# (screenshot "tab-drag-<theme>.png", taken with the button held).
# Usage: tab_bar_xvfb_test.sh path/to/tab_bar_shots. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
xvfb_screen=1200x800
shots_var=VH_TABS_SHOTS
source "$(dirname "$0")/../../testing/xvfb_walk.sh"

for theme in dark light; do
    out=$work/out-$theme
    steps=$work/steps-$theme
    mkdir -p "$steps"
    VH_TABS_THEME=$theme VH_TABS_SHOT="$shots/tab-bar-$theme.png" VH_TABS_STEPS="$steps" \
        VH_TABS_DRAG_SHOT="$shots/tab-drag-$theme.png" timeout 90 "$program" > "$out" 2> "$work/err-$theme" &
    pid=$!
    play_steps "$steps" "$pid" '^Vornhale tab bar$'
    wait "$pid" || status=1
    pid=
    if ! grep -q '^check background ok' "$out"; then
        echo "$theme: the window's background is not the theme's"
        status=1
    fi
    walk_result "$theme" "$out" "$work/err-$theme" 5 tab-bar tab-drag
done
echo "screenshots in $shots"
exit $status
