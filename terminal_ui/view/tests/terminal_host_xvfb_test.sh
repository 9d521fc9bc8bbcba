#!/usr/bin/env bash
# A local bash tab in a real window (Xvfb, Qt's xcb platform): xdotool types a command through the X server, and
# the answer must be both in the screen's rows and drawn as ink in its cells; a typed command prefix then shows
# the completion list.
# Usage: terminal_host_xvfb_test.sh path/to/terminal_host. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

host=$1
xvfb_tools=(xdotool)
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

xvfb_scratch
log=$work/host.out

fail() {
    {
        echo "FAILED: $*"
        echo "--- last report"
        awk '/^state /{buf=""} {buf=buf $0 "\n"} END{printf "%s", buf}' "$log" || true
        echo "--- host errors"
        tail -n 40 "$work/host.err" || true
    } >&2
    exit 1
}

wait_for() {
    local limit=${2:-20}
    local deadline=$((SECONDS + limit))
    until grep -q -E -- "$1" "$log"; do
        kill -0 "$pid" 2> /dev/null || fail "the host exited while waiting for /$1/"
        [ $SECONDS -lt $deadline ] || fail "no line matching /$1/ within $limit s"
        sleep 0.05
    done
    grep -E -- "$1" "$log" | tail -n 1
}

shots=${VH_TERMINAL_SHOTS:-$work/shots}
mkdir -p "$shots"
export VH_TERMINAL_SHOT_REQUEST=$work/shot-request
export VH_TERMINAL_THEME_REQUEST=$work/theme-light
"$host" > "$log" 2> "$work/host.err" &
pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vornhale terminal host$' | head -n 1) || true
[ -n "$wid" ] || fail "the host's window did not appear"
wait_for '^row 0: \$' > /dev/null
timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the host's window"
xdotool type --delay 20 'echo $((6*7))'
xdotool key Return
# The grid can hold 42 a frame before the window shows it: take the newest report until its cells show ink (or the
# time is up and the check below fails).
deadline=$((SECONDS + 20))
while true; do
    state=$(wait_for 'row42=')
    ink42=$(sed -E 's/.*ink42=([0-9-]+).*/\1/' <<< "$state")
    if [ "$ink42" -gt 20 ] || [ $SECONDS -ge $deadline ]; then
        break
    fi
    sleep 0.1
done
wait_for '^row [0-9]+: \$ echo \$\(\(6\*7\)\)$' > /dev/null
blank=$(sed -E 's/.*blank=([0-9-]+).*/\1/' <<< "$state")
echo "$state"
echo "ink in the cells of 42: $ink42 px; in two blank cells: $blank px"
[ "$ink42" -gt 20 ] || fail "the cells of 42 show no ink"
[ "$blank" -lt 5 ] || fail "blank cells show ink: the grab did not show the grid"

# Completion: the shipped sidecar lists git's subcommands for the typed prefix (when the build staged it).
if [ -x "${VH_BINARY_DIR:-/nonexistent}/app/resources/bun/bun" ]; then
    xdotool type --delay 40 'git ch'
    state=$(wait_for 'completion=[^ ]*checkout,' 90)
    echo "completion list for 'git ch': $(sed -E 's/.*completion=([^ ]*).*/\1/' <<< "$state" | head -n 1)"
    xdotool key Escape
    xdotool key ctrl+u
    wait_for '^row [0-9]+: \$$' > /dev/null
else
    echo "no staged sidecar runtime: completion not checked"
fi

