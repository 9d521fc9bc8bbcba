#!/usr/bin/env bash
# A local shell tab of the workspace in a real window (Xvfb, Qt's xcb platform), driven with xdotool:
# - a script draws a column band through the xterm-256color entry's own strings (tput smglr, smglp, smgrp, csr,
#   indn, rin, il, ich, dch, mgc), and the tab's screen must be the one real xterm draws for the same script at the
#   same size;
# - vim runs in the tab: it reads the secondary DA reply as xterm's, so it asks the cursor style (DECRQSS) and the
#   key strings (XTGETTCAP); the replies it got are what xterm answers, typed keys still edit the file, and no reply
#   shows on the screen.
# Screenshots go to $VH_TERMINAL_TAB_SHOTS (default: a temporary folder), in the theme VH_TERMINAL_TAB_THEME names.
# Usage: terminal_tab_xvfb_test.sh path/to/terminal_tab_shot. Exits 77 (skipped) without Xvfb, xdotool, xterm or vim.
set -euo pipefail

program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") # run from the shell's home below
data=$(cd "$(dirname "$0")" && pwd)/data
xvfb_screen=1280x800
xvfb_tools=(xdotool xterm vim tput)
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

xvfb_scratch
log=$work/program.out
shots=${VH_TERMINAL_TAB_SHOTS:-$work/shots}
theme=${VH_TERMINAL_TAB_THEME:-dark}
mkdir -p "$shots"

# The newest full report of the tab's grid.
newest_report() { awk '/^state /{buf=""} {buf=buf $0 "\n"} /^end$/{last=buf} END{printf "%s", last}' "$log"; }
# The newest report's rows, one a line, without the "row <n>: " prefix.
newest_rows() { newest_report | sed -nE 's/^row [0-9]+: ?//p'; }
shot() {
    echo "$shots/terminal-tab-$1.png" > "$work/shot-request"
    local deadline=$((SECONDS + 10))
    until grep -qF "shot $shots/terminal-tab-$1.png" "$log"; do
        [ $SECONDS -lt $deadline ] || { echo "no screenshot $1" >&2; return 0; }
        sleep 0.1
    done
}
fail() {
    {
        echo "FAILED: $*"
        shot failed || true
        echo "--- newest report"
        newest_report || true
        echo "--- program errors"
        tail -n 40 "$work/program.err" || true
    } >&2
    exit 1
}
# Waits until the newest report has a row matching the pattern (an extended regular expression of the whole row).
wait_row() { # pattern seconds
    local deadline=$((SECONDS + ${2:-20}))
    until newest_rows | grep -qE -- "^$1\$"; do
        kill -0 "$pid" 2> /dev/null || fail "the program exited while waiting for a row /$1/"
        [ $SECONDS -lt $deadline ] || fail "no row matching /$1/ within ${2:-20} s"
        sleep 0.1
    done
}
type_line() {
    xdotool type --delay 15 -- "$1"
    xdotool key Return
}

# The shell the tab starts: bash with a plain prompt, in a home of its own holding the scripts.
home=$work/home
mkdir -p "$home"
cp "$data/band.sh" "$data/vim_probe.vim" "$home/"
printf '%s\n' "PS1='\$ '" 'unset PROMPT_COMMAND' > "$home/.bashrc"
export HOME=$home SHELL=/bin/bash HISTFILE=/dev/null LC_ALL=C.UTF-8
export VH_TERMINAL_TAB_SHOT_REQUEST=$work/shot-request VH_VIM_REPORT=$work/vim-report
(cd "$home" && exec "$program") > "$log" 2> "$work/program.err" &
pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vornhale terminal tab$' | head -n 1) || true
[ -n "$wid" ] || fail "the window did not appear"
wait_row '\$' 30
timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
# bash prints its prompt a moment before readline takes the terminal.
sleep 0.5
size=$(newest_report | grep -E '^state ' | head -n 1)
rows=$(sed -E 's/.*rows=([0-9]+).*/\1/' <<< "$size")
columns=$(sed -E 's/.* columns=([0-9]+).*/\1/' <<< "$size")
echo "the tab's grid: $columns columns, $rows rows"
[ "$rows" -ge 18 ] && [ "$columns" -ge 80 ] || fail "the tab is too small for the band ($columns x $rows)"

