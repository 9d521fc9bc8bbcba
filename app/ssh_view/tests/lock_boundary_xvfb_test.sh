#!/usr/bin/env bash
# The lock screen and Forget as boundaries, in the real program's window on an X server (Xvfb), against the
# reference server and the sshd fixture (ssh_peers, as another device saved them), driven with xdotool:
# - on the lock screen the workspace's keys (the host and snippet pickers, the palette, a new shell, the next tab,
#   closing a tab, the settings) draw nothing (the screen stays as it was, pixel for pixel) and change nothing: the
#   tab and its SSH connection stay, no tab opens, and after the unlock the shell in front takes the keys;
# - the account menu's "Lock" with a PIN set, the password typed on the lock screen after a wrong one: the local
#   terminal tab comes back with the same shell, and nothing typed on the lock screen reached it;
# - an SFTP editor window open at lock time: while locked its title names no file, what is typed into it draws
#   nothing and ctrl-s leaves the remote file as it was; after the unlock it has its title and unsaved text back and
#   saves them;
# - a running download's progress toast is not drawn over the lock screen, and a click where its Cancel was takes
#   nothing: the download ends whole;
# - Forget with the SFTP browser connected: the server sees the disconnect within 5 s, the editor window closes;
# - a lock on the syncing screen of the next account's first sign-in stays locked after that sync ends, and that
#   account's SFTP tab browses nothing of the forgotten one; for a third account, whose first pull the server answers
#   with 500, the lock stays after that sync fails.
# The shells' commands touch files in the scratch folder, so what reached a shell is what exists; the program's log
# tells the steps apart. Screenshots go to $VH_LOCK_BOUNDARY_SHOTS (default: a temporary folder).
# Usage: lock_boundary_xvfb_test.sh vornhale vornhale-devserver register_account ssh_peers screen_png
# Exits 77 (skipped) without Xvfb, xdotool or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
peers=$4
screen_png=$5
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool awk cmp curl dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_LOCK_BOUNDARY_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=lock-boundary
source "$here/peers_window.sh"
# A shell's process id, written by `echo $$ > path`: waits until the line is complete.
wait_pid() { # path seconds what
    local deadline=$((SECONDS + $2))
    until grep -qsE '^[0-9]+$' "$1"; do
        [ $SECONDS -lt $deadline ] || fail "$3"
        sleep 0.1
    done
}
settings_page() { # the settings open on the page whose entry in their list is at this height
    palette "open settings"
    sleep 1
    xdotool mousemove --window "$wid" 46 "$1" click 1
    sleep 1
}
forget() { # the settings' "Forget", confirmed
    settings_page 112 # "General"
    xdotool mousemove --window "$wid" 533 252 click 1 # "Forget"
    sleep 1
    xdotool mousemove --window "$wid" 537 350 click 1 # the question's "Forget"
}
unlock() { # user: the password into the lock screen's field
    xdotool mousemove --window "$wid" 400 310 click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 30 "pw-$1-1234"
    xdotool key Return
}

start_server 0
base="http://127.0.0.1:$started_port"
"$register" "$base" yuki yuki@example.test "pw-yuki-1234" > /dev/null || fail "could not register the account"
"$register" "$base" mika mika@example.test "pw-mika-1234" > /dev/null || fail "could not register the account"
"$register" "$base" nao nao@example.test "pw-nao-1234" > /dev/null || fail "could not register the account"
start_peers yuki "pw-yuki-1234"
printf 'the first line\n' > "$sshd_home/notes.txt" # the remote file the editor window opens
cp "$sshd_home/notes.txt" "$work/notes.before"
head -c 8M /dev/urandom > "$sshd_home/transfer.bin" # the remote file downloaded while locked
home=$work/home # the program's home: the SFTP browser's left pane, where the download lands
mkdir -p "$home"
# The sshd fixture's SFTP servers (sftp-server processes under its daemons), held with SIGSTOP while their
# connections still answer keepalives. `held` names what is stopped (those, or the reference server); let go on exit.
held=
descendants() { local child; for child in $(pgrep -P "$1"); do echo "$child"; descendants "$child"; done; }
sftp_servers() {
    local daemon process
    for daemon in $(pgrep -P "$peers_pid" -x sshd); do
        for process in $(descendants "$daemon"); do
            [ "$(cat "/proc/$process/comm" 2> /dev/null)" = sftp-server ] && echo "$process"
        done
    done
    true
}
trap '[ -z "$held" ] || kill -CONT $held 2> /dev/null; cleanup' EXIT

program_log_filter="vornhale=debug,vornhale_core=info,warn"
start_program HOME="$home"
enter_workspace yuki
sleep 0.5

