#!/usr/bin/env bash
# The tab bar's menu over local shell tabs in the workspace's real window on Xvfb, with real X input (xdotool), in
# Vornhale Dark and Light: "Duplicate Tab" opens a second local tab, `exit` typed in it closes that tab, and the
# fixed "Vault" tab's menu opens, closes again on a second right-click and closes every free tab with "Close Tabs to
# the Right". The program leads the walk (it writes what to press; this script plays it) and saves both menus as
# screenshots to $VH_TERMINAL_TAB_MENU_SHOTS (default: a temporary folder).
# Usage: terminal_tab_menu_xvfb_test.sh path/to/terminal_tab_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shots_var=VH_TERMINAL_TAB_MENU_SHOTS
source "$(dirname "$0")/../../testing/xvfb_walk.sh"
# The shells: bash with a plain prompt, in a home of their own.
home=$work/home
mkdir -p "$home"
printf '%s\n' "PS1='\$ '" 'unset PROMPT_COMMAND' > "$home/.bashrc"
export HOME=$home SHELL=/bin/bash HISTFILE=/dev/null LC_ALL=C.UTF-8
for theme in dark light; do
    out=$work/out-$theme
    steps=$work/steps-$theme
    mkdir -p "$steps"
    (cd "$home" && VH_TERMINAL_TAB_THEME=$theme VH_TERMINAL_TAB_STEPS="$steps" \
        VH_TERMINAL_TAB_MENU_SHOT="$shots/tab-menu-$theme.png" \
        VH_TERMINAL_TAB_FIXED_MENU_SHOT="$shots/fixed-tab-menu-$theme.png" \
        exec timeout 200 "$program") > "$out" 2> "$work/err-$theme" &
    pid=$!
    play_steps "$steps" "$pid" '^Vornhale terminal tab$'
    wait "$pid" || status=1
    pid=
    echo "$theme:"
    cat "$out"
    for shot in tab-menu fixed-tab-menu; do
        [ -s "$shots/$shot-$theme.png" ] || { echo "$theme: no $shot screenshot"; status=1; }
    done
    if grep -q '^check .* bad' "$out" || [ "$(grep -c '^check .* ok' "$out")" -lt 8 ]; then
        echo "$theme: checks failed"
        tail -n 40 "$work/err-$theme"
        status=1
    fi
done
echo "screenshots in $shots"
exit $status
