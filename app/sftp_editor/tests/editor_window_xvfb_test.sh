#!/usr/bin/env bash
# The file editor window with a highlighted C file, edited and saved, on a real X server (Xvfb), in Vornhale Dark and Light: screenshots, and
# keyword and string pixels in the theme's blue and green, and the saved file. Screenshots go to $VH_EDITOR_SHOTS (default: a temporary
# folder). Usage: editor_window_xvfb_test.sh path/to/editor_window_shot. Exits 77 (skipped) without Xvfb.
set -euo pipefail

program=$1
xvfb_screen=1200x900
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

shots=${VH_EDITOR_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
status=0
for theme in dark light; do
    out=$(VH_EDITOR_THEME=$theme VH_EDITOR_SHOT="$shots/editor-window-$theme.png" timeout 120 "$program") || status=1
    echo "$theme: $out"
    [ -s "$shots/editor-window-$theme.png" ] || { echo "$theme: no screenshot"; status=1; }
    if echo "$out" | grep -q '^check .* bad' || [ "$(echo "$out" | grep -c '^check .* ok')" -lt 3 ]; then
        echo "$theme: pixel checks failed"
        status=1
    fi
done
echo "screenshots in $shots"
exit $status
