# Sourced by the real-window test scripts of the example programs (after `set -euo pipefail` and `program=$1`):
# runs the script again under Xvfb with xdotool at hand (`xvfb_screen` may be set before, default 1280x800), makes
# the scratch folder `work`, sets `shots` to the folder named by the variable whose name is in `shots_var` (default:
# a temporary folder) and `status` to 0, and defines `play_steps`.

xvfb_screen=${xvfb_screen:-1280x800}
xvfb_tools=(xdotool)
source "$(dirname "${BASH_SOURCE[0]}")/../../ui/tests/under_xvfb.sh"

shots=${!shots_var:-$(mktemp -d)}
mkdir -p "$shots"
xvfb_scratch
status=0

# play_steps STEPS PID NAME: while the program PID runs, plays each step file "<n>.cmd" it writes in STEPS with
# real input in the coordinates of its window (found by NAME, a pattern of its title), and answers "<n>.done".
play_steps() {
    local steps=$1 program=$2 name=$3 n=0 window= cmd verb a b
    while kill -0 "$program" 2> /dev/null; do
        cmd=$steps/$n.cmd
        if [ ! -f "$cmd" ]; then
            sleep 0.05
            continue
        fi
        [ -n "$window" ] || window=$(xdotool search --onlyvisible --name "$name" | head -n 1)
        eval "$(xdotool getwindowgeometry --shell "$window")" # X and Y: the window's place on the screen
        while read -r verb a b; do
            case $verb in
                move) xdotool mousemove $((X + a)) $((Y + b)) ;;
                click) xdotool click 1 ;;
                # The primary button held and let go, for a drag made of moves in between.
                press) xdotool mousedown 1 ;;
                release) xdotool mouseup 1 ;;
                rclick) xdotool click 3 ;;
                # The wheel, a notch at a time (a count of notches).
                wheelup) xdotool click --repeat "${a:-1}" --delay 40 4 ;;
                wheeldown) xdotool click --repeat "${a:-1}" --delay 40 5 ;;
                # Two presses 90 ms apart, as a hand makes them.
                double) xdotool click --repeat 2 --delay 90 1 ;;
                ctrlclick) xdotool keydown ctrl click 1 keyup ctrl ;;
                ctrldouble) xdotool keydown ctrl click --repeat 2 --delay 90 1 keyup ctrl ;;
                key) xdotool key "$a" ;;
                type) xdotool type --delay 40 -- "$a" ;;
                # The window to a new size, as a user drags its edge.
                size) xdotool windowsize "$window" "$a" "$b" ;;
                # Above the program's other windows (an editor it opened), which a bare X server stacks on top.
                raise) xdotool windowraise "$window" ;;
                # The coordinates from here on are another window's (found by a pattern of its title).
                window)
                    window=$(timeout 10 xdotool search --sync --onlyvisible --name "$a${b:+ $b}" | head -n 1)
                    eval "$(xdotool getwindowgeometry --shell "$window")"
                    ;;
            esac
            sleep 0.15
        done < "$cmd"
        touch "$steps/$n.done"
        n=$((n + 1))
    done
}

# walk_result RUN OUT ERR CHECKS SHOT...: after the walk RUN, prints what it printed (OUT) and sets `status` to 1 when
# a screenshot "$shots/<SHOT>-RUN.png" is missing, a check is bad or fewer than CHECKS checks are good (then with the
# last lines of its errors, ERR).
walk_result() {
    local run=$1 out=$2 err=$3 checks=$4 shot
    shift 4
    echo "$run:"
    cat "$out"
    for shot in "$@"; do
        [ -s "$shots/$shot-$run.png" ] || { echo "$run: no $shot screenshot"; status=1; }
    done
    if grep -q '^check .* bad' "$out" || [ "$(grep -c '^check .* ok' "$out")" -lt "$checks" ]; then
        echo "$run: checks failed"
        tail -n 40 "$err"
        status=1
    fi
}
