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
    std::vector<char> buffer(1 << 20);
    double total_seconds = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto opened = backend_open_file(remote, 0);
        if (!opened.ok()) {
            state.SkipWithError("open failed");
            break;
        }
        auto reader = open_file_reader(*opened);
        std::size_t read = 0;
        for (;;) {
            auto got = (*reader)->read(buffer);
            if (!got.ok() || *got == 0)
                break;
            read += *got;
        }
        if (read != file_size)
            state.SkipWithError("short read");
        total_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
    if (runs > 0) {
        double mine = total_seconds / static_cast<double>(runs);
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
