#!/usr/bin/env bash
# What an account opened belongs to it, in the real program's window on an X server (Xvfb), against the reference
# server and the sshd fixture (ssh_peers, as another device saved them), driven with xdotool:
# - yuki leaves "Edit key" open with a typed name and an SFTP editor window with unsaved text, locks (ctrl+l), and
#   mika signs in through a click on "Use a different account" (the dialog lies under the lock screen): mika's
#   workspace shows no dialog, a click where its "Copy" was copies nothing and "Save changes" there writes nothing
#   into mika's vault; the editor window is concealed (no file in its title, typing draws nothing);
# - yuki's unlock from the account menu brings the dialog back with the typed name, its Copy copies yuki's key and
#   its save goes into yuki's vault; the editor window has its title and yuki's text back, and nothing mika typed;
# - the same for "Edit host": left open under the lock, nothing of it reaches mika, and it is back for yuki;
# - yuki's "Install SSH key" on a host whose server is held is under way when yuki locks and ends while mika is in
#   front: back, yuki's dialog is closed, and a click where its "Install Key" was installs nothing again;
# - a toast yuki started ("Path copied") is not drawn in mika's workspace after a switch by the account menu;
# - Forget with the editor window's text unsaved asks "Discard unsaved changes?"; Cancel keeps the account and the
#   text, Forget again and Discard forgets it.
# Screenshots go to $VH_ACCOUNT_OWNED_SHOTS (default: a temporary folder); VH_ACCOUNT_OWNED_THEME=dark draws the
# workspace in Vornhale Dark.
# Usage: account_owned_xvfb_test.sh vornhale vornhale-devserver register_account ssh_peers screen_png
# Exits 77 (skipped) without Xvfb, xdotool, xclip or the Secret Service tools.
set -euo pipefail

program=$1
devserver=$2
register=$3
peers=$4
screen_png=$5
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630 # the program's window fills the screen, so a screenshot is the window
xvfb_tools=(xdotool xclip awk cmp dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"
shots=${VH_ACCOUNT_OWNED_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=account-owned
source "$here/peers_window.sh"
source "$here/account_switch_window.sh"
held= # the sshd fixture's listener while it is stopped; let go on exit
trap '[ -z "$held" ] || kill -CONT $held 2> /dev/null; cleanup' EXIT

clipboard() { xclip -selection clipboard -o 2> /dev/null || true; }
# Waits up to 10 s for the clipboard to match a case pattern: on a loaded machine a copy lands after the keys.
clipboard_matches() { # pattern
    local deadline=$((SECONDS + 10))
    # shellcheck disable=SC2254 # the pattern is a pattern
    until case "$(clipboard)" in $1) true ;; *) false ;; esac; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}
# A marker on the clipboard, held by xclip's own process until the program takes the clipboard over.
mark_clipboard() { printf 'marker-%s' "$1" | xclip -selection clipboard -i; }
in_vault() { query "SELECT COUNT(*) FROM vault_items WHERE hex(vault_id) $1 '$yuki_vault'"; }
yuki_items_changed() { query "SELECT MAX(updated_at) FROM vault_items WHERE hex(vault_id) = '$yuki_vault'"; }
focus_editor() {
    xdotool windowraise "$editor"
    timeout 10 xdotool windowfocus --sync "$editor" || fail "could not focus the editor window"
    sleep 0.4
}
settings_page() { # the settings open on the page whose entry in their list is at this height
    palette "open settings"
    sleep 1
    xdotool mousemove --window "$wid" 46 "$1" click 1
    sleep 1
}
forget() { # the settings' "Forget", confirmed
    focus_main
    settings_page 112 # "General"
    xdotool mousemove --window "$wid" 533 252 click 1 # "Forget"
    sleep 1
    xdotool mousemove --window "$wid" 537 350 click 1 # the question's "Forget"
}

start_server 0
base="http://127.0.0.1:$started_port"
"$register" "$base" yuki yuki@example.test "pw-yuki-1234" > /dev/null || fail "could not register the account"
"$register" "$base" mika mika@example.test "pw-mika-1234" > /dev/null || fail "could not register the account"
start_peers yuki "pw-yuki-1234"
printf 'the first line\n' > "$sshd_home/notes.txt" # the remote file the editor window opens
home=$work/home # the program's home: the SFTP browser's left pane
mkdir -p "$home"

