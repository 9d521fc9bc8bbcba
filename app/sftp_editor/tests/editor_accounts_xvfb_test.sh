#!/usr/bin/env bash
# Editor windows of two accounts on one device, in the real program's window on an X server (Xvfb) against the
# reference server, driven with xdotool. yuki opens the local notes.txt from the SFTP browser and leaves text
# unsaved in it:
# 1. after ctrl+l and mika's sign-in through "Use a different account", mika's double click on the same file opens
#    a window of mika's own, naming the file, without yuki's text; yuki's window stays concealed;
# 2. yuki's concealed windows keep a working title bar: a click on the close button of the one with unsaved text
#    neither closes it nor asks mika about yuki's text (the window is minimised); one with nothing unsaved closes;
# 3. Forget in the settings raises yuki's window with "Discard unsaved changes?" over the main window; Cancel keeps
#    the account and the text;
# 4. the same as 1 after a switch by the account menu;
# 5. Remove of yuki's row on the sign-in screen asks "Discard unsaved changes?" there; Cancel keeps the account and
#    the window, Remove again and Discard removes it and closes the window.
# Screenshots go to $VH_EDITOR_ACCOUNTS_SHOTS (default: a temporary folder).
# Usage: editor_accounts_xvfb_test.sh vornhale vornhale-devserver register_account screen_png
# Exits 77 (skipped) without Xvfb, xdotool, xclip or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
screen_png=$4
peers= # no SSH peers: the file is this computer's
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool xclip dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_EDITOR_ACCOUNTS_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=editor-accounts
source "$here/../../ssh_view/tests/peers_window.sh"
source "$here/../../ssh_view/tests/account_switch_window.sh"

clipboard() { xclip -selection clipboard -o 2> /dev/null || true; }
# The visible top-level window under a point of the screen.
window_at() { # x y
    xdotool mousemove "$1" "$2"
    sleep 0.2
    xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p'
}
shown() { xdotool search --onlyvisible --name "$1" 2> /dev/null || true; }
gone() { xdotool getwindowname "$1" > /dev/null 2>&1 && echo open || echo gone; }
# Puts an editor window where the whole of it is on the 800 px screen (the program centres 840 px wide windows).
place() { # window x y
    xdotool windowsize "$1" 560 380
    xdotool windowmove "$1" "$2" "$3"
    sleep 0.8
}
focus_window() {
    xdotool windowraise "$1"
    timeout 10 xdotool windowfocus --sync "$1" || fail "could not focus window $1"
    sleep 0.4
}
# The editor window's text, through its select-all and copy keys.
text_of() { # window
    focus_window "$1"
    xdotool key ctrl+a ctrl+c
    sleep 0.5
    clipboard
}
sftp_open_notes() { # the SFTP tab, then a double click on the left (local) pane's notes.txt
    xdotool mousemove --window "$wid" 88 20 click 1
    sleep 2
    shot "sftp-$1"
    xdotool mousemove --window "$wid" 100 190 click --repeat 2 --delay 90 1 # under ".."
}

start_server 0
base="http://127.0.0.1:$started_port"
"$register" "$base" yuki yuki@example.test "pw-yuki-1234" > /dev/null || fail "could not register the account"
"$register" "$base" mika mika@example.test "pw-mika-1234" > /dev/null || fail "could not register the account"
home=$work/home # the program's home: the SFTP browser's left pane
mkdir -p "$home"
printf 'the first line\n' > "$home/notes.txt"
printf 'nothing yet\n' > "$home/todo.txt"

program_log_filter="vornhale=debug,vornhale_core=info,warn"
start_program HOME="$home"
enter_workspace yuki
sleep 0.5

