#!/bin/sh
# Runs a command against a real Secret Service of its own: a private D-Bus session bus and a gnome-keyring whose
# login keyring lives in a throw-away home folder and is unlocked with a test password. Nothing of the user's
# session or keyrings is touched. Usage: with_keyring.sh COMMAND [ARGS...]
set -eu

for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "with_keyring: $tool is not installed (see platform/secret_store/packages.txt)" >&2
        exit 1
    fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vh-keyring-XXXXXX")
cleanup() { rm -rf "$dir"; }
trap cleanup EXIT
trap 'cleanup; exit 1' INT TERM
mkdir -m 700 "$dir/home" "$dir/run"

export HOME="$dir/home"
export XDG_DATA_HOME="$dir/home/.local/share"
export XDG_CONFIG_HOME="$dir/home/.config"
export XDG_CACHE_HOME="$dir/home/.cache"
export XDG_RUNTIME_DIR="$dir/run"
export VH_SECRET_SERVICE_TEST=1
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

# gnome-keyring creates the login keyring on first unlock with the password read from standard input. It runs in
# the foreground under our shell so that it can be stopped by its own id when the command is done.
dbus-run-session -- sh -c '
    printf "%s" "vornhale-test-password" | gnome-keyring-daemon --foreground --unlock --components=secrets \
        >/dev/null 2>&1 &
    daemon=$!
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$daemon" 2>/dev/null; then
            echo "with_keyring: gnome-keyring did not start" >&2
            kill "$daemon" 2>/dev/null
            exit 1
        fi
        sleep 0.1
    done
    status=0
    "$@" || status=$?
    kill "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
    exit "$status"
' with_keyring "$@"
