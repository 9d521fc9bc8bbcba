# Sourced by the real-window tests of SSH tabs (after ui/tests/under_xvfb.sh, with `program`, `devserver`, `peers`,
# `screen_png`, `shots` and `shot_prefix` set): the steps of xvfb_program.sh and the SSH peers (ssh_peers), with
# the helpers these tests share: the tab count from the log, the sshd fixture's connections, the palette.

source "$(dirname "${BASH_SOURCE[0]}")/../../testing/xvfb_program.sh"
peers_pid=
cleanup() {
    # The peers end with their standard input and remove their servers' folders; stopped only when they hang.
    exec 9>&- 2> /dev/null || true
    for _ in $(seq 1 50); do
        [ -n "$peers_pid" ] && kill -0 "$peers_pid" 2> /dev/null || break
        sleep 0.1
    done
    stop_processes "$peers_pid"
    xvfb_program_cleanup
}
trap cleanup EXIT

fail() { report_failure "$*" "$shots/$shot_prefix-failed.png" "$work/peers.out"; }
last_tabs() { grep -F "tabs: " "$log" | tail -n 1 | sed -nE 's/.*tabs: ([0-9]+) open.*/\1/p'; }
wait_tabs() { # count seconds
    local deadline=$((SECONDS + $2))
    until [ "$(last_tabs)" = "$1" ]; do
        [ $SECONDS -lt $deadline ] || fail "not $1 tabs open within $2 s (the log says $(last_tabs))"
        sleep 0.1
    done
}
wait_file() { # path seconds what
    local deadline=$((SECONDS + $2))
    until [ -e "$1" ]; do
        [ $SECONDS -lt $deadline ] || fail "$3"
        sleep 0.1
    done
}
# The connections the sshd fixture holds, as its side sees them: established (01) on its port, in /proc/net/tcp.
connections() {
    awk -v port="$(printf '%04X' "$sshd_port")" 'NR > 1 && $4 == "01" && substr($2, length($2) - 3) == port' \
        /proc/net/tcp | wc -l
}
wait_connections() { # count seconds what
    local deadline=$((SECONDS + $2))
    until [ "$(connections)" -eq "$1" ]; do
        [ $SECONDS -lt $deadline ] || fail "$3 ($(connections) connections to the sshd fixture)"
        sleep 0.1
    done
}
palette() { # the command palette's entry, then the text typed on its page
    xdotool key ctrl+shift+p
    sleep 0.8
    xdotool type --delay 20 "$1"
    xdotool key Return
    if [ -n "${2:-}" ]; then
        sleep 0.8
        xdotool type --delay 20 "$2"
        xdotool key Return
    fi
}
# The SSH peers as another device of the account saves them (with "stranger", also a host whose key is not trusted),
# running while their standard input stays open; sets
# sshd_port, reset_port and sshd_home (the fixture's home, where its SFTP starts).
start_peers() { # user password [stranger]
    mkfifo "$work/peers.in"
    "$peers" "$base" "$1" "$2" "$work/peers.ready" ${3:+"$3"} < "$work/peers.in" > "$work/peers.out" 2>&1 &
    peers_pid=$!
    exec 9> "$work/peers.in"
    wait_file "$work/peers.ready" 60 "the SSH peers did not start"
    read -r sshd_port reset_port sshd_home < "$work/peers.ready"
}
