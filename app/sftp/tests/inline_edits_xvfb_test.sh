#!/usr/bin/env bash
# Edits in place and a drag across a lock, in the real program's window on an X server (Xvfb), against the reference
# server and the sshd fixture (ssh_peers, as another device saved them), driven with xdotool:
# - the tab menu's "Rename Tab" takes typed keys: Return stores the typed title, Escape keeps the old one;
# - F2 on a host's file and part of a new name typed, then ctrl+l: the file keeps its name on the server, while
#   locked and after the unlock; the same for the name box of a new folder (the folder keeps its default name) and
#   for a tab's rename (its title stays);
# - the same F2 left open until the idle lock, at its shortest time-out, fires;
# - a host's row dragged and held across ctrl+l, the unlock typed and the button let go over this computer's pane:
#   nothing is copied, the lock ended the drag as a cancel.
# The program's log tells the steps apart. Screenshots go to $VH_INLINE_EDITS_SHOTS (default: a temporary folder).
# Usage: inline_edits_xvfb_test.sh vornhale vornhale-devserver register_account ssh_peers screen_png
# Exits 77 (skipped) without Xvfb, xdotool or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
peers=$4
screen_png=$5
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool awk dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_INLINE_EDITS_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=inline-edits
source "$here/../../ssh_view/tests/peers_window.sh"

unlock() { # the password typed into the lock screen's field, which has the focus
    sleep 0.8 # the lock screen fades in
    xdotool key ctrl+a
    xdotool type --delay 30 "pw-yuki-1234"
    xdotool key Return
}
lock() { # count: the phase-0 lines the log held before
    xdotool key ctrl+l
    wait_log "application phase 0" "$1" 20
}
names() { ls -A "$sshd_home" | sort | tr '\n' ' '; }
# Part of a new name typed into the box that F2 opens on the host's row at this height.
f2_half_name() { # y
    xdotool mousemove --window "$wid" 451 "$1" click 1
    sleep 0.5
    xdotool key F2
    sleep 0.8
    xdotool type --delay 40 "half"
    sleep 0.3
}
tab_menu_rename() { # the local tab's menu, "Rename Tab", then the typed text
    xdotool mousemove --window "$wid" 170 20 click 3
    sleep 1
    xdotool mousemove --window "$wid" 113 217 click 1
    sleep 1
    xdotool key ctrl+a
    xdotool type --delay 40 "$1"
    sleep 0.3
}

start_server 0
base="http://127.0.0.1:$started_port"
"$register" "$base" yuki yuki@example.test "pw-yuki-1234" > /dev/null || fail "could not register the account"
start_peers yuki "pw-yuki-1234"
printf 'kept\n' > "$sshd_home/report.txt"
printf 'other\n' > "$sshd_home/zeta.txt"
home=$work/home # the program's home: the SFTP browser's left pane
mkdir -p "$home"
start_program HOME="$home"
enter_workspace yuki
sleep 0.5

# 1. "Rename Tab" on a local tab: Return stores what was typed, Escape keeps the title.
xdotool mousemove --window "$wid" 56 20 click 1 # the "Vault" tab: outside a terminal ctrl-t opens a local one
sleep 0.5
xdotool key ctrl+t
wait_tabs 1 20
sleep 2 # the shell draws its prompt
shot tab-before
tab_menu_rename "web1"
shot tab-typed
xdotool key Return
wait_log ": renamed" 0 10
sleep 0.5
shot tab-renamed
tab_menu_rename "zzz"
xdotool key Escape
wait_log ": rename cancelled" 0 10
sleep 0.5
shot tab-escaped
[ "$(log_count ": renamed")" = 1 ] || fail "Escape stored the typed title"
echo "Rename Tab: Return stored the typed title, Escape kept it"

# 2. The SFTP browser on the host "shell": F2, part of a name, ctrl+l.
xdotool mousemove --window "$wid" 88 20 click 1 # the "SFTP" tab
sleep 1
listed=$(log_count "pane 1: listed")
xdotool mousemove --window "$wid" 670 60 click 1 # the right pane's "Filter hosts", folded beside "Sort"
sleep 0.3
xdotool type --delay 20 "shell"
sleep 0.8
xdotool mousemove --window "$wid" 451 160 click --repeat 2 --delay 90 1 # the host "shell", the only row left
wait_log "pane 1: listed" "$listed" 30
sleep 0.5 # the rows are drawn: "..", report.txt, zeta.txt
shot sftp-connected
before=$(names)
f2_half_name 190 # report.txt
shot rename-half
lock 0
sleep 1.5 # a commit would have reached the server by now
[ "$(names)" = "$before" ] || fail "the lock committed the half-typed name: the server holds $(names)"
shot rename-locked
unlock
wait_log "application phase 2" 1 60
sleep 1.5
shot rename-unlocked
[ "$(names)" = "$before" ] || fail "after the unlock the half-typed name was committed: the server holds $(names)"
echo "ctrl+l with a name half typed into F2's box: the file kept its name"

