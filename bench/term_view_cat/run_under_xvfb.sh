#!/usr/bin/env bash
# Runs ours, and xterm and alacritty when installed, on one Xvfb display in alternating rounds: each shows the same
# 200×60 grid of 7×14 px cells in DejaVu Sans Mono 12 px with 10,000 lines of history, runs `cat` of the corpus and
# then draws an end marker; each is timed by the same watcher from its exec until the marker is on the screen (the
# last byte drawn). Prints each wall time and the medians.
# Usage: run_under_xvfb.sh path/to/term_view_cat [rounds] [megabytes]
set -euo pipefail
bin=$1
rounds=${2:-3}
mb=${3:-100}
source "$(dirname "$0")/../common/cat_under_xvfb.sh"

# The marker: the first row pure red, the second pure green, then a moment for the watcher to see it.
cat > "$work/payload.sh" << PAYLOAD
cat '$corpus'
printf '\033[0m\033[H\033[2J\033[48;2;255;0;0m%200s\033[48;2;0;255;0m%200s\033[0m' '' ''
sleep 0.5
PAYLOAD
history=10000
for ((i = 0; i < rounds; ++i)); do
    watched vornhale "$bin" --run "sh $work/payload.sh"
    if command -v xterm > /dev/null; then
        # Xft's DejaVu Sans Mono at 12 px, its line height scaled from 15 px to the others' 14; no border or
        # scrollbar around the grid.
        watched xterm xterm -fa 'DejaVu Sans Mono:pixelsize=12' -xrm 'XTerm*scaleHeight: 0.9' -geometry 200x60 \
            -b 0 +sb -sl "$history" -e sh "$work/payload.sh"
    fi
    if command -v alacritty > /dev/null; then
        # 9 pt is 12 px at the 96 dpi alacritty assumes; its line is 1 px shorter to give the others' 7×14 cells.
        watched alacritty alacritty -o 'font.normal.family="DejaVu Sans Mono"' -o font.size=9 -o font.offset.y=-1 \
            -o window.dimensions.columns=200 -o window.dimensions.lines=60 -o window.padding.x=0 \
            -o window.padding.y=0 -o scrolling.history="$history" -e sh "$work/payload.sh"
    fi
done
print_medians
