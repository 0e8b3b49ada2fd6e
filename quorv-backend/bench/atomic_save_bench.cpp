#include "quorv-backend/bench/bench_server.h"
#include "quorv-backend/fs/save.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <sstream>

namespace quorv::backend {
namespace {

constexpr std::size_t file_size = 100'000'000;

// An atomic save of a 100 MB file (temporary file, fsync, rename, directory sync) next to
// `cp` of the same content followed by `sync`. The ratio of the two times is reported.
void AtomicSaveHundredMegabytes(benchmark::State& state)
{
    std::filesystem::path source = bench::make_file("quorv-bench-save-src.bin", file_size);
    std::filesystem::path target = std::filesystem::temp_directory_path() / "quorv-bench-save.bin";
    std::filesystem::path copied = std::filesystem::temp_directory_path() / "quorv-bench-cp.bin";
    std::string content;
    {
        std::ifstream in(source, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        content = all.str();
    }
    double cp_seconds =
        bench::time_command("cp " + source.string() + " " + copied.string() + " && sync");
    ContentProducer producer = [&content](ByteSink& sink) {
        return sink.write(content);
    };
    double total_seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        SaveResult saved = file_save_atomic(target, {}, producer);
        total_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!saved.ok())
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
    double mine = total_seconds / static_cast<double>(state.iterations());
    state.counters["cp_sync_s"] = cp_seconds;
    state.counters["save_s"] = mine;
    state.counters["time_ratio"] = mine / cp_seconds;
    for (const auto& path : {source, target, copied})
        std::filesystem::remove(path);
}
BENCHMARK(AtomicSaveHundredMegabytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace quorv::backend
