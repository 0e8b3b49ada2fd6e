#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release) and runs them.
# Usage: tools/bench.sh [name-filter] [benchmark options...]
#   tools/bench.sh rope --benchmark_filter=Insert
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
filter="${1:-}"
[ $# -eq 0 ] || shift

"$root/tools/setup.sh" bench
cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DQUORV_TESTS=OFF -DQUORV_BENCHMARKS=ON >/dev/null
cmake --build "$build"
shopt -s nullglob
ran=0
for program in "$build"/bench/*_bench; do
    case "$(basename "$program")" in
        *"$filter"*) ;;
        *) continue ;;
    esac
    echo "== $(basename "$program")"
    (cd "$root" && "$program" "$@")
    ran=1
done
[ "$ran" -eq 1 ] || echo "bench.sh: no benchmark matches '$filter'" >&2
