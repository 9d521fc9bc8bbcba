#!/usr/bin/env bash
# The compositing query on a real X server (Xvfb): the ui test that plays a compositing manager.
# Usage: translucency_xvfb_test.sh path/to/ui_x_server_tests. Exits 77 (skipped) when Xvfb is missing.
set -euo pipefail
# -noreset: the test connects again right after a first client has left, which would meet the server resetting.
xvfb_options=-noreset
source "$(dirname "$0")/under_xvfb.sh"

exec "$1" --gtest_filter='WindowTranslucency.*'
