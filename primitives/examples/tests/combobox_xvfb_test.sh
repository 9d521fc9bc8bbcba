#!/usr/bin/env bash
# The gallery's combo box on a real X server (Xvfb, Qt's xcb platform) with real clicks and keys from xdotool: a
# left press on the trigger opens the list of 2,000 hosts with the search field focused; typing "MÜNCHEN-10" narrows
# it case-insensitively; "zz" leaves no match ("No results"); Enter picks the highlighted host, a click picks a row;
# Escape and focus leaving (Tab) close it, and after Escape or a choice the focus is back on the trigger. The
# screenshot of the filtered list is checked for the panel, the highlighted row and the rows' text.
# Usage: combobox_xvfb_test.sh gallery [theme]. With VH_COMBOBOX_SHOT_DIR the screenshots are kept there. Exits 77
# (skipped) without Xvfb.
set -euo pipefail

gallery=$1
theme=${2:-dark}
here=$(cd "$(dirname "$0")" && pwd)

xvfb_tools=(xdotool python3)
source "$here/gallery_session.sh"
shot_dir=${VH_COMBOBOX_SHOT_DIR:-$work}
box() { tr ',' ' ' <<< "$1"; }
press_at() { # x y
    xdotool mousemove --window "$wid" "$1" "$2"
    sleep 0.1
    xdotool click 1
}
keys() {
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.15
    done
}
# Typing starts only once this opening shows: an earlier opening's state line does not count.
open_list() {
    mark
    press_at $((tx + tw / 2)) $((ty + th / 2))
    wait_since '^state combo=open .* focus=search matches=2004 ' > /dev/null
}

VH_GALLERY_SCENE=combobox VH_GALLERY_THEME=$theme VH_GALLERY_PROBE=1 VH_GALLERY_COMBOBOX_SHOT_DIR=$shot_dir \
    "$gallery" > "$log" 2> "$work/gallery.err" &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vornhale widget gallery$' | head -n 1) || true
[ -n "$wid" ] || fail "the gallery's window did not appear"
timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the gallery's window"

start=$(wait_for '^state combo=closed selected=- focus=trigger ')
read -r tx ty tw th <<< "$(box "$(field trigger "$start")")"

# A left press opens the list (every entry listed) with the search field focused, 2 px under the trigger.
open_list
opened=$(wait_since '^state combo=open .* first=[0-9]')
read -r fx fy fw fh <<< "$(box "$(field first "$opened")")"
[ "$fy" -gt $((ty + th + 2)) ] || fail "the list does not start below the trigger"
# The panel is as wide as the trigger, so centred it starts where the trigger does (rows sit inside its 1 px border).
[ $((fx - 1)) -eq "$tx" ] || fail "the list is not centred under the trigger (row at x=$fx, trigger at x=$tx)"

# Upper case still finds the "München-10…" hosts: 101, 1001, 1010, … (12). The query is ASCII: xdotool types a
# letter missing from the keymap by remapping a key for the moment, which can come out as another letter (non-ASCII
# case folding is covered by the unit tests).
xdotool type --delay 120 'NCHEN-10'
filtered=$(wait_for '^state combo=open .* matches=12 .* first=[0-9]')
# The typed text shows in the search field.
wait_for '^state combo=open .* matches=12 .* search_ink=[0-9]{2,}' > /dev/null
sleep 0.8

# No match shows the empty text; deleting brings the matches back.
xdotool type --delay 120 'zz'
wait_for '^state combo=open .* matches=0 ' > /dev/null
mark
keys BackSpace BackSpace
wait_since '^state combo=open .* matches=12 ' > /dev/null

# Down moves from München-101 to München-1001; Enter picks it, the list closes and the trigger has the focus again.
keys Down Return
wait_for '^state combo=closed selected=München-1001 focus=trigger ' > /dev/null

# A click on a row picks it: "web-9" narrows to web-9, web-90, web-99, web-900, … and the first row is web-9.
open_list
xdotool type --delay 120 'web-9'
listed=$(wait_since '^state combo=open .* matches=15 .* first=[0-9]')
read -r fx fy fw fh <<< "$(box "$(field first "$listed")")"
sleep 0.3
mark
press_at $((fx + fw / 2)) $((fy + fh / 2))
wait_since '^state combo=closed selected=web-9 ' > /dev/null

# Escape closes and gives the focus back to the trigger; typed text does not hold it open.
sleep 0.3
open_list
xdotool type --delay 120 'db'
keys Escape
wait_since '^state combo=closed selected=web-9 focus=trigger ' > /dev/null

# Focus leaving the search field (Tab to the next stop) closes the list.
sleep 0.3
open_list
keys Tab
wait_since '^state combo=closed selected=web-9 focus=(other|none|trigger) ' > /dev/null

# The screenshot of the filtered list: the panel stands out from the window, the highlighted row from the panel,
# and the rows carry text.
shot=$shot_dir/combobox-filtered-$theme.png
[ -s "$shot" ] || fail "no screenshot $shot"
read -r wx wy <<< "$(xdotool getwindowgeometry "$wid" | sed -nE 's/.*Position: ([0-9]+),([0-9]+).*/\1 \2/p')"
read -r fx fy fw fh <<< "$(box "$(field first "$filtered")")"
python3 - "$shot" $((wx + fx)) $((wy + fy)) "$fw" "$fh" $((wx + tx)) $((wy + ty)) <<'PY' || fail "the screenshot's pixels are not those of a filtered list"
import struct, sys, zlib

def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and interlace == 0 and colour in (2, 6)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return lambda x, y: tuple(rows[y][x * bpp:x * bpp + 3])

px = read_png(sys.argv[1])
fx, fy, fw, fh, tx, ty = map(int, sys.argv[2:])
differs = lambda p, q: sum(abs(a - b) for a, b in zip(p, q)) > 24
window_bg = px(tx - 12, ty - 12)
# The first row is highlighted: its colour (near its right end, past any text) differs from the panel beside the
# list (a later row's right end) and from the window's background.
highlight = px(fx + fw - 6, fy + fh // 2)
plain_row = px(fx + fw - 6, fy + fh + fh // 2)
assert differs(highlight, plain_row), ('highlight', highlight, plain_row)
assert differs(plain_row, window_bg) or differs(highlight, window_bg), ('panel', plain_row, window_bg)
# Text ink in the first rows.
ink = sum(1 for y in range(fy, fy + 3 * fh) for x in range(fx, fx + fw // 2) if differs(px(x, y), px(fx + fw - 6, y)))
assert ink > 60, ('ink', ink)
print('pixels ok: highlight', highlight, 'row', plain_row, 'background', window_bg, 'ink', ink)
PY

xdotool key ctrl+q
wait "$pid" || fail "the gallery did not exit cleanly"
pid=
echo "combo box journey ($theme): ok"
