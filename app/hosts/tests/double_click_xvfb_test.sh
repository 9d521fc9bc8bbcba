#!/usr/bin/env bash
# Double clicks made with real X input (xdotool) in the workspace's real window on an X server (Xvfb), against the
# sshd fixture, in Vornhale Dark and Light: a host card opens its SSH tab and a second double click brings that tab
# back; a snippet package card opens the package; a host in the SFTP host picker connects its pane and a folder in
# the pane opens. The program leads the walk (it writes what to press; this script plays it) and takes the host-key
# question over the connecting tab, the hosts view and the new-host dialog as screenshots, to $VH_DOUBLE_SHOTS
# (default: a temporary folder).
# Usage: double_click_xvfb_test.sh path/to/double_click_shot. Exits 77 (skipped) without xvfb-run or xdotool.
set -euo pipefail

program=$1
xvfb_screen=1280x800
xvfb_tools=(xdotool)
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

shots=${VH_DOUBLE_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
xvfb_scratch
status=0
for theme in dark light; do
    out=$work/out-$theme
    steps=$work/steps-$theme
    mkdir -p "$steps"
    VH_DOUBLE_THEME=$theme VH_DOUBLE_STEPS="$steps" VH_DOUBLE_HOST_KEY_SHOT="$shots/host-key-question-$theme.png" \
        VH_DOUBLE_HOSTS_SHOT="$shots/hosts-$theme.png" VH_DOUBLE_HOST_DIALOG_SHOT="$shots/host-dialog-$theme.png" \
        timeout 200 "$program" > "$out" 2> "$work/err-$theme" &
    pid=$!
    window=
    n=0
    while kill -0 "$pid" 2> /dev/null; do
        cmd=$steps/$n.cmd
        if [ ! -f "$cmd" ]; then
            sleep 0.05
            continue
        fi
        if [ -z "$window" ]; then
            window=$(xdotool search --onlyvisible --name '^Vornhale double click$' | head -n 1)
            eval "$(xdotool getwindowgeometry --shell "$window")" # X and Y: the window's place on the screen
        fi
        while read -r verb a b; do
            case $verb in
                move) xdotool mousemove $((X + a)) $((Y + b)) ;;
                click) xdotool click 1 ;;
                # Two presses 90 ms apart, as a hand makes them.
                double) xdotool click --repeat 2 --delay 90 1 ;;
                key) xdotool key "$a" ;;
            esac
            sleep 0.15
        done < "$cmd"
        touch "$steps/$n.done"
        n=$((n + 1))
    done
    wait "$pid" || status=1
    pid=
    echo "$theme:"
    cat "$out"
    for shot in hosts host-key-question host-dialog; do
        [ -s "$shots/$shot-$theme.png" ] || { echo "$theme: no $shot screenshot"; status=1; }
    done
    if grep -q '^check .* bad' "$out" || [ "$(grep -c '^check .* ok' "$out")" -lt 9 ]; then
        echo "$theme: checks failed"
        tail -n 40 "$work/err-$theme"
        status=1
    fi
done
echo "screenshots in $shots"
exit $status
