#!/usr/bin/env bash
# The tab bar and the menu bar (product menu open) on a real X server (Xvfb) in Vornhale Dark and Light: saves a
# screenshot of each to $VH_TABS_SHOTS (default: a temporary folder) and checks the window's background pixel.
# Usage: tab_bar_xvfb_test.sh path/to/tab_bar_shots. Exits 77 (skipped) without Xvfb.
set -euo pipefail

shots_bin=$1
xvfb_screen=1200x800
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

shots=${VH_TABS_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
status=0
for theme in dark light; do
    out=$(VH_TABS_THEME=$theme VH_TABS_SHOT="$shots/tab-bar-$theme.png" timeout 60 "$shots_bin" 2> "$shots/$theme.err" || true)
    echo "$theme: $out"
    if ! grep -q '^check background ok' <<< "$out"; then
        echo "$theme: the window's background is not the theme's"
        cat "$shots/$theme.err" >&2 || true
        status=1
    fi
    if [ ! -s "$shots/tab-bar-$theme.png" ]; then
        echo "$theme: no screenshot"
        status=1
    fi
done
exit $status
