#include "quorv-core/job_executor.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/large_index.h"
#include "quorv-core/text/text_line.h"
#include "quorv-editor/bench/bench_log.h"
#include "quorv-editor/load/load.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

// Opening a generated log of 1 GiB (QUORV_BENCH_LOG_MIB) as a large text: the time to its
// first 50 lines with the resident memory it took, the line index on one thread and on all
// cores, the jump to the last line, and how fast a cancelled open stops. The opening
// benchmark runs first so that the peak resident size is its own.

namespace quorv::editor {
namespace {

double peak_rss_mib()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double current_rss_mib()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    unsigned long pages = 0;
    unsigned long resident = 0;
    int read = std::fscanf(statm, "%lu %lu", &pages, &resident);
    std::fclose(statm);
    if (read != 2)
        return 0;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

LoadResult open_log(const std::shared_ptr<LoadProgress>& progress, JobExecutor* executor)
{
    return doc_load_text(bench::bench_log_path(), AllowBinary::No, search::TextEncoding::utf8(),
                         progress, LoadEnvironment{std::nullopt, executor});
}

void BM_OpenLogToFirst50Lines(benchmark::State& state)
{
    const std::string& path = bench::bench_log_path();
    double before = current_rss_mib();
    double open_rss = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        ThreadExecutor executor;
        LoadResult result = open_log(std::make_shared<LoadProgress>(), &executor);
        LoadedText* loaded = result.ok() ? &result.value() : nullptr;
        if (loaded == nullptr || !loaded->text.is_large()) {
            state.SkipWithError("the log did not open as a large text");
            return;
        }
        std::size_t shown = 0;
        for (std::size_t line = 0; line < 50; ++line)
            shown += core::text_line(loaded->text, LineIndex(line)).to_string().size();
        benchmark::DoNotOptimize(shown);
        open_rss = std::max(open_rss, current_rss_mib() - before);
        bytes = loaded->file_size;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["rss_while_open_MiB"] = open_rss;
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    state.SetLabel(path);
}
BENCHMARK(BM_OpenLogToFirst50Lines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// Argument: shares (1 is the calling thread alone; 0 every hardware thread, at most 8).
void BM_LineIndex(benchmark::State& state)
{
    auto source = core::FdByteSource::open(bench::bench_log_path());
    if (!source.ok()) {
        state.SkipWithError("cannot open the log");
        return;
    }
    unsigned shares = state.range(0) == 0 ? std::thread::hardware_concurrency()
                                          : static_cast<unsigned>(state.range(0));
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        ThreadExecutor executor(shares);
        core::IndexOptions options;
        options.executor = shares > 1 ? &executor : nullptr;
        options.max_workers = shares;
        options.share_min_bytes = 1;
        Result<core::LargeText> text = core::large_index_file(*source, options);
        if (!text.ok()) {
            state.SkipWithError("indexing failed");
            return;
        }
        bytes = text->len_bytes();
        benchmark::DoNotOptimize(text->len_lines());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["threads"] = shares;
}
BENCHMARK(BM_LineIndex)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JumpToLastLine(benchmark::State& state)
{
    ThreadExecutor executor;
    LoadResult result = open_log(nullptr, &executor);
    LoadedText* loaded = result.ok() ? &result.value() : nullptr;
    if (loaded == nullptr) {
        state.SkipWithError("the log did not open");
        return;
    }
    const core::DocText& text = loaded->text;
    LineIndex last(core::text_len_lines(text) - 1);
    // The log ends with a line feed: the last line with text is the one before the empty one.
    LineIndex last_text(last.value() - 1);
    std::size_t total = 0;
    for (auto _ : state) {
        CharIndex start = core::text_line_to_char(text, last_text);
        total += core::text_line(text, last_text).to_string().size() + start.value() % 2;
        // Reading the first line again leaves the text's one-line cache on another line.
        total += core::text_line(text, LineIndex(0)).to_string().size();
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_JumpToLastLine)->Unit(benchmark::kMicrosecond);

/// From cancelling an open in progress to the load's return.
void BM_CancelLargeOpen(benchmark::State& state)
{
    for (auto _ : state) {
        auto progress = std::make_shared<LoadProgress>();
        std::atomic<bool> failed{false};
        ThreadExecutor executor;
        std::jthread loader([&] {
            LoadResult result = open_log(progress, &executor);
            failed = !result.ok();
        });
        while (progress->bytes_done.load() < 64 * 1024 * 1024)
            std::this_thread::yield();
        auto cancelled_at = std::chrono::steady_clock::now();
        progress->cancel.cancel();
        loader.join();
        auto stopped = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stopped - cancelled_at).count());
        if (!failed)
            state.SkipWithError("the open finished before it was cancelled");
    }
}
BENCHMARK(BM_CancelLargeOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
} // namespace quorv::editor
