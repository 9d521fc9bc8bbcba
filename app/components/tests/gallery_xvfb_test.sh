#!/usr/bin/env bash
# The components gallery on a real X server (Xvfb) in Vornhale Dark and Light: the pointer rests on a vault card
# (its actions show), Tab puts the keyboard focus on the first button, then the gallery saves a screenshot and
# checks a few pixels (background, primary button fill). Screenshots go to $VH_COMPONENTS_SHOTS (default: a temporary
# folder). Usage: gallery_xvfb_test.sh path/to/components_gallery. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

gallery=$1
xvfb_screen=1400x1000
xvfb_tools=(xdotool)
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

shots=${VH_COMPONENTS_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

for theme in dark light; do
    out="$work/$theme.out"
    go="$work/$theme.go"
    VH_COMPONENTS_THEME=$theme VH_COMPONENTS_SHOT="$shots/components-$theme.png" VH_COMPONENTS_GO="$go" \
        "$gallery" > "$out" 2> "$work/$theme.err" &
    pid=$!
    for _ in $(seq 1 600); do
        grep -q '^ready' "$out" 2> /dev/null && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if ! grep -q '^ready' "$out"; then
        echo "$theme: the gallery never became ready"
        cat "$work/$theme.err"
        status=1
        kill "$pid" 2> /dev/null || true
        continue
    fi
    read -r _ _ card_x card_y _ _ _ < <(grep '^ready' "$out")
    win=$(xdotool search --name "Vornhale components" | head -n 1)
    xdotool key --window "$win" Tab
    xdotool mousemove --window "$win" "$card_x" "$card_y"
    touch "$go"
    if ! wait "$pid"; then
        echo "$theme: the gallery failed"
        cat "$work/$theme.err"
        status=1
    fi
    cat "$out"
    if [ ! -s "$shots/components-$theme.png" ]; then
        echo "$theme: no screenshot"
        status=1
    fi
    if grep -q '^check .* bad' "$out" || [ "$(grep -c '^check .* ok' "$out")" -lt 2 ]; then
        echo "$theme: pixel checks failed"
        status=1
    fi
done
echo "screenshots in $shots"
exit $status
