/*
 * Times the wrap layout on two opposite shapes of input: many lines of moderate length, and one
 * very long line. Both build their text before the timed loop, then fill in a new
 * WrapLayoutContext and pass it through layout_wrap_line_step for each line in ascending order.
 */
#include "quorv-core/text/wrap.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace quorv::core {
namespace {

// 10,000 lines of source-like text of 20 to 300 columns, a few of them with CJK text.
std::vector<std::string> make_lines()
{
    // The fixed seed gives the same lines on every run, which keeps timings comparable.
    std::mt19937 rng(3);
    const std::vector<std::string> words = {"return", "value",  "(",  ")",       "{",  "}",
                                            "if",     "x",      "=",  "foo_bar", "->", ";",
                                            ",",      "文字列", "。", "\"text\""};
    std::vector<std::string> lines;
    for (int i = 0; i < 10000; ++i) {
        // Indents by 0, 4, 8 or 12 spaces.
        std::string line(4 * (rng() % 4), ' ');
        // Yields 20 to 299, compared with the size in bytes; the last word and its space may
        // overshoot it.
        const std::size_t length = 20 + rng() % 280;
        while (line.size() < length) {
            line += words[rng() % (i % 10 == 0 ? words.size() : words.size() - 2)];
            line += ' ';
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void wrap_layout_10k_lines_width_100(benchmark::State& state)
{
    const std::vector<std::string> lines = make_lines();
    for (auto _ : state) {
        // A new context per iteration, so no layout results carry over from the previous one.
        WrapLayoutContext context;
        context.line_count = lines.size();
        context.wrap_width = 100;
        for (std::size_t i = 0; i < lines.size(); ++i)
            layout_wrap_line_step(context, i, lines[i]);
        benchmark::DoNotOptimize(context.extra_rows.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
    // A rate divided by elapsed time and then inverted reads as time per line: 5 ms for one pass
    // over 10,000 lines shows as 500 ns.
    state.counters["per_line"] =
        benchmark::Counter(static_cast<double>(state.iterations() * lines.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(wrap_layout_10k_lines_width_100)->Unit(benchmark::kMillisecond);

// A 1 MiB single line at width 80: rows and checkpoints through windows of the width.
void wrap_layout_1mib_line_width_80(benchmark::State& state)
{
    // One unbroken run of single-byte characters, with no space anywhere to wrap at.
    const std::string line(1 << 20, 'x');
    for (auto _ : state) {
        WrapLayoutContext context;
        context.line_count = 1;
        context.wrap_width = 80;
        layout_wrap_line_step(context, 0, line);
        benchmark::DoNotOptimize(context.checkpoints.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(wrap_layout_1mib_line_width_80)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorv::core
