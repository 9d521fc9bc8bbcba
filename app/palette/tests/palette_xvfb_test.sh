#!/usr/bin/env bash
# The command palette on a real X server (Xvfb) in Vornhale Dark and Light: Ctrl+K (xdotool) opens the root page,
# the program saves a screenshot, opens the snippet picker and saves another, and checks that the panel is shown on
# the theme's background. Screenshots go to $VH_PALETTE_SHOTS (default: a temporary folder).
# Usage: palette_xvfb_test.sh path/to/palette_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
xvfb_screen=1200x900
xvfb_tools=(xdotool)
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

shots=${VH_PALETTE_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

for theme in dark light; do
    out="$work/$theme.out"
    go="$work/$theme.go"
    VH_PALETTE_THEME=$theme VH_PALETTE_SHOT="$shots/palette-$theme.png" \
        VH_PALETTE_SHOT_SNIPPETS="$shots/palette-snippets-$theme.png" VH_PALETTE_GO="$go" \
        "$program" > "$out" 2> "$work/$theme.err" &
    pid=$!
    for _ in $(seq 1 600); do
        grep -q '^ready' "$out" 2> /dev/null && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if ! grep -q '^ready' "$out"; then
        echo "$theme: the program never became ready"
        cat "$work/$theme.err"
        status=1
        kill "$pid" 2> /dev/null || true
        continue
    fi
    win=$(xdotool search --name "Vornhale palette" | head -n 1)
    xdotool windowactivate --sync "$win" 2> /dev/null || xdotool windowfocus "$win" || true
    xdotool key --window "$win" ctrl+k
    touch "$go"
    if ! wait "$pid"; then
        echo "$theme: the program failed"
        cat "$work/$theme.err"
        status=1
    fi
    cat "$out"
    for f in "palette-$theme.png" "palette-snippets-$theme.png"; do
        if [ ! -s "$shots/$f" ]; then
            echo "$theme: no screenshot $f"
            status=1
        fi
    done
    if grep -q '^check .* bad' "$out" || [ "$(grep -c '^check .* ok' "$out")" -lt 2 ]; then
        echo "$theme: pixel checks failed"
        status=1
    fi
done
echo "screenshots in $shots"
exit $status