# An SSH tab in front, its shell working.
palette "connect" "shell"
xdotool type --delay 15 "touch $work/ssh-ready"
xdotool key Return
wait_file "$work/ssh-ready" 30 "the SSH tab's shell did not run the first command"
wait_tabs 1 5
[ "$(connections)" -ge 1 ] || fail "no connection to the sshd fixture"

# 2. The lock screen: the workspace's keys draw nothing and change nothing.
palette "lock all"
wait_log "application phase 0" 0 20
sleep 0.8 # the lock screen fades in
xdotool mousemove --window "$wid" 100 500 click 1 # an empty spot: no caret blinks in the field
sleep 0.5
shot lock-before-keys
for keys in ctrl+shift+h ctrl+shift+s ctrl+shift+p ctrl+t ctrl+braceright ctrl+w ctrl+comma; do
    xdotool key "$keys"
    sleep 0.4
    shot "lock-after-$keys"
    cmp -s "$shots/lock-boundary-lock-before-keys.png" "$shots/lock-boundary-lock-after-$keys.png" \
        || fail "$keys drew over the lock screen (see lock-boundary-lock-after-$keys.png)"
done
tabs_on_lock=$(log_count "tabs: ")
[ "$(last_tabs)" = 1 ] || fail "a key on the lock screen opened or closed a tab (the log says $(last_tabs))"
[ "$(connections)" -ge 1 ] || fail "a key on the lock screen ended the SSH tab's connection"
unlock yuki
wait_log "application phase 2" 1 60
sleep 0.6 # the lock screen fades
# The workspace is as it was: the SSH tab in front takes the keys (no palette, picker or settings over it).
xdotool type --delay 15 "touch $work/after-unlock"
xdotool key Return
wait_file "$work/after-unlock" 20 "after the unlock the SSH tab's shell did not get what was typed"
[ "$(log_count "tabs: ")" = "$tabs_on_lock" ] || fail "the tabs changed while locked: $(grep -F "tabs: " "$log" | tail -n 3)"
[ "$(last_tabs)" = 1 ] || fail "a key on the lock screen opened or closed a tab (the log says $(last_tabs))"
shot unlocked
echo "the lock screen: the workspace's keys drew nothing and changed nothing"

# 3. The account menu's "Lock" with a PIN set: the local terminal tab comes back with its shell.
settings_page 180 # "Privacy"
xdotool mousemove --window "$wid" 746 318 click 1 # "PIN unlock"
sleep 1
xdotool type --delay 30 1234
xdotool key Tab
xdotool type --delay 30 1234
xdotool key Return
wait_for 1 20 "the PIN was not stored" query "SELECT COUNT(*) FROM scoped_kv_store WHERE key = 'unlock_pin'"
sleep 1.5 # the dialog closes
shot pin-set
xdotool key Escape # the settings close
sleep 1.5
xdotool mousemove --window "$wid" 56 20 click 1 # the "Vault" tab: outside a terminal ctrl-t opens a local one
sleep 0.5
xdotool key ctrl+t
wait_tabs 2 20
sleep 2 # the shell draws its prompt
xdotool type --delay 20 "echo \$\$ > $work/local-pid"
xdotool key Return
wait_pid "$work/local-pid" 20 "the local shell did not run the first command"
local_pid=$(cat "$work/local-pid")
xdotool key ctrl+l # the shell clears its screen
sleep 0.5
xdotool mousemove --window "$wid" 670 20 click 1 # the account menu
sleep 1
xdotool mousemove --window "$wid" 617 189 click 1 # "Lock"
wait_log "application phase 0" 1 20
sleep 0.8
shot pin-lock
xdotool mousemove --window "$wid" 400 377 click 1 # "Use password"
sleep 1
xdotool type --delay 20 "touch $work/typed-on-lock"
xdotool key Return # a wrong password
sleep 2
xdotool key ctrl+a
xdotool type --delay 30 "pw-yuki-1234"
xdotool key Return
wait_log "application phase 2" 2 60
wait_tabs 2 10
sleep 0.6
kill -0 "$local_pid" 2> /dev/null || fail "the lock ended the local shell"
[ ! -e "$work/typed-on-lock" ] || fail "what was typed on the lock screen ran in a shell"
xdotool type --delay 20 "echo \$\$ > $work/local-pid-after"
xdotool key Return
wait_pid "$work/local-pid-after" 20 "after the unlock the local tab's shell did not get what was typed"
[ "$(cat "$work/local-pid-after")" = "$local_pid" ] || fail "another shell than before the lock answered"
shot pin-unlocked
echo "the account menu's Lock: the local tab came back with the same shell"

