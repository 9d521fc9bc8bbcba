#!/usr/bin/env bash
# The gallery's dialog on a real X server (Xvfb, Qt's xcb platform) with real clicks and keys from xdotool: a
# button opens a "New host" dialog with the first field focused; Tab stays inside; Enter with the required name
# empty shows its error (screenshot) and starts nothing; typing fixes it; a save that fails shows the outermost
# message and keeps the typed values; Enter during the save is refused; a click in the panel keeps it open; a
# click beside it and Cancel close it, and the focus returns to the button. Usage: dialog_xvfb_test.sh gallery
# [theme]. With VH_DIALOG_SHOT_DIR the screenshot is kept there. Exits 77 (skipped) without Xvfb.
set -euo pipefail

gallery=$1
theme=${2:-dark}
here=$(cd "$(dirname "$0")" && pwd)

xvfb_tools=(xdotool)
source "$here/gallery_session.sh"
shot_dir=${VH_DIALOG_SHOT_DIR:-$work}
shot=$shot_dir/dialog-form-error-$theme.png
last() { tail -n 1 "$log"; }
click_at() { # x y (window coordinates)
    xdotool mousemove --window "$wid" "$1" "$2"
    sleep 0.1
    xdotool click 1
}
click_box() { # "x,y,w,h"
    local x y w h
    read -r x y w h <<< "$(tr ',' ' ' <<< "$1")"
    click_at $((x + w / 2)) $((y + h / 2))
}

VH_GALLERY_SCENE=dialog VH_GALLERY_THEME=$theme VH_GALLERY_PROBE=1 VH_GALLERY_DIALOG_SHOT=$shot \
    "$gallery" > "$log" 2> "$work/gallery.err" &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vornhale widget gallery$' | head -n 1) || true
[ -n "$wid" ] || fail "the gallery's window did not appear"
timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the gallery's window"

start=$(wait_for '^state dialog=closed ')
click_box "$(field button "$start")"
opened=$(wait_for '^state dialog=open focus=name ')
panel=$(field panel "$opened")
# The panel fades in over 180 ms; then it shows its fields and buttons.
wait_for '^state dialog=open .* panel_ink=[0-9]{3,}' > /dev/null

# The focus first reported, since the mark, other than $1 (at most 20 s).
next_focus() {
    local deadline=$((SECONDS + 20)) f
    for (( ; ; )); do
        f=$(tail -n +$((marker + 1)) "$log" | sed -nE 's/^state .* focus=([^ ]*) .*/\1/p' | grep -v -x -F -- "$1" | head -n 1) || true
        [ -n "$f" ] && { echo "$f"; return; }
        kill -0 "$pid" 2> /dev/null || fail "the gallery exited while waiting for the focus to leave $1"
        [ $SECONDS -lt $deadline ] || fail "the focus stayed on $1 for 20 s"
        sleep 0.05
    done
}

# Tab and Shift+Tab stay inside the dialog and never land on its root or on the button behind it.
seen=""
f=$(field focus "$(last)")
for key in Tab Tab Tab Tab shift+Tab; do
    mark
    xdotool key "$key"
    f=$(next_focus "$f")
    case "$f" in root | button | none | other) fail "Tab put the focus on $f" ;; esac
    seen="$seen $f"
done
[ "$seen" = " address cancel save name save" ] || fail "unexpected tab order:$seen"
xdotool key Tab
wait_for '^state dialog=open focus=name ' > /dev/null

# Enter with the required name empty: its error shows, nothing is started.
xdotool key Return
err=$(wait_for '^state dialog=open focus=name .* name_error=1 ')
[ "$(field started "$err")" = 0 ] || fail "an invalid form was submitted"
# The error line is drawn under the name field: the panel grows to make room for it.
opened_height=$(cut -d, -f4 <<< "$panel")
drawn=""
for _ in $(seq 1 40); do
    [ "$(field panel "$(last)" | cut -d, -f4)" -gt "$opened_height" ] && { drawn=1; break; }
    sleep 0.1
done
[ -n "$drawn" ] || fail "the name's error line was not drawn"
for _ in $(seq 1 40); do
    [ -s "$shot" ] && break
    sleep 0.1
done
[ -s "$shot" ] || fail "no screenshot of the form in error"

# Typing fixes it at once; the address is typed too.
xdotool type --delay 30 'web-1'
wait_for '^state .* name=web-1 .* name_error=0 ' > /dev/null
xdotool key Tab
wait_for '^state dialog=open focus=address ' > /dev/null
xdotool type --delay 30 '203.0.113.7'
wait_for '^state .* address=203\.0\.113\.7 ' > /dev/null

# Save: the background job runs about 5 s; Enter meanwhile is refused; the failure keeps the typed values.
xdotool key Return
wait_for '^state .* submitting=1 .* started=1 ' > /dev/null
xdotool key Return
refused=$(wait_for '^state .* submitting=1 attempts=3 ')
[ "$(field started "$refused")" = 1 ] || fail "a second save started while one ran"
failed=$(wait_for '^state .* form_error=Could_not_save_the_host submitting=0 ')
[ "$(field name "$failed")" = web-1 ] && [ "$(field address "$failed")" = 203.0.113.7 ] || fail "typed values were lost"

# A click in the panel keeps it open; a left click beside it closes it after the exit; the focus goes back.
read -r px py pw ph <<< "$(tr ',' ' ' <<< "$panel")"
click_at $((px + 12)) $((py + 8))
sleep 0.5
[ "$(field dialog "$(last)")" = open ] || fail "a click in the panel closed it"
click_at 12 $((py + ph + 40))
wait_for '^state dialog=closing ' > /dev/null
# Nothing had the focus when the pointer opened it, so the focus is not moved back anywhere.
wait_for '^state dialog=closed focus=(none|other) .* closed=1 ' > /dev/null

# From the keyboard this time: Tab to the button, Enter opens a fresh, empty form; Cancel closes it and the focus
# goes back to the button.
xdotool key Tab
wait_for '^state dialog=closed focus=button ' > /dev/null
xdotool key Return
again=$(wait_for '^state dialog=open focus=name name= ')
click_box "$(field cancel "$again")"
wait_for '^state dialog=closed focus=button .* closed=2 ' > /dev/null

xdotool key Escape
wait "$pid" || fail "the gallery did not exit cleanly"
pid=
echo "dialog journey ($theme): ok"
