#include "quorv-core/job_executor.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/bench/bench_log.h"
#include "quorv-editor/find/find_step.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>

// Finds a unique string near the end of a large log opened as a large text, slice by slice
// as the event loop would, and reports the longest slice; grep -c, rg -c and rg --no-mmap -c on
// the same file are measured beside it.

namespace quorv::editor {
namespace {

const core::DocText& bench_text()
{
    static const core::DocText text = [] {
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
    double longest_ms = 0;
    std::uint64_t slices = 0;
    for (auto _ : state) {
        FindState find;
        find.matcher =
            search::build_search_matcher(bench::k_unique_needle, {.match_case = true}).value();
        find_state_restart(find);
        while (find.progress.tag != 2) {
            const auto start = std::chrono::steady_clock::now();
            find_step(find, text);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            longest_ms = std::max(longest_ms, ms);
            ++slices;
        }
        if (find.total != 1)
            state.SkipWithError("the unique string was not found once");
        benchmark::DoNotOptimize(find.matches);
    }
    state.counters["longest_slice_ms"] = longest_ms;
    state.counters["slices"] =
        benchmark::Counter(double(slices), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(text.find_large()->len_bytes()));
}
BENCHMARK(BM_FindUniqueNearEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindUniqueCaseInsensitive(benchmark::State& state)
{
    const core::DocText& text = bench_text();
    for (auto _ : state) {
        FindState find;
        find.matcher = search::build_search_matcher("QUORV-UNIQUE-NEEDLE-7F3A", {}).value();
        find_state_restart(find);
        while (find.progress.tag != 2)
            find_step(find, text);
        benchmark::DoNotOptimize(find.total);
    }
}
BENCHMARK(BM_FindUniqueCaseInsensitive)->Unit(benchmark::kMillisecond)->Iterations(3);

void run_tool(benchmark::State& state, const std::string& command)
{
    bench_text();
    const std::string line =
        command + " '" + bench::k_unique_needle + "' " + bench::bench_log_path() + " > /dev/null";
    for (auto _ : state) {
        if (std::system(line.c_str()) == -1)
            state.SkipWithError("could not run the tool");
    }
}

void BM_GrepCount(benchmark::State& state)
{
    run_tool(state, "grep -c");
}
BENCHMARK(BM_GrepCount)->Unit(benchmark::kMillisecond)->Iterations(3);

void ripgrep_count(benchmark::State& state, const std::string& options)
{
    if (std::system("command -v rg > /dev/null") != 0) {
        state.SkipWithError("rg is not installed");
        return;
    }
    run_tool(state, "rg -c" + options);
}

void BM_RipgrepCount(benchmark::State& state)
{
    ripgrep_count(state, "");
}
BENCHMARK(BM_RipgrepCount)->Unit(benchmark::kMillisecond)->Iterations(3);

// Without memory maps: on many machines rg reads a single large file faster this way.
void BM_RipgrepCountNoMmap(benchmark::State& state)
{
    ripgrep_count(state, " --no-mmap");
}
BENCHMARK(BM_RipgrepCountNoMmap)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace quorv::editor
