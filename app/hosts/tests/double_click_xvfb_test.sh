#!/usr/bin/env bash
# Double clicks made with real X input (xdotool) in the workspace's real window on an X server (Xvfb), against the
# sshd fixture, in Vornhale Dark and Light: a host card opens its SSH tab and a second double click brings that tab
# back; a snippet package card opens the package; a host in the SFTP host picker connects its pane and a folder in
# the pane opens. The program leads the walk (it writes what to press; this script plays it) and takes the host-key
# question over the connecting tab, the hosts view and the new-host dialog as screenshots, to $VH_DOUBLE_SHOTS
# (default: a temporary folder).
# Usage: double_click_xvfb_test.sh path/to/double_click_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
shots_var=VH_DOUBLE_SHOTS
source "$(dirname "$0")/../../testing/xvfb_walk.sh"
for theme in dark light; do
    out=$work/out-$theme
    steps=$work/steps-$theme
    mkdir -p "$steps"
    VH_DOUBLE_THEME=$theme VH_DOUBLE_STEPS="$steps" VH_DOUBLE_HOST_KEY_SHOT="$shots/host-key-question-$theme.png" \
        VH_DOUBLE_HOSTS_SHOT="$shots/hosts-$theme.png" VH_DOUBLE_HOST_DIALOG_SHOT="$shots/host-dialog-$theme.png" \
        timeout 200 "$program" > "$out" 2> "$work/err-$theme" &
    pid=$!
    play_steps "$steps" "$pid" '^Vornhale double click$'
    wait "$pid" || status=1
    pid=
    walk_result "$theme" "$out" "$work/err-$theme" 9 hosts host-key-question host-dialog
done
echo "screenshots in $shots"
exit $status