# --- The band through the entry's strings, against real xterm at the same size.
type_line 'bash band.sh'
wait_row 'band drawn[A-Z]*' 30
sleep 0.3
newest_rows > "$work/band-program.txt"
shot "band-$theme"

printer=$work/xterm-screen
timeout 60 xterm -tn xterm-256color -geometry "${columns}x${rows}" \
    -xrm "XTerm*printerCommand: cat >> $printer" -xrm 'XTerm*printAttributes: 0' -xrm 'XTerm*printerExtent: true' \
    -e bash "$home/band.sh" print > "$work/xterm.log" 2>&1 || true
deadline=$((SECONDS + 10))
until [ -f "$printer" ] && [ "$(wc -l < "$printer")" -ge "$rows" ]; do
    [ $SECONDS -lt $deadline ] || fail "xterm printed no screen: $(cat "$work/xterm.log")"
    sleep 0.1
done
head -n "$rows" "$printer" | sed -E 's/ +$//' > "$work/band-xterm.txt"
if ! diff -u "$work/band-xterm.txt" "$work/band-program.txt" > "$work/band.diff"; then
    cat "$work/band.diff" >&2
    fail "the tab's screen after the band script is not xterm's (diff above: - xterm, + the tab)"
fi
# The script ran: text wrapped at the band's right margin and text right of the band.
grep -qF 'this text wraps insi' "$work/band-program.txt" && grep -qF 'right of the band' "$work/band-program.txt" ||
    fail "the band's text is not on the screen"
echo "the band script draws the same screen in the tab as in xterm ($rows rows)"
timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the window again after xterm"
xdotool key space
wait_row '\$' 20

# --- vim: what it asks once it believes the terminal is xterm, and what it got.
type_line 'clear; vim -u NONE -N -i NONE -S vim_probe.vim notes.txt'
wait_row '"notes.txt" \[New\].*' 30
deadline=$((SECONDS + 20))
until [ -s "$VH_VIM_REPORT" ]; do
    [ $SECONDS -lt $deadline ] || fail "vim wrote no report of the terminal's replies"
    sleep 0.1
done
printf 'vim learned: %s\n' "$(cat -v "$VH_VIM_REPORT" | tr '\n' ' ')"
# The secondary DA reply, the cursor style and blink replies.
da2=$(sed -n 1p "$VH_VIM_REPORT")
style=$(sed -n 2p "$VH_VIM_REPORT")
blink=$(sed -n 3p "$VH_VIM_REPORT")
grep -qE $'^\e\\[>1;379;0c$' <<< "$da2" || fail "vim's secondary DA reply is $(cat -v <<< "$da2")"
grep -qE $'^\eP1\\$r[1-6] q\e\\\\$' <<< "$style" || fail "vim got no cursor style reply: $(cat -v <<< "$style")"
grep -qE $'^\e\\[\\?12;[12]\\$y$' <<< "$blink" || fail "vim got no cursor blink reply: $(cat -v <<< "$blink")"
# Typed keys edit the text: insert, a cursor key, a deletion, and the file written.
xdotool type --delay 15 'ihello band'
xdotool key Escape Left Left x
xdotool key End
xdotool type --delay 15 'a from vim'
xdotool key Escape
wait_row 'hello bnd from vim' 10
newest_rows > "$work/vim-screen.txt"
shot "vim-$theme"
# Vim's screen: the text, the empty lines' tildes; nothing of the terminal's replies.
[ "$(grep -cE '^~$' "$work/vim-screen.txt")" -ge $((rows - 3)) ] || fail "vim's empty lines are not all drawn"
if grep -nE '\$r|\+r|379|\[>|\?12|P1|\^\[' "$work/vim-screen.txt"; then
    fail "a reply to vim's questions shows on the screen"
fi
type_line ':wq'
wait_row '\$' 20
[ "$(cat "$home/notes.txt")" = "hello bnd from vim" ] || fail "vim wrote \"$(cat "$home/notes.txt")\""
echo "vim: asked and answered as in xterm; typed keys edited and wrote the file"

type_line 'exit'
deadline=$((SECONDS + 15))
while kill -0 "$pid" 2> /dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the program did not quit after the shell exited"
    sleep 0.1
done
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program exited with status $status"
echo "screenshots in $shots"