# 1. Forget with the SFTP browser connected: the server sees the disconnect within 5 s.
xdotool mousemove --window "$wid" 88 20 click 1 # the "SFTP" tab
sleep 1
before=$(connections)
listed=$(log_count "pane 1: listed")
xdotool mousemove --window "$wid" 670 60 click 1 # the right pane's "Filter hosts", folded beside "Sort"
sleep 0.3
xdotool type --delay 20 "shell"
sleep 0.8
shot sftp-hosts
xdotool mousemove --window "$wid" 451 160 click --repeat 2 --delay 90 1 # the host "shell", the only row left
wait_connections $((before + 1)) 20 "the SFTP browser did not connect"
wait_log "pane 1: listed" "$listed" 30
sleep 0.5 # the rows are drawn
shot sftp-connected

# The editor window open at lock time: while locked its title names no file, keys typed into it draw nothing and
# ctrl-s writes nothing to the remote file; after the unlock it has its title and its unsaved text, and saves it.
xdotool mousemove --window "$wid" 451 190 click --repeat 2 --delay 90 1 # the remote row "notes.txt"
editor=$(timeout 20 xdotool search --sync --onlyvisible --name 'notes\.txt' | head -n 1) || true
[ -n "$editor" ] || fail "the editor window did not open"
timeout 10 xdotool windowfocus --sync "$editor" || fail "could not focus the editor window"
sleep 1
xdotool key ctrl+End
xdotool type --delay 20 "kept"
sleep 0.5
shot editor-before-lock
timeout 10 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
palette "lock all"
wait_log "application phase 0" 2 20
sleep 0.8
case "$(xdotool getwindowname "$editor")" in *notes*) fail "the locked editor window's title names its file" ;; esac
timeout 10 xdotool windowfocus --sync "$editor" || fail "could not focus the editor window"
sleep 0.5
shot editor-locked
xdotool type --delay 20 "typed-while-locked"
xdotool key ctrl+s
sleep 1.5
shot editor-locked-after-keys
cmp -s "$shots/lock-boundary-editor-locked.png" "$shots/lock-boundary-editor-locked-after-keys.png" \
    || fail "keys typed into the locked editor window drew (see lock-boundary-editor-locked-after-keys.png)"
cmp -s "$sshd_home/notes.txt" "$work/notes.before" || fail "ctrl-s in the locked editor window wrote the remote file"
xdotool windowraise "$wid" # the lock screen's field lies under the editor window
timeout 10 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
xdotool mousemove --window "$wid" 400 271 click 1 # the PIN field (the PIN is set)
sleep 0.3
xdotool type --delay 30 1234
xdotool key Return
wait_log "application phase 2" 3 60
sleep 0.6
case "$(xdotool getwindowname "$editor")" in *notes.txt*) ;; *) fail "after the unlock the editor window's title is \"$(xdotool getwindowname "$editor")\"" ;; esac
xdotool windowraise "$editor"
timeout 10 xdotool windowfocus --sync "$editor" || fail "could not focus the editor window"
sleep 0.5
shot editor-unlocked
xdotool key ctrl+s
deadline=$((SECONDS + 20))
until grep -qs "kept" "$sshd_home/notes.txt"; do
    [ $SECONDS -lt $deadline ] || fail "after the unlock the editor window did not save its text"
    sleep 0.1
done
grep -q "typed-while-locked" "$sshd_home/notes.txt" && fail "what was typed into the locked editor window was saved"
xdotool windowraise "$wid" # the editor window stays open, under the main window
timeout 10 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
echo "the editor window showed and took nothing while locked, and came back with its text"

# A running download's progress toast is not drawn over the lock screen and its Cancel takes no click there: the
# download goes on and ends whole. The host's SFTP server is held (stopped) while the download starts, so the toast
# stays up for as long as the step needs.
held=$(sftp_servers)
[ -n "$held" ] || fail "the sshd fixture has no SFTP server to hold"
kill -STOP $held
xdotool mousemove --window "$wid" 451 218 click 3 # the remote row "transfer.bin"
sleep 0.8
shot download-menu
xdotool mousemove --window "$wid" 433 414 click 1 # the menu's "Download"
sleep 1
shot download-held
palette "lock all"
wait_log "application phase 0" 3 20
sleep 0.8
xdotool mousemove --window "$wid" 100 500 click 1 # an empty spot: no caret blinks in the field
sleep 0.5
shot download-locked
xdotool mousemove --window "$wid" 495 585 click 1 # where the toast's "Cancel" was
sleep 0.5
shot download-locked-after-click
cmp -s "$shots/lock-boundary-download-locked.png" "$shots/lock-boundary-download-locked-after-click.png" \
    || fail "a click where the toast's Cancel was drew over the lock screen (see lock-boundary-download-locked-after-click.png)"
kill -CONT $held
held=
deadline=$((SECONDS + 30))
until cmp -s "$sshd_home/transfer.bin" "$home/transfer.bin"; do
    [ $SECONDS -lt $deadline ] || fail "the download did not end whole while locked (the click on the lock screen cancelled it?)"
    sleep 0.1