program_log_filter="vornhale=debug,vornhale_core=info,warn"
start_program HOME="$home"
enter_workspace yuki
sleep 0.5
# With VH_ACCOUNT_OWNED_THEME=dark the workspace is drawn in Vornhale Dark (the account menu's "Theme").
if [ "${VH_ACCOUNT_OWNED_THEME:-}" = dark ]; then
    xdotool mousemove --window "$wid" 670 20 click 1
    sleep 0.8
    xdotool mousemove --window "$wid" 625 150 click 1 # "Theme"
    sleep 1
    xdotool type --delay 20 "Vornhale Dark"
    xdotool key Return
    sleep 1
fi
yuki_vault=$(query "SELECT DISTINCT hex(vault_id) FROM vault_items" | head -n 1)
[ -n "$yuki_vault" ] || fail "yuki's vault has no items"

# yuki's editor window on the remote notes.txt, with unsaved text.
xdotool mousemove --window "$wid" 88 20 click 1 # the "SFTP" tab
sleep 2 # the browser is made and draws its host list
listed=$(log_count "pane 1: listed")
xdotool mousemove --window "$wid" 680 60 click 1 # the right pane's "Filter hosts"
sleep 0.8
xdotool type --delay 30 "shell"
sleep 1
shot sftp-hosts
xdotool mousemove --window "$wid" 451 164 click --repeat 2 --delay 90 1 # the host "shell", the only row left
wait_log "pane 1: listed" "$listed" 30
sleep 0.5
xdotool mousemove --window "$wid" 451 190 click --repeat 2 --delay 90 1 # the remote row "notes.txt"
editor=$(timeout 20 xdotool search --sync --onlyvisible --name 'notes\.txt' | head -n 1) || true
[ -n "$editor" ] || fail "the editor window did not open"
focus_editor
xdotool key ctrl+End
xdotool type --delay 20 "kept-by-yuki"
sleep 0.5
shot editor-yuki

# 1. "Edit key" left open with a typed name under the lock; mika signs in.
focus_main
xdotool mousemove --window "$wid" 56 20 click 1 # the "Vault" tab
sleep 0.8
xdotool mousemove --window "$wid" 80 137 click 1 # "Keychain"
sleep 1
xdotool mousemove --window "$wid" 374 158 # the pointer rests on the key's card, so its actions show
sleep 0.5
xdotool mousemove --window "$wid" 470 158 click 1 # "Edit", after "Delete"
sleep 1.2
xdotool key ctrl+a
xdotool type --delay 20 "yuki typed this"
sleep 0.5
shot key-dialog-yuki
lock_and_sign_in mika 0 key 1
shot key-mika
mark_clipboard key
xdotool mousemove --window "$wid" 577 258 click 1 # where the dialog's "Copy" of the private key was
sleep 0.8
xdotool mousemove --window "$wid" 545 553 click 1 # where its "Save changes" was
xdotool key Return
sleep 2
shot key-mika-after-clicks
case "$(clipboard)" in *PRIVATE*) fail "a click in mika's workspace copied yuki's private key" ;; esac
[ "$(in_vault '!=')" = 0 ] || fail "yuki's key dialog saved into mika's vault"
# yuki's editor window shows nothing of the file to mika and takes no typing.
case "$(xdotool getwindowname "$editor")" in *notes*) fail "yuki's editor window names its file to mika" ;; esac
focus_editor
shot editor-mika
xdotool type --delay 20 "typed-by-mika"
sleep 1
shot editor-mika-after-keys
cmp -s "$shots/$shot_prefix-editor-mika.png" "$shots/$shot_prefix-editor-mika-after-keys.png" \
    || fail "keys typed into yuki's editor window drew for mika (see $shot_prefix-editor-mika-after-keys.png)"
focus_main
echo "mika's workspace: yuki's key dialog and editor window showed and took nothing"

