#!/usr/bin/env bash
# Runs term_view_cat, and xterm and alacritty when installed, on one Xvfb display in alternating rounds; prints
# each wall time and the medians. Usage: run_under_xvfb.sh path/to/term_view_cat [rounds] [megabytes]
set -euo pipefail
bin=$1
rounds=${2:-3}
mb=${3:-100}
source "$(dirname "$0")/../common/cat_under_xvfb.sh"

for ((i = 0; i < rounds; ++i)); do
    timed vornhale "$bin" "$corpus"
    if command -v xterm > /dev/null; then
        timed xterm xterm -geometry 200x60 -e cat "$corpus"
    fi
    if command -v alacritty > /dev/null; then
        timed alacritty alacritty -o window.dimensions.columns=200 -o window.dimensions.lines=60 -e cat "$corpus"
    fi
done
print_medians
