# Sourced by the gallery's real-window tests after `set -euo pipefail`: runs the calling script again under Xvfb
# (Qt's xcb platform) and gives it a work folder, the gallery's output log, clean-up of the processes it starts,
# and waiting for the gallery's state lines. Before sourcing, a script may set `xvfb_tools` (commands it needs;
# missing ones skip the test with 77) and `xvfb_wrap` (a command the X server runs inside, such as a private
# D-Bus session). Sourced without arguments, so "$@" here is the calling script's.

source "$(dirname "${BASH_SOURCE[0]}")/../../../ui/tests/under_xvfb.sh"

work=$(mktemp -d)
log=$work/gallery.out
pid=
# Further processes the script starts (an input-method daemon); ended at exit like the gallery.
extra_pids=()
cleanup() {
    for p in $pid ${extra_pids[@]+"${extra_pids[@]}"}; do
        if kill -0 "$p" 2> /dev/null; then
            kill "$p" 2> /dev/null || true
            wait "$p" 2> /dev/null || true
        fi
    done
    [ -n "${VH_KEEP_LOG:-}" ] && cp "$work/gallery.err" "$VH_KEEP_LOG" || true
    rm -rf "$work"
}
trap cleanup EXIT

# To stderr: it may run inside a command substitution, whose failure then ends the script (set -e).
fail() {
    {
        echo "FAILED: $*"
        echo "--- gallery output"
        tail -n 40 "$log" || true
        echo "--- gallery errors"
        tail -n 40 "$work/gallery.err" || true
    } >&2
    exit 1
}

# Waits (at most 20 s) for a state line matching the extended regex $1; prints the last such line.
wait_for() {
    local deadline=$((SECONDS + 20))
    until grep -q -E -- "$1" "$log"; do
        kill -0 "$pid" 2> /dev/null || fail "the gallery exited while waiting for /$1/"
        [ $SECONDS -lt $deadline ] || fail "no state matching /$1/ within 20 s"
        sleep 0.05
    done
    grep -E -- "$1" "$log" | tail -n 1
}
# Lines of the log before the latest input: wait_since looks only at states printed after it, so a state an
# earlier step left behind does not pass for the answer to the next input.
marker=0
mark() { marker=$(wc -l < "$log"); }
wait_since() {
    local deadline=$((SECONDS + 20))
    until tail -n +$((marker + 1)) "$log" | grep -q -E -- "$1"; do
        kill -0 "$pid" 2> /dev/null || fail "the gallery exited while waiting for /$1/"
        [ $SECONDS -lt $deadline ] || fail "no new state matching /$1/ within 20 s"
        sleep 0.05
    done
    tail -n +$((marker + 1)) "$log" | grep -E -- "$1" | tail -n 1
}
# The value of key $1 in the state line $2.
field() { sed -E "s/.* $1=([^ ]*).*/\\1/" <<< " $2"; }
