#!/usr/bin/env bash
# The questions and pickers an account leaves open stay its own, in the real program's window on an X server (Xvfb),
# against the reference server and the sshd fixture (ssh_peers, as another device saved them), driven with xdotool:
# - yuki's SFTP tab lists a folder of the host "shell" in its left pane; Delete asks "Delete folder?". Under the lock
#   screen the click on "Use a different account" still works, and mika signs in: mika's workspace draws no such
#   question, and a click where its "Delete" was and Enter delete nothing (the fixture's folder is this computer's
#   folder of the same path: it and its file stay). yuki's unlock finds the question gone (cancelled when yuki left
#   the front), having done nothing; asked again, yuki's own answer deletes the folder.
# - yuki's host picker (ctrl+shift+h) listing "shell", and yuki's snippet picker (ctrl+shift+s) over a local terminal
#   listing a snippet that touches a file: after the lock and mika's sign-in, mika's workspace draws neither, a click
#   where the host's row was opens no SSH tab, and Enter or a click where the snippet's row was runs nothing in mika's
#   terminal.
# Screenshots go to $VH_ACCOUNT_QUESTIONS_SHOTS (default: a temporary folder).
# Usage: account_owned_questions_xvfb_test.sh vornhale vornhale-devserver register_account ssh_peers screen_png
# Exits 77 (skipped) without Xvfb, xdotool or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
peers=$4
screen_png=$5
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool awk sqlite3 dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_ACCOUNT_QUESTIONS_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=account-questions
source "$here/peers_window.sh"
source "$here/account_switch_window.sh"

start_server 0
base="http://127.0.0.1:$started_port"
"$register" "$base" yuki yuki@example.test "pw-yuki-1234" > /dev/null || fail "could not register the account"
"$register" "$base" mika mika@example.test "pw-mika-1234" > /dev/null || fail "could not register the account"
start_peers yuki "pw-yuki-1234"
# The folder yuki's question is about; the fixture's SFTP serves this computer's files, so it is also the local
# folder of the same path.
doomed=$sshd_home/doomed
mkdir -p "$doomed"
printf 'kept\n' > "$doomed/inside.txt"
home=$work/home
mkdir -p "$home"

program_log_filter="vornhale=debug,vornhale_core=info,warn"
start_program HOME="$home"
enter_workspace yuki
sleep 0.5

mika_clean=$shots/$shot_prefix-mika-clean.png
# mika's workspace is drawn as it was with nothing over it (mika-clean, taken in the first part).
same_as_clean() { # shot-name what
    xdotool mousemove --window "$wid" 200 560 # the pointer away from anything it would highlight
    sleep 0.8
    shot "$1"
    cmp -s "$mika_clean" "$shots/$shot_prefix-$1.png" || fail "$2 (see $shot_prefix-$1.png beside $shot_prefix-mika-clean.png)"
}
lock_for_mika() { lock_and_sign_in mika "$(log_count "application phase 0")" "$1" "$(log_count "application phase 2")"; }
unresolved=$(log_count "Failed to resolve SSH auth")

# The left pane on the host "shell", its folder "doomed" asked about.
ask_to_delete() {
    local listed
    listed=$(log_count "pane 0: listed")
    xdotool mousemove --window "$wid" 48 60 click 1 # the left pane's title ("Local"): its host picker
    sleep 1.2
    xdotool mousemove --window "$wid" 268 60 click 1 # its "Filter hosts"
    sleep 0.8
    xdotool key ctrl+a
    xdotool type --delay 30 "shell"
    sleep 1
    xdotool mousemove --window "$wid" 100 164 click --repeat 2 --delay 90 1 # the host "shell", the only row left
    wait_log "pane 0: listed" "$listed" 30
    sleep 1
    xdotool mousemove --window "$wid" 100 190 click 1 # the row "doomed"
    sleep 0.5
    xdotool key Delete
    sleep 1
}

# 1. yuki's "Delete folder?" about the host's folder, left open under the lock.
xdotool mousemove --window "$wid" 88 20 click 1 # the "SFTP" tab
sleep 2 # the browser is made and draws its host list
ask_to_delete
shot delete-yuki
[ -e "$doomed/inside.txt" ] || fail "Delete went on without asking"
lock_for_mika delete
[ -e "$doomed/inside.txt" ] || fail "yuki's question deleted the folder on the way to mika's workspace"
xdotool mousemove --window "$wid" 200 560
sleep 0.8
shot delete-mika
xdotool mousemove --window "$wid" 537 350 click 1 # where the question's "Delete" was
sleep 0.5
xdotool key Return
sleep 2
shot delete-mika-after-input
[ -e "$doomed/inside.txt" ] || fail "mika's click and Enter answered yuki's question: the folder of that path was deleted"
xdotool key Escape # would close the question, were it mika's
xdotool mousemove --window "$wid" 200 560
sleep 0.8
shot mika-clean
cmp -s "$mika_clean" "$shots/$shot_prefix-delete-mika.png" \
    || fail "mika's workspace drew yuki's question (see $shot_prefix-delete-mika.png beside $shot_prefix-mika-clean.png)"