# yuki's unlock from the account menu: the dialog is back with the typed name; Copy and Save are yuki's.
changed=$(yuki_items_changed)
unlock_from_menu yuki key
shot key-yuki-back
mark_clipboard back
xdotool mousemove --window "$wid" 577 258 click 1 # the dialog's "Copy" of the private key
sleep 0.8
clipboard_matches '*PRIVATE*' || fail "yuki's key dialog did not come back at the unlock (its Copy copied \"$(clipboard | head -c 40)\")"
xdotool mousemove --window "$wid" 400 150 click 1 # the Name field
xdotool key ctrl+a ctrl+c
sleep 0.5
clipboard_matches 'yuki typed this' || fail "the key dialog came back without yuki's typed name (\"$(clipboard)\")"
xdotool mousemove --window "$wid" 545 553 click 1 # "Save changes"
wait_for 1 10 "the key dialog's save did not reach yuki's vault" \
    sh -c "[ \"\$(sqlite3 -readonly '$data/app.sqlite' \"SELECT MAX(updated_at) FROM vault_items WHERE hex(vault_id) = '$yuki_vault'\")\" != '$changed' ] && echo 1 || echo 0"
[ "$(in_vault '!=')" = 0 ] || fail "yuki's save went into mika's vault"
case "$(xdotool getwindowname "$editor")" in *notes.txt*) ;; *) fail "yuki's editor window is titled \"$(xdotool getwindowname "$editor")\"" ;; esac
focus_editor
shot editor-yuki-back
xdotool key ctrl+a ctrl+c
sleep 0.5
clipboard_matches '*kept-by-yuki*' || fail "yuki's editor window lost its unsaved text"
case "$(clipboard)" in *typed-by-mika*) fail "what mika typed reached yuki's editor window" ;; esac
focus_main
echo "yuki's unlock: the key dialog came back with its typed name and saved into yuki's vault; the editor's text too"

# 2. "Edit host" the same way.
xdotool mousemove --window "$wid" 60 65 click 1 # "Hosts"
sleep 1
xdotool mousemove --window "$wid" 512 72 click 1 # "Search hosts..."
sleep 0.5
xdotool type --delay 30 "shell"
sleep 1
xdotool mousemove --window "$wid" 374 158 # the pointer rests on the host "shell", the only card, so its actions show
sleep 0.5
shot hosts-yuki
xdotool mousemove --window "$wid" 484 158 click 1 # its "Edit"
sleep 1.2
xdotool key ctrl+a
xdotool type --delay 20 "yuki typed host"
sleep 0.5
shot host-dialog-yuki
lock_and_sign_in mika 1 host 2
shot host-mika
xdotool mousemove --window "$wid" 512 562 click 1 # where the dialog's "Save changes" was
xdotool key Return
sleep 2
[ "$(in_vault '!=')" = 0 ] || fail "yuki's host dialog saved into mika's vault"
changed=$(yuki_items_changed)
unlock_from_menu yuki host
shot host-yuki-back
xdotool mousemove --window "$wid" 512 562 click 1 # the dialog's "Save changes"
wait_for 1 10 "the host dialog did not come back for yuki, or its save did not reach yuki's vault" \
    sh -c "[ \"\$(sqlite3 -readonly '$data/app.sqlite' \"SELECT MAX(updated_at) FROM vault_items WHERE hex(vault_id) = '$yuki_vault'\")\" != '$changed' ] && echo 1 || echo 0"
[ "$(in_vault '!=')" = 0 ] || fail "yuki's host save went into mika's vault"
echo "the host dialog: nothing of it reached mika; back for yuki, it saved into yuki's vault"

