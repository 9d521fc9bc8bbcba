#!/usr/bin/env bash
# The settings in the real program's window on an X server (Xvfb), driven with xdotool: signed in, ctrl-, opens them
# under the title bar, whose window controls stay; screenshots of the General, Terminal and Keymap Editor pages at
# 800x630 and at the 550x350 minimum, light and then dark (Vornhale Dark picked in the command palette), go to
# $VH_SETTINGS_WINDOW_SHOTS; the title bar's close control, clicked while the settings are open, ends the program.
# Usage: settings_window_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630
xvfb_tools=(xdotool dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"

shots=${VH_SETTINGS_WINDOW_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=settings-window
source "$here/../../testing/signed_in_window.sh"
signed_in_start sage

# The three pages at both sizes, by the sidebar's rows: General at 112; Terminal and Keymap Editor where the sections
# the sidebar keeps open from the last visit put them.
pages() { # theme terminal_y keymap_y
    xdotool key ctrl+comma
    sleep 1.5 # the overlay's fade
    shot "general-$1-800x630"
    xdotool mousemove --window "$wid" 60 "$2" click 1
    sleep 0.8
    shot "terminal-$1-800x630"
    xdotool mousemove --window "$wid" 70 "$3" click 1
    sleep 0.8
    shot "keymap-$1-800x630"
    xdotool windowsize --sync "$wid" 550 350
    sleep 0.8
    shot "keymap-$1-550x350"
    xdotool mousemove --window "$wid" 60 112 click 1
    sleep 0.8
    shot "general-$1-550x350"
    xdotool windowsize --sync "$wid" 800 630
    sleep 0.8
}
pages light 214 346 # all sections closed
xdotool key Escape
sleep 0.8

# Vornhale Dark from the command palette's theme picker.
xdotool key ctrl+shift+p
sleep 1
xdotool type --delay 20 "theme"
xdotool key Return
sleep 1
xdotool type --delay 20 "Vornhale Dark"
xdotool key Return
sleep 1
pages dark 312 444 # General and Terminal open from the light pass
echo "the settings pages, light and dark"

# The window's close control at the right end of the title bar, with the settings open.
xdotool mousemove --window "$wid" 782 20 click 1
wait_exit 0 "the title bar's close control"
echo "the title bar's close control works over the settings"