# 3. The same with the name box of a new folder, made from the pane's menu, and with a tab's rename.
xdotool mousemove --window "$wid" 600 300 click 3 # the host pane's empty part: its menu
sleep 0.8
shot pane-menu
xdotool mousemove --window "$wid" 587 346 click 1 # "New Folder"
wait_for 1 20 "no New Folder was made on the server" sh -c "ls -A '$sshd_home' | grep -cx 'New Folder'"
sleep 1
xdotool type --delay 40 "half"
sleep 0.3
shot new-folder-half
before=$(names)
lock 1
sleep 1.5
[ "$(names)" = "$before" ] || fail "the lock committed the new folder's half-typed name: the server holds $(names)"
unlock
wait_log "application phase 2" 2 60
sleep 1.5
[ "$(names)" = "$before" ] || fail "after the unlock the new folder's half-typed name was committed: $(names)"
echo "ctrl+l with a new folder's name half typed: the folder kept its default name"
xdotool mousemove --window "$wid" 170 20 click 1 # the local tab
sleep 0.8
tab_menu_rename "half"
lock 2
unlock
wait_log "application phase 2" 3 60
sleep 1
shot tab-after-lock
[ "$(log_count ": renamed")" = 1 ] || fail "the lock stored the tab's half-typed title"
[ "$(log_count ": rename cancelled")" = 2 ] || fail "the lock did not end the tab's rename as Escape does"
echo "ctrl+l during a tab's rename: the title stayed"

# 4. A host's row dragged and held across ctrl+l, the unlock typed, the button let go over this computer's pane.
xdotool mousemove --window "$wid" 88 20 click 1 # the "SFTP" tab
sleep 1
xdotool mousemove --window "$wid" 451 218 mousedown 1 # report.txt, below the new folder
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$wid" $((451 - step * 30)) $((218 + step * 20))
    sleep 0.05
done
sleep 0.3
shot drag-held
lock 3
xdotool mousemove --window "$wid" 150 420
sleep 0.8
shot drag-locked
unlock
wait_log "application phase 2" 4 60
sleep 1
xdotool mousemove --window "$wid" 160 400
sleep 0.3
xdotool mouseup 1
sleep 2
shot drag-released
[ -z "$(ls -A "$home")" ] || fail "the drag held across the lock dropped its file after the unlock: $(ls -A "$home")"
echo "a drag held across ctrl+l: the lock ended it, nothing was dropped"

# 5. The idle lock at its shortest time-out, with F2's box left open.
palette "open settings"
sleep 1.5
xdotool mousemove --window "$wid" 46 180 click 1 # "Privacy"
sleep 1
xdotool mousemove --window "$wid" 746 210 click 1 # "Auto-lock on idle"
sleep 1
xdotool mousemove --window "$wid" 640 318 click 1 # the "Idle timeout" select
sleep 1
xdotool mousemove --window "$wid" 580 354 click 1 # "1 minute"
stored_minute="SELECT COUNT(*) FROM scoped_kv_store WHERE key = 'account_privacy_settings'"
stored_minute+=" AND value LIKE '%\"autoLockIdleMinutes\":1%'"
wait_for 1 10 "the idle time-out was not stored" query "$stored_minute"
xdotool mousemove --window "$wid" 771 68 click 1 # the settings' close control
sleep 1.5
before=$(names)
f2_half_name 218 # report.txt
shot idle-half
wait_log "application phase 0" 4 100
sleep 1.5
shot idle-locked
[ "$(names)" = "$before" ] || fail "the idle lock committed the half-typed name: the server holds $(names)"
unlock
wait_log "application phase 2" 5 60
sleep 1.5
[ "$(names)" = "$before" ] || fail "after the idle lock's unlock the half-typed name was committed: $(names)"
echo "the idle lock with a name half typed into F2's box: the file kept its name"

quit_program
echo "screenshots in $shots"
