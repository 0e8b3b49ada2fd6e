#!/usr/bin/env bash
# Key-to-pixels latency of quorv beside mousepad and geany, in one run on a private X server:
# 200 keys (a letter and BackSpace in turn) pressed through XTest, each timed to the first
# damage the X server reports on the editor's window. Caret blinking is off in every editor.
#   quorv-app/bench/key_to_pixels.sh QUORV_PROGRAM [FILE] [KEYS]
# Without FILE the test text is a 5,900-line C++ header; LARGE=1 adds a run on a 100 MB file.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
quorv=${1:?usage: key_to_pixels.sh QUORV_PROGRAM [FILE] [KEYS]}
file=${2:-/usr/include/c++/12/bits/stl_algo.h}
keys=${3:-200}
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

g++ -O2 -std=c++20 -o "$work/key_to_pixels" "$here/key_to_pixels.cpp" -lX11 -lXtst -lXdamage

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Private homes: no user settings, and the caret does not blink (GTK reads settings.ini).
home=$work/home
mkdir -p "$home/.config/gtk-3.0" "$home/state" "$home/data"
printf '[Settings]\ngtk-cursor-blink=false\n' > "$home/.config/gtk-3.0/settings.ini"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_STATE_HOME=$home/state XDG_DATA_HOME=$home/data
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent NO_AT_BRIDGE=1
mkdir -p "$XDG_CONFIG_HOME/quorv"
printf '{ "editor": { "cursorBlinking": false } }\n' > "$XDG_CONFIG_HOME/quorv/config.json"

measure() {
    local name=$1 wait=$2
    shift 2
    "$@" >/dev/null 2>&1 &
    local pid=$!
    pids+=("$pid")
    local window=""
    for _ in $(seq $((wait * 10))); do
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "$name: no window"
        return
    fi
    # Let the editor finish loading and painting before the first key.
    sleep 3
    printf '%-26s ' "$name"
    "$work/key_to_pixels" "$window" "$keys" x || true
    kill -9 "$pid" 2>/dev/null || true
    sleep 0.5
}

run_all() {
    local text=$1 wait=$2
    cp "$text" "$work/quorv.txt"
    cp "$text" "$work/mousepad.txt"
    cp "$text" "$work/geany.txt"
    measure "quorv $(basename "$text")" "$wait" "$quorv" --new-instance "$work/quorv.txt"
    measure "mousepad $(basename "$text")" "$wait" mousepad --disable-server "$work/mousepad.txt"
    measure "geany $(basename "$text")" "$wait" geany -i -c "$home/geany" "$work/geany.txt"
}

run_all "$file" 20
if [ "${LARGE:-0}" = 1 ]; then
    large=$work/large-100mb.cpp
    python3 - "$large" <<'PY'
import sys
line = b"    std::vector<int> values{1, 2, 3}; // a line of a large generated file\n"
with open(sys.argv[1], "wb") as out:
    out.write(line * (100 * 1024 * 1024 // len(line)))
PY
    run_all "$large" 120
fi