# Programs' questions: a script asks each and prints the reply it read; every reply has xterm's form.
queries=$(cd "$(dirname "$0")" && pwd)/data/terminal_queries.sh
xdotool type --delay 10 "bash $queries"
xdotool key Return
wait_for "^row [0-9]+: queries done$" 30 > /dev/null
size=$(grep -E '^state rows=' "$log" | tail -n 1)
rows=$(sed -E 's/.*rows=([0-9]+).*/\1/' <<< "$size")
columns=$(sed -E 's/.* columns=([0-9]+).*/\1/' <<< "$size")
check_reply() { # name, pattern of the reply
    local line
    line=$(awk '/^state /{buf=""} {buf=buf $0 "\n"} END{printf "%s", buf}' "$log" | { grep -E "^row [0-9]+: *$1=" || true; } | tail -n 1)
    echo "$line"
    grep -qE -- "^row [0-9]+: *$1=\[$2\]$" <<< "$line" || fail "reply to $1 is not of the form $2: $line"
}
check_reply CPR '\\e\[3;7R'
check_reply DA1 '\\e\[\?[0-9;]+c'
check_reply DA2 '\\e\[>[0-9;]+c'
check_reply DECRQM-set '\\e\[\?25;1\$y'
check_reply DECRQM-unset '\\e\[\?1049;2\$y'
check_reply OSC10 '\\e\]10;rgb:[0-9a-f]{4}/[0-9a-f]{4}/[0-9a-f]{4}\\a'
check_reply OSC11 '\\e\]11;rgb:[0-9a-f]{4}/[0-9a-f]{4}/[0-9a-f]{4}\\a'
check_reply OSC11-ST '\\e\]11;rgb:[0-9a-f]{4}/[0-9a-f]{4}/[0-9a-f]{4}\\e\\'
check_reply CSI18t "\\\\e\\[8;$rows;${columns}t"

# The newest report's value of a field ("offset", "selection", ...), empty when it has none.
field() {
    grep -E '^state ' "$log" | tail -n 1 | { grep -oE " $1=[^ ]+" || true; } | sed -E "s/^ $1=//"
}
# The newest report's row holding exactly the text, or empty.
row_of() {
    awk '/^state /{buf=""} {buf=buf $0 "\n"} END{printf "%s", buf}' "$log" | { grep -E "^row [0-9]+: $1$" || true; } |
        head -n 1 | sed -E 's/^row ([0-9]+):.*/\1/'
}
wait_until() { # shell condition, what, seconds
    local deadline=$((SECONDS + ${3:-20}))
    until eval "$1"; do
        [ $SECONDS -lt $deadline ] || fail "$2"
        sleep 0.1
    done
}
cell=$(field cell)
cw=$(cut -dx -f1 <<< "$cell")
ch=$(cut -dx -f2 <<< "$cell")
# The centre of a cell in the window's pixels (the grid starts at the window's top left).
cx() { awk -v c="$1" -v w="$cw" 'BEGIN { printf "%d", (c + 0.5) * w }'; }
cy() { awk -v r="$1" -v h="$ch" 'BEGIN { printf "%d", (r + 0.5) * h }'; }

# Mouse reports: a program that asks for them gets left, middle and right presses and releases, and the wheel.
xdotool type --delay 10 "clear; bash $(dirname "$queries")/mouse_reports.sh"
xdotool key Return
wait_for '^row [0-9]+: mouse ready$' 20 > /dev/null
x=$(cx 10)
y=$(cy 12)
xdotool mousemove --window "$wid" "$x" "$y"
for button in 1 2 3 4 5; do
    xdotool click "$button"
    sleep 0.2
done
wait_for '^row [0-9]+: report 65;' 20 > /dev/null
reports=$(awk '/^state /{buf=""} {buf=buf $0 "\n"} END{printf "%s", buf}' "$log" | grep -E '^row [0-9]+: report ' | sed -E 's/^row [0-9]+: report //')
echo "mouse reports:" $reports
expected="0;11;13M 0;11;13m 1;11;13M 1;11;13m 2;11;13M 2;11;13m 64;11;13M 65;11;13M"
[ "$(echo $reports)" = "$expected" ] || fail "mouse reports: got '$(echo $reports)', expected '$expected'"
xdotool type q
wait_for '^row [0-9]+: mouse done$' 20 > /dev/null

# Without mouse reporting the wheel scrolls the history: button 4 up, button 5 down. clear runs on its own line
# first: its erase of the saved lines empties the history after the whole chunk it comes in, so seq's output in
# that same chunk would leave no history to scroll.
xdotool type --delay 10 'clear'
xdotool key Return
newest_report() { awk '/^state /{buf=""} {buf=buf $0 "\n"} END{printf "%s", buf}' "$log"; }
wait_until 'newest_report | grep -qE "^row 0: [$]$"' "clear did not empty the screen"
xdotool type --delay 10 'seq 1 200'
xdotool key Return
# The newest report must show the prompt after 200 (an older report's prompt would let output follow the wheel
# and scroll back to the bottom).
wait_until 'newest_report | grep -qE "^row [0-9]+: 200$" && newest_report | grep -qE "^row [0-9]+: [$]$"' \
    "the prompt did not follow seq's output"
