# Sourced by the real-window test scripts after `set -euo pipefail`: runs the calling script again under Xvfb with
# Qt's xcb platform. Before sourcing, a script may set `xvfb_screen` (default 1280x1024), `xvfb_options` (further
# options for the X server, such as -noreset), `xvfb_tools` (commands it needs besides Xvfb; a missing one skips
# the test with 77) and `xvfb_wrap` (a command the X server runs inside, such as a private D-Bus session). Sourced
# without arguments, so "$@" here is the calling script's.

if [ -z "${VH_IN_XVFB:-}" ]; then
    for tool in Xvfb ${xvfb_tools[@]+"${xvfb_tools[@]}"}; do
        if ! command -v "$tool" > /dev/null; then
            echo "$tool is not installed: skipped"
            exit 77
        fi
    done
    export VH_IN_XVFB=1
    exec ${xvfb_wrap[@]+"${xvfb_wrap[@]}"} bash "$(dirname "${BASH_SOURCE[0]}")/xvfb_server.sh" \
        "-screen 0 ${xvfb_screen:-1280x1024}x24${xvfb_options:+ $xvfb_options}" bash "$0" "$@"
fi

# The real xcb platform, not the offscreen one the other tests use: named, since the tests' application picks
# offscreen when the variable is unset, and then no window reached this server.
export QT_QPA_PLATFORM=xcb
# Qt's D-Bus and font libraries keep a few allocations for the life of the process.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xvfb_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# For scripts that run one program at a time: `xvfb_scratch` makes a scratch folder in `work` and sets `pid` empty;
# on exit the program whose process id is in `pid` is stopped and the folder removed.
xvfb_cleanup() {
    if [ -n "${pid:-}" ] && kill -0 "$pid" 2> /dev/null; then
        kill "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
    fi
    rm -rf "$work"
}
xvfb_scratch() {
    work=$(mktemp -d)
    pid=
    trap xvfb_cleanup EXIT
}
