/*
 * Drives a find to its end by calling find_step repeatedly, and times it beside grep and rg on the
 * same log file. The indexed text and the worker executor are built once on first use and shared,
 * while each iteration starts from a new FindState. A find needs its matcher, and its executor if
 * it has one, set before find_state_restart; the loop then runs until the progress tag is 2. The
 * command-line peers go through run_tool, which runs one shell command per iteration.
 */
#include "quorv-core/job_executor.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/bench/bench_log.h"
#include "quorv-editor/find/find_step.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// Finds a unique string near the end of a large log opened as a large text, slice by slice
// as the event loop would, with the workers of a find over a large text, and reports the
// longest slice; grep -c and rg -c on the same file are measured beside it, rg also reading
// the file as the editor does (--no-mmap), case-sensitive and not. Interleaved medians:
//   tools/bench.sh find_bench --benchmark_repetitions=5 \
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

namespace quorv::editor {
namespace {

JobExecutor& find_workers()
{
    // Static, so the workers outlive every FindState that points to them and are not started again
    // for each find.
    static ThreadExecutor executor;
    return executor;
}

const core::DocText& bench_text()
{
    static const core::DocText text = [] {
        // Serves the indexing only and ends with this lambda; the finds use the executor of
        // find_workers instead.
        ThreadExecutor executor;
        core::IndexOptions options;
        options.executor = &executor;
        auto source = core::FdByteSource::open(bench::bench_log_path()).value();
        return core::DocText(core::large_index_file(std::move(source), options).value());
    }();
    return text;
}

void BM_FindUniqueNearEnd(benchmark::State& state)
{
    const core::DocText& text = bench_text();
    // Declared outside the loop, so it keeps the worst slice over all iterations, not an average.
    double longest_ms = 0;
    std::uint64_t slices = 0;
    for (auto _ : state) {
        FindState find;
        find.matcher =
            search::build_search_matcher(bench::k_unique_needle, {.match_case = true}).value();
        find.executor = &find_workers();
        find_state_restart(find);
        while (find.progress.tag != 2) {
            // The clock covers find_step alone. The 2 ms sleeps below count towards the
            // benchmark's wall time but not towards the longest slice.
            const auto start = std::chrono::steady_clock::now();
            find_step(find, text);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            longest_ms = std::max(longest_ms, ms);
            ++slices;
            // The event loop looks again 2 ms later when the workers have nothing ready.
            if (find.awaiting_workers)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Guards the timing: a find that stopped early or matched elsewhere would give a number
        // that means nothing.
        if (find.total != 1)
            state.SkipWithError("the unique string was not found once");
        benchmark::DoNotOptimize(find.matches);
    }
    state.counters["longest_slice_ms"] = longest_ms;
    // kAvgIterations divides the sum by the iteration count, so 300 slices over 3 iterations are
    // shown as 100.
    state.counters["slices"] =
        benchmark::Counter(double(slices), benchmark::Counter::kAvgIterations);
    // Iterations times file size gives throughput in bytes. The text was made from a large index,
    // which is what find_large returns here.
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(text.find_large()->len_bytes()));
}
BENCHMARK(BM_FindUniqueNearEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindUniqueCaseInsensitive(benchmark::State& state)
{
    const core::DocText& text = bench_text();
    for (auto _ : state) {
        FindState find;
        // Written out here rather than taken from k_unique_needle, so the two must be changed
        // together; if they drift apart, the check on total reports it.
        find.matcher = search::build_search_matcher("QUORV-UNIQUE-NEEDLE-7F3A", {}).value();
        // Argument 1 uses the shared workers; argument 0 passes null, so the searching is left to
        // this thread.
        find.executor = state.range(0) == 1 ? &find_workers() : nullptr;
        find_state_restart(find);
        while (find.progress.tag != 2) {
            find_step(find, text);
            if (find.awaiting_workers)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (find.total != 1)
            state.SkipWithError("the unique string was not found once");
        benchmark::DoNotOptimize(find.total);
    }
}
BENCHMARK(BM_FindUniqueCaseInsensitive)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

/// The same find on the event loop alone, without workers.
void BM_FindUniqueNearEndOneThread(benchmark::State& state)
{
    const core::DocText& text = bench_text();
    for (auto _ : state) {
        FindState find;
        find.matcher =
            search::build_search_matcher(bench::k_unique_needle, {.match_case = true}).value();
        find_state_restart(find);
        // No executor is set, so there are no workers to wait for and the slices run back to back.
        while (find.progress.tag != 2)
            find_step(find, text);
        benchmark::DoNotOptimize(find.total);
    }
}
BENCHMARK(BM_FindUniqueNearEndOneThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// When rg is absent this marks the benchmark as skipped, and the caller must return without
// running its loop.
bool have_ripgrep(benchmark::State& state)
{
    if (std::system("command -v rg > /dev/null") == 0)
        return true;
    state.SkipWithError("rg is not installed");
    return false;
}

void run_tool(benchmark::State& state, const std::string& command)
{
    // Called for its effect: the log is opened and indexed before the loop, which keeps that
    // first-use cost out of the tool's time.
    bench_text();
    // The single quotes make the shell pass the needle on unchanged, so it must not contain one
    // itself. The path is unquoted and must be free of spaces.
    const std::string line =
        command + " '" + bench::k_unique_needle + "' " + bench::bench_log_path() + " > /dev/null";
    for (auto _ : state) {
        // std::system gives -1 when the child process could not be created or its status could not
        // be read.
        if (std::system(line.c_str()) == -1)
            state.SkipWithError("could not run the tool");
    }
}

void BM_GrepCount(benchmark::State& state)
{
    run_tool(state, "grep -c");
}
BENCHMARK(BM_GrepCount)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RipgrepCount(benchmark::State& state)
{
    if (have_ripgrep(state))
        run_tool(state, "rg -c");
}
BENCHMARK(BM_RipgrepCount)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RipgrepCountNoMmap(benchmark::State& state)
{
    if (have_ripgrep(state))
        run_tool(state, "rg -c --no-mmap");
}
BENCHMARK(BM_RipgrepCountNoMmap)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RipgrepCountCaseInsensitiveNoMmap(benchmark::State& state)
{
    // -i makes this the peer of BM_FindUniqueCaseInsensitive; run_tool still passes
    // k_unique_needle, whose case then does not matter.
    if (have_ripgrep(state))
        run_tool(state, "rg -c -i --no-mmap");
}
BENCHMARK(BM_RipgrepCountCaseInsensitiveNoMmap)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace quorv::editor
