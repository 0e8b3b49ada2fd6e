/*
 * Times the line diff and the edits between two texts on one generated pair, with GNU diff on the
 * same bytes as the yardstick. The pair is built once, on first use, and each benchmark fetches it
 * before its timed loop, so generating and writing stay out of the figures. The hunk counters let
 * results be compared as well as times.
 */
#include "quorv-core/diff/line_diff.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace quorv::core {
namespace {

// Two 100,000-line files, the second with 1% of its lines changed at random places, written
// once so that GNU diff reads exactly the same bytes.
struct DiffFiles {
    std::string old_text;
    std::string new_text;
    std::filesystem::path old_path;
    std::filesystem::path new_path;

    DiffFiles()
    {
        std::mt19937 rng(42);
        for (int i = 0; i < 100000; ++i) {
            std::string line = "line " + std::to_string(i) + " of some source text " +
                               std::to_string(rng() % 1000) + "\n";
            // The old text takes the line before it may be replaced, so the texts differ just
            // where the next draw hits, about 1,000 times in 100,000.
            old_text += line;
            if (rng() % 100 == 0)
                line = "changed " + std::to_string(rng()) + "\n";
            new_text += line;
        }
        const auto dir = std::filesystem::temp_directory_path();
        old_path = dir / "quorv-diff-bench-old.txt";
        new_path = dir / "quorv-diff-bench-new.txt";
        // The temporary stream closes at the end of the statement, so the bytes are flushed before
        // diff is started on the path.
        std::ofstream(old_path, std::ios::binary) << old_text;
        std::ofstream(new_path, std::ios::binary) << new_text;
    }
};

const DiffFiles& files()
{
    static const DiffFiles instance;
    return instance;
}

void line_diff_100k_lines(benchmark::State& state)
{
    const DiffFiles& f = files();
    std::size_t hunks = 0;
    for (auto _ : state) {
        const auto result = diff_text_lines(f.old_text, f.new_text);
        hunks = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["hunks"] = static_cast<double>(hunks);
}
BENCHMARK(line_diff_100k_lines)->Unit(benchmark::kMillisecond);

void edits_between_texts_100k_lines(benchmark::State& state)
{
    const DiffFiles& f = files();
    std::size_t hunks = 0;
    for (auto _ : state) {
        const auto edits = edits_between_texts(f.old_text, f.new_text);
        hunks = edits.size();
        benchmark::DoNotOptimize(edits.data());
    }
    state.counters["hunks"] = static_cast<double>(hunks);
}
BENCHMARK(edits_between_texts_100k_lines)->Unit(benchmark::kMillisecond);

std::string gnu_diff_command(const DiffFiles& f)
{
    return "diff '" + f.old_path.string() + "' '" + f.new_path.string() + "'";
}

// Hunks in GNU diff's normal output: each starts with a line like "12,14c12".
std::size_t gnu_diff_hunks(const DiffFiles& f)
{
    FILE* output = popen(gnu_diff_command(f).c_str(), "r");
    if (output == nullptr)
        return 0;
    std::size_t hunks = 0;
    bool line_start = true;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, output) != nullptr) {
        if (line_start && buffer[0] >= '0' && buffer[0] <= '9')
            ++hunks;
        const std::string_view piece(buffer);
        // A line longer than the buffer arrives in pieces. Only a piece that follows a newline may
        // count, or digits in the middle of a long line would pass for a hunk header.
        line_start = !piece.empty() && piece.back() == '\n';
    }
    pclose(output);
    return hunks;
}

// The same two files through GNU diff, process start included.
void gnu_diff_100k_lines(benchmark::State& state)
{
    const DiffFiles& f = files();
    const std::string command = gnu_diff_command(f) + " > /dev/null";
    for (auto _ : state) {
        // diff exits with 1 when the files differ, so a nonzero status is the expected outcome
        // here.
        const int status = std::system(command.c_str());
        benchmark::DoNotOptimize(status);
    }
    state.counters["hunks"] = static_cast<double>(gnu_diff_hunks(f));
}
// The work happens in a child process, so wall time is used; this process's own CPU time would
// miss it.
BENCHMARK(gnu_diff_100k_lines)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quorv::core
