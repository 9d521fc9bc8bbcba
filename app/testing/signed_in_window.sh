# Sourced by the real-window tests of the signed-in program, after ui/tests/under_xvfb.sh, with `program`,
# `devserver`, `register`, `screen_png`, `shots` and `shot_prefix` set: `fail`, `log_count`, `wait_log` and
# `signed_in_start user [VAR=value...]`, which starts the reference server on a free port, registers the account
# (password "pw-<user>-1234"), starts the program on a fresh data folder with the given variables, signs in and
# waits for the workspace. Sets work, data, log, pid, server, base and wid; on exit both processes are stopped and
# the folder removed.

work=$(mktemp -d)
pid=
server=
signed_in_cleanup() {
    for p in "$pid" "$server"; do
        if [ -n "$p" ] && kill -0 "$p" 2> /dev/null; then
            kill "$p" 2> /dev/null || true
            wait "$p" 2> /dev/null || true
        fi
    done
    rm -rf "$work"
}
trap signed_in_cleanup EXIT

data=$work/data
log=$data/logs/Vornhale.log
fail() {
    {
        echo "FAILED: $*"
        "$screen_png" "$shots/$shot_prefix-failed.png" 2> /dev/null && echo "screen at the failure: $shots/$shot_prefix-failed.png"
        echo "--- program log"
        tail -n 80 "$log" 2> /dev/null || true
        echo "--- program errors"
        tail -n 60 "$work/program.err" || true
    } >&2
    exit 1
}
log_count() { grep -cF -- "$1" "$log" 2> /dev/null || true; }
wait_log() { # text count seconds
    local deadline=$((SECONDS + $3))
    until [ "$(log_count "$1")" -gt "$2" ]; do
        kill -0 "$pid" 2> /dev/null || fail "the program exited while waiting for \"$1\""
        [ $SECONDS -lt $deadline ] || fail "no \"$1\" in the log within $3 s"
        sleep 0.1
    done
}

signed_in_start() { # user [VAR=value...]
    local user=$1
    shift
    "$devserver" --port 0 --data "$work/server" > "$work/server.out" 2>&1 &
    server=$!
    local deadline=$((SECONDS + 20))
    until grep -qs '^listening on ' "$work/server.out"; do
        kill -0 "$server" 2> /dev/null || fail "the reference server exited: $(cat "$work/server.out")"
        [ $SECONDS -lt $deadline ] || fail "the reference server did not start"
        sleep 0.05
    done
    local port
    port=$(sed -nE 's/^listening on 127\.0\.0\.1:([0-9]+).*/\1/p' "$work/server.out" | head -n 1)
    base="http://127.0.0.1:$port"
    "$register" "$base" "$user" "$user@example.test" "pw-$user-1234" > /dev/null || fail "could not register the account"

    mkdir -p "$data/logs"
    env "$@" VORNHALE_DATA_DIR="$data" VORNHALE_API_BASE="$base/" VORNHALE_LOG="vornhale=debug,warn" \
        "$program" > "$work/program.out" 2>> "$work/program.err" &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vornhale$' | head -n 1) || true
    [ -n "$wid" ] || fail "the window \"Vornhale\" did not appear"
    wait_log "first frame drawn" 0 20
    timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
    sleep 0.5 # the sign-in screen's field takes the focus with its first frame
    xdotool type --delay 30 "$user"
    xdotool key Tab
    xdotool type --delay 30 "pw-$user-1234"
    xdotool key Return
    wait_log "application phase 2" 0 60
    sleep 1
}

# Waits for the program to end by itself and checks its status.
wait_exit() { # status what
    local deadline=$((SECONDS + 60))
    while kill -0 "$pid" 2> /dev/null; do
        [ $SECONDS -lt $deadline ] || fail "$2 did not end the program within 60 s"
        sleep 0.05
    done
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq "$1" ] || fail "the program exited with status $status after $2"
}
