#!/usr/bin/env bash
# The permissions dialog on a real X server (Xvfb) in Vornhale Dark and Light, for one entry and for two: screenshots
# go to $VH_PERMISSIONS_SHOTS (default: a temporary folder). Usage: permissions_dialog_xvfb_test.sh
# path/to/permissions_dialog_shot. Exits 77 (skipped) without Xvfb.
set -euo pipefail

program=$1
xvfb_screen=1200x900
source "$(dirname "$0")/../../../ui/tests/under_xvfb.sh"

shots=${VH_PERMISSIONS_SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
status=0
for theme in dark light; do
    for items in 1 2; do
        png="$shots/permissions-$theme-$items.png"
        VH_PERMISSIONS_THEME=$theme VH_PERMISSIONS_ITEMS=$items VH_PERMISSIONS_SHOT="$png" timeout 120 "$program" || status=1
        [ -s "$png" ] || { echo "$theme/$items: no screenshot"; status=1; }
    done
done
echo "screenshots in $shots"
exit $status
