/*
 * Both benchmarks generate a log named after the process id, open it through open_large as an
 * indexed text, and pause the timer around all but the one call they measure. The save benchmark
 * moves the edited text into a SaveJob and compares resident memory before the save with the peak
 * after it. The reload benchmark lets the file grow behind an already indexed text and asks for
 * the new part to be appended.
 */
#include "quorv-backend/fs/open.h"
#include "quorv-core/job_executor.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/load/backend_byte_source.h"
#include "quorv-editor/load/reload.h"
#include "quorv-editor/save/save_large.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

// Saves of large texts and reloads of grown files over generated logs in $TMPDIR (or /tmp):
// insert one line at line 2 of a 1 GiB and a 2 GiB file and save it over itself (time, and
// how far the peak resident memory rose above the memory in use before the save), and reload
// a 200 MB log that grew by one line. The files are removed afterwards.

namespace quorv::editor {
namespace {

// An empty TMPDIR counts as unset.
std::filesystem::path bench_dir()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp && *tmp ? tmp : "/tmp");
}

// Repeats one block of whole lines, slightly over 1 MiB, and shortens the last write so that the
// file has exactly the requested size. The final line can therefore be cut off in the middle.
void write_log(const std::filesystem::path& path, std::uint64_t bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block;
    for (int i = 0; block.size() < (1 << 20); ++i)
        block += "2024-05-01T12:00:00Z worker-" + std::to_string(i % 64) + " request handled in " +
                 std::to_string(i % 997) + " ms\n";
    std::uint64_t written = 0;
    while (written < bytes) {
        std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), bytes - written));
        out.write(block.data(), static_cast<std::streamsize>(take));
        written += take;
    }
}

// Resident memory from /proc/self/status, in KiB: "VmRSS" now, "VmHWM" the peak.
std::uint64_t status_kib(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A match at position 0 means that the line starts with the field. The number is parsed
        // after the field and one separator; stoull skips further blanks and stops at the unit, so
        // "VmRSS:   2048 kB" gives 2048. A field that is not found gives 0.
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(field.size() + 1));
    }
    return 0;
}

// Writing 5 to clear_refs makes the kernel set this process's peak resident size back to its
// current size. Without it, VmHWM would still hold the peak of generating or indexing the file.
void reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::optional<std::pair<core::LargeText, LargeSource>> open_large(const std::filesystem::path& path)
{
    backend::IoResult<backend::OpenedFile> opened = backend::backend_open_file(path, 0);
    if (!opened.ok())
        return std::nullopt;
    // The modification time and size are copied out before the opened file is moved into its
    // handle below.
    DiskState recorded{opened->metadata.modified, opened->metadata.size};
    auto source =
        std::make_shared<BackendByteSource>(backend::opened_file_into_handle(std::move(*opened)));
    ThreadExecutor executor;
    core::IndexOptions options;
    options.executor = &executor;
    Result<core::LargeText> text = core::large_index_file(source, options);
    if (!text.ok())
        return std::nullopt;
    return std::make_pair(std::move(text).value(), LargeSource{nullptr, recorded});
}

void insert_and_save(benchmark::State& state)
{
    // The argument is in MiB: 1024 << 20 is 1 GiB.
    std::uint64_t bytes = static_cast<std::uint64_t>(state.range(0)) << 20;
    std::filesystem::path path = bench_dir() / ("quorv-save-bench-" + std::to_string(::getpid()));
    write_log(path, bytes);
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = open_large(path);
        if (!opened) {
            state.SkipWithError("cannot open the generated file");
            break;
        }
        // Line index 1 is the second line; the zero count removes nothing, so this is a pure
        // insertion.
        opened->first.apply_change(opened->first.line_to_char(LineIndex(1)).chr, CharIndex(0),
                                   "an inserted line\n");
        SaveJob job;
        job.form = SaveJob::LargeForm{std::move(opened->first), opened->second};
        job.encoding = search::TextEncoding::utf8();
        job.document_path = path;
        job.target_path = path;
        // Read before the peak is reset, and both come right before the save, so that growth is
        // measured from the memory already in use.
        std::uint64_t before = status_kib("VmRSS:");
        reset_peak();
        state.ResumeTiming();
        SaveJobResult result = doc_save_job(std::move(job));
        state.PauseTiming();
        std::uint64_t peak = status_kib("VmHWM:");
        if (!result.outcome.ok() || !result.reloaded) {
            state.SkipWithError("the save failed");
            break;
        }
        // The min keeps the unsigned subtraction from wrapping: a peak below the earlier reading
        // gives 0. A rise from 204,800 to 307,200 KiB gives 100 MiB.
        state.counters["rss_growth_mib"] =
            static_cast<double>(peak - std::min(peak, before)) / 1024.0;
        state.counters["peak_rss_mib"] = static_cast<double>(peak) / 1024.0;
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(insert_and_save)->Arg(1024)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond);

void grown_log_reload(benchmark::State& state)
{
    std::uint64_t bytes = 200ull << 20;
    std::filesystem::path path = bench_dir() / ("quorv-reload-bench-" + std::to_string(::getpid()));
    write_log(path, bytes);
    for (auto _ : state) {
        state.PauseTiming();
        // Truncates the file and writes it anew, which removes the line that the previous
        // iteration appended.
        write_log(path, bytes);
        auto opened = open_large(path);
        if (!opened) {
            state.SkipWithError("cannot open the generated file");
            break;
        }
        // Appended after the text was indexed, so the index does not know the line yet. The
        // temporary stream closes at the end of this statement, which flushes the line to the file
        // before the reload reads it.
        std::ofstream(path, std::ios::app | std::ios::binary) << "one more line\n";
        AppendReloadRequest request;
        request.current_large = std::make_unique<core::LargeText>(std::move(opened->first));
        request.path = path;
        state.ResumeTiming();
        AppendReloadResult result = doc_reload_appended(std::move(request));
        state.PauseTiming();
        // Any other outcome means that the append path was not taken, and its time would measure
        // something else.
        if (!std::holds_alternative<AppendedText>(result.outcome))
            state.SkipWithError("the reload did not append");
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
}
BENCHMARK(grown_log_reload)->Iterations(3)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorv::editor