sleep 0.3
before=$(row_of 190)
xdotool click --repeat 3 --delay 100 4
wait_until '[ "$(field offset)" = 3 ]' "three wheel steps up did not scroll three lines back (offset $(field offset))"
[ "$(row_of 190)" = $((before + 3)) ] || fail "line 190 did not move down three rows"
xdotool click 5
wait_until '[ "$(field offset)" = 2 ]' "a wheel step down did not scroll one line forward"
echo "wheel: three steps up scrolled to offset 3, one down to 2"
xdotool key End # typing returns to the bottom
xdotool key BackSpace

# A press with 2 px of jitter is a click: the shell's cursor moves there (click-to-move), no selection.
xdotool type --delay 10 'clear'
xdotool key Return
wait_for '^row 0: \$$' 20 > /dev/null
# bash prints its prompt a moment before readline takes the terminal; keys typed in between are echoed by the
# terminal driver in front of the prompt, which a loaded machine made happen.
sleep 0.3
xdotool type --delay 20 'echo abcdef'
wait_for '^row 0: \$ echo abcdef$' 20 > /dev/null
xdotool mousemove --window "$wid" "$(cx 7)" "$(cy 0)" mousedown 1
xdotool mousemove --window "$wid" "$(($(cx 7) + 2))" "$(($(cy 0) + 1))"
xdotool mouseup 1
sleep 0.3
[ -z "$(field selection)" ] || fail "a click with 2 px of jitter selected $(field selection)"
xdotool type X
wait_for '^row 0: \$ echo Xabcdef$' 20 > /dev/null
echo "a jittery click moved the cursor: \$ echo Xabcdef"
xdotool key ctrl+e ctrl+u

# A drag past the top edge selects into the history; a resize keeps the selection.
xdotool type --delay 10 'seq 1 100'
xdotool key Return
wait_for '^row [0-9]+: 100$' 20 > /dev/null
xdotool mousemove --window "$wid" "$(cx 3)" "$(cy 5)" mousedown 1
for step in 1 2 3 4 5 6; do
    xdotool mousemove --window "$wid" "$(cx 3)" "$(( $(cy 5) - step * 30 ))"
    sleep 0.15
done
xdotool mousemove --window "$wid" "$(cx 3)" -20
sleep 0.3
xdotool mouseup 1
wait_until '[ -n "$(field selection)" ] && [ "$(field offset)" -gt 0 ]' "a drag past the top edge did not scroll back with a selection"
echo "drag past the top: offset $(field offset), selection $(field selection)"
xdotool windowsize "$wid" 640 380
wait_until '[ "$(field columns)" != "$columns" ]' "the resize did not reach the grid"
sleep 0.3
[ -n "$(field selection)" ] || fail "the resize dropped the selection"
echo "after a resize to $(field columns) columns the selection is $(field selection)"
# Shift pressed alone drops the selection and returns the display to the bottom.
xdotool key shift
wait_until '[ -z "$(field selection)" ] && [ "$(field offset)" = 0 ]' \
    "shift alone left the selection $(field selection) at offset $(field offset)"
echo "shift alone: no selection, back at the bottom"
# A drag out of the window's right side selects up to the last column, below it down to the last row.
last=$(($(field columns) - 1))
xdotool mousemove --window "$wid" "$(cx 3)" "$(cy 2)" mousedown 1
xdotool mousemove --window "$wid" "$(cx 6)" "$(cy 2)"
sleep 0.15
xdotool mousemove --window "$wid" 900 "$(cy 4)"
wait_until '[ "$(field selection)" = "3,2-$last,4" ]' "a drag past the right edge selected $(field selection), not 3,2-$last,4"
xdotool mousemove --window "$wid" "$(cx 3)" 700
wait_until '[ "$(field selection)" = "3,2-3,$(($(field rows) - 1))" ]' "a drag below the window selected $(field selection)"
xdotool mouseup 1
echo "drags past the right and the bottom: $(field selection)"
xdotool key ctrl+c

