#!/usr/bin/env bash
# Runs ssh_tab_cat, and OpenSSH's ssh inside alacritty when installed, against one loopback sshd on one Xvfb
# display in alternating rounds (same server, same cipher); prints each wall time and the medians.
# Usage: run_under_xvfb.sh path/to/ssh_tab_cat [rounds] [megabytes]
set -euo pipefail
bin=$1
rounds=${2:-3}
mb=${3:-100}
source "$(dirname "$0")/../common/cat_under_xvfb.sh"

mkfifo "$work/hold"
mkdir "$work/info"
# The server lives until the fifo's writer (this shell's descriptor 3) closes.
"$bin" --serve "$work/info" < "$work/hold" > "$work/serve.out" &
bench_pids+=($!)
exec 3> "$work/hold"
for _ in $(seq 100); do [ -s "$work/serve.out" ] && break; sleep 0.1; done
port=$(cat "$work/info/port")
user=$(cat "$work/info/user")
key=$(cat "$work/info/key")
for ((i = 0; i < rounds; ++i)); do
    timed vornhale "$bin" --tab "$work/info" "$corpus"
    if command -v alacritty > /dev/null; then
        timed alacritty_ssh alacritty -o window.dimensions.columns=200 -o window.dimensions.lines=60 \
            -e ssh -F /dev/null -i "$key" -p "$port" -o Ciphers=chacha20-poly1305@openssh.com \
            -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -t "$user@127.0.0.1" \
            cat "$corpus"
    fi
done
exec 3>&-
print_medians
