#!/usr/bin/env bash
# A local bash tab in a real window (Xvfb, Qt's xcb platform): xdotool types a command through the X server, and
# the answer must be both in the screen's rows and drawn as ink in its cells; a typed command prefix then shows
# the completion list.
# Usage: terminal_host_xvfb_test.sh path/to/terminal_host. Exits 77 (skipped) without xvfb-run or xdotool.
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
check_reply CSI18t "\\\\e\\[8;$rows;${columns}t"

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
