// The search worker beside rg, on the same files in one run:
//   - every file rg lists under /usr/include (warm cache), four threads each, per query;
//   - one 200 MiB log (made once in $TMPDIR), literal and regex: time to the last match.
// rg writes to a file, as it may skip work when its output is /dev/null. The counters give
// both match counts, which must be equal.
#include "quorv-search/worker.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace quorv::search {
namespace {

constexpr const char* k_folder = "/usr/include";

// One search in both dialects: options for the worker and rg_flags for rg. The two must mean the
// same, or the match counts cannot agree.
struct Query {
    const char* pattern;
    SearchOptions options;
    const char* rg_flags;
};

// The benchmarks pick an entry by index, so DenseRange(0, 4) must change with the length of this
// list. The look-behind entry needs -P, because rg's default engine has no look-around.
const Query k_queries[] = {
    {"size_t", {.match_case = true}, "-F -s"},
    {"uint32_t", {}, "-F -i"},
    {"lock", {}, "-F -i"},
    {"#define\\s+\\w+_MAX\\b", {.match_case = true, .regex = true}, "-s"},
    {"(?<=struct )timespec", {.match_case = true, .regex = true}, "-s -P"},
};

// Wraps text in single quotes so the shell takes it literally. A quote inside closes the string,
// adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string shell_quote(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs a shell command and returns its standard output. The exit status is not looked at, so an
// empty string can mean no output, a failed command or a pipe that did not open.
std::string command_output(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

const std::vector<std::string>& header_files()
{
    // A function-local static is set up once, so rg lists the folder on the first call and later
    // benchmarks search the same files.
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        const std::string listing =
            command_output(std::string("rg --files --hidden --no-require-git ") + k_folder);
        std::size_t at = 0;
        while (at < listing.size()) {
            // For a last line without a newline, end is npos and substr clips the length to what
            // is left.
            const std::size_t end = listing.find('\n', at);
            out.push_back(listing.substr(at, end - at));
            at = end == std::string::npos ? listing.size() : end + 1;
        }
        return out;
    }();
    return files;
}

// Searches the files with the given number of threads and returns the sum of their matches. The
// threads take file indexes from one shared counter, so a slow file holds up one thread while the
// others go on.
std::uint64_t search_all(const SearchMatcher& matcher, const std::vector<std::string>& files,
                         unsigned threads)
{
    auto run = std::make_shared<SearchRunState>();
    run->match_limit = std::numeric_limits<std::uint64_t>::max();
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> matches{0};
    const auto work = [&] {
        SearchContext context{matcher_own_engine(matcher), {}, run};
        std::uint64_t found = 0;
        // next++ hands out each index once; a thread stops when its index reaches the file count.
        for (std::size_t i = next++; i < files.size(); i = next++) {
            if (std::optional<FileMatches> file = search_worker(context, files[i]))
                found += file->matches.size();
        }
        matches += found;
    };
    std::vector<std::thread> pool;
    // The calling thread works too, so 4 threads means 3 started here plus this one.
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    return matches;
}

std::uint64_t rg_match_count(const std::string& arguments)
{
    const std::string counts =
        command_output("rg --count-matches --no-filename --hidden --no-require-git " + arguments);
    std::uint64_t total = 0;
    std::size_t at = 0;
    while (at < counts.size()) {
        total += std::strtoull(counts.c_str() + at, nullptr, 10);
        const std::size_t end = counts.find('\n', at);
        at = end == std::string::npos ? counts.size() : end + 1;
    }
    return total;
}

std::string scratch_path(std::string_view name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + std::string(name);
}

void worker_usr_include(benchmark::State& state)
{
    const Query& query = k_queries[state.range(0)];
    // The matcher and the file list are made before the timed loop, so neither compiling nor
    // listing is measured.
    const SearchMatcher matcher = build_search_matcher(query.pattern, query.options).value();
    const std::vector<std::string>& files = header_files();
    std::uint64_t matches = 0;
    for (auto _ : state)
        matches = search_all(matcher, files, 4);
    state.SetLabel(query.pattern);
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["files"] = static_cast<double>(files.size());
}
// Real time is used because part of the work runs in threads other than the one being timed.
BENCHMARK(worker_usr_include)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void rg_usr_include(benchmark::State& state)
{
    const Query& query = k_queries[state.range(0)];
    // The -- ends rg's options, so a pattern that starts with a dash is still taken as a pattern.
    const std::string arguments =
        std::string(query.rg_flags) + " -- " + shell_quote(query.pattern) + " " + k_folder;
    const std::string command = "rg -j4 --hidden --no-require-git -n --column " + arguments +
                                " > " + scratch_path("quorv-search-bench-rg.out");
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        benchmark::DoNotOptimize(status);
    }
    state.SetLabel(query.pattern);
    state.counters["matches"] = static_cast<double>(rg_match_count(arguments));
}
BENCHMARK(rg_usr_include)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