# yuki's window on notes.txt, with unsaved text, and one on todo.txt with none.
sftp_open_notes yuki
yuki_editor=$(timeout 20 xdotool search --sync --onlyvisible --name 'notes\.txt' | head -n 1) || true
[ -n "$yuki_editor" ] || fail "yuki's editor window did not open"
place "$yuki_editor" 20 200
focus_window "$yuki_editor"
xdotool key ctrl+End
xdotool type --delay 20 "kept-by-yuki"
sleep 0.5
shot editor-yuki
focus_main
xdotool mousemove --window "$wid" 100 218 click --repeat 2 --delay 90 1 # todo.txt, under notes.txt
yuki_todo=$(timeout 20 xdotool search --sync --onlyvisible --name 'todo\.txt' | head -n 1) || true
[ -n "$yuki_todo" ] || fail "yuki's window on todo.txt did not open"
place "$yuki_todo" 200 60

# 1. ctrl+l, mika signs in; mika's double click on the same file opens mika's own window.
focus_main
lock_and_sign_in mika 0 lock 1
case "$(xdotool getwindowname "$yuki_editor")" in *notes*) fail "yuki's editor window names its file to mika" ;; esac
mika_opens_notes() { # shot name
    sftp_open_notes "$1"
    mika_editor=
    local deadline=$((SECONDS + 20))
    until mika_editor=$(shown 'notes\.txt' | grep -vx "$yuki_editor" | head -n 1) && [ -n "$mika_editor" ]; do
        [ $SECONDS -lt $deadline ] || fail "mika's double click on notes.txt opened no window of mika's ($1)"
        sleep 0.2
    done
    place "$mika_editor" 220 120
    shot "$1-mika-editor"
    case "$(text_of "$mika_editor")" in *kept-by-yuki*) fail "mika's window shows yuki's unsaved text ($1)" ;; esac
    case "$(xdotool getwindowname "$yuki_editor")" in *notes*) fail "yuki's window names its file to mika ($1)" ;; esac
}
mika_opens_notes lock
echo "after the lock: mika's double click opened a window of mika's own"

# 2. yuki's concealed windows keep their title bars: todo.txt, with nothing unsaved, closes from its close button;
#    notes.txt, with yuki's unsaved text, stays and asks mika nothing (it is minimised, which no window manager
#    shows here); yuki's text is still there in 3.
focus_window "$yuki_todo"
shot concealed-todo
xdotool mousemove --window "$yuki_todo" 542 18 click 1 # the close button, at the title bar's right end
wait_for gone 10 "the close button of yuki's concealed todo.txt did not close it" gone "$yuki_todo"
focus_window "$yuki_editor"
xdotool mousemove --window "$yuki_editor" 300 250 # away from the controls, whose hover shows
sleep 0.5
shot concealed-notes
xdotool mousemove --window "$yuki_editor" 542 18 click 1
sleep 1.5
[ "$(gone "$yuki_editor")" = open ] || fail "the close button of yuki's concealed window with unsaved text closed it"
focus_window "$yuki_editor"
xdotool mousemove --window "$yuki_editor" 300 250
sleep 0.5
shot concealed-notes-after-close
cmp -s "$shots/$shot_prefix-concealed-notes.png" "$shots/$shot_prefix-concealed-notes-after-close.png" \
    || fail "the close of yuki's concealed window drew something for mika (see $shot_prefix-concealed-notes-after-close.png)"
echo "yuki's concealed windows: the clean one closed from its title bar, the one with unsaved text stayed, asking nothing"

# 3. Forget asks over the main window, in yuki's raised window; Cancel keeps the account and the text.
focus_window "$mika_editor"
xdotool key ctrl+w # mika's own window, nothing unsaved
wait_for gone 10 "mika's window did not close" gone "$mika_editor"
focus_main
unlock_from_menu yuki unlock
case "$(xdotool getwindowname "$yuki_editor")" in *notes.txt*) ;; *) fail "yuki's window is not back for yuki" ;; esac
focus_main
palette "open settings"
sleep 1
xdotool mousemove --window "$wid" 46 112 click 1 # "General"
sleep 1
xdotool mousemove --window "$wid" 533 252 click 1 # "Forget"
sleep 1
xdotool mousemove --window "$wid" 537 350 click 1 # the question's "Forget"
sleep 1.5
shot forget-asked
[ "$(query "SELECT COUNT(*) FROM accounts WHERE username = 'yuki'")" = 1 ] \
    || fail "Forget went on without asking about the editor's unsaved text"
