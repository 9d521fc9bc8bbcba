#!/usr/bin/env bash
# The gallery's popovers on a real X server (Xvfb, Qt's xcb platform) with real clicks and keys from xdotool: a
# click on the select opens its list 2 px under the trigger and at least as wide; the arrows skip the label and the
# separator; Enter picks and the trigger shows the choice; a second press on the trigger closes the list instead
# of reopening it. A right-click on the host row opens its menu 2 px under the pointer; a press outside closes it.
# Usage: overlays_xvfb_test.sh gallery [theme]. With VH_OVERLAYS_SHOT_DIR the screenshots are kept there. Exits 77
# (skipped) without Xvfb.
set -euo pipefail

gallery=$1
theme=${2:-dark}
here=$(cd "$(dirname "$0")" && pwd)

xvfb_tools=(xdotool)
source "$here/gallery_session.sh"
shot_dir=${VH_OVERLAYS_SHOT_DIR:-$work}
last() { tail -n 1 "$log"; }
box() { tr ',' ' ' <<< "$1"; }
press_at() { # x y button
    xdotool mousemove --window "$wid" "$1" "$2"
    sleep 0.1
    xdotool click "${3:-1}"
}

VH_GALLERY_SCENE=overlays VH_GALLERY_THEME=$theme VH_GALLERY_PROBE=1 VH_GALLERY_OVERLAYS_SHOT_DIR=$shot_dir \
    "$gallery" > "$log" 2> "$work/gallery.err" &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vornhale widget gallery$' | head -n 1) || true
[ -n "$wid" ] || fail "the gallery's window did not appear"
timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the gallery's window"

start=$(wait_for '^state select=closed selected=- menu=closed ')
read -r tx ty tw th <<< "$(box "$(field trigger "$start")")"

# The list opens centred 2 px under the trigger (after its 4 px top padding and the label row), at least as wide.
press_at $((tx + tw / 2)) $((ty + th / 2))
opened=$(wait_for '^state select=open ')
read -r fx fy fw fh <<< "$(box "$(field first "$opened")")"
# The row sits inside the panel's 1 px border.
[ $((fw + 2)) -ge "$tw" ] || fail "the list ($((fw + 2)) px) is narrower than the trigger ($tw px)"
[ $((fx + fw / 2)) -eq $((tx + tw / 2)) ] || fail "the list is not centred under the trigger"
[ "$fy" -gt $((ty + th + 2)) ] || fail "the list does not start below the trigger"

# Down skips the label; Down again, Up, Down: Solarized. Enter picks it and closes the list.
for key in Down Down Up Down; do
    xdotool key "$key"
    sleep 0.15
done
xdotool key Return
wait_for '^state select=closed selected=solarized ' > /dev/null

# Open, then a second press on the trigger closes the list and does not reopen it.
press_at $((tx + tw / 2)) $((ty + th / 2))
wait_for '^state select=open selected=solarized ' > /dev/null
sleep 0.5
mark
press_at $((tx + tw / 2)) $((ty + th / 2))
wait_since '^state select=closed selected=solarized ' > /dev/null
# The same press must not open it again.
sleep 0.8
[ "$(field select "$(last)")" = closed ] || fail "a second press on the trigger opened the list again"

# A right-click on the row opens its menu centred under the pointer, 2 px below it (the row's middle leaves room on
# both sides, so the window's edge does not move it).
row=$(field row "$(last)")
read -r rx ry rw rh <<< "$(box "$row")"
px=$((rx + rw / 2))
py=$((ry + rh / 2))
press_at "$px" "$py" 3
# The menu may report open a frame before its rows are laid out: wait for its first row's place.
menu=$(wait_for '^state .* menu=open .* first=[0-9]')
read -r mx my mw _ <<< "$(box "$(field first "$menu")")"
centre=$((mx + mw / 2))
[ "$centre" -ge $((px - 2)) ] && [ "$centre" -le $((px + 2)) ] ||
    fail "the menu is centred at x=$centre, not under the pointer's $px"
[ "$my" -gt $((py + 2)) ] || fail "the menu does not start below the pointer"
# The menu stays open until its screenshot is saved.
shot_saved() {
    for _ in $(seq 1 200); do
        [ -s "$shot_dir/$1-$theme.png" ] && return
        sleep 0.1
    done
    fail "no screenshot $1-$theme.png"
}
shot_saved context-menu

# The disabled Delete cannot be chosen; a press outside closes the menu.
mark
# Inside the 900 × 660 window, away from the menu and the controls.
press_at 880 640
wait_since '^state .* menu=closed chosen=- ' > /dev/null

shot_saved select-open

xdotool key Escape
wait "$pid" || fail "the gallery did not exit cleanly"
pid=
echo "overlays journey ($theme): ok"
