#!/usr/bin/env bash
# Two toasts in the stack, in the real program's window on an X server (Xvfb), against the reference server, driven
# with xdotool: "Path copied" (the SFTP browser's row menu, "Copy Path") and then "Update check failed" (the
# palette's "Check for Updates..."):
# - the pointer rests on the stack, which opens, and neither goes while it is there; the pointer moved away, both
#   go within their time (the one behind, drawn in front once the stack closed, must not stay);
# - the front one closed by its ×: the one left goes within its time once the pointer is away;
# the first walk in Vornhale Light, the second in Vornhale Dark. The program logs each toast's number as it is shown
# and taken away. Screenshots go to $VH_TOAST_STACK_SHOTS (default: a temporary folder).
# Usage: toast_stack_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb, xdotool or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_TOAST_STACK_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=toast-stack
program_log_filter="vornhale=debug,primitives::toast=debug,warn"
source "$here/../../testing/signed_in_window.sh"
source "$here/toast_steps.sh"

copy_path() { # "Path copied", from the row menu of the left pane's first row; prints the toast's number
    local before
    before=$(shown_count)
    xdotool mousemove --window "$wid" 100 162 click 3
    sleep 0.8
    xdotool mousemove --window "$wid" 72 210 click 1 # "Copy Path"
    wait_shown "$before" "\"Copy Path\""
    last_shown
}

# Both toasts, the stack collapsed; sets first and second to their numbers.
show_two() { # theme
    first=$(copy_path)
    second=$(check_for_updates)
    sleep 0.5
    shot "two-$1"
}
# The pointer rests on the front toast until the stack has opened; neither goes meanwhile.
rest_on_stack() { # theme first second
    xdotool mousemove --window "$wid" 640 590
    sleep 2.5
    shot "expanded-$1"
    [ "$(gone "$2")$(gone "$3")" = 00 ] || fail "a toast went while the pointer was on the open stack"
}
# Once the pointer is away a toast has at most its 5 s left, and its exit.
gone_in_time() { # toast what since
    wait_for 1 $((8 - (SECONDS - $3))) "$2 to go within its time after the pointer left" gone "$1"
    echo "$2 went $((SECONDS - $3)) s after the pointer left"
}

home=$work/home # the program's home: the SFTP browser's left pane
mkdir -p "$home"
printf 'notes\n' > "$home/notes.txt"
signed_in_start aino HOME="$home"
wait_log "sync indicator: Vault is currently synced" 0 30
xdotool mousemove --window "$wid" 88 20 click 1 # the "SFTP" tab
sleep 2

# 1. The open stack left by the pointer: both go, the one behind too once it is in front.
show_two light
rest_on_stack light "$first" "$second"
xdotool mousemove --window "$wid" 200 400
left_at=$SECONDS
sleep 0.5
shot collapsed-light
gone_in_time "$first" "\"Path copied\"" "$left_at"
gone_in_time "$second" "\"Update check failed\"" "$left_at"
shot none-light

# 2. The front one closed by its × on the open stack; the one left goes once the pointer is away.
theme "Vornhale Dark"
show_two dark
rest_on_stack dark "$first" "$second"
xdotool mousemove --window "$wid" 756 550 click 1 # the front toast's ×
wait_for 1 5 "the toast closed by its × to go" gone "$second"
sleep 0.5
shot closed-dark
[ "$(gone "$first")" = 0 ] || fail "closing the front toast took the one behind with it"
xdotool mousemove --window "$wid" 200 400
left_at=$SECONDS
gone_in_time "$first" "\"Path copied\", left alone," "$left_at"
shot none-dark

quit_program
echo "screenshots in $shots"
