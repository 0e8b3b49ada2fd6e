/*
 * Times a metadata request for many files through a quorv-server child on this machine. The files
 * are created locally and then addressed by remote paths under the host name that the server is
 * registered with, so the server must be started before the timed loop.
 */
#include "quorv-backend/bench/bench_server.h"
#include "quorv-backend/fs/backend.h"

#include <benchmark/benchmark.h>
#include <fstream>

namespace quorv::backend {
namespace {

// Metadata of 10,000 files of one host, which go in batches of 4096 per round trip.
void MetadataOfTenThousandPaths(benchmark::State& state)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "quorv-bench-metadata";
    std::filesystem::create_directories(dir);
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 10'000; ++i) {
        std::filesystem::path file = dir / "f";
        file += std::to_string(i);
        std::ofstream(file) << i;
        paths.push_back(remote_path_build("benchhost", file.native()));
    }
    if (!bench::start_server()) {
        state.SkipWithError("cannot start quorv-server");
        return;
    }
    for (auto _ : state) {
        auto results = backend_metadata_many(paths);
        benchmark::DoNotOptimize(results);
        if (!results.back().ok())
            state.SkipWithError("metadata failed");
    }
    // Rate and invert together give seconds per path: 100,000 paths in 2 s show as 20 µs.
    state.counters["per_path"] =
        benchmark::Counter(static_cast<double>(state.iterations() * paths.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    bench::stop_server();
    std::filesystem::remove_all(dir);
}
// Wall time, because the server's work happens in another process.
BENCHMARK(MetadataOfTenThousandPaths)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quorv::backend
