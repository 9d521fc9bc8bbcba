#!/bin/sh
# Builds the terminal fuzz target with clang's libFuzzer and runs it for a fixed time.
# Usage: term_engine/fuzz/run.sh [seconds] [work-dir]   (defaults: 30 seconds, a fresh temp dir)
set -eu
seconds=${1:-30}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${2:-$(mktemp -d)}
mkdir -p "$work/corpus"
cxx=${CLANGXX:-clang++}
flags="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root $(pkg-config --cflags libutf8proc)"
sources="term_engine/fuzz/terminal_fuzz.cpp base/base64.cpp base/check.cpp base/error.cpp base/log.cpp base/log_filter.cpp
  term_engine/grid.cpp term_engine/parser.cpp term_engine/processor.cpp term_engine/selection.cpp term_engine/terminal.cpp
  term_engine/terminal_dispatch.cpp term_engine/terminal_selection.cpp term_engine/reflow.cpp"
# One compiler per core; the objects are named after their paths, so two files of one name stay apart.
rm -rf "$work/obj" && mkdir -p "$work/obj"
export cxx flags root work
printf '%s\n' $sources | xargs -P "$(nproc)" -I{} sh -c \
  'o="$work/obj/$(echo "$1" | tr / _).o"; $cxx $flags -c "$root/$1" -o "$o"' _ {}
"$cxx" -fsanitize=fuzzer,address,undefined "$work"/obj/*.o $(pkg-config --libs libutf8proc) -lfmt -o "$work/terminal_fuzz"
# Seed inputs: a few typical streams so the run starts from real sequences.
printf '\120\030\010\000hello\033[31mred\033[0m\r\n\033[2J\033[?1049h\033[5;5Hx\033[?1049l' > "$work/corpus/seed1"
printf '\050\012\004\001\344\270\255\346\226\207\314\201\033]0;title\007\033[?2026habc\033[?2026l\376\001' > "$work/corpus/seed2"
"$work/terminal_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 -print_final_stats=1 "$work/corpus"
