#!/usr/bin/env bash
# The tab bar's menu over local shell tabs in the workspace's real window on Xvfb, with real X input (xdotool), in
# Vornhale Dark and Light: ctrl-click on ./notes.txt printed after `cd sub` opens sub's file, "Duplicate Tab" opens a
# second local tab, `exit` typed in it closes that tab, a right-click on the fixed "Vault" tab opens no menu and
# closes nothing, and a free tab's menu closes again on a second right-click. The program leads the walk (it writes
# what to press; this script plays it) and saves the tab menu and the fixed tab after its right-click as screenshots
# to $VH_TERMINAL_TAB_MENU_SHOTS (default: a temporary folder).
# Usage: terminal_tab_menu_xvfb_test.sh path/to/terminal_tab_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shots_var=VH_TERMINAL_TAB_MENU_SHOTS
source "$(dirname "$0")/../../testing/xvfb_walk.sh"
# The system's URL opener, as the desktop's xdg-open is found: it records what it was asked to open.
mkdir -p "$work/bin"
printf '%s\n' '#!/bin/sh' 'printf "%s\n" "$1" >> "$VH_TERMINAL_TAB_OPENED"' > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH
for theme in dark light; do
    # The shells: bash with a plain prompt that reports its folder (OSC 7), in a home of their own.
    home=$work/home-$theme
    mkdir -p "$home"
    printf '%s\n' "PS1='\$ '" "PROMPT_COMMAND='printf \"\\033]7;file://localhost%s\\007\" \"\$PWD\"'" > "$home/.bashrc"
    export HOME=$home SHELL=/bin/bash HISTFILE=/dev/null LC_ALL=C.UTF-8 VH_TERMINAL_TAB_OPENED=$work/opened-$theme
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
    if grep -q '^check .* bad' "$out" || [ "$(grep -c '^check .* ok' "$out")" -lt 9 ]; then
        echo "$theme: checks failed"
        tail -n 40 "$work/err-$theme"
        status=1
    fi
done
echo "screenshots in $shots"
exit $status