done
sleep 1
shot download-done-locked
cmp -s "$shots/lock-boundary-download-locked.png" "$shots/lock-boundary-download-done-locked.png" \
    || fail "the toasts were drawn over the lock screen (see lock-boundary-download-locked.png, -download-done-locked.png)"
xdotool mousemove --window "$wid" 400 271 click 1 # the PIN field
sleep 0.3
xdotool type --delay 30 1234
xdotool key Return
wait_log "application phase 2" 4 60
sleep 0.6
cmp -s "$sshd_home/transfer.bin" "$home/transfer.bin" || fail "the downloaded file changed after the unlock"
echo "the lock screen drew no toast and its Cancel took no click; the download ended whole"
forget
wait_log "application phase 0" 4 20
wait_connections 0 5 "a connection of the forgotten account stayed open"
# The window itself, whatever its title: a concealed one names no file.
editor_shown() { xdotool search --onlyvisible --name '' 2> /dev/null | grep -cx "$editor"; }
wait_for 0 10 "the forgotten account's editor window stayed open" editor_shown
shot forgotten
echo "Forget ended the SFTP browser's session"

# 4. The next account's first sign-in shows the syncing screen; a lock there stays after that sync ends. The server
# holds the first pull, and is itself held (stopped) from then until the lock, so the screen is up when the lock
# comes however slow the machine; the pull's answer then reaches a locked session, which refuses it and ends the
# sync; the vault is synced after the unlock.
pulls=$(log_count "Pulled ")
stops=$(log_count "Vault sync stopped: ")
curl -sf -X POST -H "X-Devserver-Admin: $admin_token" -H "Content-Type: application/json" \
    -d '{"path":"/vaults/pull","delay_ms":4000}' "$base/admin/hold-next" > /dev/null \
    || fail "could not ask the server to hold the pull"
sign_in mika
wait_log "application phase 1" 0 60
deadline=$((SECONDS + 30))
until grep -qs "holding GET /vaults/pull" "$server_out"; do
    [ $SECONDS -lt $deadline ] || fail "the first sync did not ask for a pull"
    sleep 0.05
done
held=$server
kill -STOP $held
shot syncing
xdotool key ctrl+l # outside a terminal ctrl-l locks
wait_log "application phase 0" 5 10
kill -CONT $held
held=
deadline=$((SECONDS + 30))
until [ "$(log_count "Pulled ")" -gt "$pulls" ] || [ "$(log_count "Vault sync stopped: ")" -gt "$stops" ]; do
    [ $SECONDS -lt $deadline ] || fail "the first sync did not end within 30 s"
    sleep 0.1
done
sleep 2.5 # past the syncing screen's shortest showing
[ "$(log_count "application phase 2")" = 5 ] || fail "the end of the first sync undid the lock"
shot synced-while-locked
unlock mika
wait_log "application phase 2" 5 60
wait_log "Pulled " "$pulls" 30 # the vault is synced
sleep 1
xdotool mousemove --window "$wid" 88 20 click 1 # mika's "SFTP" tab
sleep 1
[ "$(connections)" -eq 0 ] || fail "the next account's SFTP tab holds a connection of the forgotten one"
shot next-account-sftp
echo "the lock on the syncing screen held; the next account's SFTP tab has nothing of the forgotten one"

# 5. A lock on the syncing screen stays after that first sync fails: the server holds the first pull (and is held
# itself until the lock, as above), the lock comes while it is on its way, then the server answers it with 500.
forget
wait_log "application phase 0" 6 20
curl -sf -X POST -H "X-Devserver-Admin: $admin_token" -H "Content-Type: application/json" \
    -d '{"status":500,"path":"/vaults/pull","delay_ms":5000}' "$base/admin/fail-next" > /dev/null \
    || fail "could not ask the server for a 500"
sign_in nao
wait_log "application phase 1" 1 60
deadline=$((SECONDS + 30))
until grep -qs "forcing 500 on GET /vaults/pull" "$server_out"; do
    [ $SECONDS -lt $deadline ] || fail "the first sync did not ask for a pull"
    sleep 0.05
done
held=$server
kill -STOP $held
xdotool key ctrl+l
wait_log "application phase 0" 7 10
kill -CONT $held
held=
wait_log "forced failure 500" 0 30 # the first sync failed
[ "$(grep -nF "application phase 0" "$log" | tail -n 1 | cut -d: -f1)" -lt \
    "$(grep -nF "forced failure 500" "$log" | head -n 1 | cut -d: -f1)" ] || fail "the sync failed before the lock"
sleep 1 # the syncing screen has been up longer than its shortest showing: a move to the workspace would be at once
[ "$(log_count "application phase 2")" = 6 ] || fail "the failure of the first sync undid the lock"
shot sync-failed-while-locked
unlock nao
wait_log "application phase 2" 6 60
echo "the lock on the syncing screen held after the first sync failed"

quit_program
echo "screenshots in $shots"
