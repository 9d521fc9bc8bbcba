#!/usr/bin/env bash
# Quitting with unsaved editor text, by real X input on an X server (Xvfb): text typed into the editor window,
# then the Quit key (ctrl+q): the "Discard unsaved changes?" question appears and the program keeps running;
# Cancel keeps the program and the typed text; ctrl+q again and Discard ends the program. Screenshots of
# the question in Vornhale Dark and Light go to $VH_EDITOR_SHOTS (default: a temporary folder).
# Usage: editor_quit_xvfb_test.sh path/to/editor_window_shot path/to/screen_png. Exits 77 (skipped) without Xvfb
# or xdotool.
set -euo pipefail

program=$1
screen_png=$2
xvfb_screen=1200x900
xvfb_tools=(xdotool)
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"
xvfb_scratch

shots=${VH_EDITOR_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
out=$work/out
fail() {
    echo "FAILED: $*" >&2
    echo "--- program output" >&2
    cat "$out" >&2 || true
    exit 1
}
# Waits until the program's last state line begins with the given state.
wait_state() { # state seconds
    local deadline=$((SECONDS + $2))
    until grep '^state' "$out" | tail -n 1 | grep -q "^state $1\( \|$\)"; do
        kill -0 "$pid" 2> /dev/null || fail "the program exited while waiting for \"$1\""
        [ $SECONDS -lt $deadline ] || fail "no \"state $1\" within $2 s"
        sleep 0.1
    done
}
window_id() {
    local deadline=$((SECONDS + 30)) id=
    until id=$(xdotool search --onlyvisible --name 'greet.c' 2> /dev/null | head -n 1) && [ -n "$id" ]; do
        [ $SECONDS -lt $deadline ] || fail "no editor window"
        sleep 0.1
    done
    echo "$id"
}

for theme in dark light; do
    : > "$out"
    VH_EDITOR_QUIT=1 VH_EDITOR_THEME=$theme timeout 120 "$program" > "$out" 2>> "$work/err" &
    pid=$!
    wait_state "question=0 dirty=0 typed=0" 30
    win=$(window_id)
    xdotool windowactivate --sync "$win" 2> /dev/null || true
    xdotool mousemove --window "$win" 400 400 click 1
    xdotool type --delay 20 "typed-by-x"
    wait_state "question=0 dirty=1 typed=1" 10

    xdotool key --clearmodifiers ctrl+q
    wait_state "question=1 dirty=1 typed=1 buttons" 10
    sleep 0.3
    "$screen_png" "$shots/editor-quit-question-$theme.png" || fail "no screenshot"
    read -r _ _ _ _ _ cancel_x cancel_y discard_x discard_y < <(grep '^state' "$out" | tail -n 1)
    xdotool mousemove --window "$win" "$cancel_x" "$cancel_y" click 1
    wait_state "question=0 dirty=1 typed=1" 10
    sleep 0.5
    kill -0 "$pid" 2> /dev/null || fail "Cancel ended the program"

    xdotool key --clearmodifiers ctrl+q
    wait_state "question=1 dirty=1 typed=1 buttons" 10
    read -r _ _ _ _ _ cancel_x cancel_y discard_x discard_y < <(grep '^state' "$out" | tail -n 1)
    xdotool mousemove --window "$win" "$discard_x" "$discard_y" click 1
    deadline=$((SECONDS + 15))
    while kill -0 "$pid" 2> /dev/null; do
        [ $SECONDS -lt $deadline ] || fail "Discard did not end the program"
        sleep 0.1
    done
    wait "$pid" || fail "the program failed"
    pid=
    grep -qx exit "$out" || fail "the program did not end through its quit"
    echo "$theme: ok"
done
echo "screenshots in $shots"
