#!/usr/bin/env bash
# Editor windows open centred on the screen, each exactly over the one before, in the real program on an X server
# (Xvfb) against the reference server, driven with xdotool: one account, three local files opened from the SFTP
# browser in turn, the main window raised over the editors before each. The second window's part of the screen must
# be drawn (not the black of an unpainted window) when it opens, after typing, and after an unmap and a map, and the
# third's when it opens over the second. What is drawn is read from the screen (one image of the root window), which
# shows what the X server shows.
# Screenshots go to $VH_EDITOR_OVER_SHOTS (default: a temporary folder).
# Usage: editor_over_editor_xvfb_test.sh vornhale vornhale-devserver register_account screen_png [WIDTHxHEIGHT]
# (the screen's size, default 1280x1024; at 800x630 the 840x620 editor is wider than the screen).
# Exits 77 (skipped) without Xvfb, xdotool, python3 or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
peers= # no SSH peers: the files are this computer's
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=${5:-1280x1024}
xvfb_tools=(xdotool python3 dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_EDITOR_OVER_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=editor-over-editor
source "$here/../../ssh_view/tests/peers_window.sh"
source "$here/../../ssh_view/tests/account_switch_window.sh"

# The share of a window's on-screen pixels that are not black, in a screenshot (PNG, read as PPM through convert).
drawn_share() { # png window
    eval "$(xdotool getwindowgeometry --shell "$2")"
    convert "$1" ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, i = [], 0
while len(fields) < 4:
    while data[i:i + 1].isspace():
        i += 1
    j = i
    while not data[j:j + 1].isspace():
        j += 1
    fields.append(int(data[i:j]) if len(fields) else data[i:j])
    i = j
pixels = data[i + 1:]
width, height = fields[1], fields[2]
x, y, w, h = (int(a) for a in sys.argv[1:5])
x0, y0, x1, y1 = max(x, 0), max(y, 0), min(x + w, width), min(y + h, height)
black = total = 0
for row in range(y0, y1):
    line = pixels[(row * width + x0) * 3:(row * width + x1) * 3]
    for k in range(0, len(line), 3):
        total += 1
        black += line[k] < 8 and line[k + 1] < 8 and line[k + 2] < 8
print(int(100 * (total - black) / max(total, 1)))
' "$X" "$Y" "$WIDTH" "$HEIGHT"
}
expect_drawn() { # shot-name window what
    sleep 1
    shot "$1"
    local share
    share=$(drawn_share "$shots/$shot_prefix-$1.png" "$2")
    [ "$share" -ge 99 ] || fail "$3: only $share% of the second editor window is drawn (see $shot_prefix-$1.png)"
}
# Each editor window opens centred on the screen (840x620), whatever stands there already.
screen_width=${xvfb_screen%x*}
screen_height=${xvfb_screen#*x}
expect_centred() { # window which
    eval "$(xdotool getwindowgeometry --shell "$1")"
    [ "$X,$Y ${WIDTH}x$HEIGHT" = "$(((screen_width - 840) / 2)),$(((screen_height - 620) / 2)) 840x620" ] \
        || fail "the $2 editor window is at $X,$Y ${WIDTH}x$HEIGHT, not centred on the ${xvfb_screen} screen"
}
sftp_double_click() { # y of the left (local) pane's row
    xdotool mousemove --window "$wid" 100 "$1" click --repeat 2 --delay 90 1
}

start_server 0
base="http://127.0.0.1:$started_port"
"$register" "$base" yuki yuki@example.test "pw-yuki-1234" > /dev/null || fail "could not register the account"
home=$work/home # the program's home: the SFTP browser's left pane
mkdir -p "$home"
printf 'the first line\n' > "$home/notes.txt"
printf 'nothing yet\n' > "$home/todo.txt"
printf 'a third\n' > "$home/week.txt"

program_log_filter="vornhale=debug,vornhale_core=info,warn"
start_program HOME="$home"
enter_workspace yuki
sleep 0.5
xdotool mousemove --window "$wid" 88 20 click 1 # the SFTP tab
sleep 2
sftp_double_click 190 # notes.txt, under ".."
first=$(timeout 20 xdotool search --sync --onlyvisible --name 'notes\.txt' | head -n 1) || true
[ -n "$first" ] || fail "the editor window on notes.txt did not open"
expect_centred "$first" first
sleep 1
focus_main
sleep 0.5
sftp_double_click 218 # todo.txt, under notes.txt
second=$(timeout 20 xdotool search --sync --onlyvisible --name 'todo\.txt' | head -n 1) || true
[ -n "$second" ] || fail "the editor window on todo.txt did not open"
expect_centred "$second" second
expect_drawn opened "$second" "opened over the first"
timeout 10 xdotool windowfocus --sync "$second" || fail "could not focus the second editor window"
xdotool key ctrl+End
xdotool type --delay 20 "typed"
expect_drawn typed "$second" "after typing"
xdotool windowunmap --sync "$second"
xdotool windowmap --sync "$second"
expect_drawn mapped-again "$second" "after an unmap and a map"
# A third, exactly over the second.
focus_main
sleep 0.5
sftp_double_click 246 # week.txt, under todo.txt
third=$(timeout 20 xdotool search --sync --onlyvisible --name 'week\.txt' | head -n 1) || true
[ -n "$third" ] || fail "the editor window on week.txt did not open"
expect_centred "$third" third
expect_drawn third-opened "$third" "the third, opened over the second"
# The same two windows in Vornhale Dark, the editors raised again over the main window.
focus_main
theme "Vornhale Dark"
xdotool windowraise "$first"
xdotool windowraise "$second"
expect_drawn dark "$second" "in Vornhale Dark"
echo "on a ${xvfb_screen} screen the editor windows open centred; the second, over the first, is drawn: opened, after typing, after an unmap and a map, in dark; the third, over the second, when opened"
echo "screenshots in $shots"
