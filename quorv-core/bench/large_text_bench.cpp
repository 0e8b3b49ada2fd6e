/*
 * Measures a large text on a generated log: opening it to the first lines, indexing, jumping to
 * the end, editing, and memory growth. The first request for the log's path writes the file and
 * registers its removal at exit; later requests return the same path, so the benchmarks share one
 * file and obtain it before their timed loops. One benchmark checks line count and contents
 * against command-line tools rather than aiming at speed. The last ones time other programs on the
 * same file by running a shell command and parsing what it prints.
 */
#include "quorv-core/job_executor.h"
#include "quorv-core/text/large_index.h"
#include "quorv-core/text/text_line.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Generates a log file of real text in /tmp (QUORV_BENCH_LOG_MIB mebibytes, 1024 by default),
// opens it as a large text and compares what it reads with wc, tail and sed. The file is
// removed when the program exits.

namespace quorv::core {
namespace {

std::string& log_path_storage()
{
    static std::string path;
    return path;
}

void remove_log()
{
    if (!log_path_storage().empty())
        ::unlink(log_path_storage().c_str());
}

std::uint64_t log_bytes_wanted()
{
    const char* mib = std::getenv("QUORV_BENCH_LOG_MIB");
    // A value that is not a number parses as 0, which the next line raises to 1 MiB.
    std::uint64_t size = mib != nullptr ? std::strtoull(mib, nullptr, 10) : 1024;
    return std::max<std::uint64_t>(size, 1) * 1024 * 1024;
}

const std::string& log_path()
{
    std::string& path = log_path_storage();
    if (!path.empty())
        return path;
    path = "/tmp/quorv-large-bench-" + std::to_string(::getpid()) + ".log";
    // Registered after the path's static string was constructed, so at exit it runs before that
    // string is destroyed and can still read the path.
    std::atexit(remove_log);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::mt19937_64 rng(42);
    const char* levels[] = {"INFO", "DEBUG", "WARN", "ERROR", "TRACE"};
    const char* words[] = {"request", "served",  "cache", "miss",    "héllo", "用户",   "session",
                           "retry",   "timeout", "ok",    "payload", "∑",     "worker", "queue"};
    std::string buffer;
    std::uint64_t written = 0;
    std::uint64_t wanted = log_bytes_wanted();
    for (std::uint64_t line = 0; written < wanted; ++line) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "2026-12-17T%02u:%02u:%02u.%03uZ ",
                      static_cast<unsigned>(line / 3600000 % 24),
                      static_cast<unsigned>(line / 60000 % 60),
                      static_cast<unsigned>(line / 1000 % 60), static_cast<unsigned>(line % 1000));
        buffer += stamp;
        buffer += levels[rng() % 5];
        buffer += " [worker-" + std::to_string(rng() % 16) + "] line=" + std::to_string(line);
        std::size_t count = 3 + rng() % 14;
        for (std::size_t i = 0; i < count; ++i) {
            buffer += ' ';
            // Some words hold multi-byte characters, so byte offsets and character positions drift
            // apart and the index has to keep track of both.
            buffer += words[rng() % std::size(words)];
            buffer += std::to_string(rng() % 100000);
        }
        buffer += '\n';
        // Only flushed bytes count as written, so the file overshoots to the next flush: 1 MiB
        // wanted still gives a little over 4 MiB. The loop ends right after a flush, with an empty
        // buffer.
        if (buffer.size() >= (4u << 20)) {
            std::fwrite(buffer.data(), 1, buffer.size(), file);
            written += buffer.size();
            buffer.clear();
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), file);
    std::fclose(file);
    return path;
}

std::uint64_t resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    // Both fields are counts of pages, hence the multiplication by the page size below.
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

std::uint64_t peak_resident_bytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value follows the six-character label and is in KiB; the number parser skips the
        // blanks between them.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    }
    return 0;
}

void reset_peak_resident()
{
    // Writing 5 sets the kernel's peak resident mark back to the current size. Without it, the
    // peak read later could stem from earlier work such as generating the log.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string run(const std::string& command)
{
    std::string output;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char chunk[65536];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, got);
    ::pclose(pipe);
    return output;
}

Result<LargeText> open_log(unsigned workers)
{
    QUORV_TRY(std::shared_ptr<FdByteSource> source, FdByteSource::open(log_path()));
    ThreadExecutor executor(workers);
    IndexOptions options;
    options.executor = &executor;
    return large_index_file(source, options);
}

