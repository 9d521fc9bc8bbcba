#!/usr/bin/env bash
# The command palette on a real X server (Xvfb, Qt's xcb platform) with real keys from xdotool: Ctrl+K opens it with
# the search field focused; typing narrows the list best match first with the matched chars in the highlight colour;
# Down, Up, Tab and Shift+Tab wrap and skip separators; a query with no match shows "No results" and Enter does
# nothing; Shift+Enter runs the alternate; a page switches in place; Escape closes, runs the page's leave callback
# and gives the focus back; Enter runs a command and closes. Usage: palette_xvfb_test.sh gallery [theme]. With
# VH_PALETTE_SHOT_DIR the screenshot is kept there. Exits 77 (skipped) without Xvfb.
set -euo pipefail

gallery=$1
theme=${2:-dark}
here=$(cd "$(dirname "$0")" && pwd)

xvfb_tools=(xdotool)
source "$here/gallery_session.sh"
shot_dir=${VH_PALETTE_SHOT_DIR:-$work}
last() { tail -n 1 "$log"; }
# One key at a time with a pause: under load the input method may reorder fast keys. Each input marks the log, so
# the waits after it see only what it caused.
keys() {
    mark
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.12
    done
}
type_text() {
    mark
    xdotool type --delay 80 "$1"
}

VH_GALLERY_SCENE=palette VH_GALLERY_THEME=$theme VH_GALLERY_PROBE=1 VH_GALLERY_PALETTE_SHOT_DIR=$shot_dir \
    VH_GALLERY_PALETTE_SHOT_QUERY=host "$gallery" > "$log" 2> "$work/gallery.err" &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vornhale widget gallery$' | head -n 1) || true
[ -n "$wid" ] || fail "the gallery's window did not appear"
timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the gallery's window"

wait_for '^state palette=closed focus=hosts ' > /dev/null

# Ctrl+K: the root list in order, the first command selected, the field focused.
keys ctrl+k
wait_since '^state palette=open focus=field query=- rows=Connect_to_host,New_host,Copy_host_address,\|,Themes,Open_settings,\|,Quit selected=Connect_to_host ' > /dev/null

# "host": substring matches only, the earliest match first.
type_text host
narrowed=$(wait_since '^state palette=open focus=field query=host rows=New_host,Copy_host_address,Connect_to_host selected=New_host ')
# The matched chars of the last row show in the highlight colour.
sleep 0.6
lit=$(wait_since '^state .*query=host .* highlight_px=[1-9]')
[ "$(field panel_ink "$lit")" -gt 500 ] || fail "the palette's panel shows almost no ink"

# Down and Tab go forward and wrap; Up and Shift+Tab go back; the focus stays in the field.
for step in "Down Copy_host_address" "Down Connect_to_host" "Down New_host" "Up Connect_to_host" "Tab New_host" \
    "shift+Tab Connect_to_host" "shift+Down Copy_host_address"; do
    read -r key want <<< "$step"
    keys "$key"
    wait_since "^state palette=open focus=field query=host .* selected=$want " > /dev/null
done

# Cleared: separators are back and skipped both ways.
keys BackSpace BackSpace BackSpace BackSpace
wait_since '^state palette=open focus=field query=- .* selected=Connect_to_host ' > /dev/null
for step in "Up Quit" "Up Open_settings" "Up Themes" "Up Copy_host_address" "Down Themes"; do
    read -r key want <<< "$step"
    keys "$key"
    wait_since "^state palette=open focus=field query=- .* selected=$want " > /dev/null
done
keys Up

# Shift+Enter runs the alternate of "Copy host address" and closes; the focus goes back to the host list.
keys shift+Return
wait_since '^state palette=closed focus=hosts .* ran=alternate:Copy_host_address ' > /dev/null

# No match: "No results", and Enter does nothing.
keys ctrl+k
wait_since '^state palette=open focus=field query=- ' > /dev/null
type_text zzq
wait_since '^state palette=open focus=field query=zzq rows=- selected=- .* no_results=1 ' > /dev/null
keys Return
sleep 0.5
[ "$(field palette "$(last)")" = open ] || fail "Enter with no match closed the palette"

# A page: the field empties and shows the page's placeholder, the list is the page's.
keys BackSpace BackSpace BackSpace
type_text them
wait_since '^state palette=open .* query=them rows=Themes selected=Themes ' > /dev/null
keys Return
wait_since '^state palette=open focus=field query=- rows=Midnight,Paper,Solarized selected=Midnight placeholder=Search_themes… field=- ' > /dev/null
type_text pa
wait_since '^state palette=open focus=field query=pa rows=Paper ' > /dev/null

# Escape closes without choosing: the page's leave callback runs once, and the focus is back.
keys Escape
wait_since '^state palette=closed focus=hosts .* ran=alternate:Copy_host_address leaves=1 ' > /dev/null

# Enter runs a command and closes; the fresh opening started on the root list.
keys ctrl+k
wait_since '^state palette=open focus=field query=- rows=Connect_to_host,' > /dev/null
type_text sett
wait_since '^state palette=open .* query=sett rows=Open_settings ' > /dev/null
keys Return
wait_since '^state palette=closed focus=hosts .* ran=select:Open_settings leaves=1 ' > /dev/null

[ -s "$shot_dir/palette-$theme.png" ] || fail "no screenshot palette-$theme.png"

keys ctrl+q
wait "$pid" || fail "the gallery did not exit cleanly"
pid=
echo "palette journey ($theme): ok"
