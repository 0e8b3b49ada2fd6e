#include "quorv-backend/bench/bench_server.h"
#include "quorv-backend/fs/open.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace quorv::backend {
namespace {

constexpr std::size_t file_size = std::size_t{1} << 30;

// Reading a 1 GiB file through quorv-server over pipes, 1 MiB per request, next to `cat` of
// the same file from the page cache. The ratio of the two throughputs is reported.
void ReadOneGibibyteThroughServer(benchmark::State& state)
{
    std::filesystem::path file = bench::make_file("quorv-bench-read.bin", file_size);
    auto connection = bench::start_server();
    if (!connection) {
        state.SkipWithError("cannot start quorv-server");
        return;
    }
    double cat_seconds = bench::time_command("cat " + file.string() + " > /dev/null");
    cat_seconds =
        std::min(cat_seconds, bench::time_command("cat " + file.string() + " > /dev/null"));
    std::filesystem::path remote = remote_path_build("benchhost", file.native());
    double mine = bench::time_reads_to_end(state, remote, file_size);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
    if (mine > 0) {
        state.counters["cat_GiB_per_s"] = 1.0 / cat_seconds;
        state.counters["server_GiB_per_s"] = 1.0 / mine;
        state.counters["throughput_ratio"] = cat_seconds / mine;
    }
    bench::stop_server();
    std::filesystem::remove(file);
}
BENCHMARK(ReadOneGibibyteThroughServer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
} // namespace quorv::backend