# Real programs: each leaves evidence outside itself, and its screen is saved for a look.
shot() {
    echo "$shots/$1.png" > "$VH_TERMINAL_SHOT_REQUEST"
    wait_for "^shot $shots/$1.png$" 20 > /dev/null
}
# Types a command line and Return.
run() {
    xdotool type --delay 10 "$1"
    xdotool key Return
}
# The program's exit status, as the shell prints it, must be 0. Keys typed before the shell's prompt is back
# would reach the program still quitting.
exited_well() {
    wait_until 'newest_report | grep -qE "^row [0-9]+: [$]$"' "the shell's prompt did not return after $1"
    run "echo \"$1 exit \$?\""
    wait_for "^row [0-9]+: $1 exit 0$" 20 > /dev/null
}
xdotool type --delay 10 'clear'
xdotool key Return
wait_for '^row 0: \$$' 20 > /dev/null

# vim inserts a line and writes the file.
run "vim -u NONE -N -i NONE $work/vim.txt"
wait_for '^row [0-9]+: ~$' 20 > /dev/null
xdotool type --delay 20 'iwritten in vim'
xdotool key Escape
wait_for '^row 0: written in vim$' 20 > /dev/null
shot vim
run ':wq'
exited_well vim
[ "$(cat "$work/vim.txt")" = "written in vim" ] || fail "the file vim wrote holds '$(cat "$work/vim.txt")'"
echo "vim wrote: $(cat "$work/vim.txt")"

# less finds a line and quits.
seq 1 500 | sed '250s/.*/the needle line/' > "$work/less.txt"
run "clear; less $work/less.txt"
wait_for '^row 0: 1$' 20 > /dev/null
run '/needle'
wait_for '^row [0-9]+: the needle line$' 20 > /dev/null
shot less
xdotool type q
exited_well less
echo "less found the needle and quit"

# htop draws its process table and key bar and quits on q (its settings file goes to the scratch folder).
run "clear; HOME=$work htop -d 10"
wait_for '^row [0-9]+: +PID USER ' 20 > /dev/null
wait_for '^row [0-9]+: F1Help +F2Setup' 20 > /dev/null
shot htop
xdotool type q
exited_well htop
echo "htop drew its table and quit"

# tmux starts in the tab, splits, and exits.
run "clear; tmux -L vh-term-journey -f /dev/null new-session"
wait_for '^row [0-9]+: \[[^]]*\] 0:' 20 > /dev/null
run "tmux split-window -h; sleep 1; tmux list-panes > $work/panes"
deadline=$((SECONDS + 20))
until [ "$(wc -l 2> /dev/null < "$work/panes" || echo 0)" -ge 2 ]; do
    [ $SECONDS -lt $deadline ] || fail "tmux did not list two panes"
    sleep 0.1
done
sleep 0.5
shot tmux
# Each pane's shell exits; the last one ends the session.
for pane in right left; do
    run exit
    sleep 0.5
done
wait_for '^row [0-9]+: \[exited\]$' 20 > /dev/null
exited_well tmux
echo "tmux split into $(wc -l < "$work/panes") panes and exited; screens in $shots"

# Theme: switching to the light palette recolours the open tab: its background and an ANSI colour, as the X server
# shows them.
pixel_near() { # "r,g,b", "r,g,b": every channel within 3
    local a b i
    IFS=, read -ra a <<< "$1"
    IFS=, read -ra b <<< "$2"
    [ ${#a[@]} -eq 3 ] || return 1
    for i in 0 1 2; do
        [ $((a[i] - b[i])) -le 3 ] && [ $((b[i] - a[i])) -le 3 ] || return 1
    done
}
run "clear; printf '\e[41m  \e[0mRED\n'"
wait_until 'pixel_near "$(field ansi)" 204,102,102 && pixel_near "$(field bg)" 0,0,0' \
    "the dark theme's red and background are not shown"
shot theme-dark
touch "$VH_TERMINAL_THEME_REQUEST"
run "clear; printf '\e[41m  \e[0mRED\n'"
wait_until 'pixel_near "$(field ansi)" 0,128,255 && pixel_near "$(field bg)" 255,255,255' \
    "the light theme did not recolour the tab"
shot theme-light
echo "theme change recoloured the tab: red cell $(field ansi), background $(field bg)"

xdotool type --delay 20 'exit'
xdotool key Return
deadline=$((SECONDS + 20))
while kill -0 "$pid" 2> /dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the host did not quit when the shell exited"
    sleep 0.05
done
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the host exited with status $status"
echo "typed keys reached bash through the X server and its answer was drawn"
