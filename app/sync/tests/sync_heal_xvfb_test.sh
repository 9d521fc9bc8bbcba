#!/usr/bin/env bash
# The sync heals itself in the real program's window on an X server (Xvfb), against the reference server and a
# Secret Service of its own, driven with xdotool: with the server down a host changed in its dialog waits in the
# outbox; once the server is back on its port the change arrives there by itself within a minute, without another
# change or a restart. Then the program is killed (SIGKILL) while a push is on the wire, after the server applied it
# and before its answer came back; restarted and unlocked, it finishes the push with nothing lost, nothing applied
# twice and no conflict to review.
# Usage: sync_heal_xvfb_test.sh vornhale vornhale-devserver register_account other_device screen_png
# Exits 77 (skipped) without Xvfb, xdotool, sqlite3 or curl.
set -euo pipefail

program=$1
devserver=$2
register=$3
other_device=$4
screen_png=$5
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=800x630
xvfb_tools=(xdotool sqlite3 curl dbus-run-session gnome-keyring-daemon)
xvfb_wrap=(sh "$here/../../../platform/secret_store/tests/with_keyring.sh")
source "$here/../../../ui/tests/under_xvfb.sh"

shots=${VH_SYNC_HEAL_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
shot_prefix=sync-heal
source "$here/../../testing/xvfb_program.sh"

server_query() { sqlite3 -readonly "$work/server/devserver.sqlite" "$1" 2> /dev/null || true; }
outbox() { query "SELECT count(*) FROM sync_outbox"; }
conflicts() { query "SELECT count(*) FROM sync_conflicts"; }
server_version() { server_query "SELECT max(version) FROM vault_items"; }
push_delay() { # milliseconds before a push's answer leaves the server
    curl -sf -X POST -H "X-Devserver-Admin: $admin_token" -H "Content-Type: application/json" \
        -d "{\"push_reply_delay_ms\":$1}" "$base/admin/sync-settings" > /dev/null || fail "could not set the push delay"
}
start_server 0
port=$started_port
base="http://127.0.0.1:$port"
"$register" "$base" yara yara@example.test "pw-yara-1234" > /dev/null || fail "could not register the account"
"$other_device" "$base" yara "pw-yara-1234" web web.example.org > /dev/null || fail "the other device's push"

start_program
enter_workspace "yara"
sleep 0.5
echo "signed in with the other device's host"

# The server goes away; the host is changed; the change waits.
stop_server
edit_first_host "down.example.org"
wait_for 1 20 "the changed host waits in the outbox" outbox
wait_log "sync indicator: Can't reach sync server" 0 30
shot unreachable
# Back on the same port: the change arrives by itself, within a minute.
synced=$(log_count "sync indicator: Vault is currently synced")
start_server "$port"
back_at=$SECONDS
wait_for 0 60 "the change pushed by itself after the server came back" outbox
wait_for 2 10 "the server holds the change" server_version
wait_log "sync indicator: Vault is currently synced" "$synced" $((60 - (SECONDS - back_at)))
echo "server back: the change arrived by itself in $((SECONDS - back_at)) s"
shot back

# A push whose answer never arrives: the server applies it, the program is killed before the answer. The server
# holds the answer, and is itself held (stopped) from when the push is seen applied until the program is gone.
push_delay 4000
edit_first_host "killed.example.org"
wait_for 3 20 "the server applied the push" server_version
kill -STOP "$server"
kill -9 "$pid" || { kill -CONT "$server"; fail "the program was gone before the kill"; }
wait "$pid" 2> /dev/null || true
pid=
kill -CONT "$server"
[ "$(outbox)" = 1 ] || fail "the killed push should still wait in the outbox (it is $(outbox))"
push_delay 0

# Restarted and unlocked: the push completes, applied once, with nothing to review. The new run's log starts empty.
mv "$log" "$work/first-run.log"
start_program
xdotool type --delay 30 "pw-yara-1234"
xdotool key Return
wait_log "application phase 2" 0 60
wait_for 0 30 "the repeated push answered as applied" outbox
wait_for 0 5 "no conflict" conflicts
[ "$(server_version)" = 3 ] || fail "the push was applied twice (server version $(server_version))"
[ "$(query "SELECT count(*) FROM vault_items WHERE is_deleted = 0")" = 1 ] || fail "the host is not there once"
[ "$(query "SELECT min(server_version) FROM vault_items")" = 3 ] || fail "the local copy is not at the pushed version"
wait_log "sync indicator: Vault is currently synced" 0 30
[ "$(log_count "conflicts with the server copy")" = 0 ] || fail "a conflict came back after the restart"
sleep 0.5
shot restarted
echo "killed during a push, restarted: nothing lost, applied once, no conflict"

quit_program
echo "screenshots in $shots"
