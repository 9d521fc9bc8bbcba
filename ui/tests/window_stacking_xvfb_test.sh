#!/usr/bin/env bash
# A window opened exactly over an earlier one shows its own frame on a real X server (Xvfb).
# Usage: window_stacking_xvfb_test.sh path/to/ui_x_server_tests. Exits 77 (skipped) when Xvfb is missing.
set -euo pipefail
source "$(dirname "$0")/under_xvfb.sh"

exec "$1" --gtest_filter='WindowStacking.*'
