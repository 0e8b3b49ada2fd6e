#include "quorv-core/bench/typing_fixture.h"
#include "quorv-core/editing/dispatch.h"

#include <benchmark/benchmark.h>
#include <string>

namespace quorv::core {
namespace {

// Typing into the middle of a 100,000-line document through the action dispatch: every
// keystroke computes its entry, applies it and merges it into the undo history. A space every
// eight keys starts a new undo step, as words do.
void typing_through_dispatch(benchmark::State& state)
{
    ManualClock clock;
    Document doc = doc_new(DocText(Rope(bench::code_lines_text())));
    doc.clock = &clock;
    doc.selection = SelRange::caret(text_line_to_char(doc.text, LineIndex(50'000)));
    std::uint64_t typed = 0;
    for (auto _ : state) {
        bench::type_key(doc, clock, typed);
        ++typed;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(typed));
    state.counters["history_bytes"] = static_cast<double>(doc.history.bytes);
    state.counters["undo_entries"] = static_cast<double>(doc.history.undo.size());
}
BENCHMARK(typing_through_dispatch)->Iterations(1'000'000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorv::core
