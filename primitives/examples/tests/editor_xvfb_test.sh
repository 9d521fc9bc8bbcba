#!/usr/bin/env bash
# The code editor on a real X server (Xvfb, Qt's xcb platform) with real keys, clicks and the real X clipboard: a
# generated 10 MB, 200,000-line file shows at once with line numbers; typing, Backspace, word moves, Shift
# selection, Home/End, Page keys, Tab and Shift+Tab on a block, Enter between braces, bracket and quote pairing,
# undo and redo, Ctrl+C and Ctrl+V through the X clipboard, triple click, a drag past the bottom edge,
# the wheel, the scrollbar and the right-click menu; a read-only editor ignores typing; a single-line one submits on
# Enter and drops pasted line breaks. Usage: editor_xvfb_test.sh gallery [theme]. With VH_EDITOR_SHOT_DIR the
# screenshot is kept there. Exits 77 (skipped) without Xvfb, xdotool or xclip.
set -euo pipefail

gallery=$1
theme=${2:-dark}
here=$(cd "$(dirname "$0")" && pwd)

xvfb_tools=(xdotool xclip)
source "$here/gallery_session.sh"
shot_dir=${VH_EDITOR_SHOT_DIR:-$work}
last() { tail -n 1 "$log"; }
box() { tr ',' ' ' <<< "$1"; }
keys() {
    mark
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.12
    done
}
type_text() {
    mark
    xdotool type --delay 80 "$1"
}
click_at() { # x y [button] [repeat]
    mark
    xdotool mousemove --window "$wid" "$1" "$2"
    sleep 0.1
    xdotool click --repeat "${4:-1}" --delay 60 "${3:-1}"
    sleep 0.15
}
# Window point of byte column $2 on visible row $1 of the main editor (monospaced ASCII).
point() {
    awk -v r="$1" -v c="$2" -v bx="$bx" -v by="$by" -v g="$gutter" -v cw="$char_w" -v lh="$line_h" \
        'BEGIN { printf "%d %d\n", bx + 1 + g + 4 + cw * c + 1, by + 1 + lh * r + lh / 2 }'
}

VH_GALLERY_SCENE=editor VH_GALLERY_THEME=$theme VH_GALLERY_PROBE=1 VH_GALLERY_EDITOR_SHOT=$shot_dir/editor-$theme.png \
    "$gallery" > "$log" 2> "$work/gallery.err" &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vornhale widget gallery$' | head -n 1) || true
[ -n "$wid" ] || fail "the gallery's window did not appear"
timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the gallery's window"

# The whole file is there and drawn: 200,000 rows, a gutter wide enough for six digits, rows laid out.
start=$(wait_for '^state editor focus=main bytes=[0-9]+ rows=200000 head=0 anchor=0 .* laid=[1-9]')
bytes=$(field bytes "$start")
[ "$bytes" -gt 9000000 ] || fail "the generated file has only $bytes bytes"
read -r bx by _ _ <<< "$(box "$(field box "$start")")"
gutter=$(field gutter "$start")
char_w=$(field char_w "$start")
line_h=$(field line_h "$start")
[ "$gutter" -gt $((6 * ${char_w%.*})) ] || fail "the gutter ($gutter px) cannot hold six digits"

# Typing and Backspace at the start.
type_text "x"
wait_since '^state editor .* head=1 anchor=1 .* top=xfn_main\(\)_\{\|' > /dev/null
keys BackSpace
wait_since '^state editor .* head=0 anchor=0 .* top=fn_main\(\)_\{\|' > /dev/null
# Word moves (past the word and its blank), Shift selection, End and Home.
keys alt+Right
wait_since '^state editor .* head=3 anchor=3 ' > /dev/null
keys shift+End
wait_since '^state editor .* head=11 anchor=3 ' > /dev/null
keys Home
wait_since '^state editor .* head=0 anchor=0 ' > /dev/null

# Bracket pairing and Enter between the braces, then undo and redo.
keys End
type_text "("
wait_since '^state editor .* top=fn_main\(\)_\{\(\)\|' > /dev/null
keys BackSpace
wait_since '^state editor .* top=fn_main\(\)_\{\|' > /dev/null
type_text "{"
wait_since '^state editor .* top=fn_main\(\)_\{\{\}\|' > /dev/null
keys Return
wait_since '^state editor .* head_row=1 .* top=fn_main\(\)_\{\{\|____\|\}\|' > /dev/null
keys ctrl+z
wait_since '^state editor .* top=fn_main\(\)_\{\{\}\|' > /dev/null
keys ctrl+shift+z
wait_since '^state editor .* top=fn_main\(\)_\{\{\|____\|\}\|' > /dev/null
keys ctrl+z ctrl+z
wait_since '^state editor .* top=fn_main\(\)_\{\|____let_greeting' > /dev/null
# A quote pairs too.
type_text '"'
wait_since '^state editor .* head=12 .* top=fn_main\(\)_\{""\|' > /dev/null
keys BackSpace
wait_since '^state editor .* head=11 .* top=fn_main\(\)_\{\|' > /dev/null

# Tab and Shift+Tab on a block of two rows.
keys Down shift+Down
keys Tab
wait_since '^state editor .* top=fn_main\(\)_\{\|________let_greeting.*\|________//_the_answer\|____return' > /dev/null
keys shift+Tab
wait_since '^state editor .* top=fn_main\(\)_\{\|____let_greeting.*\|____//_the_answer\|____return' > /dev/null

