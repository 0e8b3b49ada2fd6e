// Emulator throughput with no pseudo-terminal: bytes straight into term_feed_bytes at 120x40,
// in the helper's 4 KiB chunks, and reflow of a full scrollback between 80 and 120 columns.
// The payloads come from gen_payloads.py (made on first use); compare_peers.sh runs the same
// bytes through other emulators.
#include "quorv-pty/term/editing.h"
#include "quorv-pty/term/terminal.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::filesystem::path payload_dir()
{
    // A set variable takes precedence over the default folder in the build tree.
    if (const char* dir = std::getenv("QUORV_TERM_PAYLOADS")) {
        return dir;
    }
    return std::filesystem::path(QUORV_DEFAULT_SOURCE_DIR) / "build" / "bench" / "term_payloads";
}

// Each payload is read once and kept in a function-level static, so later benchmarks pay nothing
// for it. Any name other than "ascii.txt" shares the second slot. An empty slot means not loaded
// yet: a failed generator run leaves it empty, and the next call tries again.
const std::string& payload(const char* name)
{
    static std::string ascii;
    static std::string sgr;
    std::string& slot = std::string(name) == "ascii.txt" ? ascii : sgr;
    if (slot.empty()) {
        const auto dir = payload_dir();
        if (!std::filesystem::exists(dir / name)) {
            const std::string command = "python3 '" + std::string(QUORV_DEFAULT_SOURCE_DIR) +
                                        "/quorv-pty/bench/gen_payloads.py' '" + dir.string() + "'";
            if (std::system(command.c_str()) != 0) {
                return slot;
            }
        }
        std::ifstream in(dir / name, std::ios::binary);
        std::ostringstream data;
        data << in.rdbuf();
        slot = data.str();
    }
    return slot;
}

// `substr` cuts the last piece short, so 10,000 bytes go in as 4096, 4096 and 1808. A piece may
// end inside an escape sequence or a multi-byte character.
void feed_all(quorv::pty::Terminal& t, const std::string& bytes)
{
    constexpr std::size_t chunk = 4096;
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
        quorv::pty::term_feed_bytes(t, std::string_view(bytes).substr(pos, chunk));
    }
}

void feed(benchmark::State& state, const char* name)
{
    // Loaded before the timed loop, so neither generating nor reading the file counts.
    const std::string& bytes = payload(name);
    if (bytes.empty()) {
        state.SkipWithError("no payload");
        return;
    }
    for (auto _ : state) {
        // A new terminal for each iteration keeps the output of one run out of the next; its
        // construction is part of the measured time.
        auto t = quorv::pty::term_new(120, 40, 10000);
        feed_all(t, bytes);
        benchmark::DoNotOptimize(t.cursor());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_FeedAscii(benchmark::State& state)
{
    feed(state, "ascii.txt");
}
BENCHMARK(BM_FeedAscii)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FeedSgrHeavy(benchmark::State& state)
{
    feed(state, "sgr.txt");
}
BENCHMARK(BM_FeedSgrHeavy)->Unit(benchmark::kMillisecond)->Iterations(3);

// A full scrollback of the ASCII lines (wrapped at 80 where longer), resized 80 -> 120 and back.
void BM_Reflow80To120(benchmark::State& state)
{
    const auto lines = static_cast<std::uint64_t>(state.range(0));
    const std::string& bytes = payload("ascii.txt");
    auto t = quorv::pty::term_new(80, 40, lines);
    std::size_t pos = 0;
    // Filled in 64 KiB pieces until the scrollback holds the requested lines, or until the payload
    // runs out.
    while (t.scrollback.lines.size() < lines && pos < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(1 << 16, bytes.size() - pos);
        quorv::pty::term_feed_bytes(t, std::string_view(bytes).substr(pos, n));
        pos += n;
    }
    // Starts at 80 columns, so the first iteration widens and the next narrows. Each iteration
    // times one resize, and the reported time averages both directions.
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        quorv::pty::term_resize(t, wide ? 120 : 80, 40, 0, 0);
        benchmark::DoNotOptimize(t.scrollback.lines.size());
    }
}
BENCHMARK(BM_Reflow80To120)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