eval "$(xdotool getwindowgeometry --shell "$yuki_editor")"
[ "$(window_at $((X + WIDTH / 2)) $((Y + HEIGHT / 2)))" = "$yuki_editor" ] \
    || fail "Forget's question is in yuki's editor window, under the main window (see $shot_prefix-forget-asked.png)"
xdotool mousemove $((X + WIDTH / 2 + 55)) $((Y + HEIGHT / 2 + 27)) click 1 # the question's "Cancel", centred
sleep 1.5
[ "$(query "SELECT COUNT(*) FROM accounts WHERE username = 'yuki'")" = 1 ] || fail "Cancel forgot the account"
case "$(text_of "$yuki_editor")" in *kept-by-yuki*) ;; *) fail "after Cancel yuki's window lost its text" ;; esac
echo "Forget asked in yuki's window, raised over the main window; Cancel kept the account and the text"

# 4. The same open after a switch by the account menu.
switch_by_menu() { # the row under the account in front: the other one, unlocked
    xdotool mousemove --window "$wid" 670 20 click 1
    sleep 1
    local synced
    synced=$(log_count "sync indicator: Vault is currently synced")
    xdotool mousemove --window "$wid" 640 90 click 1
    wait_log "sync indicator: Vault is currently synced" "$synced" 20
    sleep 1.5
}
focus_main
xdotool key Escape # the settings
sleep 0.8
switch_by_menu # mika
mika_opens_notes switch
echo "after the menu's switch: mika's double click opened a window of mika's own"
focus_window "$mika_editor"
xdotool key ctrl+w
wait_for gone 10 "mika's window did not close" gone "$mika_editor"
focus_main
switch_by_menu # yuki
case "$(xdotool getwindowname "$yuki_editor")" in *notes.txt*) ;; *) fail "yuki's window is not back for yuki" ;; esac

# 5. Remove of yuki's row on the sign-in screen asks first; Cancel keeps, Discard removes.
focus_main
locks=$(log_count "application phase 0")
xdotool key ctrl+l
wait_log "application phase 0" "$locks" 20
sleep 0.8
xdotool mousemove --window "$wid" 400 384 click 1 # "Use a different account"
sleep 1.2
shot remove-sign-in
remove_yuki() {
    xdotool mousemove --window "$wid" 538 411 click 1 # the trash button of yuki's row, the first
    sleep 1
    shot "$1-asked"
    xdotool mousemove --window "$wid" 534 351 click 1 # "Remove"
    sleep 1.2
    shot "$1-discard-asked"
}
yuki_rows() { query "SELECT COUNT(*) FROM accounts WHERE username = 'yuki'"; }
remove_yuki remove
[ "$(yuki_rows)" = 1 ] || fail "Remove went on without asking about yuki's unsaved editor text"
[ "$(gone "$yuki_editor")" = open ] || fail "Remove closed yuki's editor window without asking"
xdotool mousemove --window "$wid" 455 351 click 1 # the question's "Cancel"
sleep 1.2
shot remove-cancelled
[ "$(yuki_rows)" = 1 ] || fail "Cancel removed yuki"
[ "$(gone "$yuki_editor")" = open ] || fail "Cancel closed yuki's editor window"
remove_yuki remove-again
xdotool mousemove --window "$wid" 534 351 click 1 # the question's "Discard"
wait_for 0 10 "Discard did not remove yuki" yuki_rows
wait_for gone 10 "the removed account's editor window stayed open" gone "$yuki_editor"
shot removed
echo "Remove asked about yuki's unsaved text on the sign-in screen; Cancel kept it, Discard removed the account"

quit_program
echo "screenshots in $shots"
