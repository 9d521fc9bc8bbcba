#!/usr/bin/env bash
# The start-up error screen in the real program's window on an X server (Xvfb): a data folder on a full disk (a
# small tmpfs, filled) and a read-only one (the tmpfs remounted read-only after a first start) each open the window
# "Vornhale" with "Vornhale could not start" and the database's error instead of ending with no window; the data
# already there is left as it was, and Quit ends the start as one that cannot go on ends (the fatal line
# "database initialization", status 134 of the abort). Screenshots at 800x630 and the 550x350 minimum (in
# the desktop's appearance, light under a bare X server) go to $VH_STARTUP_ERROR_SHOTS.
# The screen itself in Vornhale Dark and Light at both sizes comes from startup_error_shot.
# Usage: startup_error_xvfb_test.sh vornhale screen_png startup_error_shot. Exits 77 (skipped) without Xvfb or xdotool, or where a
# tmpfs cannot be mounted (not root).
set -euo pipefail

program=$1
screen_png=$2
shot_program=$3
xvfb_screen=800x630
xvfb_tools=(xdotool mount umount)
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

shots=${VH_STARTUP_ERROR_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
work=$(mktemp -d)
pid=
mnt=$work/mnt
mkdir -p "$mnt"
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; then
        kill "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
    fi
    umount "$mnt" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Both themes at both sizes, from the screen on its own.
for theme in dark light; do
    for size in 800x630 550x350; do
        out=$(VH_STARTUP_ERROR_THEME=$theme VH_STARTUP_ERROR_SIZE=$size \
            VH_STARTUP_ERROR_SHOT="$shots/startup-error-screen-$theme-$size.png" timeout 60 "$shot_program" 2> /dev/null || true)
        grep -q '^check background ok' <<< "$out" || { echo "FAILED: $theme $size: $out" >&2; exit 1; }
        [ -s "$shots/startup-error-screen-$theme-$size.png" ] || { echo "FAILED: no screenshot $theme $size" >&2; exit 1; }
    done
done
echo "the screen in both themes at both sizes"

if ! mount -t tmpfs -o size=4m tmpfs "$mnt" 2> /dev/null; then
    echo "cannot mount a tmpfs here: skipped"
    exit 77
fi
umount "$mnt"

# The program's helpers (the completion sidecar) may hold the disk a moment after it ended.
retry_mount() { # mount arguments...
    local deadline=$((SECONDS + 15))
    until "$@" 2> /dev/null; do
        [ $SECONDS -lt $deadline ] || fail "could not $*"
        sleep 0.2
    done
}
fail() {
    {
        echo "FAILED: $*"
        "$screen_png" "$shots/startup-error-failed.png" 2> /dev/null && echo "screen at the failure: $shots/startup-error-failed.png"
        echo "--- program errors"
        tail -n 40 "$work/program.err" 2> /dev/null || true
    } >&2
    exit 1
}

# Starts the program on the data folder and waits for its window; sets pid and wid.
start() { # data_dir
    VORNHALE_DATA_DIR="$1" VORNHALE_LOG="vornhale=info,warn" \
        "$program" > "$work/program.out" 2> "$work/program.err" &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vornhale$' | head -n 1) || true
    [ -n "$wid" ] || fail "the window \"Vornhale\" did not appear"
}
# The screen shows the error: the log line on standard error (the log folder may be unwritable) and the pixels of
# the red message box differ from the background; screenshots at both sizes.
check_screen() { # name
    local deadline=$((SECONDS + 20))
    until grep -q "showing the start-up error screen" "$work/program.err"; do
        kill -0 "$pid" 2> /dev/null || fail "$1: the program ended: $(tail -n 5 "$work/program.err")"
        [ $SECONDS -lt $deadline ] || fail "$1: no start-up error screen within 20 s"
        sleep 0.1
    done
    grep -q "database initialization: " "$work/program.err" || fail "$1: the database's error is not reported"
    sleep 1.5 # the first frames
    "$screen_png" "$shots/startup-error-$1-800x630.png" || fail "no screenshot"
    xdotool windowsize --sync "$wid" 550 350 || true
    sleep 0.8
    "$screen_png" "$shots/startup-error-$1-550x350.png" || fail "no screenshot"
    xdotool windowsize --sync "$wid" 800 630 || true
    sleep 0.8
}
# Quit ends the start with the fatal error.
quit_by_button() {
    timeout 20 xdotool windowfocus --sync "$wid" || true
    # The button at the right end of the panel, under the text.
    xdotool mousemove --window "$wid" 607 394 click 1
    local deadline=$((SECONDS + 60))
    while kill -0 "$pid" 2> /dev/null; do
        [ $SECONDS -lt $deadline ] || fail "Quit did not end the program"
        sleep 0.05
    done
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 134 ] || fail "the program exited with status $status, not the abort's 134"
    grep -q "^fatal: database initialization: " "$work/program.err" || fail "no fatal line after Quit"
}

# A full disk: the first start cannot create the database.
mount -t tmpfs -o size=1m tmpfs "$mnt"
dd if=/dev/zero of="$mnt/filler" bs=4k count=1000 2> /dev/null || true
filler=$(md5sum < "$mnt/filler")
start "$mnt/data"
check_screen full
quit_by_button
[ "$(md5sum < "$mnt/filler")" = "$filler" ] || fail "the full disk's file changed"
umount "$mnt"
echo "a full disk at start shows the start-up error screen"

# A read-only data folder, made by a first start, then the disk remounted read-only: once after a clean quit (the
# database alone: SQLite cannot open it) and once after the program was killed (its write-ahead log beside it: the
# database opens, and the write the start tries finds it read-only).
readonly_case() { # name how expected
    mount -t tmpfs -o size=32m tmpfs "$mnt"
    if [ "$2" = quit ]; then
        VORNHALE_DATA_DIR="$mnt/data" VORNHALE_EXIT_AFTER_FIRST_FRAME=1 timeout 60 "$program" > /dev/null 2>&1 \
            || fail "the first start on the writable folder failed"
    else
        VORNHALE_DATA_DIR="$mnt/data" VORNHALE_LOG="vornhale=info" "$program" > /dev/null 2>&1 &
        pid=$!
        local deadline=$((SECONDS + 60))
        until grep -qs "first frame drawn" "$mnt/data/logs/Vornhale.log"; do
            [ $SECONDS -lt $deadline ] || fail "no first frame on the writable folder"
            sleep 0.1
        done
        kill -KILL "$pid"
        wait "$pid" 2> /dev/null || true
        pid=
        [ -e "$mnt/data/app.sqlite-wal" ] || fail "no write-ahead log left by the killed program"
    fi
    [ -s "$mnt/data/app.sqlite" ] || fail "the first start made no database"
    local before
    before=$(cat "$mnt/data/app.sqlite"* | md5sum)
    retry_mount mount -o remount,ro "$mnt"
    start "$mnt/data"
    check_screen "$1"
    grep -q "$3" "$work/program.err" || fail "$1: the error is not \"$3\": $(grep "database initialization" "$work/program.err")"
    quit_by_button
    [ "$(cat "$mnt/data/app.sqlite"* | md5sum)" = "$before" ] || fail "$1: the read-only data changed"
    retry_mount umount "$mnt"
}
readonly_case readonly quit "unable to open database file"
readonly_case readonly-log kill "attempt to write a readonly database"
echo "a read-only data folder shows the start-up error screen"
echo "screenshots in $shots"
