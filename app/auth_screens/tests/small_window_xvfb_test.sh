#!/usr/bin/env bash
# The smallest window the program allows (550x350) on an X server (Xvfb), driven with real X input (xdotool), in
# Vornhale Dark and Light: the sign-up screen with its field errors scrolls with the wheel to its heading, its "Sign
# in" link and "Create account", both of which answer a click, and is cut 1 rem above the version footer; the "Host
# Key Changed" dialog lies wholly in the window with its buttons, its rows scroll between them and the header, and
# "Reject" answers. Screenshots go to $VH_SMALL_SHOTS (default: a temporary folder), named <screen>-<theme>.
# Usage: small_window_xvfb_test.sh path/to/small_window_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
shots_var=VH_SMALL_SHOTS
source "$(dirname "$0")/../../testing/xvfb_walk.sh"

for theme in dark light; do
    out=$work/out-$theme
    steps=$work/steps-$theme
    mkdir -p "$steps" "$work/shots-$theme"
    XDG_CACHE_HOME=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache} VH_SMALL_THEME=$theme VH_SMALL_SIZE=550x350 \
        VH_SMALL_STEPS="$steps" VH_SMALL_SHOTS="$work/shots-$theme" \
        timeout 200 "$program" > "$out" 2> "$work/err-$theme" &
    pid=$!
    play_steps "$steps" "$pid" '^Vornhale small'
    wait "$pid" || status=1
    pid=
    for png in "$work/shots-$theme"/*.png; do
        [ -s "$png" ] && cp "$png" "$shots/$(basename "$png" .png)-$theme.png"
    done
    walk_result "$theme" "$out" "$work/err-$theme" 12 \
        signup-errors-bottom signup-errors-top signin host-key-changed-top host-key-changed-bottom
done
echo "screenshots in $shots"
exit $status
