#!/usr/bin/env bash
# A highlighted C file in the code editor on a real X server (Xvfb), in Vornhale Dark and Light: screenshots, and
# keyword and string pixels in the theme's blue and green. Screenshots go to $VH_EDITOR_SHOTS (default: a temporary
# folder). Usage: editor_xvfb_test.sh path/to/editor_shot. Exits 77 (skipped) without Xvfb.
set -euo pipefail

program=$1
xvfb_screen=1200x900
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

shots=${VH_EDITOR_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
status=0
# The second pair is scrolled, with the scrollbar thumb showing.
for scrolled in 0 1; do
    for theme in dark light; do
        shot="$shots/editor-c-$theme.png"
        [ "$scrolled" = 1 ] && shot="$shots/editor-c-$theme-scrolled.png"
        out=$(VH_EDITOR_THEME=$theme VH_EDITOR_SCROLLED=$scrolled VH_EDITOR_SHOT="$shot" timeout 120 "$program") || status=1
        echo "$theme: $out"
        [ -s "$shot" ] || { echo "$theme: no screenshot"; status=1; }
        if echo "$out" | grep -q '^check .* bad' || [ "$(echo "$out" | grep -c '^check .* ok')" -lt 2 ]; then
            echo "$theme: pixel checks failed"
            status=1
        fi
    done
done
echo "screenshots in $shots"
exit $status
