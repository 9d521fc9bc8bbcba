#!/usr/bin/env bash
# A submit started from the keyboard draws its result at once, in the real program's window on an X server (Xvfb),
# against the reference server, driven with xdotool and with the pointer never moved over the window: on the sign-in
# screen a wrong password, Tab to "Sign in" and Enter; once the program has logged the refusal, the window shows a
# frame other than the one before Enter, it settles, and moving the focus away and back afterwards draws nothing new
# (the refusal was already on the screen).
# Screenshots go to $VH_KEYBOARD_SUBMIT_SHOTS (default: a temporary folder).
# Usage: keyboard_submit_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb, xdotool, cmp or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool cmp dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_KEYBOARD_SUBMIT_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=keyboard-submit
source "$here/../../testing/xvfb_program.sh"

png() { echo "$shots/$shot_prefix-$1.png"; }
same() { cmp -s "$(png "$1")" "$(png "$2")" && echo yes || echo no; }
# Shoots `name` until it differs from `before`, then until two shots in a row agree.
changed_and_settled() { # before name what
    local deadline=$((SECONDS + 20))
    while shot "$2"; [ "$(same "$1" "$2")" = yes ]; do
        [ $SECONDS -lt $deadline ] || fail "$3: nothing was drawn after the keyboard's submit (see $(png "$2"))"
        sleep 0.1
    done
    deadline=$((SECONDS + 20))
    while shot "$2-again"; [ "$(same "$2" "$2-again")" = no ]; do
        [ $SECONDS -lt $deadline ] || fail "$3: the window never settled"
        cp "$(png "$2-again")" "$(png "$2")"
        sleep 0.3
    done
}
# Focus away and back draws the screen anew with the button focused again: the same frame, or the submit's frame
# had not shown everything yet.
refocus_draws_nothing_new() { # name what
    xdotool key shift+Tab
    xdotool key Tab
    local deadline=$((SECONDS + 10))
    until shot "$1-refocused"; [ "$(same "$1" "$1-refocused")" = yes ]; do
        [ $SECONDS -lt $deadline ] || fail "$2: a new frame drew what the submit's had not (see $(png "$1-refocused"))"
        sleep 0.1
    done
}

start_server 0
base="http://127.0.0.1:$started_port"
"$register" "$base" xena xena@example.test "pw-xena-1234" > /dev/null || fail "could not register the account"
# The pointer rests in the window's top left corner from the start and never moves.
xdotool mousemove 0 0 2> /dev/null || true
start_program

# The sign-in screen: the identifier's field has the focus; a wrong password and Tab to "Sign in".
xdotool type --delay 30 "xena"
xdotool key Tab
xdotool type --delay 30 "not-the-password"
xdotool key Tab
sleep 0.5
shot signin-before
refused=$(log_count "Sign in failed: Invalid credentials")
xdotool key Return
wait_log "Sign in failed: Invalid credentials" "$refused" 60
changed_and_settled signin-before signin-refused "sign-in"
refocus_draws_nothing_new signin-refused "sign-in"
echo "sign-in: the refusal was drawn without any pointer motion"
