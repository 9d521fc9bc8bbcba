# Sourced by the real-window journeys of the program (after `set -euo pipefail`): reading the program's log and
# quitting it. The caller sets `log` (the program's log file) and `pid` (its process) and defines `fail`.

log_count() { grep -cF -- "$1" "$log" 2> /dev/null || true; }
# Waits until the log holds more than `count` lines with the text.
wait_log() { # text count seconds
    local deadline=$((SECONDS + $3))
    until [ "$(log_count "$1")" -gt "$2" ]; do
        kill -0 "$pid" 2> /dev/null || fail "the program exited while waiting for \"$1\""
        [ $SECONDS -lt $deadline ] || fail "no \"$1\" in the log within $3 s"
        sleep 0.1
    done
}
# Quits the program as a user does (ctrl+q) and checks that it ended within 10 s with status 0.
quit_program() {
    xdotool key ctrl+q
    local deadline=$((SECONDS + 10)) status=0
    while kill -0 "$pid" 2> /dev/null; do
        [ $SECONDS -lt $deadline ] || fail "the program did not quit within 10 s"
        sleep 0.05
    done
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 0 ] || fail "the program exited with status $status"
}
# Ends each process whose id is given and still runs (empty ids are skipped).
stop_processes() {
    for p in "$@"; do
        if [ -n "$p" ] && kill -0 "$p" 2> /dev/null; then
            kill "$p" 2> /dev/null || true
            wait "$p" 2> /dev/null || true
        fi
    done
}
# The failure's report on standard error, then exit 1: the message, the screen at the failure (saved with
# `screen_png` as `png`), the program's log, the end of its standard error ($work/program.err) and the files named.
report_failure() { # message png [file...]
    {
        echo "FAILED: $1"
        "$screen_png" "$2" 2> /dev/null && echo "screen at the failure: $2"
        echo "--- program log"
        cat "$log" 2> /dev/null || true
        echo "--- program errors"
        tail -n 60 "$work/program.err" || true
        for file in "${@:3}"; do
            echo "--- $file"
            cat "$file" 2> /dev/null || true
        done
    } >&2
    exit 1
}
