#!/usr/bin/env bash
# The file editor window with a highlighted C file, edited and saved, on a real X server (Xvfb), in Vornhale Dark and Light: screenshots, and
# keyword and string pixels in the theme's blue and green, and the saved file. Then its own controls, clicked with
# xdotool: the header's Save saves the edit, the title bar's close control closes the window. Screenshots go to $VH_EDITOR_SHOTS (default: a temporary
# folder). Usage: editor_window_xvfb_test.sh path/to/editor_window_shot. Exits 77 (skipped) without Xvfb.
set -euo pipefail

program=$1
xvfb_screen=1200x900
xvfb_tools=(xdotool)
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
# The window sits centred on the screen at 840x620: Save at the header's right end, close at the title bar's.
out=$(mktemp)
VH_EDITOR_THEME=light VH_EDITOR_CONTROLS=1 timeout 120 "$program" > "$out" 2>&1 &
pid=$!
for _ in $(seq 1 300); do grep -q '^edited' "$out" && break; sleep 0.1; done
if grep -q '^edited' "$out"; then
    sleep 0.5
    xdotool mousemove 980 196 click 1
    sleep 1
    "$(dirname "$program")/../workspace/screen_png" "$shots/editor-window-controls.png" 2> /dev/null || true
    xdotool mousemove 1002 157 click 1
    wait "$pid" || { echo "controls: the program failed"; status=1; }
    grep -q '^check saved-file ok' "$out" || { echo "controls: the header's Save did not save"; cat "$out"; status=1; }
    echo "controls: Save saved and the close control closed the window"
else
    echo "controls: the editor never became ready"; cat "$out"; status=1
    kill "$pid" 2> /dev/null || true
fi
rm -f "$out"
echo "screenshots in $shots"
exit $status
