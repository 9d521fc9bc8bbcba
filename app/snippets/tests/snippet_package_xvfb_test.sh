#!/usr/bin/env bash
# The snippet dialog's Package select in the workspace's real window on an X server (Xvfb), driven with real X input
# (xdotool), in Vornhale Dark and Light: "deploy kit" chosen with a click on the list's row where it lies over the
# Content editor, and with the keys alone (Tab, Space, Down twice, Return), then Tab onto the content, which takes the
# typed command and indents it on Tab; each snippet saved in the package. Screenshots
# of the open list go to $VH_SNIPPET_PACKAGE_SHOTS (default: a temporary folder).
# Usage: snippet_package_xvfb_test.sh path/to/snippet_package_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
shots_var=VH_SNIPPET_PACKAGE_SHOTS
source "$(dirname "$0")/../../testing/xvfb_walk.sh"
for theme in dark light; do
    out=$work/out-$theme
    steps=$work/steps-$theme
    mkdir -p "$steps" "$work/shots-$theme"
    VH_SNIPPET_PACKAGE_THEME=$theme VH_SNIPPET_PACKAGE_STEPS="$steps" VH_SNIPPET_PACKAGE_SHOTS="$work/shots-$theme" \
        timeout 200 "$program" > "$out" 2> "$work/err-$theme" &
    pid=$!
    play_steps "$steps" "$pid" '^Vornhale snippet package$'
    wait "$pid" || status=1
    pid=
    for png in "$work/shots-$theme"/*.png; do
        [ -s "$png" ] && cp "$png" "$shots/$(basename "$png" .png)-$theme.png"
    done
    walk_result "$theme" "$out" "$work/err-$theme" 7 package-list-pointer package-list-keys package-list-keys-highlight \
        content-by-keys
done
echo "screenshots in $shots"
exit $status
