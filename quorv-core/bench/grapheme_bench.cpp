#include "quorv-core/editing/movement.h"

#include <benchmark/benchmark.h>
#include <string>

namespace quorv::core {
namespace {

// Grapheme steps at the end of one line of `range(0)` bytes: the look window keeps the cost
// of a step flat whatever the line length.
void grapheme_steps_at_line_end(benchmark::State& state)
{
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(0)))
        line += "abc e\xCC\x81 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ";
    const DocText text{Rope(line)};
    const CharIndex end = text_len_chars(text);
    CharIndex pos = end;
    for (auto _ : state) {
        pos = move_prev_grapheme(text, pos);
        const CharIndex next = move_next_grapheme(text, pos);
        benchmark::DoNotOptimize(next);
        // Walk back over the last 500 chars of the line, then start again at its end.
        if (pos.value() + 500 < end.value() || pos.value() == 0)
            pos = end;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(grapheme_steps_at_line_end)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

} // namespace
} // namespace quorv::core
