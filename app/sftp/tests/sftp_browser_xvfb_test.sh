#!/usr/bin/env bash
# The SFTP browser in a real window on an X server (Xvfb) against the sshd fixture, in Vornhale Dark and Light:
# xdotool drags the divider between the panes to the left, then a local file's row onto the remote pane, the progress toast shows, the file arrives on the host and
# the pane lists it; a screenshot of each theme, and one of the left pane's host picker with a group opened in place.
# Then a walk the program leads step by step (it writes what to press, xdotool plays it): the remote pane's filter
# unfolds, filters and folds on Escape; right clicks open the menus (a host's row offers "Download" and "Download…",
# only "Download…" while the other pane picks a host; this computer's ".." row "Reveal in file manager"; the host's
# pane "Copy Address", which copies it), the host picker's filter unfolds, filters and folds on Escape (screenshots);
# a new folder is named by typing into its box (its default name selected); an expanded folder renamed with F2 stays
# open and selected; the delete question answered with Enter (screenshot); permissions saved from the row menu's dialog (toast screenshot, mode on disk); a
# control-double-click opens nothing and a double click opens the file clicked; the window narrowed to 800 px keeps both panes' headers inside them,
# with the filter folded and open (screenshots).
# Screenshots go to $VH_SFTP_SHOTS (default: a temporary folder).
# Usage: sftp_browser_xvfb_test.sh path/to/sftp_browser_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
shots_var=VH_SFTP_SHOTS
source "$(dirname "$0")/../../testing/xvfb_walk.sh"
for theme in dark light; do
    points=$work/points-$theme
    out=$work/out-$theme
    steps=$work/steps-$theme
    mkdir -p "$steps"
    VH_SFTP_THEME=$theme VH_SFTP_SHOT="$shots/sftp-browser-$theme.png" VH_SFTP_PICKER_SHOT="$shots/sftp-picker-$theme.png" \
        VH_SFTP_DRAG_POINTS="$points" VH_SFTP_STEPS="$steps" VH_SFTP_TOAST_SHOT="$shots/sftp-permissions-toast-$theme.png" \
        VH_SFTP_DELETE_SHOT="$shots/sftp-delete-question-$theme.png" \
        VH_SFTP_DRAG_SHOT="$shots/sftp-drag-preview-$theme.png" \
        VH_SFTP_ROW_MENU_SHOT="$shots/sftp-row-menu-$theme.png" VH_SFTP_PARENT_MENU_SHOT="$shots/sftp-parent-menu-$theme.png" \
        VH_SFTP_PANE_MENU_SHOT="$shots/sftp-pane-menu-$theme.png" VH_SFTP_PICKER_FILTER_SHOT="$shots/sftp-picker-filter-$theme.png" \
        VH_SFTP_NARROW_SHOT="$shots/sftp-800-$theme.png" VH_SFTP_NARROW_FILTER_SHOT="$shots/sftp-800-filter-$theme.png" \
        timeout 180 "$program" > "$out" 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
        [ -s "$points" ] || ! kill -0 $pid 2> /dev/null && break
        sleep 0.1
    done
    if [ -s "$points" ]; then
        read -r x1 y1 x2 y2 x3 y3 x4 < "$points"
        window=$(xdotool search --name "SFTP browser" | head -n 1)
        eval "$(xdotool getwindowgeometry --shell "$window")" # X and Y: the window's place on the screen
        if [ -n "${x4:-}" ]; then
            xdotool mousemove $((X + x3)) $((Y + y3)) mousedown 1
            for step in 1 2 3 4 5 6 7 8; do
                xdotool mousemove $((X + x3 + (x4 - x3) * step / 8)) $((Y + y3))
                sleep 0.05
            done
            xdotool mouseup 1
            sleep 0.3
        fi
        # A press, a few moves past the drag threshold, and the release over the other pane.
        xdotool mousemove $((X + x1)) $((Y + y1)) mousedown 1
        for step in 1 2 3 4 5 6 7 8; do
            xdotool mousemove $((X + x1 + (x2 - x1) * step / 8)) $((Y + y1 + (y2 - y1) * step / 8))
            sleep 0.05
        done
        xdotool mouseup 1
        # Then the walk: each step file the program writes is played with real input, in window coordinates.
        play_steps "$steps" "$pid" '^SFTP browser$'
    fi
    wait $pid || status=1
    pid=
    echo "$theme:"
    cat "$out"
    [ -s "$shots/sftp-browser-$theme.png" ] || { echo "$theme: no screenshot"; status=1; }
    [ -s "$shots/sftp-picker-$theme.png" ] || { echo "$theme: no host picker screenshot"; status=1; }
    if grep -q '^check .* bad' "$out" || [ "$(grep -c '^check .* ok' "$out")" -lt 22 ]; then
        echo "$theme: checks failed"
        status=1
    fi
done
echo "screenshots in $shots"
exit $status
