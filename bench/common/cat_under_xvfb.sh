# Sourced by the terminal `cat` benchmarks' run_under_xvfb.sh after `set -euo pipefail`: runs the calling script again
# on an Xvfb display (1600×1000, Qt's xcb platform) and gives it a work folder (removed at exit, after the processes
# listed in `bench_pids` are ended), the corpus of $mb megabytes written by "$bin" --make, and the timing helpers.
# Sourced without arguments, so "$@" here is the calling script's.

xvfb_screen=1600x1000
source "$(dirname "${BASH_SOURCE[0]}")/../../ui/tests/under_xvfb.sh"

work=$(mktemp -d)
bench_pids=()
bench_cleanup() {
    for p in ${bench_pids[@]+"${bench_pids[@]}"}; do
        kill "$p" 2> /dev/null || true
    done
    rm -rf "$work"
}
trap bench_cleanup EXIT
corpus=$work/corpus.txt
"$bin" --make "$corpus" "$mb"

declare -A times
# Runs a command under /usr/bin/time and adds its wall seconds to the times of `name` ($1); prints what the
# command printed.
timed() {
    local name=$1
    shift
    local t
    t=$( { /usr/bin/time -f %e "$@" > "$work/$name.out"; } 2>&1 | tail -n 1)
    cat "$work/$name.out"
    times[$name]+="$t "
}
# Runs a terminal under term_view_cat's watcher ("$bin" --time), which prints its wall seconds from exec to the end
# marker drawn; adds them to the times of `name` ($1) and prints what the watcher and the terminal printed.
watched() {
    local name=$1
    shift
    "$bin" --time "$name" -- "$@" > "$work/$name.out"
    cat "$work/$name.out"
    times[$name]+="$(sed -n "s/^$name wall \([0-9.]*\) s.*/\1/p" "$work/$name.out") "
}
median() { sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
# Each name's times and their median.
print_medians() {
    for name in "${!times[@]}"; do
        echo "$name: ${times[$name]}-> median $(tr ' ' '\n' <<< "${times[$name]}" | grep . | median) s"
    done
}
