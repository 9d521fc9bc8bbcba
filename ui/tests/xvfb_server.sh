#!/usr/bin/env bash
# Runs a command with DISPLAY set to an X server of its own (Xvfb), stopped when the command ends; exits with the
# command's status. The server picks a free display number itself (-displayfd): xvfb-run -a picks one before its
# server starts, so two tests starting at once could take the same number, and the second then reached the first
# one's server without its cookie ("Authorization required").
# Usage: xvfb_server.sh "SERVER OPTIONS" command [args...]
set -euo pipefail

server_options=$1
shift
number_file=$(mktemp)
server=
stop_server() {
    if [ -n "$server" ] && kill -0 "$server" 2> /dev/null; then
        kill "$server" 2> /dev/null || true
        wait "$server" 2> /dev/null || true
    fi
    rm -f "$number_file"
}
trap stop_server EXIT

# shellcheck disable=SC2086 # the options are words
Xvfb -displayfd 3 -nolisten tcp $server_options 3> "$number_file" 2> /dev/null &
server=$!
# The number is written once the server takes connections.
for _ in $(seq 400); do
    if grep -q '^[0-9][0-9]*$' "$number_file" 2> /dev/null; then
        break
    fi
    kill -0 "$server" 2> /dev/null || { echo "xvfb_server.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
number=$(head -n 1 "$number_file")
[ -n "$number" ] || { echo "xvfb_server.sh: Xvfb gave no display number" >&2; exit 1; }

status=0
DISPLAY=:$number "$@" || status=$?
exit "$status"