# Ctrl+C puts the selection on the X clipboard; Ctrl+V pastes what another client put there.
keys ctrl+Home alt+shift+Right
wait_since '^state editor .* head=3 anchor=0 ' > /dev/null
keys ctrl+c
copied=""
for _ in $(seq 1 100); do
    [ "$(timeout 5 xclip -o -selection clipboard 2> /dev/null)" = "fn " ] && { copied=1; break; }
    sleep 0.2
done
[ -n "$copied" ] || fail "the X clipboard does not hold the copied word"
printf 'pub ' | xclip -i -selection clipboard
sleep 0.2
keys Home ctrl+v
wait_since '^state editor .* head=4 anchor=4 .* top=pub_fn_main' > /dev/null
keys ctrl+z
wait_since '^state editor .* top=fn_main' > /dev/null

# Double click selects the word ("return"); triple click selects the row with its break.
read -r x y <<< "$(point 3 8)"
click_at "$x" "$y" 1 2
word=$(wait_since "^state editor .* head_row=3 ")
[ $(($(field head "$word") - $(field anchor "$word"))) -eq 6 ] || fail "a double click did not select the word"
sleep 0.8
click_at "$x" "$y" 1 3
trip=$(wait_since "^state editor .* head_row=4 ")
[ $(($(field head "$trip") - $(field anchor "$trip"))) -eq 15 ] || fail "a triple click did not select the row with its break"

# Shift+Down twice from the snippet's second row: a rounded selection over three rows (the screenshot).
read -r x y <<< "$(point 1 6)"
sleep 0.6
click_at "$x" "$y"
keys shift+Down shift+Down
wait_since '^state editor .* head_row=3 ' > /dev/null
for _ in $(seq 1 200); do
    [ -s "$shot_dir/editor-$theme.png" ] && break
    sleep 0.1
done
[ -s "$shot_dir/editor-$theme.png" ] || fail "no screenshot editor-$theme.png"

# The wheel scrolls; Page Down moves the caret a page; the scrollbar jumps.
read -r x y <<< "$(point 5 10)"
xdotool mousemove --window "$wid" "$x" "$y"
sleep 0.1
mark
xdotool click --repeat 3 --delay 50 5
wheel=$(wait_since '^state editor .* scroll_y=[1-9]')
keys ctrl+Home Page_Down
paged=$(wait_since '^state editor .* head_row=[1-9][0-9]* .* first_row=[0-9]+ ')
[ "$(field head_row "$paged")" -ge 10 ] || fail "Page Down moved only $(field head_row "$paged") rows"
read -r _ _ bw bh <<< "$(box "$(field box "$start")")"
click_at $((bx + bw - 6)) $((by + bh / 2))
bar=$(wait_since '^state editor .* scroll_y=[0-9]{6,}')
[ "$(field first_row "$bar")" -gt 50000 ] || fail "a press on the scrollbar did not move far into the file"
keys ctrl+Home
wait_since '^state editor .* head=0 anchor=0 .* scroll_y=0 ' > /dev/null

# A drag past the bottom edge selects on and scrolls.
read -r x y <<< "$(point 2 3)"
mark
xdotool mousemove --window "$wid" "$x" "$y" mousedown 1
sleep 0.1
for dy in 100 200 300 400 500 540 560 580 600 600 600; do
    xdotool mousemove --window "$wid" "$x" $((by + dy))
    sleep 0.08
done
xdotool mouseup 1
drag=$(wait_since '^state editor .* scroll_y=[1-9]')
[ "$(field head_row "$drag")" -gt 20 ] || fail "the drag did not extend past the visible rows"

# The right-click menu: Select All selects the whole file.
keys ctrl+Home
read -r x y <<< "$(point 0 4)"
click_at "$x" "$y" 3
menu=$(wait_since '^state editor .* menu=open .* menu_first=[0-9]')
read -r mx my mw mh <<< "$(box "$(field menu_first "$menu")")"
# Cut, Copy, Paste, a separator (9 px), Select All.
click_at $((mx + mw / 2)) $((my + 3 * mh + 9 + mh / 2))
wait_since "^state editor .* head=$bytes anchor=0 " > /dev/null

# The read-only editor ignores typing; its menu opens too.
read -r rx ry _ _ <<< "$(box "$(field ro_box "$menu")")"
click_at $((rx + 120)) $((ry + 12))
wait_since '^state editor focus=readonly ' > /dev/null
type_text "abc"
keys BackSpace Return
sleep 0.4
[ "$(field ro_text "$(last)")" = "//_read_only/let_fixed_=_1;" ] || fail "the read-only editor changed: $(field ro_text "$(last)")"

# The single-line editor submits on Enter and drops the breaks of pasted text.
read -r sx sy _ _ <<< "$(box "$(field single_box "$menu")")"
click_at $((sx + 100)) $((sy + 10))
wait_since '^state editor focus=single ' > /dev/null
printf 'a\nb' | xclip -i -selection clipboard
sleep 0.2
type_text "go "
keys ctrl+v Return
wait_since '^state editor .* single=go_ab submitted=go_ab ' > /dev/null

keys ctrl+q
wait "$pid" || fail "the gallery did not exit cleanly"
pid=
echo "editor journey ($theme): ok"
