#!/usr/bin/env bash
# Runs ssh_tab_cat, and OpenSSH's ssh inside alacritty when installed, against one loopback sshd on one Xvfb
# display in alternating rounds (same server, same cipher); prints each wall time and the medians.
# Usage: run_under_xvfb.sh path/to/ssh_tab_cat [rounds] [megabytes]
set -euo pipefail
bin=$1
rounds=${2:-3}
mb=${3:-100}
if [ -z "${VH_IN_XVFB:-}" ]; then
    export VH_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi
unset QT_QPA_PLATFORM
work=$(mktemp -d)
mkfifo "$work/hold"
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
"$bin" --make "$work/corpus.txt" "$mb"
mkdir "$work/info"
# The server lives until the fifo's writer (this shell's descriptor 3) closes.
"$bin" --serve "$work/info" < "$work/hold" > "$work/serve.out" &
server_pid=$!
exec 3> "$work/hold"
for _ in $(seq 100); do [ -s "$work/serve.out" ] && break; sleep 0.1; done
port=$(cat "$work/info/port")
user=$(cat "$work/info/user")
key=$(cat "$work/info/key")
declare -A times
median() { sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
for ((i = 0; i < rounds; ++i)); do
    t=$( { /usr/bin/time -f %e "$bin" --tab "$work/info" "$work/corpus.txt" > "$work/ours.out"; } 2>&1 | tail -n 1)
    cat "$work/ours.out"
    times[vornhale]+="$t "
    if command -v alacritty > /dev/null; then
        t=$( { /usr/bin/time -f %e alacritty -o window.dimensions.columns=200 -o window.dimensions.lines=60 \
            -e ssh -F /dev/null -i "$key" -p "$port" -o Ciphers=chacha20-poly1305@openssh.com \
            -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -t "$user@127.0.0.1" \
            cat "$work/corpus.txt"; } 2>&1 | tail -n 1)
        times[alacritty_ssh]+="$t "
    fi
done
exec 3>&-
for name in "${!times[@]}"; do
    echo "$name: ${times[$name]}-> median $(tr ' ' '\n' <<< "${times[$name]}" | grep . | median) s"
done
