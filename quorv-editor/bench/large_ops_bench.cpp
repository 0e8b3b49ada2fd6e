/*
 * The benchmarks here run one bulk operation each on a shared text that is built by whichever of
 * them runs first. Each picks its line numbers so that the 64 MiB line lies between the short
 * lines it asks about, and hands its result to DoNotOptimize so that the work cannot be dropped.
 */
#include "quorv-core/text/large_index.h"
#include "quorv-editor/document/large_ops.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

// Bulk scans over a large text whose middle line is 64 MiB long: the scans pass over it through
// the line index, so their cost is that of the short lines around it.
namespace quorv::editor {
namespace {

const core::DocText& text_with_long_line()
{
    static const core::DocText text = [] {
        std::string bytes;
        for (int i = 0; i < 1'000; ++i)
            bytes += "short line number " + std::to_string(i) + "\n";
        bytes += std::string(64 * 1024 * 1024, 'x') + "\n";
        for (int i = 0; i < 1'000; ++i)
            bytes += "after the long line " + std::to_string(i) + "\n";
        return core::DocText(
            core::large_index_file(std::make_shared<core::MemoryByteSource>(std::move(bytes)))
                .value());
    }();
    return text;
}

void BM_TextThroughLinePastALongLine(benchmark::State& state)
{
    const core::DocText& text = text_with_long_line();
    for (auto _ : state) {
        TextThroughLine through = doc_text_through_line(text, LineIndex(1'500));
        benchmark::DoNotOptimize(through);
    }
}
BENCHMARK(BM_TextThroughLinePastALongLine)->Unit(benchmark::kMillisecond);

void BM_HighlightScanAcrossALongLine(benchmark::State& state)
{
    const core::DocText& text = text_with_long_line();
    HighlightInput input;
    for (auto _ : state) {
        const std::uint64_t lines = hl_scan_lines(input, text, LineIndex(900), LineIndex(1'100),
                                                  {.block_comments = true}, 524'288);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_HighlightScanAcrossALongLine)->Unit(benchmark::kMillisecond);

void BM_FrontMatterEndBeyondALongLine(benchmark::State& state)
{
    const core::DocText& text = text_with_long_line();
    for (auto _ : state) {
        std::optional<LineIndex> end = front_matter_end_line(text, LineIndex(2'000));
        benchmark::DoNotOptimize(end);
    }
}
BENCHMARK(BM_FrontMatterEndBeyondALongLine)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorv::editor
