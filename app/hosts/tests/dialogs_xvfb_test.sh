#!/usr/bin/env bash
# The vault's dialogs in the workspace's real window on an X server (Xvfb), driven with real X input (xdotool), at
# the default window size and at the smallest the program allows, in Vornhale Dark and Light: the host dialog's
# empty save, its last field reached with Tab and scrolled into view, a click beside a dialog with typed values
# (kept) and without (closed), Enter in a snippet's Name with no content (refused, the message in view), and the
# known-hosts import of a file with hashed and unreadable lines (told); Install on Hosts with seven hosts, whose list
# scrolls under the wheel clear of the switch below it, and whose last host takes a click (at the default size).
# Screenshots of every dialog go to $VH_DIALOGS_SHOTS (default: a temporary folder), named <screen>-<theme>-<size>.
# Usage: dialogs_xvfb_test.sh path/to/dialogs_shot. Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail

program=$1
shots_var=VH_DIALOGS_SHOTS
source "$(dirname "$0")/../../testing/xvfb_walk.sh"

# A known_hosts file with one line to import, a hashed one and one that is not a key line.
home=$work/home
mkdir -p "$home/.ssh"
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key" > /dev/null
read -r key_type key_blob _ < "$work/host_key.pub"
{
    echo "web.example.org $key_type $key_blob"
    echo "|1|c2FsdHNhbHRzYWx0c2FsdA==|aGFzaGhhc2hoYXNoaGFzaA== $key_type $key_blob"
    echo "broken-line $key_type"
} > "$home/.ssh/known_hosts"

checks_each=19
for theme in dark light; do
    for size in 800x630 550x350; do
        run=$theme-$size
        out=$work/out-$run
        steps=$work/steps-$run
        mkdir -p "$steps" "$work/shots-$run"
        HOME=$home XDG_CACHE_HOME=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache} VH_DIALOGS_THEME=$theme VH_DIALOGS_SIZE=$size \
            VH_DIALOGS_STEPS="$steps" VH_DIALOGS_SHOTS="$work/shots-$run" \
            timeout 200 "$program" > "$out" 2> "$work/err-$run" &
        pid=$!
        play_steps "$steps" "$pid" '^Vornhale dialogs$'
        wait "$pid" || status=1
        pid=
        for png in "$work/shots-$run"/*.png; do
            [ -s "$png" ] && cp "$png" "$shots/$(basename "$png" .png)-$run.png"
        done
        walk_result "$run" "$out" "$work/err-$run" $checks_each groups-breadcrumb host-dialog host-dialog-errors \
            host-dialog-last-field host-dialog-edit group-dialog-colour key-dialog-generate key-dialog-import \
            key-dialog-garbage install-hosts identity-dialog identity-dialog-password identity-dialog-key-list \
            snippet-dialog-required snippet-dialog-typed snippet-dialog known-hosts-import
    done
done
echo "screenshots in $shots"
exit $status
