#!/usr/bin/env bash
# This computer's pane of the SFTP browser driven by keys, in the real program's window on an X server (Xvfb), against
# the reference server, with xdotool:
# - F2 on a file, then Escape: the pane's keys act again without a click: Down steps to the next file, Delete asks,
#   Enter in the question deletes it; a new folder from the pane's menu, named and committed with Enter: the same;
# - the row menu's first entry names the row just right-clicked: on a folder while a file had the focus it is drawn
#   as the ".." row's "Open" is, on a file while a folder had the focus as a focused file's own "Edit";
# - a file opened in the editor, typed into and saved with ctrl+s: the pane's size cell then reads as that of a
#   file of the saved size, with no refresh asked.
# Entries are checked on disk, drawn entries against reference crops of the same screen. Screenshots go to
# $VH_PANE_KEYS_SHOTS (default: a temporary folder).
# Usage: pane_keys_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb, xdotool, python3 or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool python3 dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_PANE_KEYS_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=pane-keys
source "$here/../../testing/signed_in_window.sh"
source "$here/../../ssh_view/tests/account_switch_window.sh"

# Rows of the left pane, by height in the window: "..", then one row each 28 px.
row_y() { echo $((162 + 28 * $1)); }
row_x=100
gone() { [ ! -e "$home/$1" ] && echo yes || echo no; }
# Right click at a row, the pointer then moved off the menu so no entry is lit, and a screenshot.
menu_at() { # row shot-name
    xdotool mousemove --window "$wid" $row_x "$(row_y "$1")" click 3
    sleep 0.8
    xdotool mousemove --window "$wid" 780 600
    sleep 0.5
    shot "$2"
    xdotool key Escape
    sleep 0.5
}
# The menu's first entry, as a right click at `row` places it: below the pointer, against the window's left edge.
first_entry() { # row
    echo "86x18+14+$(($(row_y "$1") + 11))"
}

home=$work/home # the program's home: the SFTP browser's left pane
mkdir -p "$home/box"
for f in alpha beta gamma; do printf '%s\n' "$f" > "$home/$f.txt"; done
printf 'g\n' > "$home/note.txt"
printf 'twelve bytes' > "$home/ref.txt" # the size note.txt has once saved
signed_in_start yuki HOME="$home"
wait_log "sync indicator: Vault is currently synced" 0 30
xdotool mousemove --window "$wid" 88 20 click 1 # the "SFTP" tab
sleep 2
shot start # "..", box, alpha.txt, beta.txt, gamma.txt, note.txt, ref.txt

# 1. F2 on alpha.txt, Escape; then Down, Delete, Enter: beta.txt goes.
xdotool mousemove --window "$wid" $row_x "$(row_y 2)" click 1
sleep 0.5
xdotool key F2
sleep 0.8
shot rename-open
xdotool key Escape
sleep 0.5
xdotool key Down
sleep 0.3
xdotool key Delete
sleep 0.8
shot delete-question-after-rename
xdotool key Return
wait_for yes 10 "Down and Delete after F2's Escape did not delete beta.txt" gone beta.txt
[ -e "$home/alpha.txt" ] || fail "Delete after F2's Escape deleted alpha.txt, not the row Down stepped to"
echo "F2, Escape: Down stepped on, Delete asked"

# 2. A new folder from the pane's menu, named "crate" with Enter; then Down, Delete, Enter: alpha.txt goes.
xdotool mousemove --window "$wid" 150 380 click 3 # the pane's empty part
sleep 0.8
shot pane-menu
xdotool mousemove --window "$wid" 216 426 click 1 # "New Folder"
wait_for yes 10 "no New Folder was made" sh -c "[ -d '$home/New Folder' ] && echo yes || echo no"
sleep 0.8
xdotool type --delay 40 "crate"
xdotool key Return
wait_for yes 10 "the new folder was not named crate" sh -c "[ -d '$home/crate' ] && echo yes || echo no"
sleep 0.8
xdotool key Down # "..", box, crate, alpha.txt, ...
sleep 0.3
xdotool key Delete
sleep 0.8
shot delete-question-after-new-folder
xdotool key Return
wait_for yes 10 "Down and Delete after naming the new folder did not delete alpha.txt" gone alpha.txt
[ -d "$home/crate" ] || fail "Delete after naming the new folder deleted it"
echo "New Folder, a name, Enter: Down stepped on, Delete asked"

# 3. The row menu's first entry. Rows: "..", box, crate, gamma.txt, note.txt, ref.txt.
menu_at 0 menu-parent # "Open", always
xdotool mousemove --window "$wid" $row_x "$(row_y 5)" click 1
sleep 0.3
menu_at 5 menu-focused-file # "Edit" on the focused file
xdotool mousemove --window "$wid" $row_x "$(row_y 3)" click 1 # gamma.txt
sleep 0.3
menu_at 1 menu-folder-after-file
xdotool mousemove --window "$wid" $row_x "$(row_y 1)" click 1 # box
sleep 0.3
menu_at 3 menu-file-after-folder
open_look=$(crop menu-parent "$(first_entry 0)")
edit_look=$(crop menu-focused-file "$(first_entry 5)")
[ "$open_look" != "$edit_look" ] || fail "the reference crops of \"Open\" and \"Edit\" are alike: wrong place"
[ "$(crop menu-folder-after-file "$(first_entry 1)")" = "$open_look" ] \
    || fail "the menu of a folder right-clicked after a file does not read \"Open\" (see $shot_prefix-menu-folder-after-file.png)"
[ "$(crop menu-file-after-folder "$(first_entry 3)")" = "$edit_look" ] \
    || fail "the menu of a file right-clicked after a folder does not read \"Edit\" (see $shot_prefix-menu-file-after-folder.png)"
echo "the row menu's first entry follows the row just right-clicked"

# 4. note.txt opened in the editor, typed into and saved: its size cell reads as ref.txt's.
xdotool mousemove --window "$wid" $row_x "$(row_y 4)" click --repeat 2 --delay 90 1
editor=$(timeout 20 xdotool search --sync --onlyvisible --name 'note\.txt' | head -n 1) || true
[ -n "$editor" ] || fail "the editor window on note.txt did not open"
sleep 1
timeout 10 xdotool windowfocus --sync "$editor" || fail "could not focus the editor window"
xdotool key ctrl+End
xdotool type --delay 20 "0123456789"
xdotool key ctrl+s
wait_for 12 10 "the save did not write 12 bytes" stat -c %s "$home/note.txt"
sleep 1
focus_main
sleep 0.5
xdotool key Escape # the selection cleared, so the row is drawn as ref.txt's
xdotool mousemove --window "$wid" 780 600
sleep 0.8
shot saved
size_cell() { echo "65x20+330+$(($(row_y "$1") - 10))"; }
[ "$(crop saved "$(size_cell 4)")" = "$(crop saved "$(size_cell 5)")" ] \
    || fail "after the editor's save note.txt does not show ref.txt's size (see $shot_prefix-saved.png)"
echo "an editor save of a local file: the pane shows its new size"

quit_program
echo "screenshots in $shots"
