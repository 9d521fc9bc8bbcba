#!/usr/bin/env bash
# Runs term_view_cat, and xterm and alacritty when installed, on one Xvfb display in alternating rounds; prints
# each wall time and the medians. Usage: run_under_xvfb.sh path/to/term_view_cat [rounds] [megabytes]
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
trap 'rm -rf "$work"' EXIT
"$bin" --make "$work/corpus.txt" "$mb"
declare -A times
median() { sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
for ((i = 0; i < rounds; ++i)); do
    t=$( { /usr/bin/time -f %e "$bin" "$work/corpus.txt" > "$work/ours.out"; } 2>&1 | tail -n 1)
    cat "$work/ours.out"
    times[vornhale]+="$t "
    if command -v xterm > /dev/null; then
        t=$( { /usr/bin/time -f %e xterm -geometry 200x60 -e cat "$work/corpus.txt"; } 2>&1 | tail -n 1)
        times[xterm]+="$t "
    fi
    if command -v alacritty > /dev/null; then
        t=$( { /usr/bin/time -f %e alacritty -o window.dimensions.columns=200 -o window.dimensions.lines=60 \
            -e cat "$work/corpus.txt"; } 2>&1 | tail -n 1)
        times[alacritty]+="$t "
    fi
done
for name in "${!times[@]}"; do
    echo "$name: ${times[$name]}-> median $(tr ' ' '\n' <<< "${times[$name]}" | grep . | median) s"
done