/// A 200 MiB log of ordinary lines with a few rare ones, made once and kept.
const std::string& log_file()
{
    static const std::string path = [] {
        const std::string file = scratch_path("quorv-search-bench-200MiB.log");
        constexpr std::uintmax_t size = 200ULL << 20;
        std::error_code error;
        // For a missing file, file_size returns the largest uintmax_t, which is not the wanted
        // size, so the log is written. A partial file fails the comparison as well.
        if (std::filesystem::file_size(file, error) == size)
            return file;
        std::string text;
        text.reserve(size + 256);
        std::uint64_t n = 0;
        char line[256];
        while (text.size() < size) {
            ++n;
            // Each 9973rd line is rare. Its time is 1000 to 9999 ms, against 0 to 399 ms for the
            // others, so four digits after "took" mark a rare line.
            const bool rare = n % 9973 == 0;
            const int length = std::snprintf(
                line, sizeof line,
                "2026-12-18 12:%02llu:%02llu.%03llu %s [worker-%llu] request id=%llu %s took "
                "%llums\n",
                static_cast<unsigned long long>(n / 60 % 60),
                static_cast<unsigned long long>(n % 60), static_cast<unsigned long long>(n % 1000),
                rare ? "ERROR" : "INFO", static_cast<unsigned long long>(n % 32),
                static_cast<unsigned long long>(n * 7919 % 1000003),
                rare ? "upstream timeout" : "served from cache",
                static_cast<unsigned long long>(rare ? 1000 + n % 9000 : n % 400));
            text.append(line, static_cast<std::size_t>(length));
        }
        // Cuts the overshoot to reach exactly 200 MiB, the size tested on the next run; the line
        // cut short still gets its newline.
        text.resize(size);
        text.back() = '\n';
        std::ofstream(file, std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(size));
        return file;
    }();
    return path;
}

// Both aim at the rare lines: the literal by its message, the regex by its four-digit time.
const Query k_log_queries[] = {
    {"upstream timeout", {.match_case = true}, "-F -s"},
    {"took \\d{4,}ms", {.match_case = true, .regex = true}, "-s"},
};

void worker_log_200MiB(benchmark::State& state)
{
    const Query& query = k_log_queries[state.range(0)];
    const SearchMatcher matcher = build_search_matcher(query.pattern, query.options).value();
    // There is one file, so further threads would find nothing to take.
    const std::vector<std::string> files = {log_file()};
    std::uint64_t matches = 0;
    for (auto _ : state)
        matches = search_all(matcher, files, 1);
    state.SetLabel(query.pattern);
    state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(worker_log_200MiB)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void rg_count_log_200MiB(benchmark::State& state)
{
    const Query& query = k_log_queries[state.range(0)];
    const std::string arguments =
        std::string(query.rg_flags) + " -- " + shell_quote(query.pattern) + " " + log_file();
    const std::string command =
        "rg -c " + arguments + " > " + scratch_path("quorv-search-bench-rg.out");
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        benchmark::DoNotOptimize(status);
    }
    state.SetLabel(query.pattern);
    state.counters["matches"] = static_cast<double>(rg_match_count(arguments));
}
BENCHMARK(rg_count_log_200MiB)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace
} // namespace quorv::search
