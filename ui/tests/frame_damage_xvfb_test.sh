#!/usr/bin/env bash
# Windows send only the changed parts of a frame to the X server: on a real one (Xvfb), the window updated in parts
# must show what a window drawn whole shows. Usage: frame_damage_xvfb_test.sh path/to/ui_x_server_tests.
# Exits 77 (skipped) when Xvfb is missing.
set -euo pipefail
source "$(dirname "$0")/under_xvfb.sh"

exec "$1" --gtest_filter='FrameDamage.*'
