#!/usr/bin/env bash
# The file editor window with a highlighted C file, edited and saved, on a real X server (Xvfb), in Vornhale Dark and Light: screenshots, and
# keyword and string pixels in the theme's blue and green, and the saved file. Screenshots go to $VH_EDITOR_SHOTS (default: a temporary
# folder). Usage: editor_window_xvfb_test.sh path/to/editor_window_shot. Exits 77 (skipped) without xvfb-run.
set -euo pipefail

program=$1
if [ -z "${VH_IN_XVFB:-}" ]; then
    if ! command -v xvfb-run > /dev/null; then
        echo "xvfb-run is not installed: skipped"
        exit 77
    fi
    export VH_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1200x900x24" bash "$0" "$@"
fi
unset QT_QPA_PLATFORM # the real xcb platform
suppressions=$(cd "$(dirname "$0")" && pwd)/../../../ui/tests/xvfb_lsan.supp
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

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