# 3. "Install SSH key" on that host (the fixture's) with its sshd held (SIGSTOP on its listener): yuki's install is
# under way when yuki locks and mika signs in, and ends once mika is in front. Back, yuki finds the dialog closed: a
# click where its "Install Key" was starts no second install.
sleep 1 # the host dialog's exit
xdotool mousemove --window "$wid" 512 72 click 1 # "Search hosts..."
xdotool key ctrl+a
xdotool type --delay 30 "yuki typed host" # the host's name since its save
sleep 1
xdotool mousemove --window "$wid" 374 158 # the pointer rests on its card, the only one, so its actions show
sleep 0.5
xdotool mousemove --window "$wid" 436 158 click 1 # its "Install SSH key"
sleep 1.2
shot install-yuki
listener=$(pgrep -P "$peers_pid" -x sshd | tr '\n' ' ')
[ -n "$listener" ] || fail "no sshd listener under the SSH peers"
held=$listener
kill -STOP $held
xdotool mousemove --window "$wid" 547 437 click 1 # "Install Key"
wait_log "key install started" 0 10
lock_and_sign_in mika "$(log_count "application phase 0")" install "$(log_count "application phase 2")"
[ "$(log_count "key install ended")$(log_count "key install failed")" = 00 ] || fail "the install ended before mika was in front"
kill -CONT $held
held=
wait_log "key install ended" 0 15
shot install-mika
unlock_from_menu yuki install
shot install-yuki-back
xdotool mousemove --window "$wid" 547 437 click 1 # where its "Install Key" was
sleep 2
[ "$(log_count "key install started")" = 1 ] \
    || fail "yuki's install dialog came back after its install had ended, and its Install Key installed again"
echo "yuki's install, ended while mika was in front, closed yuki's dialog"

# 4. A toast yuki started is not drawn in mika's workspace after a switch by the account menu.
xdotool mousemove --window "$wid" 88 20 click 1 # the "SFTP" tab
sleep 1
xdotool mousemove --window "$wid" 100 162 click 3 # the left pane's first row
sleep 0.8
xdotool mousemove --window "$wid" 72 210 click 1 # "Copy Path"
sleep 0.5
shot toast-yuki
xdotool mousemove --window "$wid" 670 20 click 1 # the account menu
sleep 0.8
shot menu-toast
synced=$(log_count "sync indicator: Vault is currently synced") # counted before the switch, whose sync may end at once
xdotool mousemove --window "$wid" 640 90 click 1 # mika's row, under yuki's
wait_log "sync indicator: Vault is currently synced" "$synced" 20
xdotool mousemove --window "$wid" 200 500
sleep 0.8
shot toast-mika
sleep 6 # past the toast's 5 s
shot toast-mika-later
cmp -s "$shots/$shot_prefix-toast-mika.png" "$shots/$shot_prefix-toast-mika-later.png" \
    || fail "yuki's toast was drawn in mika's workspace (see $shot_prefix-toast-mika.png)"
echo "yuki's toast was not drawn in mika's workspace"

# 5. Forget with unsaved editor text asks first; Cancel keeps everything, Discard forgets.
xdotool mousemove --window "$wid" 670 20 click 1
sleep 0.8
xdotool mousemove --window "$wid" 640 90 click 1 # yuki's row ("Unlocked")
sleep 2
forget
sleep 1.5
shot forget-asked
[ "$(query "SELECT COUNT(*) FROM accounts WHERE username = 'yuki'")" = 1 ] \
    || fail "Forget went on without asking about the editor's unsaved text"
[ "$(log_count "application phase 0")" = 3 ] || fail "Forget locked before the question was answered"
focus_editor # the question is in the editor window, which a bare X server does not raise
shot forget-question
eval "$(xdotool getwindowgeometry --shell "$editor")"
xdotool mousemove $((X + WIDTH / 2 + 55)) $((Y + HEIGHT / 2 + 27)) click 1 # the question's "Cancel", centred
sleep 1.5
[ "$(query "SELECT COUNT(*) FROM accounts WHERE username = 'yuki'")" = 1 ] || fail "Cancel forgot the account"
focus_editor
xdotool key ctrl+a ctrl+c
sleep 0.5
clipboard_matches '*kept-by-yuki*' || fail "after Cancel the editor window lost its text"
forget
sleep 1.5
focus_editor
shot forget-question-again
eval "$(xdotool getwindowgeometry --shell "$editor")"
xdotool mousemove $((X + WIDTH / 2 + 134)) $((Y + HEIGHT / 2 + 27)) click 1 # the question's "Discard"
wait_query "SELECT COUNT(*) FROM accounts WHERE username = 'yuki'" 0 20 "Discard did not go on with Forget"
editor_shown() { xdotool search --onlyvisible --name '' 2> /dev/null | grep -cx "$editor"; }
wait_for 0 10 "the forgotten account's editor window stayed open" editor_shown
shot forgotten
echo "Forget asked about the editor's unsaved text and went on only after Discard"

quit_program
echo "screenshots in $shots"
