#!/usr/bin/env bash
# Ctrl+S to the file on disk, in one run on a private X server: a 5,000-line file is changed
# by one typed letter, then Ctrl+S (quorv) or ":w" Enter (vim in xterm) is pressed through
# xdotool, and the time until the file is renamed into place or closed after writing is taken
# from inotify. Each press is timed from just before xdotool starts, for both editors alike.
#   quorv-app/bench/save_to_disk.sh QUORV_PROGRAM [RUNS]
set -euo pipefail
quorv=${1:?usage: save_to_disk.sh QUORV_PROGRAM [RUNS]}
runs=${2:-20}
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

display=:107
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

home=$work/home
mkdir -p "$home/config/quorv" "$home/state" "$home/data" "$work/files" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state \
    XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$work/runtime
printf '{ "keyboard": { "keymap": "vscode" } }\n' > "$XDG_CONFIG_HOME/quorv/config.json"
file=$work/files/main.cpp
for i in $(seq 0 4999); do
    printf '    int value_%d = compute(%d, "text of line");\n' "$i" "$i"
done > "$file"

# One press of `keys` on `window`, timed to the file's arrival; prints milliseconds.
press() {
    local window=$1
    shift
    inotifywait -q -e moved_to -e close_write --format '%f' "$work/files" > "$work/event" &
    local watcher=$!
    # inotifywait is watching once it has printed nothing and is blocked; give it a moment.
    sleep 0.2
    local start end
    start=$(date +%s%N)
    xdotool "$@"
    wait "$watcher" || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

measure() {
    local name=$1 save_keys=$2
    shift 2
    "$@" >/dev/null 2>&1 &
    local pid=$!
    pids+=("$pid")
    local window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "$name: no window"
        return
    fi
    sleep 3
    # No window manager runs: the window gets the focus directly, and keys go through XTest.
    xdotool windowfocus --sync "$window"
    local times=()
    for _ in $(seq "$runs"); do
        xdotool type x
        sleep 0.3
        if [ "$save_keys" = vim ]; then
            # One xdotool call without the default 12-ms gap between keys, as for quorv.
            times+=("$(press "$window" key --delay 0 Escape colon w Return)")
            xdotool key i
        else
            times+=("$(press "$window" key --delay 0 ctrl+s)")
        fi
        sleep 0.3
    done
    printf '%s\n' "${times[@]}" | sort -n |
        awk -v name="$name" '{ t[NR] = $1 } END {
            printf "%-6s median %.1f ms  min %.1f ms  max %.1f ms  (%d saves)\n",
                name, t[int((NR + 1) / 2)] / 1000, t[1] / 1000, t[NR] / 1000, NR }'
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

measure quorv quorv "$quorv" --new-instance "$file"
measure vim vim xterm -e vim -Nu NONE -c 'startinsert' "$file"
