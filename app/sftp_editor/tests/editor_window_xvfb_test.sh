#!/usr/bin/env bash
# The file editor window with a highlighted C file, edited and saved, on a real X server (Xvfb), in Vornhale Dark and Light: screenshots, and
# keyword and string pixels in the theme's blue and green, and the saved file. Then its own controls, clicked with
# xdotool: the header's Save saves the edit, the title bar's close control closes the window. Then a remote file
# opened from the SFTP browser (two sshd fixtures) and saved with real keys: refused while only another machine is
# reachable for its host, saved once the first machine is back. Screenshots go to $VH_EDITOR_SHOTS (default: a temporary
# folder). Usage: editor_window_xvfb_test.sh path/to/editor_window_shot. Exits 77 (skipped) without Xvfb.
set -euo pipefail

program=$1
xvfb_screen=1200x900
shots_var=VH_EDITOR_SHOTS
source "$(dirname "$0")/../../testing/xvfb_walk.sh"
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

# A save that must reach only the machine its file was read from, with real input: the file's row double-clicked
# in the browser, its window typed into and saved with ctrl+s while its own session has ended and the host points
# at another machine (refused, the text kept, the file as it was), and again once a session reaches the first
# machine (saved).
out=$(mktemp)
VH_EDITOR_MACHINES=1 timeout 240 "$program" > "$out" 2>&1 &
pid=$!
said() { # line seconds: waits until the program has printed a line starting with it
    for _ in $(seq 1 $(($2 * 10))); do
        grep -q "^$1" "$out" && return 0
        kill -0 "$pid" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}
focus_editor() {
    local editor
    editor=$(xdotool search --onlyvisible --name 'todo\.txt' | head -n 1)
    [ -n "$editor" ] || return 1
    xdotool windowraise "$editor"
    timeout 10 xdotool windowfocus --sync "$editor"
    sleep 0.4
}
machines=bad
if said 'row ' 60; then
    read -r _ x y < <(grep '^row ' "$out")
    browser=$(xdotool search --onlyvisible --name '^Editor machines$' | head -n 1)
    xdotool mousemove --window "$browser" "$x" "$y" click --repeat 2 --delay 90 1
    if said 'editor ready' 60 && focus_editor; then
        xdotool type --delay 40 "new "
        sleep 0.3
        xdotool key ctrl+s
        if said 'same machine' 60 && focus_editor; then
            "$(dirname "$program")/../workspace/screen_png" "$shots/editor-window-refused.png" 2> /dev/null || true
            xdotool key ctrl+s
            machines=played
        fi
    fi
fi
wait "$pid" || { echo "machines: the program failed"; status=1; }
echo "machines:"
cat "$out"
if [ "$machines" != played ] || grep -q '^check .* bad' "$out" || [ "$(grep -c '^check .* ok' "$out")" -lt 9 ]; then
    echo "machines: checks failed"
    status=1
fi
rm -f "$out"

# The window's Edit menu with the pointer: ☰, Edit, then Select All, Copy, Cut and Paste, each row clicked where it
# lies over the text; the program checks the text and its clipboard, and the X clipboard must hold the copied text.
for theme in dark light; do
    out=$work/menu-$theme
    steps=$work/menu-steps-$theme
    mkdir -p "$steps" "$work/menu-shots-$theme"
    VH_EDITOR_THEME=$theme VH_EDITOR_MENU_STEPS="$steps" VH_EDITOR_MENU_SHOTS="$work/menu-shots-$theme" \
        timeout 120 "$program" > "$out" 2> "$work/menu-err-$theme" &
    pid=$!
    play_steps "$steps" "$pid" 'greet\.c' &
    player=$!
    for _ in $(seq 1 900); do grep -q '^clipboard-ready' "$out" && break; kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    if ! command -v xclip > /dev/null; then
        echo "menu-$theme: xclip is not installed, the X clipboard not read"
    elif xclip -selection clipboard -o 2> /dev/null | grep -q '^#include <stdio.h>'; then
        echo "check x-clipboard-holds-the-copied-text ok" >> "$out"
    else
        echo "check x-clipboard-holds-the-copied-text bad (\"$(xclip -selection clipboard -o 2> /dev/null | head -c 60)\")" >> "$out"
    fi
    touch "$steps/clipboard-read"
    wait "$pid" || status=1
    wait "$player" || true
    pid=
    cp "$work/menu-shots-$theme/editor-edit-menu.png" "$shots/edit-menu-$theme.png" 2> /dev/null || true
    walk_result "menu-$theme" "$out" "$work/menu-err-$theme" 11 edit
done
echo "screenshots in $shots"
exit $status
