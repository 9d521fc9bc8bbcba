#!/usr/bin/env bash
# The settings screen on a real X server (Xvfb) in Vornhale Dark and Light, driven with xdotool: four clicks on the
# "Use pointer cursor" switch turn it on, off, on, off; in the keymap editor a click on "Open local terminal" starts
# recording, ctrl+alt+t is recorded and, pressed again, opens a local terminal; the override is stored; a click on
# the section "This device" in the sidebar and among the search results scrolls the Privacy page to it. Screenshots
# go to $VH_SETTINGS_SHOTS (default: a temporary folder).
# Usage: settings_xvfb_test.sh path/to/settings_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
xvfb_screen=1200x1000
xvfb_tools=(xdotool)
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

shots=${VH_SETTINGS_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

wait_line() { # file pattern pid
    for _ in $(seq 1 600); do
        grep -q "$2" "$1" 2> /dev/null && return 0
        kill -0 "$3" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

for theme in dark light; do
    out="$work/$theme.out"
    go="$work/$theme.go"
    VH_SETTINGS_THEME=$theme VH_SETTINGS_SHOTS="$shots" VH_SETTINGS_GO="$go" "$program" > "$out" 2> "$work/$theme.err" &
    pid=$!
    if ! wait_line "$out" '^toggle ' "$pid"; then
        echo "$theme: the settings window never became ready"
        cat "$work/$theme.err"
        status=1
        kill "$pid" 2> /dev/null || true
        continue
    fi
    win=$(xdotool search --name "Vornhale settings" | head -n 1)
    read -r _ tx ty < <(grep '^toggle ' "$out")
    # A real pointer arrives first and rests; the clicks come one after another, as a user's would.
    xdotool mousemove --window "$win" "$tx" "$ty"
    sleep 0.3
    for _ in 1 2 3 4; do
        xdotool click 1
        sleep 0.5
    done
    touch "$go.1"
    # A click on a section scrolls the page to it: the sidebar's "This device" under Privacy, then the same section
    # among the search results, in a window small enough for the page to scroll.
    step() { # pattern what
        wait_line "$out" "$1" "$pid" && return 0
        echo "$theme: $2 never came"
        cat "$work/$theme.err"
        status=1
        kill "$pid" 2> /dev/null || true
        return 1
    }
    click_at_line() { # label what: a real click where the program's "label x y" line says
        step "^$1 " "$2" || return 1
        local x y
        read -r _ x y < <(grep "^$1 " "$out")
        xdotool mousemove --window "$win" "$x" "$y"
        sleep 0.2
        xdotool click 1
    }
    step '^privacy$' "the Privacy page" || continue
    xdotool windowsize --sync "$win" 700 420
    touch "$go.3"
    click_at_line nav "the sidebar's section line" || continue
    touch "$go.4"
    click_at_line result "the search's section line" || continue
    touch "$go.5"
    step '^restore$' "the end of the section clicks" || continue
    xdotool windowsize --sync "$win" 1000 840
    touch "$go.6"
    if ! wait_line "$out" '^row ' "$pid"; then
        echo "$theme: the keymap row never showed"
        cat "$work/$theme.err"
        status=1
        kill "$pid" 2> /dev/null || true
        continue
    fi
    read -r _ rx ry < <(grep '^row ' "$out")
    xdotool mousemove --window "$win" "$rx" "$ry"
    sleep 0.2
    xdotool click 1
    sleep 0.4
    xdotool key --window "$win" ctrl+alt+t
    sleep 0.4
    xdotool key --window "$win" ctrl+alt+t
    sleep 0.4
    touch "$go.2"
    if ! wait "$pid"; then
        echo "$theme: the program failed"
        cat "$work/$theme.err"
        status=1
    fi
    cat "$out"
    if [ "$(grep '^pointer-cursor ' "$out" | tr '\n' ' ')" != "pointer-cursor on pointer-cursor off pointer-cursor on pointer-cursor off " ]; then
        echo "$theme: four clicks on the switch did not turn it on, off, on, off"
        status=1
    fi
    grep -q '^override app.terminal.open_local secondary-alt-t$' "$out" || { echo "$theme: the shortcut was not recorded"; status=1; }
    [ "$(grep -c '^ran open-local-terminal$' "$out")" -eq 1 ] || { echo "$theme: the recorded shortcut did not run its command once"; status=1; }
    [ "$(grep -c '^scrolled This device$' "$out")" -eq 2 ] \
        || { echo "$theme: a click on \"This device\" (sidebar, then search result) did not scroll the page to it"; status=1; }
    for page in general appearance privacy keymap; do
        [ -s "$shots/settings-$page-$theme.png" ] || { echo "$theme: no $page screenshot"; status=1; }
    done
done
echo "screenshots in $shots"
exit $status
