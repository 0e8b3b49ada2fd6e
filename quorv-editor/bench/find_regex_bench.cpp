#include "quorv-core/editing/transaction.h"
#include "quorv-core/job_executor.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/bench/bench_log.h"
#include "quorv-editor/find/find_state.h"
#include "quorv-editor/find/find_step.h"
#include "quorv-editor/find/replace.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>

// A regular-expression find over a generated 200 MiB log opened as a large text, and over a
// 2,000,000-line rope, slice by slice as the event loop runs it: the time to the final count
// and the longest slice against its budget (3 ms first, 8 ms after). grep -c and rg -c (with and
// without memory maps) count the same pattern in the same file beside it. Replace All of 100,000 matches as one entry,
// beside sed -i on the same text.

namespace quorv::editor {
namespace {

/// Matches on a large share of the lines, at most once per line, so line counts and match
/// counts agree; a plain expression, so the linear-time engine runs.
constexpr const char* k_pattern = "(ERROR|WARN) [a-z ]*timeout";

const std::string& log_path()
{
    // 200 MiB unless the caller asked for another size.
    ::setenv("QUORV_BENCH_LOG_MIB", "200", 0);
    return bench::bench_log_path();
}

const core::DocText& large_log()
{
    static const core::DocText text = [] {
        ThreadExecutor executor;
        core::IndexOptions options;
        options.executor = &executor;
        auto source = core::FdByteSource::open(log_path()).value();
        return core::DocText(core::large_index_file(std::move(source), options).value());
    }();
    return text;
}

const core::DocText& two_million_lines()
{
    static const core::DocText text = [] {
        std::string bytes;
        for (int i = 0; i < 2'000'000; ++i)
            bytes += i % 7 == 0 ? "2024 WARN worker retry timeout id=" + std::to_string(i) + "\n"
                                : "2024 INFO request processed id=" + std::to_string(i) + "\n";
        return core::DocText(core::Rope(bytes));
    }();
    return text;
}

double millis_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

/// This thread's CPU time: a slice's own work, without the time other programs took the core.
double thread_cpu_ms()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

JobExecutor& find_workers()
{
    static ThreadExecutor executor;
    return executor;
}

/// Runs the find to its end; reports the longest slice and how far it went past its budget.
void run_find(benchmark::State& state, const core::DocText& text, JobExecutor* executor)
{
    double longest_ms = 0;
    double worst_overshoot_ms = 0;
    double longest_cpu_ms = 0;
    double worst_cpu_overshoot_ms = 0;
    std::uint64_t slices = 0;
    std::uint64_t total = 0;
    for (auto _ : state) {
        FindState find;
        find.matcher =
            search::build_search_matcher(k_pattern, {.match_case = true, .regex = true}).value();
        find.executor = executor;
        find_state_restart(find);
        while (find.progress.tag != 2) {
            const double budget_ms = find.restart ? 3.0 : 8.0;
            const auto start = std::chrono::steady_clock::now();
            const double cpu_start = thread_cpu_ms();
            find_step(find, text);
            const double ms = millis_since(start);
            const double cpu_ms = thread_cpu_ms() - cpu_start;
            longest_cpu_ms = std::max(longest_cpu_ms, cpu_ms);
            worst_cpu_overshoot_ms = std::max(worst_cpu_overshoot_ms, cpu_ms - budget_ms);
            longest_ms = std::max(longest_ms, ms);
            worst_overshoot_ms = std::max(worst_overshoot_ms, ms - budget_ms);
            ++slices;
            // The event loop looks again 2 ms later when the workers have nothing ready.
            if (find.awaiting_workers)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        total = find.total;
        benchmark::DoNotOptimize(find.matches);
    }
    state.counters["matches"] = double(total);
    state.counters["longest_slice_ms"] = longest_ms;
    state.counters["longest_cpu_ms"] = longest_cpu_ms;
    state.counters["cpu_overshoot_ms"] = worst_cpu_overshoot_ms;
    state.counters["overshoot_ms"] = worst_overshoot_ms;
    state.counters["slices"] =
        benchmark::Counter(double(slices), benchmark::Counter::kAvgIterations);
}

void BM_RegexFindLargeLog(benchmark::State& state)
{
    const core::DocText& text = large_log();
    run_find(state, text, state.range(0) == 1 ? &find_workers() : nullptr);
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(text.find_large()->len_bytes()));
}
BENCHMARK(BM_RegexFindLargeLog)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_RegexFindTwoMillionLineRope(benchmark::State& state)
{
    run_find(state, two_million_lines(), nullptr);
}
BENCHMARK(BM_RegexFindTwoMillionLineRope)->Unit(benchmark::kMillisecond)->Iterations(3);

/// Replace All over 100,000 matches of a rope: the replacements, one history entry, and
/// applying it as one undo step.
void BM_ReplaceAllHundredThousand(benchmark::State& state)
{
    std::string bytes;
    for (int i = 0; i < 100'000; ++i)
        bytes += "value = old_name + " + std::to_string(i) + ";\n";
    FindState find;
    find.query = "old_name";
    find.replacement = "new_name";
    find.options = {.match_case = true};
    find_update_matcher(find);
    for (auto _ : state) {
        state.PauseTiming();
        core::Document doc = core::doc_new(core::DocText(core::Rope(bytes)));
        state.ResumeTiming();
        const std::vector<Replacement> replacements = replace_compute_all(find, doc);
        Result<core::HistoryEntry> entry =
            replace_build_entry(doc, replacements, CharIndex(0), CharIndex(0));
        if (!entry.ok() || replacements.size() != 100'000) {
            state.SkipWithError("the replacements were not built");
            return;
        }
        core::doc_apply_transaction(doc, std::move(entry).value(), core::ForceMerge::No);
        benchmark::DoNotOptimize(doc.version);
    }
}
BENCHMARK(BM_ReplaceAllHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

/// The peer: sed -i on the same text in a file, rewritten before every run.
void BM_SedReplaceAll(benchmark::State& state)
{
    std::string bytes;
    for (int i = 0; i < 100'000; ++i)
        bytes += "value = old_name + " + std::to_string(i) + ";\n";
    char name[] = "/tmp/quorv-replace-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    ::close(fd);
    const std::string command = std::string("sed -i s/old_name/new_name/g ") + name;
    for (auto _ : state) {
        state.PauseTiming();
        std::FILE* file = std::fopen(name, "w");
        const bool written =
            file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file != nullptr)
            std::fclose(file);
        state.ResumeTiming();
        if (!written || std::system(command.c_str()) != 0) {
            state.SkipWithError("sed failed");
            break;
        }
    }
    ::unlink(name);
}
BENCHMARK(BM_SedReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(3);

/// Runs a counting tool on the log; its count is reported beside the time.
void run_tool(benchmark::State& state, const std::string& command)
{
    const std::string line = command + " '" + k_pattern + "' " + log_path();
    std::uint64_t count = 0;
    for (auto _ : state) {
        std::FILE* pipe = ::popen(line.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("could not run the tool");
            return;
        }
        char buffer[64] = {};
        const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
        if (::pclose(pipe) != 0 || !read) {
            state.SkipWithError("the tool failed");
            return;
        }
        count = std::strtoull(buffer, nullptr, 10);
    }
    state.counters["matches"] = double(count);
}

void BM_GrepCountRegex(benchmark::State& state)
{
    run_tool(state, "grep -cE");
}
BENCHMARK(BM_GrepCountRegex)->Unit(benchmark::kMillisecond)->Iterations(3);

void ripgrep_count(benchmark::State& state, const std::string& options)
{
    if (std::system("command -v rg > /dev/null") != 0) {
        state.SkipWithError("rg is not installed");
        return;
    }
    run_tool(state, "rg -c" + options);
}

void BM_RipgrepCountRegex(benchmark::State& state)
{
    ripgrep_count(state, "");
}
BENCHMARK(BM_RipgrepCountRegex)->Unit(benchmark::kMillisecond)->Iterations(3);

// Without memory maps: on many machines rg reads a single large file faster this way.
void BM_RipgrepCountRegexNoMmap(benchmark::State& state)
{
    ripgrep_count(state, " --no-mmap");
}
BENCHMARK(BM_RipgrepCountRegexNoMmap)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace quorv::editor
