#!/usr/bin/env bash
# The settings take and give back the keyboard in the real program's window on an X server (Xvfb), driven with
# xdotool from a local shell tab in front: opened by ctrl-, by the command palette, by the account menu and by the
# application menu, the keys typed next search the settings (never the shell) and Escape closes them; closed by
# Escape or by the close button while the shell path field has the focus, the keys typed in the same instant are the
# shell's and the stored shell path stays as it was. Screenshots go to $VH_SETTINGS_KEYBOARD_SHOTS.
# Usage: settings_keyboard_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb, xdotool or bash.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630
xvfb_tools=(xdotool bash dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"

shots=${VH_SETTINGS_KEYBOARD_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=settings-keyboard
source "$here/../../testing/signed_in_window.sh"
# Waits until the file holds exactly the text.
wait_file() { # path text what
    local deadline=$((SECONDS + 15))
    until [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; do
        [ $SECONDS -lt $deadline ] || fail "$3: $1 holds \"$(cat "$1" 2> /dev/null || echo '(nothing)')\", not \"$2\""
        sleep 0.1
    done
}

# The local shell: bash with a home and rc file of its own, so the machine's rc files play no part. The program's
# own default shell is bash too; the shell path set in the settings is told apart by $0.
home=$work/home
mkdir -p "$home"
printf 'PS1="$ "\nunset PROMPT_COMMAND\n' > "$home/.bashrc"
out=$work/out
mkdir -p "$out"
ln -s /bin/bash "$work/other-bash"
signed_in_start nell HOME="$home" SHELL=/bin/bash

# A new local tab (ctrl-t, with shift while a terminal has the keyboard) whose shell has run its first command: it
# writes its $0 to the file.
new_shell_tab() { # keys file
    xdotool key "$1"
    shift
    local deadline=$((SECONDS + 20))
    until [ -s "$1" ]; do
        [ $SECONDS -lt $deadline ] || fail "the new local tab's shell did not run its first command"
        # Typed again until the shell has drawn its prompt and read it; an unfinished line is wiped with ctrl-u.
        xdotool key ctrl+u
        xdotool type --delay 20 "echo \$0 > $1"
        xdotool key Return
        sleep 1
    done
}
new_shell_tab ctrl+t "$out/first-shell"
echo "a local bash tab: $(cat "$out/first-shell")"

opened=0
closed=0
# After a route opened the settings from the shell tab: "font" typed at once searches them, Escape closes them, and
# the line typed next is the shell's alone (had it had "font" before it, the shell would run "fontecho").
check_route() { # name
    opened=$((opened + 1))
    wait_log "settings opened" $((opened - 1)) 10
    local searches
    searches=$(log_count "search of 4 bytes")
    xdotool type --delay 30 "font"
    wait_log "search of 4 bytes" "$searches" 10
    shot "$1-search"
    xdotool key Escape
    wait_log "settings closed" $closed 10
    closed=$((closed + 1))
    xdotool type --delay 20 "echo $1 > $out/$1"
    xdotool key Return
    wait_file "$out/$1" "$1" "after the settings opened by $1 and closed by Escape"
    echo "$1: the typed keys search the settings, Escape closes them and gives the shell the keyboard"
}

xdotool key ctrl+comma
check_route ctrl-comma

# The palette's "Open settings", chosen by keys.
xdotool key ctrl+shift+p
sleep 1 # the palette's search field takes the focus two frames after it opens
xdotool type --delay 30 "open settings"
sleep 0.5 # the list follows the query
xdotool key Return
check_route palette

# The account menu, opened at its avatar; "Settings" is the third entry below the account's row.
xdotool mousemove --window "$wid" 670 20 click 1
sleep 1 # the menu opens
xdotool key Down Down Down Return
check_route account-menu

# The application menu, opened at its button; "Settings" is the second entry of its first menu.
xdotool mousemove --window "$wid" 20 20 click 1
sleep 1 # the menu opens
xdotool key Down Down Return
check_route application-menu

# The shell path field, found by the search and reached with Tab, set to a path typed into it (it stores each key).
# Then the settings close and a command is typed in the same instant, with no pause for the overlay's fade: every
# key of it is the shell's, none the field's, which keeps the path typed into it.
set_shell_path() { # path
    xdotool key ctrl+comma
    opened=$((opened + 1))
    wait_log "settings opened" $((opened - 1)) 10
    local searches
    searches=$(log_count "search of 10 bytes, matching pages: 1")
    xdotool type --delay 30 "shell path"
    # Tab follows the field order of the frame drawn for the whole query.
    wait_log "search of 10 bytes, matching pages: 1" "$searches" 10
    xdotool key Tab ctrl+a
    xdotool type --delay 30 "$1"
}
race_checks() { # name path
    wait_file "$out/$1" "$1" "the command typed as the settings closed by $1"
    closed=$((closed + 1))
    [ "$(log_count "settings closed")" -eq "$closed" ] || fail "the settings did not close once by $1"
    new_shell_tab ctrl+shift+t "$out/$1-shell"
    [ "$(cat "$out/$1-shell")" = "$2" ] || fail "after the close by $1 a new tab runs $(cat "$out/$1-shell"), not $2"
    echo "$1: the keys typed as the settings close are the shell's; the shell path stays $2"
}
set_shell_path "$work/other-bash"
shot shell-path-typed
xdotool key Escape type --delay 15 "echo escape > $out/escape"
xdotool key Return
race_checks escape "$work/other-bash"

# The same with the close button: the click and the keys come at once.
set_shell_path /bin/bash
xdotool mousemove --window "$wid" 772 68 click 1 type --delay 15 "echo close-button > $out/close-button"
xdotool key Return
race_checks close-button /bin/bash

# The window's close control ends the program (ctrl-q is the shell's).
xdotool mousemove --window "$wid" 782 20 click 1
wait_exit 0 "the title bar's close control"
