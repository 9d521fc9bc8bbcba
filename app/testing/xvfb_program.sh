# Sourced by the real-window journeys of the program (after `set -euo pipefail`, under Xvfb): the steps they share
# for the program and the reference server. Before sourcing, a script sets `shots` (its screenshots' folder),
# `shot_prefix` (their names' start) and `screen_png`; this makes the scratch folder `work` (removed on exit, with
# the program and the server stopped), the program's data folder `data` and its log `log`. It brings the log and quit
# steps of program_journey.sh with it.

source "$(dirname "${BASH_SOURCE[0]}")/program_journey.sh"

work=$(mktemp -d)
pid=
server=
data=$work/data
log=$data/logs/Vornhale.log
xvfb_program_cleanup() {
    stop_processes "$pid" "$server"
    rm -rf "$work"
}
trap xvfb_program_cleanup EXIT

fail() { report_failure "$*" "$shots/$shot_prefix-failed.png"; }
shot() { "$screen_png" "$shots/$shot_prefix-$1.png" || fail "no screenshot $1"; }
# A part of a screenshot taken by `shot`, as its pixels' digest (python3 reads the PNG: 8-bit RGB or RGBA).
crop() { # shot-name WxH+X+Y
    python3 - "$shots/$shot_prefix-$1.png" "$2" << 'PYTHON'
import hashlib, re, struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat = 8, b""
while pos < len(data):
    size, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + size]
    if kind == b"IHDR":
        width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body[:13])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + size
if depth != 8 or colour not in (2, 6) or interlace:
    sys.exit("crop: only 8-bit RGB or RGBA screenshots, not interlaced")
bpp = 3 if colour == 2 else 4
stride = width * bpp
w, h, x, y = (int(v) for v in re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)$", sys.argv[2]).groups())
raw, rows, prev = zlib.decompress(idat), [], bytearray(stride)
for r in range(min(height, y + h)):  # rows below the part are not needed
    kind, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if kind == 1:
            line[i] = (line[i] + a) & 255
        elif kind == 2:
            line[i] = (line[i] + b) & 255
        elif kind == 3:
            line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
# Only the colour channels: the digest is the same for an RGB and an RGBA picture of the same screen.
part = b"".join(bytes(rows[y + r][(x + k) * bpp:(x + k) * bpp + 3]) for r in range(h) for k in range(w))
print(hashlib.md5(part).hexdigest())
PYTHON
}
query() { sqlite3 -readonly "$data/app.sqlite" "$1" 2> /dev/null || true; }
# Waits until the command (with its arguments) prints the value, while the program runs when one was started.
wait_for() { # expected seconds what command [argument...]
    local expected=$1 limit=$2 what=$3
    shift 3
    local deadline=$((SECONDS + limit))
    until [ "$("$@")" = "$expected" ]; do
        [ -z "$pid" ] || kill -0 "$pid" 2> /dev/null || fail "the program exited while waiting for $what"
        [ $SECONDS -lt $deadline ] || fail "$what ($* gave \"$("$@")\", not \"$expected\")"
        sleep 0.1
    done
}
wait_query() { wait_for "$2" "$3" "$4" query "$1"; } # sql expected seconds what

# The reference server on the given port (0: a free one), on the one data folder `$work/server`; sets server,
# started_port, admin_token and server_out (its output).
starts=0
start_server() {
    local deadline=$((SECONDS + 20))
    while true; do
        starts=$((starts + 1))
        server_out=$work/server.$starts.out
        "$devserver" --port "$1" --data "$work/server" > "$server_out" 2>&1 &
        server=$!
        until grep -qs '^listening on ' "$server_out" || ! kill -0 "$server" 2> /dev/null; do
            [ $SECONDS -lt $deadline ] || fail "the reference server did not start"
            sleep 0.05
        done
        grep -qs '^listening on ' "$server_out" && break
        # A port just given up may not be free again at once.
        [ $SECONDS -lt $deadline ] || fail "the reference server exited: $(cat "$server_out")"
        sleep 0.2
    done
    started_port=$(sed -nE 's/^listening on 127\.0\.0\.1:([0-9]+).*/\1/p' "$server_out" | head -n 1)
    admin_token=$(sed -nE 's/^admin token: (.*)$/\1/p' "$server_out" | head -n 1)
}
stop_server() {
    kill "$server"
    wait "$server" 2> /dev/null || true
    server=
}

# The program on the reference server at `base`, its window found and focused; sets pid and wid. The log must not
# hold an earlier run's lines. Arguments VAR=value are added to the program's environment; `program_log_filter`, when
# set, replaces its log filter.
start_program() { # [VAR=value...]
    mkdir -p "$data/logs"
    env "$@" VORNHALE_DATA_DIR="$data" VORNHALE_API_BASE="$base/" VORNHALE_LOG="${program_log_filter:-vornhale=debug,warn}" \
        "$program" > "$work/program.out" 2>> "$work/program.err" &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vornhale$' | head -n 1) || true
    [ -n "$wid" ] || fail "the window \"Vornhale\" did not appear"
    wait_log "first frame drawn" 0 20
    timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
    sleep 0.8 # the first screen's field takes the focus with its first frame
}

# Types the account's name and its test password ("pw-<user>-1234") into the sign-in form, which has the focus.
sign_in() { # user
    xdotool type --delay 30 "$1"
    xdotool key Tab
    xdotool type --delay 30 "pw-$1-1234"
    xdotool key Return
}
# The theme named, from the command palette's theme picker (the main window has the focus).
theme() { # name
    xdotool key ctrl+shift+p
    sleep 1
    xdotool type --delay 20 "theme"
    xdotool key Return
    sleep 1
    xdotool type --delay 20 "$1"
    xdotool key Return
    sleep 1.5
}

# Signs the first account in on a fresh start and waits for its workspace, its first sync ended.
enter_workspace() { # user
    sign_in "$1"
    wait_log "application phase 2" 0 60
    wait_log "sync indicator: Vault is currently synced" 0 30
}

# Changes the first card's host in its dialog, which asks for a sync; the pointer then leaves the card.
edit_first_host() { # hostname
    xdotool mousemove --window "$wid" 374 158
    sleep 0.4 # the pointer rests on the card, as a user's would, so its actions show
    xdotool mousemove --window "$wid" 483 158 click 1
    sleep 1 # the dialog opens with the caret in the Name field
    xdotool key Tab ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Return
    sleep 0.3
    xdotool mousemove --window "$wid" 600 500
}