echo "mika's workspace: yuki's delete question was not drawn, and mika's click and Enter deleted nothing"

# yuki's unlock: the question was cancelled with the lock, having done nothing; yuki's own answer still deletes.
unlock_from_menu yuki delete
shot delete-yuki-back
xdotool mousemove --window "$wid" 537 350 click 1 # where the question's "Delete" was
sleep 1.5
[ -e "$doomed/inside.txt" ] || fail "yuki's question was still answerable after the unlock: it had been cancelled"
ask_to_delete # the lock ended the browser's session: its pane is on this computer again
shot delete-asked-again
xdotool mousemove --window "$wid" 537 350 click 1 # the question's "Delete"
wait_for 0 20 "yuki's own answer did not delete the folder" sh -c "[ -e '$doomed' ] && echo 1 || echo 0"
echo "yuki's unlock: the question was gone, the folder kept; asked again, yuki's answer deleted it"

# 2. yuki's host picker, left open under the lock.
xdotool key ctrl+shift+h
sleep 1
xdotool type --delay 30 "shell"
sleep 0.8
shot host-picker-yuki
tabs=$(last_tabs)
lock_for_mika host-picker
xdotool mousemove --window "$wid" 400 322 click 1 # where the host's row was
sleep 0.5
xdotool key Return
sleep 2
shot host-picker-mika-after-input
[ "$(last_tabs)" = "$tabs" ] || fail "a click in mika's workspace opened yuki's host \"shell\" in a tab"
[ "$(log_count "Failed to resolve SSH auth")" = "$unresolved" ] || fail "a click in mika's workspace opened yuki's host \"shell\""
[ "$(connections)" -eq 0 ] || fail "a click in mika's workspace connected to yuki's host"
same_as_clean host-picker-mika "mika's workspace drew yuki's host picker"
echo "mika's workspace: yuki's host picker was not drawn and opened nothing"
unlock_from_menu yuki host-picker

# 3. yuki's snippet picker over a local terminal, left open under the lock; the snippet would touch a file.
xdotool mousemove --window "$wid" 56 20 click 1 # the "Vault" tab
sleep 1
xdotool mousemove --window "$wid" 76 173 click 1 # "Snippets"
sleep 1
xdotool mousemove --window "$wid" 514 110 click 1 # "New snippet"
sleep 1.2
xdotool type --delay 20 "yuki marker"
xdotool mousemove --window "$wid" 400 350 click 1 # the "Content" editor
sleep 0.4
xdotool type --delay 20 "touch $work/snippet-ran"
xdotool mousemove --window "$wid" 648 554 click 1 # "Save snippet"
sleep 1.5
xdotool key ctrl+t
wait_tabs $((tabs + 1)) 20
sleep 1.5
xdotool key ctrl+shift+s
sleep 1.2
shot snippet-picker-yuki
lock_for_mika snippet-picker
xdotool mousemove --window "$wid" 200 560 # the pointer away from anything it would highlight
sleep 0.8
shot snippet-picker-mika
xdotool key ctrl+t # mika's own terminal
wait_tabs 1 20
sleep 2
xdotool key Return
sleep 0.5
xdotool mousemove --window "$wid" 400 322 click 1 # where the snippet's row was
sleep 0.5
xdotool key Return
sleep 2
shot snippet-picker-mika-after-input
[ ! -e "$work/snippet-ran" ] || fail "yuki's snippet ran in mika's terminal"
# mika's shell ends, and its tab with it (the terminal would take ctrl+q): mika's workspace is drawn as it was
# after the sign-in, which it is not when yuki's picker was drawn over it.
xdotool type --delay 30 "exit"
xdotool key Return
wait_tabs 0 20
xdotool mousemove --window "$wid" 200 560
sleep 0.8
shot snippet-picker-mika-after-terminal
cmp -s "$shots/$shot_prefix-snippet-picker-mika.png" "$shots/$shot_prefix-snippet-picker-mika-after-terminal.png" \
    || fail "mika's workspace drew yuki's snippet picker (see $shot_prefix-snippet-picker-mika.png)"
echo "mika's workspace: yuki's snippet picker was not drawn and ran nothing in mika's terminal"

quit_program
echo "screenshots in $shots"
