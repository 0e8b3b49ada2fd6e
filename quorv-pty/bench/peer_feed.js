// Feeds a payload file into @xterm/headless at 120x40 (10,000 lines of scrollback) in 4 KiB
// chunks and prints MB/s. Usage: NODE_PATH=<folder with node_modules> node peer_feed.js FILE [MB]
const fs = require('fs');
const { Terminal } = require('@xterm/headless');

let data = fs.readFileSync(process.argv[2]);
if (process.argv[3]) {
    data = data.subarray(0, Math.floor(parseFloat(process.argv[3]) * (1 << 20)));
}
const term = new Terminal({ cols: 120, rows: 40, scrollback: 10000, allowProposedApi: true });
const start = process.hrtime.bigint();
// Chunks are queued as a pseudo-terminal reader would hand them over; the callback of the
// last one fires once everything is parsed.
for (let pos = 0; pos < data.length; pos += 4096) {
    const last = pos + 4096 >= data.length;
    term.write(data.subarray(pos, pos + 4096), last ? () => {
        const seconds = Number(process.hrtime.bigint() - start) / 1e9;
        console.log(`xterm-headless ${(data.length / (1 << 20) / seconds).toFixed(2)} MB/s ` +
                    `(${data.length >> 20} MB)`);
    } : undefined);
}
