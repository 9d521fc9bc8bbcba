# Sourced by the real-window tests of the signed-in program, after ui/tests/under_xvfb.sh, with `program`,
# `devserver`, `register`, `screen_png`, `shots` and `shot_prefix` set: the steps of xvfb_program.sh and
# `signed_in_start user [VAR=value...]`, which starts the reference server on a free port, registers the account
# (password "pw-<user>-1234"), starts the program on a fresh data folder with the given variables, signs in and
# waits for the workspace. Sets base and wid besides what xvfb_program.sh sets.

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_program.sh"

signed_in_start() { # user [VAR=value...]
    local user=$1
    shift
    start_server 0
    base="http://127.0.0.1:$started_port"
    "$register" "$base" "$user" "$user@example.test" "pw-$user-1234" > /dev/null || fail "could not register the account"
    start_program "$@"
    sign_in "$user"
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
