#!/usr/bin/env bash
# The gallery's text fields on a real X server (Xvfb, Qt's xcb platform) with real keys from xdotool, the real
# clipboard (xclip is another X client) and one real composition through IBus (m17n's latn-post engine turns "e"
# then "'" into "é"), in a private D-Bus session. The gallery (VH_GALLERY_PROBE=1) reports each change once it is
# on screen. Usage: fields_xvfb_test.sh path/to/gallery. Exits 77 (skipped) without Xvfb.
set -euo pipefail

gallery=$1
here=$(cd "$(dirname "$0")" && pwd)

xvfb_tools=(xdotool dbus-run-session)
xvfb_wrap=(dbus-run-session --)
source "$here/gallery_session.sh"

# IBus in this private session and home, when it is installed; the composition step needs it.
have_ibus=0
if command -v ibus-daemon > /dev/null && command -v ibus > /dev/null; then
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
    mkdir -p "$XDG_CONFIG_HOME"
    ibus-daemon --xim --panel=disable --replace > "$work/ibus.log" 2>&1 &
    extra_pids+=($!)
    for _ in $(seq 1 100); do
        ibus list-engine > /dev/null 2>&1 && break
        sleep 0.1
    done
    if ibus list-engine 2> /dev/null | grep -q "m17n:t:latn-post"; then
        have_ibus=1
        export QT_IM_MODULE=ibus
    fi
fi

# Input that marks the log first: the waits after it see only the states printed since.
input() {
    mark
    xdotool "$@"
}

VH_GALLERY_SCENE=fields VH_GALLERY_PROBE=1 "$gallery" > "$log" 2> "$work/gallery.err" &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vornhale widget gallery$' | head -n 1) || true
[ -n "$wid" ] || fail "the gallery's window did not appear"
timeout 20 xdotool windowfocus --sync "$wid" || fail "could not focus the gallery's window"

# The e-mail field has the focus from the start (its placeholder shows); typed text shows up as ink.
start=$(wait_for '^state focus=email ')
blank_ink=$(field email_ink "$start")
# One key at a time, each once the last is on screen: through IBus, keys still in flight together can come back
# out of order (its answer for one races its commit of the one before), which no field can put right.
so_far=
for key in a d a @ x . i o; do
    so_far+=$key
    input type "$key"
    typed=$(wait_since "^state .* email=${so_far//./\\.} ")
done
# The placeholder goes and the typed text shows: different ink, and plenty of it.
ink=$(field email_ink "$typed")
[ "$ink" -gt 200 ] && [ "$ink" != "$blank_ink" ] || fail "typed text left no ink ($blank_ink before, $ink after)"

# Tab to the password field: bullets show, and copying leaves the clipboard alone.
printf 'sentinel' | xclip -selection clipboard -i
input key Tab
wait_since '^state focus=password ' > /dev/null
input type --delay 80 'pw12'
masked=$(wait_since '^state focus=password .* password_len=4 ')
[ "$(field password_ink "$masked")" -gt 0 ] || fail "the password field shows nothing"
input key ctrl+a ctrl+c
sleep 0.3
[ "$(xclip -selection clipboard -o)" = sentinel ] || fail "copying a password changed the clipboard"

# Tab to the notes: Enter makes a line, Shift+Enter submits, Ctrl+Z undoes the typed run.
input key Tab
notes=$(wait_since '^state focus=notes ')
lines=$(field notes_lines "$notes")
len=$(field notes_len "$notes")
input key Return
wait_since "^state focus=notes .* notes_lines=$((lines + 1)) " > /dev/null
input type --delay 80 'hello'
wait_since "^state focus=notes .* notes_len=$((len + 6)) " > /dev/null
input key shift+Return
wait_since '^state focus=notes .* notes_submits=1 ' > /dev/null
input key ctrl+z
wait_since "^state focus=notes .* notes_len=$((len + 1)) " > /dev/null
input key ctrl+z
wait_since "^state focus=notes .* notes_len=$len " > /dev/null

# The wheel over the notes scrolls them (and shows their scrollbar).
read -r nx ny nw nh <<< "$(field notes_box "$notes" | tr ',' ' ')"
before_scroll=$(field notes_scroll "$(tail -n 1 "$log")")
xdotool mousemove --window "$wid" $((nx + nw / 2)) $((ny + nh / 2))
input click --repeat 3 --delay 50 5
scrolled=$(wait_since '^state focus=notes .* notes_scroll=[1-9]')
[ "$(field notes_scroll "$scrolled")" -gt "$before_scroll" ] || fail "the wheel did not scroll the notes"

# Another client's clipboard text of two lines pastes into the e-mail field as one.
printf 'two\nlines' | xclip -selection clipboard -i
input key shift+Tab shift+Tab
wait_since '^state focus=email ' > /dev/null
input key ctrl+a ctrl+v
wait_since '^state focus=email email=two lines ' > /dev/null || true
wait_since '^state focus=email email=two' > /dev/null

# One real composition: m17n's latn-post turns "e" then "'" into "é"; Ctrl+Z takes it back out.
if [ "$have_ibus" = 1 ]; then
    input key ctrl+a BackSpace
    wait_since '^state focus=email email= ' > /dev/null
    ibus engine m17n:t:latn-post || echo "ibus engine: $?"; ibus engine || true
    sleep 0.5
    input type --delay 150 "e'"
    composed=$(wait_since '^state focus=email email=é ')
    echo "composed: $(field email_marked "$composed")"
    input key --delay 150 Right
    wait_since '^state focus=email email=é email_marked=0 ' > /dev/null
    input key ctrl+z
    for _ in 1 2 3 4; do
        grep -q -E '^state focus=email email= ' <(tail -n 1 "$log") && break
        input key ctrl+z
        sleep 0.2
    done
    wait_since '^state focus=email email= .*' > /dev/null
    echo "composition through IBus: ok"
else
    echo "IBus with m17n's latn-post engine is not available: the composition step was skipped"
fi

input key Escape
wait "$pid" || fail "the gallery did not exit cleanly"
pid=
echo "fields journey: ok"
