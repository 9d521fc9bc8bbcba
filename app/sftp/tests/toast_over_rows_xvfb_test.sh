#!/usr/bin/env bash
# The transfer toast over the host's rows, in the real program's window on an X server (Xvfb), against the reference
# server and the sshd fixture (ssh_peers), driven with xdotool: a file of this computer dragged onto the host while
# the host's SFTP servers are held (SIGSTOP), so the upload stays in flight and its toast keeps "Cancel" on screen
# over a row of the host's pane; a click on "Cancel" cancels the upload (once the servers go on, the host never
# keeps the file) and leaves the row beneath the toast unselected, drawn as before the transfer.
# Screenshots go to $VH_TOAST_OVER_ROWS_SHOTS (default: a temporary folder).
# Usage: toast_over_rows_xvfb_test.sh vornhale vornhale-devserver register_account ssh_peers screen_png
# Exits 77 (skipped) without Xvfb, xdotool, python3 or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
peers=$4
screen_png=$5
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool python3 ps dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_TOAST_OVER_ROWS_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=toast-over-rows
source "$here/../../ssh_view/tests/peers_window.sh"

# The sshd fixture's sftp-server processes: those below the peers, never another test's.
sftp_servers() {
    ps -e -o pid=,ppid=,comm= | awk -v root="$peers_pid" '
        { parent[$1] = $2; name[$1] = $3 }
        END {
            for (p in name) {
                if (name[p] != "sftp-server") continue
                for (q = parent[p]; q > 1; q = parent[q]) if (q == root) { print p; break }
            }
        }'
}
hold_servers() { # signal
    local p
    for p in $(sftp_servers); do kill -"$1" "$p"; done
}
cleanup_held() { hold_servers CONT 2> /dev/null || true; cleanup; }
trap cleanup_held EXIT
away() { xdotool mousemove --window "$wid" 790 8; sleep 0.5; }

start_server 0
base="http://127.0.0.1:$started_port"
"$register" "$base" yuki yuki@example.test "pw-yuki-1234" > /dev/null || fail "could not register the account"
start_peers yuki "pw-yuki-1234"
for i in $(seq -w 1 20); do printf 'row %s\n' "$i" > "$sshd_home/file$i.txt"; done
home=$work/home # the program's home: the SFTP browser's left pane
mkdir -p "$home"
head -c $((256 * 1024 * 1024)) /dev/zero > "$home/big.bin" # long enough in flight that a held server keeps it there
start_program HOME="$home"
enter_workspace yuki
sleep 0.5

# The SFTP browser on the host "shell".
xdotool mousemove --window "$wid" 88 20 click 1 # the "SFTP" tab
sleep 1
listed=$(log_count "pane 1: listed")
xdotool mousemove --window "$wid" 670 60 click 1 # the right pane's "Filter hosts", folded beside "Sort"
sleep 0.3
xdotool type --delay 20 "shell"
sleep 0.8
xdotool mousemove --window "$wid" 451 160 click --repeat 2 --delay 90 1 # the host "shell", the only row left
wait_log "pane 1: listed" "$listed" 30
away
shot connected # "..", file01.txt … file16.txt down to the window's foot, the rest below
# The host's pane opens at its top: its ".." row lies where the left pane's does, drawn the same.
[ "$(crop connected 40x20+409+152)" = "$(crop connected 40x20+8+152)" ] \
    || fail "the host's pane did not open at its top, \"..\" first (see $shot_prefix-connected.png)"
[ -n "$(sftp_servers)" ] || fail "no sftp-server of the sshd fixture was found"

# big.bin dragged onto the host while its servers are held: the upload waits, its toast stays.
hold_servers STOP
xdotool mousemove --window "$wid" 100 190 mousedown 1 # big.bin, below ".."
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$wid" $((100 + 50 * step)) $((190 + 20 * step))
    sleep 0.05
done
xdotool mouseup 1
sleep 1.5
away
shot toast

# Where the toast's "Cancel" lies over a row of the host's pane: file14.txt (big.bin waits above file01.txt), four
# rows below file10.txt, whose row the toast leaves bare. A strip of each row between its name and its date shows
# whether the row is selected.
cancel_x=495 cancel_y=586
under_strip="60x18+520+$((cancel_y - 9))"
bare_strip="60x18+520+$((cancel_y - 9 - 4 * 28))"
cancel_look="56x20+467+$((cancel_y - 10))"
[ "$(crop toast "$under_strip")" != "$(crop toast "$bare_strip")" ] \
    || fail "no toast over the rows below file10.txt (see $shot_prefix-toast.png)"
xdotool mousemove --window "$wid" $cancel_x $cancel_y click 1
sleep 0.5
hold_servers CONT
away
sleep 1 # the toast's exit
shot cancelled
[ "$(crop cancelled "$cancel_look")" != "$(crop toast "$cancel_look")" ] \
    || fail "the toast's Cancel is still drawn after the click (see $shot_prefix-cancelled.png)"
[ "$(crop cancelled "$under_strip")" = "$(crop cancelled "$bare_strip")" ] \
    || fail "the click on the toast's Cancel selected the row beneath it (see $shot_prefix-cancelled.png)"
# The upload was cancelled: once its servers went on the host does not keep big.bin, nor gets it later.
wait_for no 20 "the cancelled upload left big.bin on the host" \
    sh -c "[ -e '$sshd_home/big.bin' ] && echo yes || echo no"
sleep 2
[ ! -e "$sshd_home/big.bin" ] || fail "the cancelled upload went on: the host holds big.bin"
echo "a click on the toast's Cancel: the upload cancelled, the row beneath unselected"

# The same strip tells a selected row: the row clicked where Cancel was is drawn selected.
xdotool mousemove --window "$wid" $cancel_x $cancel_y click 1
away
shot row-clicked
[ "$(crop row-clicked "$under_strip")" != "$(crop row-clicked "$bare_strip")" ] \
    || fail "a click on the row itself did not draw it selected (see $shot_prefix-row-clicked.png)"

quit_program
echo "screenshots in $shots"
