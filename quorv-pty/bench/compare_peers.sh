#!/usr/bin/env bash
# The emulator's feed and reflow figures beside other emulators on the same bytes, in one run.
# Usage: quorv-pty/bench/compare_peers.sh [peer_megabytes]
#   Needs a Release build of the benchmarks (tools/bench.sh term_feed builds it), Debian's
#   python3-pyte and tmux, and for @xterm/headless an npm folder named by QUORV_XTERM_MODULES
#   (npm install @xterm/headless@6.0 @xterm/addon-serialize@0.14 there; it stays outside the
#   repository). Peers are slow, so they get the first `peer_megabytes` (default 10) of each
#   payload; MB/s is comparable all the same.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bench="$root/build/bench/bench/quorv_pty_term_feed_bench"
payloads="${QUORV_TERM_PAYLOADS:-$root/build/bench/term_payloads}"
peer_mb="${1:-10}"
here="$root/quorv-pty/bench"

[ -f "$payloads/ascii.txt" ] || python3 "$here/gen_payloads.py" "$payloads"
echo "== quorv (in-process, 120x40, full payloads)"
QUORV_TERM_PAYLOADS="$payloads" "$bench" --benchmark_format=console 2>/dev/null | grep BM_

echo "== pyte (first $peer_mb MB)"
for payload in ascii sgr; do
    printf '%s: ' "$payload"
    /usr/bin/python3 "$here/peer_feed.py" "$payloads/$payload.txt" "$peer_mb"
done

if [ -n "${QUORV_XTERM_MODULES:-}" ]; then
    echo "== @xterm/headless (first $peer_mb MB)"
    for payload in ascii sgr; do
        printf '%s: ' "$payload"
        NODE_PATH="$QUORV_XTERM_MODULES/node_modules" node "$here/peer_feed.js" \
            "$payloads/$payload.txt" "$peer_mb"
    done
fi

echo "== tmux resize-window 80 <-> 120 with the scrollback full"
for lines in 10000 100000; do
    dir=$(mktemp -d)
    # Enough payload lines to fill the history, wrapped at 80 where longer.
    head -c $((lines * 90)) "$payloads/ascii.txt" > "$dir/content"
    socket="$dir/socket"
    printf 'set -g status off\nset -g history-limit %s\n' "$lines" > "$dir/conf"
    tmux -S "$socket" -f "$dir/conf" new-session -d -s s -x 80 -y 40 \
        "stty -opost -echo; cat '$dir/content'; tmux -S '$socket' wait-for -S fed; exec sleep 600"
    tmux -S "$socket" wait-for fed
    start=$(date +%s%N)
    for i in 1 2 3 4 5 6 7 8 9 10; do
        tmux -S "$socket" resize-window -t s -x 120 -y 40
        tmux -S "$socket" resize-window -t s -x 80 -y 40
    done
    # resize-window returns once tmux has reflowed; display makes sure the server is idle.
    tmux -S "$socket" display -p -t s '#{history_size}' >/dev/null
    end=$(date +%s%N)
    echo "$lines lines: $(( (end - start) / 20000000 )) ms per resize (20 resizes, client round trips included)"
    tmux -S "$socket" kill-server
    rm -rf "$dir"
done
