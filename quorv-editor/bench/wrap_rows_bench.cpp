/*
 * Times large_wrap_rows_parallel over one large text, with an executor of one thread and with one
 * as wide as the hardware reports. The text is opened and indexed on first use, before the timed
 * loop starts, and later runs share it.
 */
#include "quorv-core/job_executor.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/bench/bench_log.h"
#include "quorv-editor/layout/wrap_rows.h"

#include <benchmark/benchmark.h>
#include <thread>

// Wrap rows of a large log opened as a large text, on one thread and on every core.

namespace quorv::editor {
namespace {

const core::LargeText& bench_text()
{
    static const core::LargeText text = [] {
        ThreadExecutor executor;
        core::IndexOptions options;
        options.executor = &executor;
        auto source = core::FdByteSource::open(bench::bench_log_path()).value();
        return core::large_index_file(std::move(source), options).value();
    }();
    return text;
}

void BM_WrapRowsParallel(benchmark::State& state)
{
    const core::LargeText& text = bench_text();
    const auto threads = static_cast<unsigned>(state.range(0));
    std::size_t rows = 0;
    for (auto _ : state) {
        // Built inside the timed loop, so making and destroying the executor counts toward each
        // iteration.
        ThreadExecutor executor(threads);
        LargeWrapResult result = large_wrap_rows_parallel(LargeWrapJob{text, 80, 4, 1}, executor);
        rows = result.rows.rows.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["wrapped_lines"] = double(rows);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.len_bytes()));
}
// hardware_concurrency() may return 0, hence the floor of 1. Real time is measured because the
// work can run on threads other than the timed one.
BENCHMARK(BM_WrapRowsParallel)
    ->Arg(1)
    ->Arg(std::max(1u, std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace
} // namespace quorv::editor
