#!/usr/bin/env bash
# Opening 50 headers from the command line, in one run on a private X server: the time from
# exec to the first frame that shows the active tab's text, the resident size 5 s later, and
# how many of the 50 files the process opened. Beside it vim in a tmux pane (the same 50 files
# as lazy `badd` buffers with the last one shown, and as 50 `tabedit` tabs), timed to the
# first screen that shows the last file's text.
#   quorv-app/bench/open_many_files.sh QUORV_PROGRAM [RUNS]
set -euo pipefail
quorv=${1:?usage: open_many_files.sh QUORV_PROGRAM [RUNS]}
runs=${2:-3}
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    tmux -L openbench kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mapfile -t files < <(find /usr/include -name '*.h' -size +12k -size -120k | sort | head -50)
[ "${#files[@]}" -eq 50 ] || { echo "open_many_files.sh: fewer than 50 headers" >&2; exit 1; }
last=${files[49]}
# A line of the shown file that identifies it on screen.
marker=$(grep -m1 -E '^[[:alnum:]#_].{12,}' "$last" | cut -c1-40)

display=:$((110 + RANDOM % 9))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

home=$work/home
mkdir -p "$home/config" "$home/state" "$home/data" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state \
    XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$work/runtime
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent NO_AT_BRIDGE=1

rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# Milliseconds from exec to the first frame with the active tab's text, then the RSS after 5 s.
quorv_run() {
    local start out pid first
    out=$work/quorv.out
    : > "$out"
    start=$(date +%s%N)
    QUORV_BENCH=timestamps "$quorv" --new-instance "${files[@]}" > "$out" 2>/dev/null &
    pid=$!
    pids+=("$pid")
    for _ in $(seq 500); do
        grep -q first_present_epoch_ms "$out" && break
        sleep 0.01
    done
    first=$(sed -n 's/^QUORV first_present_epoch_ms=//p' "$out" | head -1)
    sleep 5
    echo "$(awk -v f="$first" -v s="$start" 'BEGIN { printf "%.0f", f - s / 1e6 }') $(rss_kib "$pid")"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# How many of the 50 files the editor opened within 5 s of its start.
quorv_files_read() {
    local pid
    strace -f -qq -e trace=openat -o "$work/openat" \
        "$quorv" --new-instance "${files[@]}" >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    sleep 5
    # Ending strace alone would leave the editor running: end the traced children first.
    pkill -P "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    local count=0
    for f in "${files[@]}"; do
        if grep -qF "\"$f\"" "$work/openat"; then
            count=$((count + 1))
        fi
    done
    echo "$count"
}

# vim in a 200x50 tmux pane with the script `$1`: ms to the screen showing the marker, RSS 5 s
# later.
vim_run() {
    local script=$1 start pid
    tmux -L openbench kill-server 2>/dev/null || true
    start=$(date +%s%N)
    tmux -L openbench new-session -d -x 200 -y 50 "vim -N -u NONE -i NONE -S $script"
    local shown=""
    for _ in $(seq 1000); do
        if tmux -L openbench capture-pane -p 2>/dev/null | grep -qF -- "$marker"; then
            shown=$(date +%s%N)
            break
        fi
        sleep 0.005
    done
    pid=$(tmux -L openbench list-panes -F '#{pane_pid}' | head -1)
    sleep 5
    echo "$(((${shown:-$start} - start) / 1000000)) $(rss_kib "$pid")"
    tmux -L openbench kill-server 2>/dev/null || true
}

{
    for f in "${files[@]:0:49}"; do printf 'badd %s\n' "$f"; done
    printf 'edit %s\n' "$last"
} > "$work/badd.vim"
{
    printf 'edit %s\n' "${files[0]}"
    for f in "${files[@]:1}"; do printf 'tabedit %s\n' "$f"; done
} > "$work/tabedit.vim"

printf '%-22s %14s %10s\n' "run" "first text ms" "RSS KiB"
for run in $(seq "$runs"); do
    read -r ms rss < <(quorv_run)
    printf '%-22s %14s %10s\n' "quorv #$run" "$ms" "$rss"
    read -r ms rss < <(vim_run "$work/badd.vim")
    printf '%-22s %14s %10s\n' "vim 50 badd #$run" "$ms" "$rss"
    read -r ms rss < <(vim_run "$work/tabedit.vim")
    printf '%-22s %14s %10s\n' "vim 50 tabedit #$run" "$ms" "$rss"
done
echo "quorv files read of 50: $(quorv_files_read)"
