#!/usr/bin/env bash
# Installs what is missing, builds the editor (Release) and starts it with the given files.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/release"

"$root/tools/setup.sh" build
cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DQUORV_TESTS=OFF >/dev/null
cmake --build "$build" --target quorv
exec "$build/quorv-app/quorv" "$@"