void LargeOpenToFirst50Lines(benchmark::State& state)
{
    log_path();
    double growth = 0;
    double peak = 0;
    for (auto _ : state) {
        reset_peak_resident();
        // Taken after the reset and before the open, so memory the process already held is
        // subtracted from both figures.
        std::uint64_t before = resident_bytes();
        Result<LargeText> text = open_log(0);
        if (!text) {
            state.SkipWithError(text.failure().debug_string().c_str());
            return;
        }
        for (std::size_t line = 0; line < 50; ++line)
            benchmark::DoNotOptimize(text->line_text(LineIndex(line)));
        // The first open shows the growth; later ones may reuse what the allocator kept.
        growth = std::max(growth, static_cast<double>(resident_bytes() - before) / (1 << 20));
        peak = std::max(peak, static_cast<double>(peak_resident_bytes() - before) / (1 << 20));
    }
    state.counters["rss_growth_MiB"] = growth;
    state.counters["peak_rss_growth_MiB"] = peak;
    // The limit is fixed and does not scale with the log, so an open that kept the whole default
    // 1024 MiB file in memory would fail here.
    if (peak >= 64)
        state.SkipWithError("resident memory grew by 64 MiB or more");
}
BENCHMARK(LargeOpenToFirst50Lines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void LargeIndexThroughput(benchmark::State& state)
{
    std::uint64_t bytes = 0;
    {
        // Opening at the end makes the position equal the file size. The block closes the stream
        // before timing starts.
        std::ifstream file(log_path(), std::ios::binary | std::ios::ate);
        bytes = static_cast<std::uint64_t>(file.tellg());
    }
    unsigned workers = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        Result<LargeText> text = open_log(workers);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["threads"] = workers == 0 ? ThreadExecutor().parallelism() : workers;
}
BENCHMARK(LargeIndexThroughput)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void LargeJumpToLastLine(benchmark::State& state)
{
    Result<LargeText> text = open_log(0);
    // The log ends with a line feed, so the final line is empty: three written lines give a length
    // of 4, and index 2 is the last with text.
    LineIndex last(text->len_lines() - 2);
    for (auto _ : state) {
        LargeLineStart start = text->line_to_char(last);
        benchmark::DoNotOptimize(start);
        benchmark::DoNotOptimize(text->line_prefix(last, large_line_byte_cap));
        benchmark::DoNotOptimize(text->char_to_line(text->len_chars() - CharIndex(5)));
    }
}
BENCHMARK(LargeJumpToLastLine)->Unit(benchmark::kMicrosecond);

void LargeEditAndReadBack(benchmark::State& state)
{
    Result<LargeText> text = open_log(0);
    std::mt19937_64 rng(9);
    for (auto _ : state) {
        // The length is read again in each round because earlier edits stay in the text and change
        // it; the remainder keeps the position below the end.
        CharIndex at(rng() % text->len_chars().value());
        text->apply_change(at, CharIndex(1), "xy");
        benchmark::DoNotOptimize(text->line_text(text->char_to_line(at)));
    }
    state.counters["pieces"] = static_cast<double>(text->pieces().size());
}
BENCHMARK(LargeEditAndReadBack)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void LargeAgreesWithCoreutils(benchmark::State& state)
{
    Result<LargeText> text = open_log(0);
    std::string quoted = "'" + log_path() + "'";
    for (auto _ : state) {
        std::uint64_t wc = std::strtoull(run("wc -l < " + quoted).c_str(), nullptr, 10);
        // wc counts line feeds, while the text also counts the empty line after the last one.
        if (text->len_lines() != wc + 1) {
            state.SkipWithError("line count differs from wc -l + 1");
            return;
        }
        // The file ends with a line feed, so the last line of wc's count is the one before
        // the final empty line.
        std::string tail = run("tail -n1 " + quoted);
        std::string last = text->line_text(LineIndex(text->len_lines() - 2)).to_string();
        if (tail != last + "\n" ||
            !text->line_text(LineIndex(text->len_lines() - 1)).to_string().empty()) {
            state.SkipWithError("last line differs from tail -n1");
            return;
        }
        std::mt19937_64 rng(7);
        std::vector<std::uint64_t> lines;
        for (int i = 0; i < 1000; ++i)
            lines.push_back(rng() % wc);
        // sed prints in file order whatever the order of its script, so the expected text has to
        // be built from sorted numbers. Dropping repeats makes the counter below report distinct
        // lines.
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        std::string script;
        // Line indexes start at 0 and sed's addresses at 1, so index 0 becomes "1p;".
        for (std::uint64_t line : lines)
            script += std::to_string(line + 1) + "p;";
        std::string printed = run("sed -n '" + script + "' " + quoted);
        std::string expected;
        for (std::uint64_t line : lines)
            expected += text->line_text(LineIndex(line)).to_string() + "\n";
        if (printed != expected) {
            state.SkipWithError("random lines differ from sed -n");
            return;
        }
        state.counters["lines"] = static_cast<double>(text->len_lines());
        state.counters["lines_compared"] = static_cast<double>(lines.size());
    }
}
BENCHMARK(LargeAgreesWithCoreutils)->Unit(benchmark::kMillisecond)->Iterations(1);

// Peers on the same file, through a pseudo-terminal: the keys to quit wait in its input, so
// the time is what the program needs to show its first screen and leave. Skipped when the
// program is missing.
void run_peer(benchmark::State& state, const std::string& program, const std::string& keys)
{
    // Only the word before the first space is looked up, "vim" for "vim -n -u NONE"; a name
    // without a space is taken whole. The shell prints nothing for an unknown command.
    if (run("command -v " + program.substr(0, program.find(' '))).empty()) {
        state.SkipWithError("peer program not installed");
        return;
    }
    // The order of redirections matters: stderr goes to the pipe first, then stdout is discarded,
    // so the screen output vanishes and the line from time, elapsed seconds and peak KiB, survives
    // as the last one.
    std::string command = "printf '" + keys + "' | timeout 900 /usr/bin/time -f '%e %M' " +
                          "script -qfec \"" + program + " '" + log_path() +
                          "'\" /dev/null 2>&1 >/dev/null | tail -n1";
    double seconds = 0;
    double peak_kib = 0;
    for (auto _ : state) {
        std::istringstream(run(command)) >> seconds >> peak_kib;
        // Reports the time measured around the program itself, which leaves out starting the outer
        // shell and reading the pipe; the registrations need manual time for this.
        state.SetIterationTime(seconds);
    }
    state.counters["peak_rss_MiB"] = peak_kib / 1024;
}

void PeerLessFirstScreen(benchmark::State& state)
{
    log_path();
    run_peer(state, "less", "q");
}
BENCHMARK(PeerLessFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void PeerVimFirstScreen(benchmark::State& state)
{
    log_path();
    // The doubled backslash hands printf a literal \r, which it turns into the carriage return
    // that submits the quit command.
    run_peer(state, "vim -n -u NONE", ":qa!\\r");
}
BENCHMARK(PeerVimFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace
} // namespace quorv::core
