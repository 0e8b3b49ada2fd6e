#!/usr/bin/env bash
# Times whole-file highlighting of the benchmark's C corpus by welk-hl and by three other
# highlighters on the same file; prints MB/s for each. Needs a Release build with benchmarks
# (tools/bench.sh builds build/bench) and the peers: apt-get install python3-pygments
# highlight source-highlight.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="${1:-$root/build/bench}"
corpus=$(mktemp --suffix=.c)
trap 'rm -f "$corpus"' EXIT
base=/usr/lib/python3/dist-packages/fontTools
head -c 1572864 <(cat "$base/feaLib/lexer.c" "$base/varLib/iup.c" "$base/cu2qu/cu2qu.c") > "$corpus"
bytes=$(stat -c %s "$corpus")

rate() { # name, then the command
    local name=$1
    shift
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1 || { echo "$name: failed"; return; }
    end=$(date +%s.%N)
    awk -v b="$bytes" -v s="$start" -v e="$end" -v n="$name" \
        'BEGIN { printf "%-36s %8.3f s %9.2f MB/s\n", n, e - s, b / (e - s) / 1e6 }'
}

echo "corpus: $bytes bytes of C"
WELK_BENCH_C="$corpus" "$build/bench/welk_hl_highlight_bench" --benchmark_min_time=1
command -v pygmentize > /dev/null && rate "pygmentize -f null" pygmentize -f null -l c "$corpus"
command -v highlight > /dev/null && rate "highlight -O ansi" highlight -O ansi -S c -i "$corpus"
command -v source-highlight > /dev/null &&
    rate "source-highlight -f esc" source-highlight -f esc -s c -i "$corpus" -o STDOUT
