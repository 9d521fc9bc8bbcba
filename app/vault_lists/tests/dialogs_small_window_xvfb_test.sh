#!/usr/bin/env bash
# The snippet dialog and the command palette at the window's smallest size (550x350), in the real program's window
# on an X server (Xvfb), against the reference server and a Secret Service of its own, driven with xdotool, in
# Vornhale Light and Dark. The snippet dialog, opened from the snippets list's "New snippet", lies in the window with
# its fields and both buttons, and a click on "Save snippet" by the window's right edge saves what was typed. The
# palette on its root list keeps its search field and its footer in the window: what is typed shows in the field, the
# rows scroll under the wheel and the last one, "Lock all accounts", takes a click at the list's bottom (the account
# locks; its password unlocks it again). Screenshots go to $VH_DIALOGS_SMALL_SHOTS (default: a temporary folder).
# Usage: dialogs_small_window_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb, xdotool, sqlite3 or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool sqlite3 dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"

shots=${VH_DIALOGS_SMALL_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=dialogs-small
source "$here/../../testing/signed_in_window.sh"

signed_in_start xena
wait_log "sync indicator: Vault is currently synced" 0 30

# The window at its minimum, as a user drags its corner.
xdotool windowsize "$wid" 550 350
wait_for "550x350" 10 "the window at 550x350" sh -c "xdotool getwindowgeometry '$wid' | sed -nE 's/.*Geometry: //p'"
sleep 0.8
shot workspace

# The snippets list, from the narrow sidebar's last entry.
xdotool mousemove --window "$wid" 28 173 click 1
sleep 0.8

# Where things are at 550x350: the list's "New snippet", the dialog's "Save snippet" by the window's right edge, and
# the palette's last row at the bottom of its list once scrolled there.
new_snippet_x=265 new_snippet_y=110
save_x=462 save_y=273
body_x=275 body_y=170 content_y=200
last_row_x=275 last_row_y=288

# New snippet: the dialog whole in the window, a name typed into its first field and a command into its content
# (Tab passes the package), then "Save snippet", which saves it.
snippet() { # theme name
    local items
    xdotool mousemove --window "$wid" "$new_snippet_x" "$new_snippet_y" click 1
    sleep 1 # the entrance; the caret is in the Name field
    shot "snippet-$1"
    xdotool type --delay 20 "$2"
    # The body scrolls under the wheel to the content box, which a click puts the caret in.
    xdotool mousemove --window "$wid" "$body_x" "$body_y"
    xdotool click --repeat 5 --delay 60 5
    sleep 0.6
    shot "snippet-scrolled-$1"
    xdotool mousemove --window "$wid" "$body_x" "$content_y" click 1
    sleep 0.3
    xdotool type --delay 20 "uptime"
    sleep 0.5
    shot "snippet-typed-$1"
    items=$(query "SELECT count(*) FROM vault_items")
    xdotool mousemove --window "$wid" "$save_x" "$save_y" click 1
    wait_query "SELECT count(*) FROM vault_items" $((items + 1)) 20 "the snippet saved by a click on Save snippet"
    sleep 0.8
    shot "snippet-saved-$1"
}

# The palette on its root list: the typed query in view, the rows under the wheel, the last row at the list's bottom
# taking a click; it locks the account, which its password opens again.
palette() { # theme
    local locked
    xdotool key ctrl+shift+p
    sleep 1
    shot "palette-$1"
    xdotool type --delay 30 "lo"
    sleep 0.5
    shot "palette-typed-$1"
    xdotool key BackSpace BackSpace
    sleep 0.5
    xdotool mousemove --window "$wid" "$last_row_x" 180
    xdotool click --repeat 6 --delay 60 5
    sleep 0.8
    shot "palette-scrolled-$1"
    locked=$(log_count "application phase 0")
    xdotool mousemove --window "$wid" "$last_row_x" "$last_row_y" click 1
    wait_log "application phase 0" "$locked" 20
    sleep 0.8 # the unlock screen's field takes the focus with its first frame
    shot "locked-$1"
    local unlocked
    unlocked=$(log_count "application phase 2")
    xdotool type --delay 30 "pw-xena-1234"
    xdotool key Return
    wait_log "application phase 2" "$unlocked" 60
    sleep 1
}

snippet light "Light snippet"
palette light
theme "Vornhale Dark"
xdotool mousemove --window "$wid" 28 173 click 1 # the unlock brought the hosts list back
sleep 0.8
snippet dark "Dark snippet"
palette dark
shot after
quit_program
echo "at 550x350 the snippet dialog and the palette fit the window, in both themes"
echo "screenshots in $shots"
