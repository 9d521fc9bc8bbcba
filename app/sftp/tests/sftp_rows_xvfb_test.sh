#!/usr/bin/env bash
# The SFTP browser's rows in a real window on an X server (Xvfb) against the sshd fixture, in Vornhale Dark and
# Light: the program leads a walk step by step (it writes what to press, xdotool plays it): drop targets lit by a
# drag from the other pane and unlit over the items' own folder, a drop on a file row, F2's name box replacing the
# selected part of a name as typed, busy badges and spinners
# while the host's SFTP server is stopped, and Delete on an arriving entry stopping its upload. Screenshots go to
# $VH_SFTP_SHOTS (default: a temporary folder).
# Usage: sftp_rows_xvfb_test.sh path/to/sftp_rows_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
shots_var=VH_SFTP_SHOTS
source "$(dirname "$0")/../../testing/xvfb_walk.sh"
for theme in dark light; do
    out=$work/out-$theme
    steps=$work/steps-$theme
    mkdir -p "$steps"
    VH_SFTP_THEME=$theme VH_SFTP_STEPS="$steps" VH_SFTP_ROWS_SHOT="$shots/sftp-rows-$theme.png" \
        VH_SFTP_HIGHLIGHT_SHOT="$shots/sftp-rows-lit-$theme.png" VH_SFTP_BUSY_SHOT="$shots/sftp-rows-busy-$theme.png" \
        timeout 240 "$program" > "$out" 2>&1 &
    pid=$!
    play_steps "$steps" "$pid" '^SFTP rows$'
    wait $pid || status=1
    pid=
    echo "$theme:"
    cat "$out"
    for shot in sftp-rows sftp-rows-lit sftp-rows-busy; do
        [ -s "$shots/$shot-$theme.png" ] || { echo "$theme: no $shot screenshot"; status=1; }
    done
    if grep -q '^check .* bad' "$out" || [ "$(grep -c '^check .* ok' "$out")" -lt 17 ]; then
        echo "$theme: checks failed"
        status=1
    fi
done
echo "screenshots in $shots"
exit $status
